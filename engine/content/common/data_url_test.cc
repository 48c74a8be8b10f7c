// data: URL parsing: media types, character sets, both payload encodings and
// what is refused.
#include "engine/content/common/data_url.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs ParseDataUrl over one table of URLs with their expected fields and one list of texts it
// must refuse. Each loop traces the URL, so a failure names its row. The accepted rows include
// blanks inside base64, missing padding and broken escapes such as "%zz%4", which stay as written.
TEST(DataUrlTest, ParsesTypeCharsetAndPayload) {
  struct Case {
    const char* url;
    const char* mime_type;
    const char* charset;
    // A std::string, since a payload may hold a zero byte: "AP/+" decodes to 00 FF FE.
    std::string data;
  };
  // clang-format off
  const Case cases[] = {
      {"data:,Hello%2C%20World", "text/plain", "US-ASCII", "Hello, World"},
      {"DATA:image/PNG;base64,iVBORw==", "image/png", "US-ASCII",
       std::string("\x89PNG", 4)},
      {"data:text/html;charset=utf-8,%3Cb%3E", "text/html", "utf-8", "<b>"},
      {"data:image/jpeg;base64,AP/+#frag", "image/jpeg", "US-ASCII",
       std::string("\0\xff\xfe", 3)},
      {"data:nonsense;base64,Zg", "text/plain", "US-ASCII", "f"},
      {"data:text/plain,%zz%4", "text/plain", "US-ASCII", "%zz%4"},
      {"  data:a/b;x=y;base64,Zm 9v ", "a/b", "US-ASCII", "foo"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<DataUrl> url = ParseDataUrl(c.url);
    // Stops the test here on a refusal, before the empty optional would be dereferenced.
    ASSERT_TRUE(url);
    EXPECT_EQ(url->mime_type, c.mime_type);
    EXPECT_EQ(url->charset, c.charset);
    EXPECT_EQ(url->data, c.data);
  }
}

TEST(DataUrlTest, RefusesOtherSchemesAndBrokenPayloads) {
  for (const char* url :
       {"", "data:", "data:text/plain", "http://a/,b", "dat:,x",
        "data:image/png;base64,Z", "data:image/png;base64,Zg=a"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(ParseDataUrl(url));
  }
}

}  // namespace
}  // namespace engine

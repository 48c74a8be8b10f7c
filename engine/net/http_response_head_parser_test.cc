// Response heads: status lines, header lines, the size cap, Content-Type.
#include "engine/net/http_response_head_parser.h"

#include <string>

#include "engine/net/net_errors.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks head parsing, writing a head back, the size cap and Content-Type reading. Lines flattens
// a header block to text such as "A=1|b=2|", so one string comparison covers names with their
// case, values, order and repeated headers.
std::string Lines(const ResponseHeaderBlock& block) {
  std::string text;
  for (const auto& line : block.lines())
    text += line.name + "=" + line.value + "|";
  return text;
}

// Each raw text is paired with its result code and, on success, the parts expected. In the row of
// dropped lines, one has no colon, two have a bad name and one has a control byte in its value;
// only "Ok" remains. The two Set-Cookie lines must stay separate and in order.
TEST(HttpResponseHeadParserTest, Heads) {
  struct Case {
    const char* raw;
    int result;
    int status;
    const char* text;
    const char* headers;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nA: 1\r\nb:2  \r\n\r\n", kNetOk, 200, "OK",
       "A=1|b=2|"},
      {"HTTP/2 404\r\n\r\n", kNetOk, 404, "", ""},
      {"HTTP/1.0 301 Moved Permanently\nLocation: /x\n", kNetOk, 301,
       "Moved Permanently", "Location=/x|"},
      // Continuation lines join the value before them.
      {"HTTP/1.1 200 OK\r\nX: a\r\n  b\r\n\tc\r\n\r\n", kNetOk, 200, "OK",
       "X=a b c|"},
      // Lines that are no header are dropped, the rest kept.
      {"HTTP/1.1 200 OK\r\nno colon\r\nbad name: 1\r\nC\x01: 2\r\nD: \x01\r\n"
       "Ok: yes\r\n\r\n",
       kNetOk, 200, "OK", "Ok=yes|"},
      {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n", kNetOk,
       200, "OK", "Set-Cookie=a=1|Set-Cookie=b=2|"},
      {"", kNetErrorInvalidResponse, 0, "", ""},
      {"garbage\r\n\r\n", kNetErrorInvalidResponse, 0, "", ""},
      {"HTTP/1.1 20 OK\r\n\r\n", kNetErrorInvalidResponse, 0, "", ""},
      {"HTTP/1.1 200OK\r\n\r\n", kNetErrorInvalidResponse, 0, "", ""},
      {"HTTP/1.1 099 Low\r\n\r\n", kNetErrorInvalidResponse, 0, "", ""},
      {"HTTPS/1.1 200 OK\r\n\r\n", kNetErrorInvalidResponse, 0, "", ""},
      {"HTTP/1.1 200 OK\r\nA: 1\rB: 2\r\n\r\n", kNetErrorInvalidResponse, 0, "",
       ""},
      {"HTTP/1.1 200 OK\r\n\r\nbody", kNetErrorInvalidResponse, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    ParsedResponseHead head;
    ASSERT_EQ(ParseResponseHead(c.raw, &head), c.result);
    // The output is not complete after a failure, so only the code is checked.
    if (c.result != kNetOk)
      continue;
    EXPECT_EQ(head.status_code, c.status);
    EXPECT_EQ(head.status_text, c.text);
    EXPECT_EQ(Lines(head.headers), c.headers);

    // Written back, it reads the same.
    ParsedResponseHead again;
    // The text written need not equal the input, as line ends and spacing may differ; what must
    // match is the parts read from it.
    ASSERT_EQ(ParseResponseHead(SerializeResponseHead(head), &again), kNetOk);
    EXPECT_EQ(again.http_version, head.http_version);
    EXPECT_EQ(again.status_code, head.status_code);
    EXPECT_EQ(again.status_text, head.status_text);
    EXPECT_EQ(Lines(again.headers), Lines(head.headers));
  }
  ParsedResponseHead nul;
  // The explicit length keeps the embedded NUL and what follows it; built from a plain C string,
  // the text would stop before it.
  EXPECT_EQ(
      ParseResponseHead(std::string("HTTP/1.1 200 OK\r\nA: \0\r\n", 24), &nul),
      kNetErrorInvalidResponse);
}

TEST(HttpResponseHeadParserTest, CapsTheHeadAt256KiB) {
  std::string head = "HTTP/1.1 200 OK\r\n";
  while (head.size() < kMaxResponseHeadBytes - 100)
    head += "X-Filler: " + std::string(80, 'a') + "\r\n";
  head += "\r\n";
  ParsedResponseHead parsed;
  EXPECT_EQ(ParseResponseHead(head, &parsed), kNetOk);
  // Inserted before the closing empty line, so the head stays well formed and its size is the only
  // reason to refuse it. The 210 bytes added bring it to 262337.
  head.insert(head.size() - 2, "X-Last: " + std::string(200, 'b') + "\r\n");
  EXPECT_GT(head.size(), kMaxResponseHeadBytes);
  EXPECT_EQ(ParseResponseHead(head, &parsed), kNetErrorResponseHeadersTooBig);
}

// The type is folded to lower case while the charset keeps its case and loses its quotes. A
// charset with no equals sign counts as absent, and other parameters before it are passed over.
TEST(HttpResponseHeadParserTest, ContentType) {
  struct Case {
    const char* value;
    const char* mime;
    const char* charset;
  } cases[] = {
      {"text/html", "text/html", ""},
      {"Text/HTML; Charset=UTF-8", "text/html", "UTF-8"},
      {"application/json;foo=bar; charset=\"latin1\"", "application/json",
       "latin1"},
      {"nonsense", "", ""},
      {"/plain", "", ""},
      {"", "", ""},
      {"text/plain; charset", "text/plain", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string mime, charset;
    ParseContentType(c.value, &mime, &charset);
    EXPECT_EQ(mime, c.mime);
    EXPECT_EQ(charset, c.charset);
  }
}

}  // namespace
}  // namespace engine

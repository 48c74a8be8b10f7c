// Page state bytes: what a renderer stores in an entry reads back whole, and
// bytes that are not a page state of this version read as none.
#include "engine/content/interfaces/page_state.h"

#include <string>

#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(PageStateTest, ReadsBackWhatWasWritten) {
  PageState state;
  state.url = "https://a.test/x?q#f";
  state.history_state = std::string("\xff\x0f\x00o", 4);
  state.document_sequence_number = 42;
  std::optional<PageState> read = DecodePageState(EncodePageState(state));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->url, state.url);
  EXPECT_EQ(read->history_state, state.history_state);
  EXPECT_EQ(read->document_sequence_number, 42);

  // A null state stays null, not empty.
  state.history_state.reset();
  read = DecodePageState(EncodePageState(state));
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->history_state);
}

TEST(PageStateTest, OtherBytesAreNoPageState) {
  const std::string valid = EncodePageState(PageState{"about:blank", "s", 1});
  std::string other_version = valid;
  // The version is the first field after the record's header.
  other_version[8] = 2;
  for (const std::string& bytes :
       {std::string(), std::string("garbage"),
        valid.substr(0, valid.size() / 2), other_version}) {
    EXPECT_FALSE(DecodePageState(bytes)) << bytes.size();
  }
}

}  // namespace
}  // namespace engine

#include "engine/content/interfaces/frame_object_url_messages.h"

#include <string>

#include "engine/content/interfaces/frame_host_channel.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// A renderer's answer is taken when it keeps to the limit and sends bytes
// only with a document it found.
TEST(ObjectUrlDocumentReplyTest, AcceptsOnlySoundAnswers) {
  struct Case {
    bool found;
    size_t size;
    bool accepted;
  };
  const Case cases[] = {
      {true, 0, true},
      {true, 12, true},
      {true, kMaxSrcdocBytes, true},
      {true, kMaxSrcdocBytes + 1, false},
      {false, 0, true},
      {false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "found=" << c.found << " size=" << c.size);
    ObjectUrlDocumentReplyRecord reply{c.found, std::string(c.size, 'x')};
    EXPECT_EQ(CheckObjectUrlDocumentReply(reply) == nullptr, c.accepted);
  }
}

}  // namespace
}  // namespace engine

// Tests of the main process's check of a renderer's document for saving and
// of putting the document's links back together.
#include "engine/content/interfaces/frame_save_page_messages.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Builds the reply that both tests start from, and it must pass CheckSavePageReply itself, or a
// refusal in the forgery test would prove nothing.
SavePageReplyRecord SoundReply() {
  SavePageReplyRecord reply;
  reply.has_document = true;
  reply.url = "http://a.test/";
  reply.resources = {"http://a.test/a.png", "http://a.test/s.css"};
  // One more segment than links: assembly alternates them, so four segments enclose three links.
  reply.segments = {"<img src=\"", "\"><img src=\"", "\"><link href=\"", "\">"};
  // Each link holds an index into resources and its unescaped text. Two share resource 0, so one
  // replacement must change both; the third has characters that need escaping in an attribute.
  reply.links = {{0, "a.png"}, {0, "/a.png"}, {1, "s.css?a&b=\"c\""}};
  return reply;
}

TEST(SavePageMessagesTest, ForgedRepliesAreRefused) {
  EXPECT_EQ(CheckSavePageReply(SoundReply()), nullptr);
  // A default-constructed reply passes too, but clearing has_document while the content remains
  // does not.
  EXPECT_EQ(CheckSavePageReply(SavePageReplyRecord()), nullptr);
  // Each breaks one promise of a sound reply.
  const std::vector<void (*)(SavePageReplyRecord*)> kForgeries = {
      [](SavePageReplyRecord* r) { r->has_document = false; },
      [](SavePageReplyRecord* r) { r->links[1].resource = 2; },
      [](SavePageReplyRecord* r) { r->links[1].resource = -1; },
      [](SavePageReplyRecord* r) { r->segments.pop_back(); },
      [](SavePageReplyRecord* r) { r->resources[1] = "javascript:alert(1)"; },
      [](SavePageReplyRecord* r) { r->resources[1] = "HTTP://A.test/s.css"; },
      [](SavePageReplyRecord* r) { r->resources[1] = r->resources[0]; },
      [](SavePageReplyRecord* r) {
        r->resources.assign(kMaxSavePageResources + 1, "http://a.test/");
      },
      [](SavePageReplyRecord* r) {
        // This segment alone equals the limit, so the other segments' bytes take the document over
        // it.
        r->segments[0].assign(kMaxSavePageDocumentBytes, 'x');
      },
  };
  for (size_t i = 0; i < kForgeries.size(); ++i) {
    // A fresh copy each round keeps one forgery from hiding behind the last.
    SavePageReplyRecord reply = SoundReply();
    kForgeries[i](&reply);
    EXPECT_NE(CheckSavePageReply(reply), nullptr) << "forgery " << i;
  }
}

TEST(SavePageMessagesTest, LinksGoBackAsTheyWereOrAsReplaced) {
  const SavePageReplyRecord reply = SoundReply();
  // With no replacements given, the original text returns, with & and quotes escaped again.
  EXPECT_EQ(AssembleSavedDocument(reply, {}),
            "<img src=\"a.png\"><img src=\"/a.png\">"
            "<link href=\"s.css?a&amp;b=&quot;c&quot;\">");
  // A resource without a saved copy keeps its links.
  EXPECT_EQ(AssembleSavedDocument(reply, {"p_files/a.png", ""}),
            "<img src=\"p_files/a.png\"><img src=\"p_files/a.png\">"
            "<link href=\"s.css?a&amp;b=&quot;c&quot;\">");
}

}  // namespace
}  // namespace engine

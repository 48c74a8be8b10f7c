// The pages' messages target: a call that waits for an answer and names a
// web contents without a script object is answered at once with the error
// object, never left waiting; a one-way call for one is dropped.
#include "browser/api/js_web_contents_messages.h"

#include <string>
#include <utility>
#include <vector>

#include "browser/frame_message_handler.h"
#include "common/ipc_reply_channel.h"
#include "common/structured_clone.h"
#include "common/test/node_test_environment.h"
#include "engine/base/bind.h"
#include "engine/content/common/structured_clone_message.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

class PageMessageTargetTest : public test::NodeTest {
 protected:
  ~PageMessageTargetTest() override { FrameMessageHandler::SetTarget(nullptr); }

  FrameMessageTarget::ReplyCallback Reply() {
    return engine::BindOnce(
        [](std::vector<engine::StructuredCloneMessage>* replies,
           engine::StructuredCloneMessage message) {
          replies->push_back(std::move(message));
        },
        engine::Unretained(&replies_));
  }

  std::string ReplyAsJson(size_t index) {
    v8::HandleScope scope(isolate());
    const engine::StructuredCloneMessage& message = replies_.at(index);
    v8::Local<v8::Value> value =
        DeserializeScriptValue(isolate(), message.data(), message.size());
    if (value.IsEmpty())
      return "<unreadable>";
    node_env().SetGlobal("reply", value);
    return RunToString("JSON.stringify(reply)");
  }

  std::vector<engine::StructuredCloneMessage> replies_;
};

TEST_F(PageMessageTargetTest, ContentsWithoutScriptObjectIsAnsweredAtOnce) {
  {
    v8::HandleScope scope(isolate());
    ReceivePageMessages(context());
  }
  FrameMessageTarget* target = FrameMessageHandler::target();
  ASSERT_TRUE(target);
  // No script object exists for this contents (none for a null one either).
  target->ReceiveInvoke(nullptr, false, "ask", {}, Reply(), nullptr);
  target->ReceiveSyncMessage(nullptr, true, "ask-sync", {}, Reply(), nullptr);
  target->ReceiveMessage(nullptr, false, "dropped", {}, nullptr);
  ASSERT_EQ(replies_.size(), 2u);
  const std::string expected =
      std::string("{\"") + kReplyErrorKey + "\":\"" +
      kReplySenderHasNoWrapperText + "\"}";
  EXPECT_EQ(ReplyAsJson(0), expected);
  EXPECT_EQ(ReplyAsJson(1), expected);
}

}  // namespace
}  // namespace vornelle

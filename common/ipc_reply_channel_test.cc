// Tests of the reply channel: one answer per call, uncloneable replies, wrong
// receivers and the error answer of a channel collected unanswered.
#include "common/ipc_reply_channel.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/structured_clone.h"
#include "common/test/node_test_environment.h"
#include "engine/base/bind.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_function_template.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/common/structured_clone_message.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

class IpcReplyChannelTest : public test::NodeTest {
 protected:
  // Makes a channel whose replies land in |replies_|; returns its wrapper.
  v8::Local<v8::Object> NewChannel() {
    auto [wrapper, channel] = IpcReplyChannel::Create(
        isolate(), engine::BindOnce(
                       [](std::vector<engine::StructuredCloneMessage>* replies,
                          engine::StructuredCloneMessage message) {
                         replies->push_back(std::move(message));
                       },
                       engine::Unretained(&replies_)));
    EXPECT_TRUE(channel);
    return wrapper;
  }

  // The reply at |index| read back in script, as JSON.
  std::string ReplyAsJson(size_t index) {
    v8::HandleScope scope(isolate());
    const engine::StructuredCloneMessage& message = replies_.at(index);
    v8::Local<v8::Value> value =
        DeserializeScriptValue(isolate(), message.data(), message.size());
    if (value.IsEmpty()) {
      return "<unreadable>";
    }
    node_env().SetGlobal("reply", value);
    return RunToString("JSON.stringify(reply)");
  }

  std::vector<engine::StructuredCloneMessage> replies_;
};

TEST_F(IpcReplyChannelTest, RepliesOnce) {
  // Handles of the test body must not outlive it, or the channel would never be
  // collected.
  v8::HandleScope scope(isolate());
  node_env().SetGlobal("channel", NewChannel());
  EXPECT_EQ(RunToString("channel.sendReply({answer: [1, 'two']})"), "true");
  EXPECT_EQ(RunToString("channel.sendReply('again')"), "false");
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(ReplyAsJson(0), R"({"answer":[1,"two"]})");
  // Its script interface is the one method.
  EXPECT_EQ(RunToString("Object.keys(Object.getPrototypeOf(channel)).concat("
                        "Object.keys(channel)).join()"),
            "sendReply");
}

TEST_F(IpcReplyChannelTest, UncloneableReplyThrowsAndKeepsTheCallWaiting) {
  // Handles of the test body must not outlive it, or the channel would never be
  // collected.
  v8::HandleScope scope(isolate());
  node_env().SetGlobal("channel", NewChannel());
  EXPECT_EQ(RunExpectingException("channel.sendReply(() => 1)"),
            std::string("Error: ") + kCouldNotCloneMessage);
  EXPECT_TRUE(replies_.empty());
  EXPECT_EQ(RunToString("channel.sendReply(5)"), "true");
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(ReplyAsJson(0), "5");
}

TEST_F(IpcReplyChannelTest, WrongReceiverAndMissingArgument) {
  // Handles of the test body must not outlive it, or the channel would never be
  // collected.
  v8::HandleScope scope(isolate());
  node_env().SetGlobal("channel", NewChannel());
  struct Case {
    const char* script;
    std::string error;
  } cases[] = {
      {"channel.sendReply.call({}, 1)",
       std::string("TypeError: ") + engine::kBindingIllegalReceiverPrefix +
           "IpcReplyChannel."},
      {"channel.sendReply.call(1, 1)",
       std::string("TypeError: ") + engine::kBindingIllegalReceiverPrefix +
           "IpcReplyChannel."},
      {"channel.sendReply()",
       std::string("TypeError: ") +
           engine::BindingArgumentCursor::kInsufficientArgumentsText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(RunExpectingException(c.script), c.error);
  }
  EXPECT_TRUE(replies_.empty());
  EXPECT_EQ(RunToString("channel.sendReply(undefined)"), "true");
  EXPECT_EQ(replies_.size(), 1u);
}

TEST_F(IpcReplyChannelTest, CollectedUnansweredChannelAnswersWithTheError) {
  {
    v8::HandleScope scope(isolate());
    NewChannel();
  }
  {
    v8::HandleScope scope(isolate());
    node_env().SetGlobal("answered", NewChannel());
    Run("answered.sendReply('done'); answered = null;");
  }
  EXPECT_EQ(replies_.size(), 1u);
  node_env().CollectGarbage();
  ASSERT_EQ(replies_.size(), 2u);
  // The answered channel's one reply, and the error object of the dropped one,
  // in either order.
  std::vector<std::string> texts = {ReplyAsJson(0), ReplyAsJson(1)};
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts[0], "\"done\"");
  EXPECT_EQ(texts[1], R"({"error":"Reply was never sent"})");
  static_assert(std::string_view(kReplyNeverSentText).size() == 20);
  static_assert(std::string_view(kReplyNeverSentText).ends_with("sent"));
  static_assert(std::string_view(kReplyErrorKey).size() == 5);
  static_assert(std::string_view(kReplySenderHasNoWrapperText).size() == 25);
}

TEST_F(IpcReplyChannelTest, SendErrorAnswersOnceAndOnlyWithAContext) {
  // Handles of the test body must not outlive it, or the channel would never be
  // collected.
  v8::HandleScope scope(isolate());
  node_env().SetGlobal("channel", NewChannel());
  IpcReplyChannel* channel = nullptr;
  {
    v8::HandleScope scope(isolate());
    ASSERT_TRUE(
        engine::UnwrapBindingObject(isolate(), Run("channel"), &channel));
  }
  {
    // At shutdown there is no current context: nothing is sent.
    v8::HandleScope scope(isolate());
    v8::Local<v8::Context> entered = context();
    entered->Exit();
    ASSERT_FALSE(isolate()->InContext());
    channel->SendError(kReplySenderHasNoWrapperText);
    entered->Enter();
  }
  EXPECT_TRUE(replies_.empty());
  channel->SendError(kReplySenderHasNoWrapperText);
  channel->SendError("second");
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(ReplyAsJson(0), R"({"error":"The sender has no wrapper"})");
  EXPECT_EQ(RunToString("channel.sendReply(1)"), "false");
}

}  // namespace
}  // namespace vornelle

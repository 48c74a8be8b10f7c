// The script-visible reply channel of a page's invocation or synchronous
// message: script answers through its one method, and a waiting call always
// gets exactly one answer, the script's reply or an error object when the
// channel is collected unanswered.
#ifndef COMMON_IPC_REPLY_CHANNEL_H_
#define COMMON_IPC_REPLY_CHANNEL_H_

#include <string_view>
#include <utility>

#include <v8.h>

#include "common/at_exit_cleanup_base.h"
#include "engine/base/callback.h"
#include "engine/binding/binding_wrappable.h"

namespace engine {
struct StructuredCloneMessage;
}

namespace vornelle {

// The key of the error reply object ({error: text}).
inline constexpr char kReplyErrorKey[] = "error";
// The error text of a channel destroyed without a reply.
inline constexpr char kReplyNeverSentText[] = "Reply was never sent";
// The error text with which the web contents answers at once when it has no
// wrapper.
inline constexpr char kReplySenderHasNoWrapperText[] =
    "The sender has no wrapper";

// Owned by its kit wrapper (deleted when the wrapper is collected). Pending
// while the callback is held, answered once it has run; never pending again.
// Lives on the main process's UI thread. A channel still alive when the
// script environment shuts down (its wrapper never collected) is deleted
// then, its call answered.
class IpcReplyChannel : public engine::BindingWrappable,
                        public AtExitCleanupBase {
 public:
  using ReplyCallback =
      engine::OnceCallback<void(engine::StructuredCloneMessage)>;

  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {
      "IpcReplyChannel"};

  // The channel's wrapper and the channel, or two empty halves when the kit
  // cannot make the wrapper (the callback is then dropped unanswered with the
  // channel).
  static std::pair<v8::Local<v8::Object>, IpcReplyChannel*> Create(
      v8::Isolate* isolate,
      ReplyCallback callback);

  // Serialises |value| and runs the callback with it. False when already
  // answered, or when |value| cannot be cloned (the channel stays pending and
  // the clone Error is left thrown for the script caller).
  bool SendReply(v8::Isolate* isolate, v8::Local<v8::Value> value);

  // Answers with {error: |error_text|}. Does nothing when the isolate has no
  // current context (shutdown) or the channel was already answered.
  void SendError(std::string_view error_text);

  bool is_pending() const { return !callback_.is_null(); }

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

 protected:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

 private:
  IpcReplyChannel(v8::Isolate* isolate, ReplyCallback callback);
  // Run by the kit after the wrapper was collected: answers a pending call with
  // the never-sent error.
  ~IpcReplyChannel() override;

  v8::Isolate* const isolate_;
  ReplyCallback callback_;
};

}  // namespace vornelle

#endif  // COMMON_IPC_REPLY_CHANNEL_H_

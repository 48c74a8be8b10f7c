// The pages' messages on their web contents: the frame message handler's
// target in a process with script web contents, and the names of the five
// events that JsWebContents emits for them.
//
// Every event comes with a PreventableEvent first (preventing it does
// nothing) whose members are: kind ("frame": a frame sent it),
// replyChannel (an IpcReplyChannel; invocations and synchronous messages
// only), and, when the sender frame was still there, frame (its WebFrame,
// made on first read), processId, frameRoutingId and frameTreeNodeId of
// that frame.
//
// Threading: UI thread.
#ifndef BROWSER_API_JS_WEB_CONTENTS_MESSAGES_H_
#define BROWSER_API_JS_WEB_CONTENTS_MESSAGES_H_

#include "v8.h"

namespace vornelle {

namespace page_message_events {
// clang-format off
// (internal, channel, value).
inline constexpr char kMessage[] = "ipc-message";
inline constexpr char kInvoke[] = "ipc-invoke";
inline constexpr char kSyncMessage[] = "ipc-message-sync";
// (internal (always false), channel, value, ports: an array of PortEnd in
// the order the page sent them).
inline constexpr char kPortsMessage[] = "ipc-message-ports";
// (channel, value): no internal flag, no reply channel.
inline constexpr char kHostMessage[] = "ipc-message-host";
// clang-format on
}  // namespace page_message_events

// The error text of a page message that could not be read.
inline constexpr char kUnreadableMessageText[] =
    "The message could not be read";

// Makes the script web contents the pages' messages go to (a call for a
// contents without one is dropped, and one that waits for an answer gets
// the error object at once). `context` is where those error answers are
// made. Once per process; later calls only take the newer context.
void ReceivePageMessages(v8::Local<v8::Context> context);

// Adds fromFrame(frame) to the web contents module's `exports`: the
// WebContents of a WebFrame's page, or null when its frame is gone; a value
// that is not a WebFrame throws a TypeError.
void AddWebContentsFrameLookup(v8::Local<v8::Context> context,
                               v8::Local<v8::Object> exports);

}  // namespace vornelle

#endif  // BROWSER_API_JS_WEB_CONTENTS_MESSAGES_H_

// The main process's check of a renderer's answer to FrameControl.
// ExecuteScript.
#ifndef ENGINE_CONTENT_INTERFACES_EXECUTE_SCRIPT_REPLY_CHECK_H_
#define ENGINE_CONTENT_INTERFACES_EXECUTE_SCRIPT_REPLY_CHECK_H_

#include "engine/content/interfaces/frame_control.h"

namespace engine {

// The envelope byte a structured-clone message starts with.
inline constexpr uint8_t kScriptResultEnvelopeTag = 0xFF;

// Null when `reply` fits a call that asked for a value (`want_result`) or
// not; else what is wrong with it (a bad message): a value not asked for or
// that is no clone message, or a failure with a value or without an error.
const char* CheckExecuteScriptReply(const ExecuteScriptReplyRecord& reply,
                                    bool want_result);

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_EXECUTE_SCRIPT_REPLY_CHECK_H_

// Checks of a renderer's script answers.
#include "engine/content/interfaces/execute_script_reply_check.h"

namespace engine {

const char* CheckExecuteScriptReply(const ExecuteScriptReplyRecord& reply,
                                    bool want_result) {
  const bool has_value = !reply.value.empty();
  if (!reply.succeeded) {
    if (has_value || reply.error.empty())
      return "a failed script with a value or without an error";
    return nullptr;
  }
  if (has_value && !want_result)
    return "a script result that was not asked for";
  // The envelope is a tag and a version.
  if (has_value &&
      (reply.value.size() < 2 || reply.value[0] != kScriptResultEnvelopeTag))
    return "a script result that is no clone message";
  return nullptr;
}

}  // namespace engine

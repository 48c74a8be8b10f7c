// The main process's check of a frame's find answer.
#include "engine/content/interfaces/frame_command_messages.h"

namespace engine {

const char* FindInFrameReplyFault(int32_t request_id,
                                  const FindInFrameReplyRecord& reply) {
  if (reply.request_id != request_id)
    return "a find reply for another search";
  if (reply.matches < 0 || reply.matches > kMaxFindMatchesPerFrame)
    return "a find reply with an impossible count";
  if (!reply.final_update)
    return "a find reply that is not final";
  return nullptr;
}

}  // namespace engine

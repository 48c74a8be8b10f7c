/*
 * Checks a renderer's object URL document and returns the first broken rule as a string literal; a
 * document of exactly kMaxSrcdocBytes still passes.
 */
#include "engine/content/interfaces/frame_object_url_messages.h"

#include "engine/content/interfaces/frame_host_channel.h"

namespace engine {

const char* CheckObjectUrlDocumentReply(
    const ObjectUrlDocumentReplyRecord& reply) {
  if (reply.document.size() > kMaxSrcdocBytes)
    return "an object URL document longer than the limit";
  if (!reply.found && !reply.document.empty())
    return "an object URL document with an answer of not found";
  return nullptr;
}

}  // namespace engine

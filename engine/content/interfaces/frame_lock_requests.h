// The pointer and keyboard locks on FramePageRequests (frame_page_requests.h).
// Pages have no lock API: these records come from a renderer that sends them
// unasked (so the main process checks each as it checks any other) or from
// ContentTestApi::FirePageRequest, which sends them the way a renderer would.
// The main process decides: for the pointer the user's activation as it saw
// it (or a lock the page itself released just before), for the keyboard a
// main frame; for both a committed document and the embedder's agreement.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_LOCK_REQUESTS_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_LOCK_REQUESTS_H_

#include <tuple>

#include "engine/content/interfaces/frame_page_requests.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

// A keyboard lock: every key, and Escape too when `escape_key_locked`.
struct PageKeyboardLockRecord {
  bool escape_key_locked = true;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&PageKeyboardLockRecord::escape_key_locked));
  }
};

namespace frame_page_requests {

// clang-format off
using RequestPointerLock =
    ipc::CallMethod<FramePageRequests, 0x4C1D4301, PageRequestEmptyRecord,
                    PageRequestReply>;
using ExitPointerLock =
    ipc::OneWayMethod<FramePageRequests, 0x4C1D4302, PageRequestEmptyRecord>;
using RequestKeyboardLock =
    ipc::CallMethod<FramePageRequests, 0x4C1D4303, PageKeyboardLockRecord,
                    PageRequestReply>;
using UnlockKeyboard =
    ipc::OneWayMethod<FramePageRequests, 0x4C1D4304, PageRequestEmptyRecord>;
// clang-format on

}  // namespace frame_page_requests

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_LOCK_REQUESTS_H_

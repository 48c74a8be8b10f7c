// The page's pointer and keyboard locks on FramePageRequests
// (frame_page_requests.h): element.requestPointerLock(),
// document.exitPointerLock(), navigator.keyboard.lock() and unlock(). The
// main process decides: for the pointer the user's activation as it saw it
// (or a lock the page itself released just before), for the keyboard a main
// frame; for both a committed document and the embedder's agreement.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_LOCK_REQUESTS_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_LOCK_REQUESTS_H_

#include "engine/content/interfaces/frame_page_requests.h"
#include "engine/ipc/interface_method.h"

namespace engine {

namespace frame_page_requests {

// clang-format off
using RequestPointerLock =
    ipc::CallMethod<FramePageRequests, 0x4C1D4301, PageRequestEmptyRecord,
                    PageRequestReply>;
using ExitPointerLock =
    ipc::OneWayMethod<FramePageRequests, 0x4C1D4302, PageRequestEmptyRecord>;
// Every key, Escape included.
using RequestKeyboardLock =
    ipc::CallMethod<FramePageRequests, 0x4C1D4303, PageRequestEmptyRecord,
                    PageRequestReply>;
using UnlockKeyboard =
    ipc::OneWayMethod<FramePageRequests, 0x4C1D4304, PageRequestEmptyRecord>;
// clang-format on

}  // namespace frame_page_requests

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_LOCK_REQUESTS_H_

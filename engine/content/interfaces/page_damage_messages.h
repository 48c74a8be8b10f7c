// What a page tells its view in the main process about changes to what it
// shows (FrameHostChannel): the document's tree changed, a document
// committed, or the page took a new size. The main process's frame clock
// makes the view's frames from these reports; the renderer sends at most one
// report per task for a batch of tree changes. They travel on the frame's
// pipe so that they keep their order with its commits and colour reports.
#ifndef ENGINE_CONTENT_INTERFACES_PAGE_DAMAGE_MESSAGES_H_
#define ENGINE_CONTENT_INTERFACES_PAGE_DAMAGE_MESSAGES_H_

#include <cstdint>
#include <tuple>

#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

// Why the page's look changed.
enum class PageDamageReason : int32_t {
  kMutation = 0,  // a batch of changes to the document's tree
  kCommit = 1,    // a new document committed
  kResize = 2,    // the page took the view's new size
  kMaxValue = kResize,
};

struct PageDamageRecord {
  // The navigation whose document changed.
  int64_t navigation_id = 0;
  PageDamageReason reason = PageDamageReason::kMutation;
  static constexpr auto Fields() {
    using R = PageDamageRecord;
    return std::make_tuple(ipc::RecordField(&R::navigation_id),
                           ipc::RecordField(&R::reason));
  }
};

// Whether a report is well formed on its own (its navigation is checked
// against the frame's).
inline bool IsWellFormedPageDamage(const PageDamageRecord& record) {
  return record.navigation_id > 0;
}

namespace frame_host_channel {

// clang-format off
using DidDamagePage = ipc::OneWayMethod<FrameHostChannel, 0x4C1D5400,
                                        PageDamageRecord>;
// clang-format on

}  // namespace frame_host_channel

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_PAGE_DAMAGE_MESSAGES_H_

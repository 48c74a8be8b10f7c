// RendererTestControl: a renderer's test controls for its frames, bound by
// name only in a renderer started with --engine-test-control (beside
// EngineTestControl). The main process's tests read a frame's notification
// log (with nesting depth), its document as HTML, the wrappers each world
// made and its loader's freeze state; they release a frozen loader and queue
// calls that the frame holds until it is ready (its committed document made
// its document element).
//
// The renderer serves it on its main thread.
#ifndef ENGINE_CONTENT_INTERFACES_RENDERER_TEST_CONTROL_H_
#define ENGINE_CONTENT_INTERFACES_RENDERER_TEST_CONTROL_H_

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/interfaces/child_process_control.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct RendererTestControl {
  static constexpr char kName[] = "vornelle.content.RendererTestControl";
};

struct TestFrameRecord {
  int32_t routing_id = 0;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&TestFrameRecord::routing_id));
  }
};

// One observer notification of a frame: 1 for one the frame sent itself,
// one more for each notification it was sent within.
struct TestNotificationRecord {
  int32_t depth = 0;
  std::string text;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&TestNotificationRecord::depth),
                           ipc::RecordField(&TestNotificationRecord::text));
  }
};

struct TestWorldWrappersRecord {
  int32_t world_id = 0;
  uint64_t wrapper_count = 0;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&TestWorldWrappersRecord::world_id),
        ipc::RecordField(&TestWorldWrappersRecord::wrapper_count));
  }
};

struct TestFrameSnapshotRecord {
  // False when the renderer has no frame with that routing id.
  bool found = false;
  // The frame is ready for frame calls (its committed document made its
  // document element).
  bool ready = false;
  bool has_transient_user_activation = false;
  // LoaderFreezeState of the committed document's loader.
  int32_t freeze_state = 0;
  std::string document_url;
  // The document serialised (empty while nothing was parsed).
  std::string html;
  std::vector<TestNotificationRecord> notifications;
  // The live contexts of the document, by ascending world id.
  std::vector<TestWorldWrappersRecord> worlds;
  // The frame as its embedder sees it: the committed origin, the token,
  // the initial-empty test, and whether every live context leads back to
  // this frame.
  std::string security_origin;
  uint64_t frame_token_high = 0;
  uint64_t frame_token_low = 0;
  bool initial_empty_document = false;
  bool contexts_know_their_frame = false;
  static constexpr auto Fields() {
    using R = TestFrameSnapshotRecord;
    return std::make_tuple(
        ipc::RecordField(&R::found), ipc::RecordField(&R::ready),
        ipc::RecordField(&R::has_transient_user_activation),
        ipc::RecordField(&R::freeze_state), ipc::RecordField(&R::document_url),
        ipc::RecordField(&R::html), ipc::RecordField(&R::notifications),
        ipc::RecordField(&R::worlds), ipc::RecordField(&R::security_origin),
        ipc::RecordField(&R::frame_token_high),
        ipc::RecordField(&R::frame_token_low),
        ipc::RecordField(&R::initial_empty_document),
        ipc::RecordField(&R::contexts_know_their_frame));
  }
};

struct TestFreezeStateRecord {
  int32_t routing_id = 0;
  int32_t freeze_state = 0;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&TestFreezeStateRecord::routing_id),
        ipc::RecordField(&TestFreezeStateRecord::freeze_state));
  }
};

struct TestReadyCallRecord {
  int32_t routing_id = 0;
  // Logged as "ready-call <label>" when the call runs.
  std::string label;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&TestReadyCallRecord::routing_id),
                           ipc::RecordField(&TestReadyCallRecord::label));
  }
};

struct TestFoundRecord {
  bool found = false;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&TestFoundRecord::found));
  }
};

namespace renderer_test_control {

// clang-format off
using GetFrameSnapshot = ipc::CallMethod<RendererTestControl, 0x4C1D2801,
                                         TestFrameRecord,
                                         TestFrameSnapshotRecord>;
// Forgets the frame's notifications logged so far.
using ClearNotifications = ipc::OneWayMethod<RendererTestControl, 0x4C1D2802,
                                             TestFrameRecord>;
// Sets the freeze state of the committed document's loader; releasing a
// frozen one lets its queued body be read.
using SetLoaderFreezeState = ipc::CallMethod<RendererTestControl, 0x4C1D2803,
                                             TestFreezeStateRecord,
                                             TestFoundRecord>;
// A call bound to the frame that runs once the frame is ready (at once when
// it is), in the order sent.
using CallWhenReady = ipc::OneWayMethod<RendererTestControl, 0x4C1D2804,
                                        TestReadyCallRecord>;
// clang-format on

}  // namespace renderer_test_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_RENDERER_TEST_CONTROL_H_

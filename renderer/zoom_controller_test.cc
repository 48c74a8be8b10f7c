// The zoom controller of a web contents with a real renderer (this binary
// plays the renderers): its modes and what each transition does to the
// zoom-level map, the events its observers hear, refused levels, and the
// default zoom factor after navigations.
#include "browser/zoom_controller.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/frame_utility_handler.h"
#include "common/api/frame_utility_interface.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/storage_partition.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/zoom_level_map.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/ipc/remote.h"
#include "engine/process/termination_status.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

class EventLog : public ZoomObserver {
 public:
  void OnZoomChanged(const ZoomChangeEvent& event) override {
    events.push_back(event);
    if (on_event)
      on_event.Run();
  }
  engine::RepeatingClosure on_event;
  void OnZoomControllerDestroyed(ZoomController* controller) override {
    destroyed = true;
  }
  std::vector<ZoomChangeEvent> events;
  bool destroyed = false;
};

class ZoomControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::WebContents::CreateParams params;
    params.storage_partition = &partition_;
    contents_ = engine::WebContents::Create(params);
    recorder_ =
        std::make_unique<engine::test::WebContentsRecorder>(contents_.get());
    controller_ = ZoomController::Attach(contents_.get());
    controller_->AddObserver(&log_);
    Load("data:text/html,<p>one");
    host_ = engine::ZoomHostOfUrl(contents_->GetLastCommittedUrl());
    // The page's host keeps level 1; the default stays 0.
    map()->SetZoomLevelForHost(host_, 1);
    log_.events.clear();
  }
  void TearDown() override {
    if (contents_)
      controller_->RemoveObserver(&log_);
  }

  void Load(const std::string& url) {
    recorder_->Clear();
    ASSERT_TRUE(contents_->LoadUrl(engine::CanonicalUrl(url)));
    ASSERT_TRUE(recorder_->WaitForLoadStop());
  }

  engine::ZoomLevelMap* map() { return partition_.GetZoomLevelMap(); }
  engine::ZoomFrameId frame() {
    return engine::ZoomLevelMap::MainFrameIdOf(contents_.get());
  }
  std::optional<double> temporary() {
    if (!map()->UsesTemporaryZoomLevel(frame()))
      return std::nullopt;
    return map()->GetTemporaryZoomLevel(frame());
  }

  engine::test::BrowserTestEnvironment environment_;
  engine::StoragePartition partition_{engine::NativePath(), true};
  std::unique_ptr<engine::WebContents> contents_;
  std::unique_ptr<engine::test::WebContentsRecorder> recorder_;
  ZoomController* controller_ = nullptr;
  EventLog log_;
  std::string host_;
};

TEST_F(ZoomControllerTest, ModeTransitions) {
  using M = ZoomMode;
  struct Case {
    M from;
    M to;
    // The main frame's temporary level afterwards (none: cleared).
    std::optional<double> temporary;
    // What GetZoomLevel and the page show afterwards.
    double level;
    double engine_level;
    // The last event's (old, new) levels.
    double event_old;
    double event_new;
  };
  // The page's host has level 1, the default is 0. The from-mode is set
  // from kDefault first.
  // clang-format off
  const Case kCases[] = {
      {M::kDefault,  M::kIsolated, 1.0,          1, 1, 1, 1},
      {M::kDefault,  M::kManual,   0.0,          1, 0, 1, 1},
      {M::kDefault,  M::kDisabled, 0.0,          0, 0, 1, 0},
      {M::kIsolated, M::kDefault,  std::nullopt, 1, 1, 1, 1},
      {M::kIsolated, M::kManual,   0.0,          1, 0, 1, 1},
      {M::kIsolated, M::kDisabled, 0.0,          0, 0, 1, 0},
      {M::kManual,   M::kDefault,  std::nullopt, 1, 1, 1, 1},
      {M::kManual,   M::kIsolated, 1.0,          1, 1, 1, 1},
      {M::kManual,   M::kDisabled, 0.0,          0, 0, 1, 0},
      {M::kDisabled, M::kDefault,  std::nullopt, 1, 1, 0, 1},
      // From kDisabled the map is left alone and the event comes at once.
      {M::kDisabled, M::kIsolated, 0.0,          0, 0, 0, 0},
      {M::kDisabled, M::kManual,   0.0,          0, 0, 0, 0},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << int(c.from) << " to " << int(c.to));
    controller_->SetZoomMode(M::kDefault);
    map()->ClearTemporaryZoomLevel(frame());
    map()->SetZoomLevelForHost(host_, 1);
    controller_->SetZoomMode(c.from);
    log_.events.clear();
    controller_->SetZoomMode(c.to);
    EXPECT_EQ(controller_->mode(), c.to);
    EXPECT_EQ(temporary(), c.temporary);
    EXPECT_DOUBLE_EQ(controller_->GetZoomLevel(), c.level);
    EXPECT_DOUBLE_EQ(contents_->GetPageZoomLevel(), c.engine_level);
    ASSERT_FALSE(log_.events.empty());
    EXPECT_EQ(log_.events.front().zoom_mode, c.to);
    EXPECT_DOUBLE_EQ(log_.events.front().old_zoom_level, c.event_old);
    EXPECT_DOUBLE_EQ(log_.events.front().new_zoom_level, c.event_new);
    EXPECT_FALSE(controller_->has_pending_event_for_testing());
    // A request for the current mode changes nothing.
    log_.events.clear();
    controller_->SetZoomMode(c.to);
    EXPECT_TRUE(log_.events.empty());
  }
}

TEST_F(ZoomControllerTest, NavigationEndsIsolatedAndManualButNotDisabled) {
  for (ZoomMode mode : {ZoomMode::kIsolated, ZoomMode::kManual,
                        ZoomMode::kDisabled, ZoomMode::kDefault}) {
    SCOPED_TRACE(int(mode));
    controller_->SetZoomMode(mode);
    Load("data:text/html,<p>two");
    EXPECT_EQ(controller_->mode(), mode == ZoomMode::kDisabled
                                       ? ZoomMode::kDisabled
                                       : ZoomMode::kDefault);
    if (mode != ZoomMode::kDisabled) {
      EXPECT_FALSE(temporary().has_value());
    }
    controller_->SetZoomMode(ZoomMode::kDefault);
  }
}

TEST_F(ZoomControllerTest, LevelsByMode) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // kDefault: the host's level, delivered by the map's callback with the
  // engine's level as the old one.
  EXPECT_TRUE(controller_->SetZoomLevel(2));
  EXPECT_EQ(map()->GetZoomLevelForHost(host_), 2);
  ASSERT_EQ(log_.events.size(), 1u);
  EXPECT_EQ(log_.events[0].old_zoom_level, 1);
  EXPECT_EQ(log_.events[0].new_zoom_level, 2);
  EXPECT_FALSE(log_.events[0].temporary);
  // Not a finite number: refused, nothing heard or stored.
  log_.events.clear();
  for (double bad : {kNaN, std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(controller_->SetZoomLevel(bad));
    controller_->SetTemporaryZoomLevel(bad);
  }
  EXPECT_TRUE(log_.events.empty());
  EXPECT_EQ(map()->GetZoomLevelForHost(host_), 2);
  EXPECT_FALSE(temporary().has_value());

  // kIsolated: the frame's own level, one event flagged temporary.
  controller_->SetZoomMode(ZoomMode::kIsolated);
  log_.events.clear();
  EXPECT_TRUE(controller_->SetZoomLevel(-1));
  EXPECT_EQ(temporary(), -1);
  EXPECT_EQ(map()->GetZoomLevelForHost(host_), 2);
  ASSERT_EQ(log_.events.size(), 1u);
  EXPECT_EQ(log_.events[0].old_zoom_level, 2);
  EXPECT_TRUE(log_.events[0].temporary);

  // kManual: the map is not touched; a nearly equal level is no change.
  controller_->SetZoomMode(ZoomMode::kManual);
  log_.events.clear();
  EXPECT_TRUE(controller_->SetZoomLevel(-1.0004));
  EXPECT_TRUE(log_.events.empty());
  EXPECT_TRUE(controller_->SetZoomLevel(3));
  EXPECT_EQ(controller_->GetZoomLevel(), 3);
  EXPECT_EQ(contents_->GetPageZoomLevel(), 0);  // the page is not rescaled
  ASSERT_EQ(log_.events.size(), 1u);
  EXPECT_TRUE(log_.events[0].temporary);
  EXPECT_EQ(log_.events[0].old_zoom_level, -1);
  EXPECT_EQ(log_.events[0].zoom_mode, ZoomMode::kManual);

  // kDisabled: refused.
  controller_->SetZoomMode(ZoomMode::kDisabled);
  EXPECT_FALSE(controller_->SetZoomLevel(1));

  // A temporary level: the old level is the engine's, not the controller's.
  controller_->SetZoomMode(ZoomMode::kDefault);
  log_.events.clear();
  const double before = controller_->GetZoomLevel();
  controller_->SetTemporaryZoomLevel(0.5);
  EXPECT_EQ(temporary(), 0.5);
  ASSERT_FALSE(log_.events.empty());
  EXPECT_EQ(log_.events[0].old_zoom_level, before);
  EXPECT_EQ(log_.events[0].new_zoom_level, 0.5);
  EXPECT_TRUE(log_.events[0].temporary);
  // With a temporary level, kDefault's levels go to the frame too.
  EXPECT_TRUE(controller_->SetZoomLevel(0.25));
  EXPECT_EQ(temporary(), 0.25);
}

TEST_F(ZoomControllerTest, DefaultFactorAppliesAfterTheNextNavigation) {
  // The unset factor never applies.
  controller_->SetDefaultZoomFactor(ZoomController::kUnsetZoomFactor);
  map()->SetZoomLevelForHost(host_, 0);
  Load("data:text/html,<p>two");
  EXPECT_EQ(controller_->GetZoomLevel(), 0);
  // A factor: nothing until a navigation, then its level for the new host.
  controller_->SetDefaultZoomFactor(1.44);
  EXPECT_EQ(controller_->GetZoomLevel(), 0);
  Load("data:text/html,<p>three");
  EXPECT_NEAR(controller_->GetZoomLevel(), 2, 1e-9);
  // A host with a stored level keeps it.
  map()->SetZoomLevelForHost("data:text/html,<p>four", -2);
  Load("data:text/html,<p>four");
  EXPECT_EQ(controller_->GetZoomLevel(), -2);
}

TEST_F(ZoomControllerTest, ObserversHearTheControllerGo) {
  controller_->SetZoomLevel(2);
  contents_.reset();
  EXPECT_TRUE(log_.destroyed);
}

// A page's zoom notice: a level becomes the main frame's temporary level; a
// level that is not finite ends that renderer alone.
TEST_F(ZoomControllerTest, PageZoomNoticesAreChecked) {
  const auto send = [&](double level) {
    auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
    FrameUtilityHandler::Create(contents_->GetPrimaryMainFrame(),
                                std::move(theirs));
    engine::ipc::Remote<FrameUtilityInterface> utility(
        engine::ipc::PendingRemote<FrameUtilityInterface>(std::move(ours)));
    utility.Send<frame_utility::SetTemporaryZoom>({level});
  };
  {
    engine::RunLoop loop;
    log_.on_event = loop.QuitClosure();
    send(-2);
    ASSERT_TRUE(engine::test::WaitFor(loop));
    log_.on_event = engine::RepeatingClosure();
  }
  EXPECT_EQ(temporary(), -2);
  EXPECT_EQ(controller_->GetZoomLevel(), -2);

  engine::WebContents::CreateParams params;
  params.storage_partition = &partition_;
  std::unique_ptr<engine::WebContents> honest =
      engine::WebContents::Create(params);
  engine::test::WebContentsRecorder honest_recorder(honest.get());
  ASSERT_TRUE(honest->LoadUrl(engine::CanonicalUrl("data:text/html,<p>h")));
  ASSERT_TRUE(honest_recorder.WaitForLoadStop());
  const bool shared =
      honest->GetRenderProcessHost() == contents_->GetRenderProcessHost();
  send(std::numeric_limits<double>::quiet_NaN());
  ASSERT_TRUE(recorder_->WaitForLine("gone "));
  EXPECT_TRUE(recorder_->Has(
      "gone " + std::to_string(int(engine::TerminationStatus::kKilledByHost))));
  EXPECT_EQ(temporary(), -2);  // the forged level reached nothing
  if (!shared) {
    ASSERT_TRUE(honest->GetRenderProcessHost());
    EXPECT_TRUE(honest->GetRenderProcessHost()->IsAlive());
  }
}

}  // namespace
}  // namespace vornelle

#include "browser/web_view_manager.h"

#include <memory>
#include <vector>

#include "browser/guest_contents_delegate.h"
#include "browser/zoom_controller.h"
#include "engine/content/browser/web_contents.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

TEST(WebViewManagerTest, TableKeepsOneEntryPerIdInIdOrder) {
  engine::WebContents embedder, other_embedder, a, b, c;
  WebViewManager manager;
  manager.AddGuest(7, &embedder, &a);
  manager.AddGuest(3, &embedder, &b);
  // The same id again replaces both contents of its entry.
  manager.AddGuest(7, &other_embedder, &c);
  EXPECT_EQ(manager.size(), 2u);
  EXPECT_EQ(manager.GetGuestForTest(7), &c);

  std::vector<engine::WebContents*> seen;
  auto record = [&seen](engine::WebContents* guest) {
    seen.push_back(guest);
    return false;
  };
  EXPECT_FALSE(manager.ForEachGuest(&embedder, record));
  EXPECT_EQ(seen, std::vector<engine::WebContents*>{&b});
  manager.AddGuest(1, &embedder, &a);
  seen.clear();
  EXPECT_FALSE(manager.ForEachGuest(&embedder, record));
  EXPECT_EQ(seen, (std::vector<engine::WebContents*>{&a, &b}));

  // The first true answer ends the walk.
  seen.clear();
  EXPECT_TRUE(manager.ForEachGuest(&embedder, [&seen](engine::WebContents* g) {
    seen.push_back(g);
    return true;
  }));
  EXPECT_EQ(seen.size(), 1u);

  manager.RemoveGuest(1);
  manager.RemoveGuest(42);  // absent: nothing
  EXPECT_EQ(manager.size(), 2u);
  EXPECT_EQ(manager.GetGuestForTest(1), nullptr);
}

TEST(WebViewManagerTest, WalkSkipsEmbeddersWithoutGuestsAndGuestsThatWent) {
  engine::WebContents embedder, lonely;
  WebViewManager manager;
  int calls = 0;
  auto count = [&calls](engine::WebContents*) {
    ++calls;
    return false;
  };
  EXPECT_FALSE(manager.ForEachGuest(&embedder, count));
  {
    engine::WebContents guest;
    manager.AddGuest(1, &embedder, &guest);
  }
  EXPECT_FALSE(manager.ForEachGuest(&embedder, count));
  EXPECT_FALSE(manager.ForEachGuest(&lonely, count));
  EXPECT_FALSE(manager.ForEachGuest(nullptr, count));
  EXPECT_EQ(calls, 0);
}

class GuestZoomTest : public testing::Test {
 protected:
  GuestZoomTest()
      : embedder_zoom_(ZoomController::Attach(&embedder_)),
        guest_zoom_(ZoomController::Attach(&guest_)),
        delegate_(std::make_unique<GuestContentsDelegate>(&embedder_,
                                                          &guest_)) {
    delegate_->AttachToEmbedderZoom(&embedder_);
  }

  engine::WebContents embedder_;
  engine::WebContents guest_;
  ZoomController* embedder_zoom_;
  ZoomController* guest_zoom_;
  std::unique_ptr<GuestContentsDelegate> delegate_;
};

TEST_F(GuestZoomTest, GuestFollowsItsEmbeddersZoom) {
  EXPECT_EQ(guest_zoom_->embedder_zoom_controller(), embedder_zoom_);
  embedder_zoom_->SetZoomLevel(2.0);
  EXPECT_DOUBLE_EQ(guest_zoom_->GetZoomLevel(), 2.0);
  EXPECT_DOUBLE_EQ(guest_zoom_->default_zoom_factor(), ZoomLevelToFactor(2.0));
  embedder_zoom_->SetTemporaryZoomLevel(-1.0);
  EXPECT_DOUBLE_EQ(guest_zoom_->GetZoomLevel(), -1.0);
  EXPECT_DOUBLE_EQ(guest_zoom_->default_zoom_factor(),
                   ZoomLevelToFactor(-1.0));
}

TEST_F(GuestZoomTest, NearlyEqualLevelChangesNothing) {
  guest_zoom_->SetZoomLevel(1.0);
  guest_zoom_->SetDefaultZoomFactor(1.5);
  // The embedder's own change is real; the guest's level is within the
  // equality test of it.
  embedder_zoom_->SetZoomLevel(1.0005);
  EXPECT_DOUBLE_EQ(guest_zoom_->GetZoomLevel(), 1.0);
  EXPECT_DOUBLE_EQ(guest_zoom_->default_zoom_factor(), 1.5);
}

TEST_F(GuestZoomTest, ChangesOfOtherPagesAndAfterDetachingAreIgnored) {
  engine::WebContents stranger;
  delegate_->OnZoomChanged({&stranger, 0, 3.0, false});
  EXPECT_DOUBLE_EQ(guest_zoom_->GetZoomLevel(), 0);
  delegate_->DetachFromEmbedderZoom();
  EXPECT_EQ(delegate_->embedder_zoom_controller(), nullptr);
  EXPECT_EQ(guest_zoom_->embedder_zoom_controller(), nullptr);
  embedder_zoom_->SetZoomLevel(3.0);
  EXPECT_DOUBLE_EQ(guest_zoom_->GetZoomLevel(), 0);
}

TEST(GuestZoomLifetimeTest, EmbedderControllerGoingFirstIsForgotten) {
  engine::WebContents guest;
  ZoomController::Attach(&guest);
  GuestContentsDelegate delegate(nullptr, &guest);
  {
    engine::WebContents embedder;
    ZoomController::Attach(&embedder);
    delegate.AttachToEmbedderZoom(&embedder);
    EXPECT_NE(delegate.embedder_zoom_controller(), nullptr);
  }
  EXPECT_EQ(delegate.embedder_zoom_controller(), nullptr);
  EXPECT_EQ(ZoomController::FromWebContents(&guest)->embedder_zoom_controller(),
            nullptr);
  // Detaching now (the guest's page going) touches nothing that went.
  delegate.DetachFromEmbedderZoom();
}

}  // namespace
}  // namespace vornelle

// A guest page follows its embedder's zoom through its delegate, with real
// renderers (this binary plays them): the embedder's level and temporary
// level reach the guest and become its default factor, a level nearly equal
// to the guest's own changes nothing, other pages' changes are ignored, and
// an embedder going first is forgotten.
#include <memory>
#include <string>

#include "browser/guest_contents_delegate.h"
#include "browser/zoom_controller.h"
#include "engine/content/browser/storage_partition.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/page_zoom.h"
#include "engine/content/test/browser_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

class GuestZoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    embedder_ = NewPage("data:text/html,<p>embedder");
    guest_ = NewPage("data:text/html,<p>guest");
    embedder_zoom_ = ZoomController::Attach(embedder_.get());
    guest_zoom_ = ZoomController::Attach(guest_.get());
    delegate_ =
        std::make_unique<GuestContentsDelegate>(embedder_.get(), guest_.get());
    delegate_->AttachToEmbedderZoom(embedder_.get());
  }
  void TearDown() override { delegate_.reset(); }

  std::unique_ptr<engine::WebContents> NewPage(const std::string& url) {
    engine::WebContents::CreateParams params;
    params.storage_partition = &partition_;
    std::unique_ptr<engine::WebContents> contents =
        engine::WebContents::Create(params);
    engine::test::WebContentsRecorder recorder(contents.get());
    EXPECT_TRUE(contents->LoadUrl(engine::CanonicalUrl(url)));
    EXPECT_TRUE(recorder.WaitForLoadStop());
    return contents;
  }

  engine::test::BrowserTestEnvironment environment_;
  engine::StoragePartition partition_{engine::NativePath(), true};
  std::unique_ptr<engine::WebContents> embedder_;
  std::unique_ptr<engine::WebContents> guest_;
  ZoomController* embedder_zoom_ = nullptr;
  ZoomController* guest_zoom_ = nullptr;
  std::unique_ptr<GuestContentsDelegate> delegate_;
};

TEST_F(GuestZoomTest, GuestFollowsItsEmbeddersZoom) {
  EXPECT_EQ(guest_zoom_->embedder_zoom_controller(), embedder_zoom_);
  ASSERT_TRUE(embedder_zoom_->SetZoomLevel(2.0));
  EXPECT_DOUBLE_EQ(guest_zoom_->GetZoomLevel(), 2.0);
  EXPECT_DOUBLE_EQ(guest_zoom_->default_zoom_factor(),
                   engine::ZoomLevelToFactor(2.0));
  embedder_zoom_->SetTemporaryZoomLevel(-1.0);
  EXPECT_DOUBLE_EQ(guest_zoom_->GetZoomLevel(), -1.0);
  EXPECT_DOUBLE_EQ(guest_zoom_->default_zoom_factor(),
                   engine::ZoomLevelToFactor(-1.0));
}

TEST_F(GuestZoomTest, NearlyEqualLevelChangesNothing) {
  ASSERT_TRUE(guest_zoom_->SetZoomLevel(1.0));
  guest_zoom_->SetDefaultZoomFactor(1.5);
  // The embedder's change is real; the guest's level is within the
  // equality test of it.
  ASSERT_TRUE(embedder_zoom_->SetZoomLevel(1.0005));
  EXPECT_DOUBLE_EQ(guest_zoom_->GetZoomLevel(), 1.0);
  EXPECT_DOUBLE_EQ(guest_zoom_->default_zoom_factor(), 1.5);
}

TEST_F(GuestZoomTest, ChangesOfOtherPagesAndAfterDetachingAreIgnored) {
  std::unique_ptr<engine::WebContents> stranger =
      NewPage("data:text/html,<p>stranger");
  ZoomChangeEvent change;
  change.contents = stranger.get();
  change.new_zoom_level = 3.0;
  delegate_->OnZoomChanged(change);
  EXPECT_DOUBLE_EQ(guest_zoom_->GetZoomLevel(), 0);
  delegate_->DetachFromEmbedderZoom();
  EXPECT_EQ(delegate_->embedder_zoom_controller(), nullptr);
  EXPECT_EQ(guest_zoom_->embedder_zoom_controller(), nullptr);
  ASSERT_TRUE(embedder_zoom_->SetZoomLevel(3.0));
  EXPECT_DOUBLE_EQ(guest_zoom_->GetZoomLevel(), 0);
}

TEST_F(GuestZoomTest, AnEmbedderGoingFirstIsForgotten) {
  embedder_.reset();
  EXPECT_EQ(delegate_->embedder_zoom_controller(), nullptr);
  EXPECT_EQ(guest_zoom_->embedder_zoom_controller(), nullptr);
  // Detaching now (the guest's page going) touches nothing that went.
  delegate_->DetachFromEmbedderZoom();
}

}  // namespace
}  // namespace vornelle

#include "browser/guest_contents_delegate.h"

#include <memory>

#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

class GuestContentsDelegateTest : public testing::Test {
 protected:
  engine::test::BrowserTestEnvironment environment_;
  std::unique_ptr<engine::WebContents> embedder_ =
      engine::WebContents::Create(engine::WebContents::CreateParams());
  std::unique_ptr<engine::WebContents> guest_ =
      engine::WebContents::Create(engine::WebContents::CreateParams());
};

// The delegate is the guest's while it lives; the guest's page may stay.
TEST_F(GuestContentsDelegateTest, IsTheGuestsDelegateWhileItLives) {
  auto delegate =
      std::make_unique<GuestContentsDelegate>(embedder_.get(), guest_.get());
  EXPECT_EQ(guest_->GetGuestDelegate(), delegate.get());
  delegate.reset();
  EXPECT_EQ(guest_->GetGuestDelegate(), nullptr);
  // A guest that went first is left alone.
  delegate =
      std::make_unique<GuestContentsDelegate>(embedder_.get(), guest_.get());
  guest_.reset();
  delegate.reset();
}

// Every window sits in the embedder's view; one with an opener gets its view
// at once, shown unless the start is hidden; one without keeps the view the
// engine made for it (hidden as asked).
TEST_F(GuestContentsDelegateTest, WindowsAreMadeInTheEmbeddersView) {
  const struct {
    bool beside_opener;
    bool opener_suppressed;
    bool hidden;
  } kCases[] = {
      {true, false, false}, {true, false, true},  {false, false, false},
      {false, false, true}, {false, true, false}, {false, true, true},
  };
  GuestContentsDelegate delegate(embedder_.get(), guest_.get());
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.beside_opener << c.opener_suppressed << c.hidden);
    engine::WebContents::CreateParams params;
    params.initially_hidden = c.hidden;
    params.opener_suppressed = c.opener_suppressed;
    if (c.beside_opener) {
      params.opener = static_cast<engine::RenderFrameHostImpl*>(
          guest_->GetPrimaryMainFrame());
    }
    std::unique_ptr<engine::WebContents> window =
        delegate.CreateNewGuestWindow(params);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetParentView(), embedder_->GetRenderWidgetHostView());
    ASSERT_NE(window->GetRenderWidgetHostView(), nullptr);
    EXPECT_EQ(window->GetRenderWidgetHostView()->IsShowing(), !c.hidden);
    EXPECT_EQ(window->GetRenderProcessHost() == guest_->GetRenderProcessHost(),
              c.beside_opener);
  }
}

// Without an embedder (a guest not attached yet) a window has no parent.
TEST_F(GuestContentsDelegateTest, AGuestWithoutEmbedderGivesNoParent) {
  GuestContentsDelegate delegate(nullptr, guest_.get());
  std::unique_ptr<engine::WebContents> window =
      delegate.CreateNewGuestWindow(engine::WebContents::CreateParams());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->GetParentView(), nullptr);
  EXPECT_TRUE(window->GetRenderWidgetHostView()->IsShowing());
}

}  // namespace
}  // namespace vornelle

// The browser client's frame interface slots with a real renderer: the
// page's main frame is given the renderer-to-browser interface and the frame
// utility interface once their slots are filled, and nothing of an empty
// slot. (The page tests' renderer children live in this test binary.)
#include <memory>
#include <string>
#include <vector>

#include "browser/embedder_browser_client.h"
#include "common/archive/archive_test_util.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/content_client.h"
#include "engine/content/test/browser_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

TEST(FrameInterfaceSlotsTest, MainFrameGetsTheFilledSlots) {
  engine::test::BrowserTestEnvironment environment;
  EmbedderBrowserClient client;
  engine::ContentClient content;
  engine::ContentClientInitializer::SetBrowser(&content, &client);
  engine::SetContentClient(&content);
  struct ClearClient {
    ~ClearClient() { engine::SetContentClient(nullptr); }
  } clear_client;

  struct Bound {
    std::string slot;
    engine::RenderFrameHost* frame;
  };
  std::vector<Bound> bound;
  engine::RepeatingClosure quit;
  auto binder = [&](const std::string& slot) {
    return engine::BindRepeating(
        [](std::vector<Bound>* bound, engine::RepeatingClosure* quit,
           const std::string& slot, engine::RenderFrameHost* frame,
           engine::ipc::ScopedEndpoint end) {
          if (end.is_valid())
            bound->push_back({slot, frame});
          if (*quit)
            quit->Run();
        },
        &bound, &quit, slot);
  };
  EmbedderBrowserClient::FrameInterfaceSlots& slots =
      client.frame_interface_slots();
  slots.renderer_ipc = {"vornelle.test.RendererIpc", binder("renderer-ipc")};
  slots.frame_utility = {"vornelle.test.FrameUtility",
                         binder("frame-utility")};

  test::TempDir directory;
  test::WriteBytes(directory.Child("page.html"), "<p>page");
  const std::string page = "file://" + directory.Child("page.html");
  std::unique_ptr<engine::WebContents> contents =
      engine::WebContents::Create(engine::WebContents::CreateParams());
  engine::test::WebContentsRecorder recorder(contents.get());
  const std::string requests[] = {"vornelle.test.RendererIpc",
                                  "vornelle.test.FrameUtility"};
  for (const std::string& name : requests) {
    engine::RunLoop loop;
    quit = loop.QuitClosure();
    ASSERT_TRUE(contents->LoadUrl(
        engine::CanonicalUrl(page + "#bind-associated-" + name)));
    ASSERT_TRUE(engine::test::WaitFor(loop)) << name;
  }
  quit.Reset();
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0].slot, "renderer-ipc");
  EXPECT_EQ(bound[1].slot, "frame-utility");
  for (const Bound& b : bound)
    EXPECT_EQ(b.frame, contents->GetPrimaryMainFrame());

  // An empty slot's interface is not served: the renderer's pipe closes.
  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(
      engine::CanonicalUrl(page + "#bind-associated-vornelle.test.Autofill")));
  ASSERT_TRUE(recorder.WaitForObserverEntry("closed vornelle.test.Autofill"));
  EXPECT_EQ(bound.size(), 2u);
}

}  // namespace
}  // namespace vornelle

// The main process's answer to a frame's permission query: the token must be
// the frame's own, and then the permission manager's check decides.
#include <memory>
#include <optional>
#include <utility>

#include "browser/embedder_browser_context.h"
#include "browser/embedder_permission_manager.h"
#include "browser/frame_utility_handler.h"
#include "common/api/frame_utility_interface.h"
#include "common/embedder_path_keys.h"
#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_path_override.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/permission_type.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/ipc/remote.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Each test gets a loaded page in a browser context of its own and plays the renderer's part: Ask
// opens a fresh pipe to a FrameUtilityHandler for the page's main frame, sends a token and waits
// for the status. The check handler is set on the context's permission manager, so a test can see
// both the answer and whether the manager was consulted at all.
class FramePermissionQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = EmbedderBrowserContext::FromPartition("queries", true);
    engine::WebContents::CreateParams params;
    // Ties the page to context_, whose permission manager the test configures.
    params.storage_partition = context_->GetDefaultStoragePartition();
    contents_ = engine::WebContents::Create(params);
    // Created before the load starts, so that the stop cannot be missed.
    engine::test::WebContentsRecorder recorder(contents_.get());
    ASSERT_TRUE(contents_->LoadUrl(engine::CanonicalUrl("data:text/html,<p>")));
    ASSERT_TRUE(recorder.WaitForLoadStop());
  }
  void TearDown() override {
    // The page goes before the browser context whose storage partition it uses.
    contents_.reset();
    EmbedderBrowserContext::DestroyAll();
  }

  // The status the handler answers, or nullopt when the call failed.
  std::optional<int32_t> Ask(uint64_t high, uint64_t low) {
    auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
    FrameUtilityHandler::Create(contents_->GetPrimaryMainFrame(),
                                std::move(theirs));
    engine::ipc::Remote<FrameUtilityInterface> utility(
        engine::ipc::PendingRemote<FrameUtilityInterface>(std::move(ours)));
    std::optional<int32_t> status;
    engine::RunLoop loop;
    // The name is left at its default, which reaches the check handler as kAutomaticFullscreen.
    FramePermissionQueryParams params;
    params.frame_token_high = high;
    params.frame_token_low = low;
    utility.Call<frame_utility::QueryPermission>(
        params,
        engine::BindOnce(
            [](std::optional<int32_t>* status, engine::OnceClosure quit,
               engine::ipc::CallResult<FramePermissionStatusReply> result) {
              // A failed call leaves the status empty. An empty optional equals neither granted
              // nor denied, so a broken pipe cannot pass for a refusal.
              if (result.ok())
                *status = result.reply.status;
              std::move(quit).Run();
            },
            &status, loop.QuitClosure()));
    // The callback writes to locals of this method through pointers, so the wait has to end before
    // they go out of scope.
    EXPECT_TRUE(engine::test::WaitFor(loop));
    return status;
  }

  engine::test::BrowserTestEnvironment environment_;
  engine::ScopedPathOverride session_data_{DIR_SESSION_DATA};
  // Not owned; DestroyAll in TearDown ends it.
  EmbedderBrowserContext* context_ = nullptr;
  std::unique_ptr<engine::WebContents> contents_;
};

TEST_F(FramePermissionQueryTest, TheFramesOwnTokenGetsTheChecksAnswer) {
  const engine::GlobalFrameToken token =
      contents_->GetPrimaryMainFrame()->GetGlobalFrameToken();
  // Without a check handler the permission is refused.
  EXPECT_EQ(Ask(token.high, token.low), kFramePermissionDenied);

  std::optional<engine::PermissionType> asked;
  bool answer = true;
  // The handler holds the addresses of the two locals, so changing `answer` below alters the next
  // reply without setting the handler again.
  context_->GetPermissionManager()->SetCheckHandler(engine::BindRepeating(
      [](std::optional<engine::PermissionType>* asked, bool* answer,
         engine::WebContents*, engine::PermissionType type,
         const engine::CanonicalUrl&, const engine::GenericValue&) {
        *asked = type;
        return *answer;
      },
      &asked, &answer));
  EXPECT_EQ(Ask(token.high, token.low), kFramePermissionGranted);
  // Also fails if the handler never ran, since `asked` would still be empty.
  EXPECT_EQ(asked, engine::PermissionType::kAutomaticFullscreen);
  answer = false;
  EXPECT_EQ(Ask(token.high, token.low), kFramePermissionDenied);

  // Another frame's token is refused without asking.
  answer = true;
  // Cleared because the earlier queries filled it. With `answer` true again, a denial below can
  // only come from the token comparison.
  asked.reset();
  // One half is changed at a time, so a comparison that ignored either half would be caught.
  EXPECT_EQ(Ask(token.high, token.low + 1), kFramePermissionDenied);
  EXPECT_EQ(Ask(token.high + 1, token.low), kFramePermissionDenied);
  EXPECT_EQ(asked, std::nullopt);
}

}  // namespace
}  // namespace vornelle

// The main delegate's answers to the engine's start-up questions.
#include "app/embedder_main_delegate.h"

#include <variant>
#include <vector>

#include "app/embedder_content_client.h"
#include "app/embedder_gpu_client.h"
#include "app/relauncher.h"
#include "engine/base/command_line.h"
#include "engine/content/app/main_thread_profiler.h"
#include "gtest/gtest.h"
#include "renderer/embedder_renderer_client.h"
#include "renderer/embedder_sandboxed_renderer_client.h"
#include "utility/embedder_utility_client.h"

namespace vornelle {
namespace {

using InvokedIn = engine::ContentMainDelegate::InvokedIn;

// Calls the delegate's hooks directly, with no engine start-up around them, and checks what each
// hook hands back. The tests build their own delegates, so what carries over between them is
// process-wide: the command line that decides the renderer client's kind, and the pointer behind
// EmbedderRendererClientBase::Get(). Tests that create a renderer client therefore hold a
// ScopedProcessCommandLine that outlives the delegate. A false answer in the main process keeps
// the engine from doing a set-up step that is the delegate's there.
TEST(EmbedderMainDelegateTest, EngineSetUpIsTheDelegatesOnlyInTheMainProcess) {
  EmbedderMainDelegate delegate;
  EXPECT_FALSE(delegate.ShouldCreateFeatureList(InvokedIn::kBrowserProcess));
  EXPECT_FALSE(delegate.ShouldInitializeIpc(InvokedIn::kBrowserProcess));
  EXPECT_TRUE(delegate.ShouldCreateFeatureList(InvokedIn::kChildProcess));
  EXPECT_TRUE(delegate.ShouldInitializeIpc(InvokedIn::kChildProcess));
}

// RunProcess answers with one of two alternatives: the parameters handed back mean the engine is
// to run the process, an int is the exit code of a process that has already run. The match is
// exact, so "Relauncher" with a capital is handed back like an unknown type.
TEST(EmbedderMainDelegateTest, RunsOnlyTheRelauncherItself) {
  EmbedderMainDelegate delegate;
  engine::ProcessCommandLine command_line(
      engine::ProcessCommandLine::kNoProgram);
  for (const char* type :
       {"", "renderer", "utility", "gpu-process", "node", "Relauncher"}) {
    auto ran = delegate.RunProcess(
        type, engine::MainFunctionParams{.command_line = &command_line});
    // Fatal on failure, because std::get on the other alternative would throw.
    ASSERT_TRUE(std::holds_alternative<engine::MainFunctionParams>(ran))
        << type;
    EXPECT_EQ(std::get<engine::MainFunctionParams>(ran).command_line,
              &command_line);
  }
  // This test binary's arguments are not a relauncher's: it refuses them.
  auto ran = delegate.RunProcess(
      kRelauncherProcessType,
      engine::MainFunctionParams{.command_line = &command_line});
  ASSERT_TRUE(std::holds_alternative<int>(ran));
  EXPECT_EQ(std::get<int>(ran), 1);
}

// Sets the process's command line for one test and restores the absence of
// one afterwards.
class ScopedProcessCommandLine {
 public:
  explicit ScopedProcessCommandLine(std::vector<const char*> argv) {
    engine::ProcessCommandLine::Reset();
    // The count includes the program name: {"vornelle", "--type=renderer"} gives 2.
    engine::ProcessCommandLine::Init(static_cast<int>(argv.size()),
                                     argv.data());
  }
  ~ScopedProcessCommandLine() { engine::ProcessCommandLine::Reset(); }
};

TEST(EmbedderMainDelegateTest, RendererClientKindFollowsTheSandboxSwitches) {
  struct Case {
    std::vector<const char*> argv;
    bool sandboxed;
  } const kCases[] = {
      {{"vornelle", "--type=renderer"}, true},
      {{"vornelle", "--type=renderer", "--no-sandbox"}, false},
      {{"vornelle", "--type=renderer", "--no-sandbox", "--enable-sandbox"},
       true},
  };
  for (const Case& c : kCases) {
    // Installed before the delegate is asked, since the choice reads the process's command line,
    // and declared first so that it is removed after the delegate is gone.
    ScopedProcessCommandLine command_line(c.argv);
    SCOPED_TRACE(engine::ProcessCommandLine::ForCurrentProcess()
                     ->GetCommandLineString());
    EmbedderMainDelegate delegate;
    engine::ContentRendererClient* client =
        delegate.CreateContentRendererClient();
    // The two casts together demand exactly one kind; a client that was neither, or both, would
    // fail one of them.
    EXPECT_EQ(dynamic_cast<EmbedderSandboxedRendererClient*>(client) != nullptr,
              c.sandboxed);
    EXPECT_EQ(dynamic_cast<EmbedderRendererClient*>(client) != nullptr,
              !c.sandboxed);
  }
}

TEST(EmbedderMainDelegateTest, OwnsOneClientOfEachKindUntilItIsDestroyed) {
  ScopedProcessCommandLine command_line({"vornelle", "--type=renderer"});
  {
    EmbedderMainDelegate delegate;
    // A null client fails here too, as dynamic_cast of null is null.
    EXPECT_NE(
        dynamic_cast<EmbedderContentClient*>(delegate.CreateContentClient()),
        nullptr);
    EXPECT_NE(
        dynamic_cast<EmbedderGpuClient*>(delegate.CreateContentGpuClient()),
        nullptr);
    EXPECT_NE(dynamic_cast<EmbedderUtilityClient*>(
                  delegate.CreateContentUtilityClient()),
              nullptr);
    // A hook that runs again replaces its client: the renderer client, of
    // which a process has one at a time, is the new one.
    engine::ContentRendererClient* first =
        delegate.CreateContentRendererClient();
    EXPECT_EQ(EmbedderRendererClientBase::Get(), first);
    engine::ContentRendererClient* second =
        delegate.CreateContentRendererClient();
    // Fails if destroying the replaced client cleared the new one's registration. `first` dangles
    // by now and may not be dereferenced.
    EXPECT_EQ(EmbedderRendererClientBase::Get(), second);

    EXPECT_EQ(delegate.main_thread_profiler(), nullptr);
    // No exit code: start-up goes on.
    EXPECT_EQ(delegate.BasicStartupComplete(), std::nullopt);
    ASSERT_NE(delegate.main_thread_profiler(), nullptr);
    EXPECT_FALSE(delegate.main_thread_profiler()->IsRunning());
  }
  // The inner block has ended, so the renderer client died with its delegate and took its
  // registration along.
  EXPECT_EQ(EmbedderRendererClientBase::Get(), nullptr);
}

}  // namespace
}  // namespace vornelle

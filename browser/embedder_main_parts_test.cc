// EmbedderMainParts without the script environment: the held exit code and
// the process result, the remote-debugging choice and the pipe's quit road,
// and the toolkit and media answers of the early stages.
#include "browser/embedder_main_parts.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browser/app_lifecycle.h"
#include "browser/app_lifecycle_observer.h"
#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/app/browser_main_runner.h"
#include "engine/content/common/browser_main_parts.h"
#include "engine/content/common/resource_bundle.h"
#include "engine/content/common/resource_ids.h"
#include "engine/media/media_strings.h"
#include "engine/views/font_settings.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

void EnsureProcessCommandLine() {
  if (!engine::ProcessCommandLine::InitializedForCurrentProcess())
    engine::ProcessCommandLine::Init(0, nullptr);
}

// Runs only the main parts' loop-facing stage inside the engine's real
// browser main loop: the other stages need the process's script
// environment, which a unit test cannot give them.
class LoopOnlyParts : public engine::BrowserMainParts {
 public:
  explicit LoopOnlyParts(int exit_code) : exit_code_(exit_code) {}

  void WillRunMainMessageLoop(engine::RunLoop& run_loop) override {
    parts_.WillRunMainMessageLoop(run_loop);
    EXPECT_TRUE(parts_.SetExitCode(exit_code_));
    // Quitting with no windows ends the loop through the lifecycle.
    parts_.lifecycle()->Quit();
  }

 private:
  const int exit_code_;
  EmbedderMainParts parts_;
};

TEST(EmbedderMainPartsTest, ExitCodeIsHeldOnlyOnceTheMainLoopIsAboutToRun) {
  EnsureProcessCommandLine();
  engine::test::TaskEnvironment task_environment;
  EmbedderMainParts parts;
  EXPECT_EQ(EmbedderMainParts::Get(), &parts);
  EXPECT_FALSE(parts.SetExitCode(3));
  EXPECT_EQ(parts.GetExitCode(), 0);
  EXPECT_EQ(parts.PreEarlyInitialization(), 0);

  engine::RunLoop run_loop;
  parts.WillRunMainMessageLoop(run_loop);
  EXPECT_EQ(parts.GetExitCode(), 0);
  EXPECT_TRUE(parts.SetExitCode(7));
  EXPECT_EQ(parts.GetExitCode(), 7);
}

TEST(EmbedderMainPartsTest, HeldExitCodeIsTheBrowserMainLoopsResult) {
  EnsureProcessCommandLine();
  engine::BrowserMainRunner runner(std::make_unique<LoopOnlyParts>(42));
  EXPECT_EQ(runner.Run(), 42);
  EXPECT_EQ(EmbedderMainParts::Get(), nullptr);
}

// process.exit's code (or an uncaught exception's) is the process's result:
// given before the main loop it is the code the loop starts with, given in
// the loop it replaces the held one, and a later request (an exit the
// application asked for earlier, still on its way) changes nothing. Either
// way shutdown begins and the main loop's quit is posted.
TEST(EmbedderMainPartsTest, ScriptExitCodeIsFinalAndShutsDown) {
  EnsureProcessCommandLine();
  for (bool in_loop : {false, true}) {
    SCOPED_TRACE(in_loop);
    engine::test::TaskEnvironment task_environment;
    EmbedderMainParts parts;
    engine::RunLoop run_loop;
    if (in_loop)
      parts.WillRunMainMessageLoop(run_loop);
    parts.OnScriptExit(5);
    parts.OnScriptExit(6);
    EXPECT_TRUE(parts.lifecycle()->IsShuttingDown());
    EXPECT_EQ(parts.script_exit_code(), 5);
    if (!in_loop) {
      EXPECT_FALSE(parts.SetExitCode(3));
      parts.WillRunMainMessageLoop(run_loop);
    }
    EXPECT_EQ(parts.GetExitCode(), 5);
    EXPECT_TRUE(parts.SetExitCode(3));
    EXPECT_EQ(parts.GetExitCode(), 5);
    // The quit the shutdown posted ends the loop.
    run_loop.Run();
  }
}

TEST(EmbedderMainPartsTest, ChooseExitCode) {
  const struct {
    std::optional<int> requested;
    std::optional<int> process_exit_code;
    int held;
    int chosen;
  } kCases[] = {
      {std::nullopt, std::nullopt, 0, 0},
      {std::nullopt, std::nullopt, 4, 4},
      // process.exitCode stands when the application gave no code.
      {std::nullopt, 3, 0, 3},
      {std::nullopt, 0, 4, 0},
      // A code given to the exit request wins, 0 too.
      {6, 3, 0, 6},
      {0, 3, 4, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(EmbedderMainParts::ChooseExitCode(c.requested,
                                                c.process_exit_code, c.held),
              c.chosen);
  }
}

// The code fixed as shutdown begins is the process's result whenever it was
// fixed: later requests, process.exit's included, do not change it.
TEST(EmbedderMainPartsTest, FixedExitCodeStays) {
  EnsureProcessCommandLine();
  for (bool in_loop : {false, true}) {
    SCOPED_TRACE(in_loop);
    engine::test::TaskEnvironment task_environment;
    EmbedderMainParts parts;
    engine::RunLoop run_loop;
    if (in_loop)
      parts.WillRunMainMessageLoop(run_loop);
    EXPECT_EQ(parts.FixExitCode(3), 3);
    EXPECT_EQ(parts.FixExitCode(5), 3);
    EXPECT_EQ(parts.SetExitCode(5), in_loop);
    parts.OnScriptExit(6);
    EXPECT_EQ(parts.script_exit_code(), 3);
    if (!in_loop)
      parts.WillRunMainMessageLoop(run_loop);
    EXPECT_EQ(parts.GetExitCode(), 3);
    run_loop.Run();
  }
  {
    // Without a code of its own the held one is fixed.
    engine::test::TaskEnvironment task_environment;
    EmbedderMainParts parts;
    engine::RunLoop run_loop;
    parts.WillRunMainMessageLoop(run_loop);
    EXPECT_TRUE(parts.SetExitCode(8));
    EXPECT_EQ(parts.FixExitCode(std::nullopt), 8);
    EXPECT_TRUE(parts.SetExitCode(9));
    EXPECT_EQ(parts.GetExitCode(), 8);
  }
  {
    // A script that has exited keeps its code.
    engine::test::TaskEnvironment task_environment;
    EmbedderMainParts parts;
    engine::RunLoop run_loop;
    parts.OnScriptExit(5);
    EXPECT_EQ(parts.FixExitCode(2), 5);
    parts.WillRunMainMessageLoop(run_loop);
    EXPECT_EQ(parts.GetExitCode(), 5);
    run_loop.Run();
  }
}

// Runs the loop-facing stage like LoopOnlyParts, quitting with a code fixed
// before the loop and a second request inside it.
class FixedBeforeLoopParts : public engine::BrowserMainParts {
 public:
  void WillRunMainMessageLoop(engine::RunLoop& run_loop) override {
    parts_.WillRunMainMessageLoop(run_loop);
    EXPECT_TRUE(parts_.SetExitCode(9));
  }
  int PreMainMessageLoopRun() override {
    parts_.FixExitCode(12);
    parts_.lifecycle()->Quit();
    return 0;
  }

 private:
  EmbedderMainParts parts_;
};

TEST(EmbedderMainPartsTest, CodeFixedBeforeTheLoopIsTheResult) {
  EnsureProcessCommandLine();
  engine::BrowserMainRunner runner(std::make_unique<FixedBeforeLoopParts>());
  EXPECT_EQ(runner.Run(), 12);
}

TEST(EmbedderMainPartsTest, ChooseRemoteDebugging) {
  using Choice = EmbedderMainParts::RemoteDebugging;
  const struct {
    std::vector<std::string> switches;
    Choice expected;
  } cases[] = {
      {{}, Choice::kNone},
      {{"--remote-debugging-pipe"}, Choice::kPipe},
      {{"--remote-debugging-port=9222"}, Choice::kPort},
      {{"--remote-debugging-port=9222", "--remote-debugging-pipe"},
       Choice::kPipe},
      {{"--remote-debugging-pipe", "--remote-debugging-port"}, Choice::kPipe},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {"vornelle"};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    SCOPED_TRACE(argv.size());
    EXPECT_EQ(EmbedderMainParts::ChooseRemoteDebugging(
                  engine::ProcessCommandLine(argv)),
              c.expected);
  }
}

class ShutdownWatcher : public AppLifecycleObserver {
 public:
  explicit ShutdownWatcher(engine::RepeatingClosure on_shutdown)
      : on_shutdown_(std::move(on_shutdown)) {}
  void ShuttingDown() override { on_shutdown_.Run(); }

 private:
  engine::RepeatingClosure on_shutdown_;
};

TEST(EmbedderMainPartsTest, ClosedDebuggingPipeQuitsFromAnotherThread) {
  EnsureProcessCommandLine();
  engine::test::TaskEnvironment task_environment;
  EmbedderMainParts parts;
  engine::RunLoop run_loop;
  ShutdownWatcher watcher(run_loop.QuitClosure());
  parts.lifecycle()->AddObserver(&watcher);

  engine::OnceClosure on_pipe_closed = EmbedderMainParts::MakeQuitOnPipeClosed(
      engine::SingleThreadTaskRunner::GetCurrentDefault());
  std::thread io([&on_pipe_closed] { std::move(on_pipe_closed).Run(); });
  io.join();
  // Only posted: the quit runs on this thread.
  EXPECT_FALSE(parts.lifecycle()->IsQuitting());
  run_loop.Run();
  EXPECT_TRUE(parts.lifecycle()->IsShuttingDown());
  parts.lifecycle()->RemoveObserver(&watcher);
}

TEST(EmbedderMainPartsTest, PipeClosedAfterTheLifecycleIsGoneDoesNothing) {
  EnsureProcessCommandLine();
  engine::test::TaskEnvironment task_environment;
  engine::OnceClosure on_pipe_closed;
  {
    EmbedderMainParts parts;
    on_pipe_closed = EmbedderMainParts::MakeQuitOnPipeClosed(
        engine::SingleThreadTaskRunner::GetCurrentDefault());
  }
  std::move(on_pipe_closed).Run();
  task_environment.RunUntilIdle();
}

TEST(EmbedderMainPartsTest, EarlyStagesAnswerFontAndMediaQuestions) {
  EnsureProcessCommandLine();
  engine::test::TaskEnvironment task_environment;
  engine::ResourceBundle::InitSharedInstance("en-US");
  EmbedderMainParts parts;
  parts.ToolkitInitialized();
  parts.PreCreateMainMessageLoop();

  int expected_size = 0;
  std::optional<std::u16string> text =
      engine::ResourceBundle::GetSharedInstance()->GetLocalizedString(
          engine::kIdsMinimumFontSize);
  ASSERT_TRUE(text);
  ASSERT_TRUE(engine::StringToInt(engine::UTF16ToUTF8(*text), &expected_size));
  EXPECT_EQ(engine::FontSettings::GetMinimumFontSize(), expected_size);

  EXPECT_EQ(engine::GetMediaString(0), u"Default");
  EXPECT_EQ(engine::GetMediaString(1), u"Communications");
  EXPECT_EQ(engine::GetMediaString(1).size(), 14u);
  for (int other : {-1, 2, 400})
    EXPECT_EQ(engine::GetMediaString(other), u"") << other;
}

}  // namespace
}  // namespace vornelle

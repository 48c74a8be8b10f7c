// The main delegate's answers to the engine's start-up questions.
#include "app/embedder_main_delegate.h"

#include <variant>

#include "app/relauncher.h"
#include "engine/base/command_line.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using InvokedIn = engine::ContentMainDelegate::InvokedIn;

TEST(EmbedderMainDelegateTest, EngineSetUpIsTheDelegatesOnlyInTheMainProcess) {
  EmbedderMainDelegate delegate;
  EXPECT_FALSE(delegate.ShouldCreateFeatureList(InvokedIn::kBrowserProcess));
  EXPECT_FALSE(delegate.ShouldInitializeIpc(InvokedIn::kBrowserProcess));
  EXPECT_TRUE(delegate.ShouldCreateFeatureList(InvokedIn::kChildProcess));
  EXPECT_TRUE(delegate.ShouldInitializeIpc(InvokedIn::kChildProcess));
}

TEST(EmbedderMainDelegateTest, RunsOnlyTheRelauncherItself) {
  EmbedderMainDelegate delegate;
  engine::ProcessCommandLine command_line(
      engine::ProcessCommandLine::kNoProgram);
  for (const char* type :
       {"", "renderer", "utility", "gpu-process", "node", "Relauncher"}) {
    auto ran = delegate.RunProcess(
        type, engine::MainFunctionParams{.command_line = &command_line});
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

}  // namespace
}  // namespace vornelle

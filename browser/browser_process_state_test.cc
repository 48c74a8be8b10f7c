// Tests of the browser-process state: the process-wide pointer, proxy
// switches, local state on disk and the stage steps.
#include "browser/browser_process_state.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browser/net/proxy_resolution_queue.h"
#include "browser/net/system_network_context_manager.h"
#include "browser/test/list_directory.h"
#include "browser/test/scoped_command_line.h"
#include "common/embedder_path_keys.h"
#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/in_memory_pref_store.h"
#include "engine/base/json_reader.h"
#include "engine/base/pref_registry.h"
#include "engine/base/pref_service.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread_pool.h"
#include "engine/base/waitable_event.h"
#include "engine/content/browser/proxy_config_dictionary.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using test::ListDirectory;

constexpr char kTestPref[] = "test.value";

class BrowserProcessStateTest : public testing::Test {
 protected:
  // Builds the same path as OnPostEarlyStage, so a test can plant or read the file that the state
  // uses.
  engine::NativePath local_state_path() const {
    return session_data_.path().Append(
        BrowserProcessState::kLocalStateFileName);
  }

  // Declared before the path override so that it is destroyed after it.
  engine::test::TaskEnvironment task_environment_;
  engine::ScopedPathOverride session_data_{DIR_SESSION_DATA};
};

TEST_F(BrowserProcessStateTest, GetNamesTheInstanceWhileItLives) {
  // Also shows that no earlier test left an instance behind.
  EXPECT_EQ(BrowserProcessState::Get(), nullptr);
  {
    BrowserProcessState state;
    EXPECT_EQ(BrowserProcessState::Get(), &state);
    // The engine's accessor and the derived class's must name the same object, since Get() merely
    // casts the engine's pointer.
    EXPECT_EQ(engine::BrowserProcess::Get(), &state);
  }
  EXPECT_EQ(BrowserProcessState::Get(), nullptr);
  EXPECT_EQ(engine::BrowserProcess::Get(), nullptr);
}

TEST_F(BrowserProcessStateTest, ProxySwitchesFirstMatchWins) {
  struct Case {
    std::vector<std::string> switches;
    // No value means that the switches must leave the preference unwritten, which is different
    // from an empty dictionary.
    std::optional<engine::GenericValue::Dict> expected;
  };
  std::vector<Case> cases;
  // The first three rows each add a switch of lower rank, so they fail if the order of the
  // branches changes and not only if a branch is missing.
  cases.push_back({{"--no-proxy-server", "--proxy-server=a:1"},
                   engine::CreateDirectProxyConfig()});
  cases.push_back(
      {{"--proxy-pac-url=http://p/x.pac", "--proxy-auto-detect"},
       engine::CreatePacScriptProxyConfig("http://p/x.pac", false)});
  cases.push_back({{"--proxy-auto-detect", "--proxy-server=a:1"},
                   engine::CreateAutoDetectProxyConfig()});
  cases.push_back({{"--proxy-server=a:1", "--proxy-bypass-list=*.local"},
                   engine::CreateFixedServersProxyConfig("a:1", "*.local")});
  // Without the bypass switch the expected list is the empty string, the value ApplyProxySwitches
  // reads for an absent switch.
  cases.push_back({{"--proxy-server=a:1"},
                   engine::CreateFixedServersProxyConfig("a:1", "")});
  // A bypass list without a server selects no configuration, so this row expects the same as the
  // empty command line after it.
  cases.push_back({{"--proxy-bypass-list=*.local"}, std::nullopt});
  cases.push_back({{}, std::nullopt});
  for (const Case& c : cases) {
    // The command line and the store are new for each row, so a value written for one row cannot
    // satisfy the next.
    test::ScopedCommandLine command_line(c.switches);
    auto store = engine::MakeRefCounted<engine::InMemoryPrefStore>();
    ApplyProxySwitches(store.get());
    const engine::GenericValue* value =
        store->GetValue(BrowserProcessState::kProxyPrefName);
    if (!c.expected) {
      EXPECT_EQ(value, nullptr) << c.switches.size();
      continue;
    }
    // A fatal check, because GetDict below needs a dictionary to read.
    ASSERT_TRUE(value && value->is_dict());
    EXPECT_EQ(value->GetDict(), *c.expected) << value->DebugString();
  }
  // There is nothing to compare here: the call passes by returning without touching the null
  // store.
  ApplyProxySwitches(nullptr);
}

TEST_F(BrowserProcessStateTest, LocalStateIsWrittenWholeAndReadBack) {
  {
    // The switch puts a proxy value in the command-line level for this first run, which lets the
    // search of the file below show that the level stays out of it.
    test::ScopedCommandLine command_line({"--no-proxy-server"});
    BrowserProcessState state;
    state.OnPostEarlyStage();
    ASSERT_NE(state.local_state(), nullptr);
    // The proxy switch reached the command-line level.
    EXPECT_NE(state.command_line_pref_store()->GetValue(
                  BrowserProcessState::kProxyPrefName),
              nullptr);
    // The preference is registered once the service exists, through the registry that the service
    // took over, and before it is first set or read.
    state.local_state()->registry()->RegisterStringPref(kTestPref, "");
    state.local_state()->SetString(kTestPref, "kept");
    state.OnPreCreateThreadsStage();
    state.OnPreMainLoopStage();
    state.OnPostMainLoopStage();
    // Lets the write started by the post-main-loop step finish while the state is still alive; the
    // second call, after the block, runs whatever its destruction posted.
    task_environment_.RunUntilIdle();
  }
  task_environment_.RunUntilIdle();
  // One file, no temporary left beside it.
  EXPECT_EQ(
      ListDirectory(session_data_.path()),
      (std::vector<std::string>{BrowserProcessState::kLocalStateFileName}));
  std::string contents;
  ASSERT_TRUE(engine::ReadFileToString(local_state_path(), &contents));
  EXPECT_TRUE(engine::JSONReader::Read(contents).has_value()) << contents;
  EXPECT_EQ(contents.find("direct"), std::string::npos)
      << "the command-line level is never written";

  // Stands for the next start of the process. It is built without the switch and finds the value
  // with no task run in between, because OnPostEarlyStage reads the file synchronously.
  BrowserProcessState state;
  state.OnPostEarlyStage();
  state.local_state()->registry()->RegisterStringPref(kTestPref, "");
  EXPECT_EQ(state.local_state()->GetString(kTestPref), "kept");
}

TEST_F(BrowserProcessStateTest,
       UnparsableLocalStateIsMovedAsideNotOverwritten) {
  // The text breaks off inside a string with both braces open, as a write cut short would leave
  // it, so it cannot parse as JSON.
  const std::string damaged = "{\"test\": {\"value\": \"half";
  ASSERT_TRUE(engine::WriteFile(local_state_path(), damaged));
  {
    BrowserProcessState state;
    state.OnPostEarlyStage();
    state.local_state()->registry()->RegisterStringPref(kTestPref, "");
    // Nothing was loaded, so the registered default is returned; the read error is what tells this
    // case from a missing value.
    EXPECT_EQ(state.local_state()->GetString(kTestPref), "");
    EXPECT_EQ(state.local_state()->GetReadError(),
              engine::PrefReadError::kJsonParse);
    // A new value forces a write to the usual path, the moment at which the damaged text would be
    // lost had it not been moved aside.
    state.local_state()->SetString(kTestPref, "new");
    state.OnPostMainLoopStage();
    task_environment_.RunUntilIdle();
  }
  task_environment_.RunUntilIdle();
  std::string aside;
  // The suffix follows the whole file name, giving "Local State.bad" in the same directory.
  ASSERT_TRUE(engine::ReadFileToString(
      engine::NativePath(local_state_path().value() + ".bad"), &aside));
  // The copy must match byte for byte, and the new value must be in the regular file: both files
  // exist side by side.
  EXPECT_EQ(aside, damaged);
  std::string contents;
  ASSERT_TRUE(engine::ReadFileToString(local_state_path(), &contents));
  EXPECT_NE(contents.find("new"), std::string::npos);
}

TEST_F(BrowserProcessStateTest, StageStepsCreateAndDropTheNetworkObjects) {
  BrowserProcessState state;
  // Before the post-early step there is no local state: the post-main-loop
  // step only drops the manager.
  state.OnPostMainLoopStage();
  EXPECT_EQ(state.local_state(), nullptr);

  state.OnPostEarlyStage();
  // The post-early step creates the preferences only; the manager has to wait for the step that
  // follows.
  EXPECT_EQ(state.system_network_context_manager(), nullptr);
  state.OnPreCreateThreadsStage();
  SystemNetworkContextManager* manager = state.system_network_context_manager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(SystemNetworkContextManager::GetInstance(), manager);
  // The manager works on the state's own PrefService, not on a copy, which is why it must be
  // dropped before local state.
  EXPECT_EQ(manager->local_state(), state.local_state());
  // Repeating the step must not replace the manager, as that would leave earlier pointers to it
  // dangling.
  state.OnPreCreateThreadsStage();
  EXPECT_EQ(state.system_network_context_manager(), manager);

  state.OnPreMainLoopStage();
  EXPECT_NE(state.network_connection_tracker(), nullptr);
  EXPECT_NE(state.network_quality_tracker(), nullptr);

  state.OnPostMainLoopStage();
  // The member and the class's own instance pointer must both be cleared; checking one would miss
  // a stale other.
  EXPECT_EQ(state.system_network_context_manager(), nullptr);
  EXPECT_EQ(SystemNetworkContextManager::GetInstance(), nullptr);

  // Two requests return the same queue, created by the first of them.
  EXPECT_EQ(state.GetProxyResolutionQueue(), state.GetProxyResolutionQueue());
  EXPECT_EQ(state.GetProxyResolutionQueue()->browser_context(), nullptr);

  // Two different locales show that the setters and getters do not share one string.
  state.SetApplicationLocale("de-DE");
  state.SetSystemLocale("fr-FR");
  EXPECT_EQ(state.GetApplicationLocale(), "de-DE");
  EXPECT_EQ(state.GetSystemLocale(), "fr-FR");
}

// The post-main-loop step's write is followed at once by the thread pool's
// shutdown, which drops queued tasks unless they block shutdown. The pool's
// blocking workers are held busy so that the write is still queued when the
// shutdown begins; they are let go only once it has.
TEST(BrowserProcessStateShutdownTest, LastWriteSurvivesThePoolShutdown) {
  // Held in an optional so that the test can destroy the environment, and with it shut down the
  // pool, at a chosen point and still read the file afterwards.
  std::optional<engine::test::TaskEnvironment> task_environment(std::in_place);
  // Outlives the reset of the task environment below, so the last write and the read after it use
  // the same directory.
  engine::ScopedPathOverride session_data(DIR_SESSION_DATA);

  // The larger of the two limits is used because a single free worker could run the write before
  // the shutdown begins, and the test would then pass without testing anything.
  constexpr int kBlockingWorkers =
      std::max(engine::test::TaskEnvironment::kThreadPoolWorkers,
               engine::ThreadPool::kMinBlockingWorkers);
  // The blockers hold plain pointers to this event and the counter. Both outlive the blockers,
  // whose block-shutdown behaviour makes the reset below wait for them.
  engine::WaitableEvent release;
  std::atomic<int> busy{0};
  // One at a time: each is posted once the ones before it hold their workers,
  // so the pool never counts a worker that is about to be taken as idle and
  // queues a blocker behind another instead of starting a thread for it.
  for (int i = 0; i < kBlockingWorkers; ++i) {
    engine::ThreadPool::PostTask(
        FROM_HERE,
        {engine::MayBlock(), engine::TaskShutdownBehavior::kBlockShutdown},
        engine::BindOnce(
            [](std::atomic<int>* busy, engine::WaitableEvent* release) {
              ++*busy;
              release->Wait();
            },
            &busy, &release));
    // With i = 0 this waits until the counter reaches 1, with i = 1 until it reaches 2, so each
    // blocker is known to have a worker before the next is posted.
    while (busy.load() <= i)
      std::this_thread::yield();
  }

  {
    // The state is destroyed at the end of this block with its write still queued, so the write
    // has to complete without it.
    BrowserProcessState state;
    state.OnPostEarlyStage();
    state.local_state()->registry()->RegisterStringPref(kTestPref, "");
    state.local_state()->SetString(kTestPref, "last");
    state.OnPostMainLoopStage();
  }
  // A second thread is needed because the reset below blocks this one until the blockers finish,
  // and they wait for the signal. The pool ceasing to run is the sign that the shutdown has begun.
  std::thread releaser([&release] {
    while (engine::ThreadPool::IsRunning())
      std::this_thread::yield();
    release.Signal();
  });
  // Starts the shutdown with the write still behind the blockers. With a task runner that skips
  // queued work at shutdown, the write would be dropped here and the file would lack the value.
  task_environment.reset();
  // Joined before the event it refers to goes out of scope; destroying a std::thread that is still
  // joinable would end the process.
  releaser.join();

  std::string contents;
  ASSERT_TRUE(engine::ReadFileToString(
      session_data.path().Append(BrowserProcessState::kLocalStateFileName),
      &contents));
  EXPECT_NE(contents.find("last"), std::string::npos);
}

}  // namespace
}  // namespace vornelle

// ContentMain: the order of the main delegate's hooks per process type, the
// browser main loop's stages, and what ContentMain sets up between them.
#include "engine/content/app/content_main.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/at_exit.h"
#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/base/feature_list.h"
#include "engine/base/location.h"
#include "engine/base/named_threads.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/thread_pool.h"
#include "engine/content/app/browser_main_runner.h"
#include "engine/content/app/content_main_delegate.h"
#include "engine/content/child/child_process_main.h"
#include "engine/content/common/browser_main_parts.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "engine/content/common/content_gpu_client.h"
#include "engine/content/common/content_renderer_client.h"
#include "engine/content/common/content_utility_client.h"
#include "engine/crash/crash_handler_main.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using ::testing::ElementsAreArray;

using Events = std::vector<std::string>;

// Runs ContentMain inside the test process with fakes for the embedder's side and compares the
// hooks they log, in order, with the expected list and exit code. A Script says how the fakes
// answer. RecordingDelegate owns the one Events log and passes its address to its clients, and the
// browser client passes it on to the main parts, so a single sequence covers the delegate's hooks
// and the loop's stages. The command line and the feature list are process-wide and outlive a run,
// so the tests clear them between runs.
const char* InvokedInName(ContentMainDelegate::InvokedIn invoked_in) {
  return invoked_in == ContentMainDelegate::InvokedIn::kBrowserProcess
             ? "browser"
             : "child";
}

// What a test wants the fakes to do besides recording.
struct Script {
  // An empty optional lets start-up go on. A set value ends the process with that code, so even 0
  // would stop it, unlike the plain int codes below, where 0 means go on.
  std::optional<int> basic_startup_code;
  std::optional<int> post_early_code;
  // RunProcess takes this type on and returns handled_code.
  std::string handled_type;
  int handled_code = 0;
  // These two are the delegate's answers to ShouldCreateFeatureList and ShouldInitializeIpc, given
  // alike for the browser and for children.
  bool engine_creates_feature_list = true;
  bool engine_initializes_ipc = true;
  int pre_early_code = 0;
  int pre_main_loop_code = 0;
  // Set through BrowserMainRunner::SetResultCode from the loop.
  int loop_result_code = 0;
};

// The main parts handed to the browser main loop, which owns them. They write to the delegate's
// log until their destructor has run, so the log must outlive the loop.
class RecordingParts : public BrowserMainParts {
 public:
  RecordingParts(Events* events, const Script& script)
      : events_(events), script_(script) {}
  // Logging the destruction fixes its place in the sequence: after PostDestroyThreads in a full
  // run, directly after PreEarlyInitialization when that stage fails.
  ~RecordingParts() override { events_->push_back("~parts"); }

  int PreEarlyInitialization() override {
    Record("PreEarlyInitialization");
    return script_.pre_early_code;
  }
  void PostEarlyInitialization() override { Record("PostEarlyInitialization"); }
  void ToolkitInitialized() override { Record("ToolkitInitialized"); }
  void PreCreateMainMessageLoop() override {
    Record("PreCreateMainMessageLoop");
  }
  // Returns 0 in all cases, so no test here ends start-up at this stage.
  int PreCreateThreads() override {
    Record("PreCreateThreads");
    return 0;
  }
  void PostCreateThreads() override { Record("PostCreateThreads"); }
  int PreMainMessageLoopRun() override {
    Record("PreMainMessageLoopRun");
    return script_.pre_main_loop_code;
  }
  void WillRunMainMessageLoop(RunLoop& run_loop) override {
    Record("WillRunMainMessageLoop");
    // A round trip through the IO thread ends the loop, so the loop really
    // runs tasks and the IO thread really serves them.
    scoped_refptr<SingleThreadTaskRunner> ui =
        GetTaskRunnerForRole(ThreadRole::kUI);
    // The code and the log pointer are copied into locals because the lambdas below capture
    // nothing: what they need travels as bound arguments, and neither task touches this object.
    int code = script_.loop_result_code;
    Events* events = events_;
    GetTaskRunnerForRole(ThreadRole::kIO)
        ->PostTask(
            FROM_HERE,
            BindOnce(
                [](scoped_refptr<SingleThreadTaskRunner> ui,
                   RepeatingClosure quit, int code, Events* events) {
                  // The IO thread only posts back. The log has no lock, so the push must happen on
                  // the UI thread, where the stages write too.
                  ui->PostTask(
                      FROM_HERE,
                      BindOnce(
                          [](RepeatingClosure quit, int code, Events* events) {
                            events->push_back("loop task");
                            // Code and quit belong to the same task, so the result is in place
                            // before the loop can return. With the default Script this sets 0;
                            // with loop_result_code 8 ContentMain is expected to return 8.
                            BrowserMainRunner::SetResultCode(code);
                            quit.Run();
                          },
                          quit, code, events));
                },
                ui, run_loop.QuitClosure(), code, events));
  }
  void PostMainMessageLoopRun() override { Record("PostMainMessageLoopRun"); }
  void PostDestroyThreads() override { Record("PostDestroyThreads"); }

 private:
  // Each stage also notes which threads exist: every stage runs on the UI
  // thread; the IO thread exists from PostCreateThreads to
  // PostMainMessageLoopRun.
  void Record(const std::string& stage) {
    // Suffixes are added in the fixed order off-UI, IO, pool, and the expected strings must be
    // spelled the same way: with both threads up on the UI thread, PostCreateThreads becomes
    // "PostCreateThreads +IO +pool".
    std::string event = stage;
    // No expected list contains this suffix, so a stage that runs on another thread shows up as a
    // mismatch in the sequence.
    if (!CurrentlyOnRole(ThreadRole::kUI))
      event += " off-UI";
    // A null runner for the role is read as the IO thread not existing at this moment.
    if (GetTaskRunnerForRole(ThreadRole::kIO))
      event += " +IO";
    if (ThreadPool::IsRunning())
      event += " +pool";
    events_->push_back(event);
  }

  Events* const events_;
  // Held by reference down the whole chain from the delegate, so the Script must outlive the
  // ContentMain call.
  const Script& script_;
};

class RecordingBrowserClient : public ContentBrowserClient {
 public:
  RecordingBrowserClient(Events* events, const Script& script)
      : events_(events), script_(script) {}
  // Builds new parts on each call and gives up ownership; the client keeps no pointer to them.
  std::unique_ptr<BrowserMainParts> CreateBrowserMainParts() override {
    events_->push_back("CreateBrowserMainParts");
    return std::make_unique<RecordingParts>(events_, script_);
  }

 private:
  Events* const events_;
  const Script& script_;
};

// Its one event comes last in the gpu-process road, after both child questions, which shows that
// the engine's GPU main was really reached with this client.
class RecordingGpuClient : public ContentGpuClient {
 public:
  explicit RecordingGpuClient(Events* events) : events_(events) {}
  void BeforeMessageLoop() override { events_->push_back("BeforeMessageLoop"); }

 private:
  Events* const events_;
};

class RecordingContentClient : public ContentClient {
 public:
  explicit RecordingContentClient(Events* events) : events_(events) {}
  // Adds exactly one scheme, which RunProcess reads back. As the hook-order test expects the list
  // to equal just "app" in each of its runs, a scheme left over from an earlier run would be
  // noticed.
  void AddAdditionalSchemes(ContentSchemes* schemes) override {
    events_->push_back("AddAdditionalSchemes");
    schemes->standard_schemes.push_back("app");
  }

 private:
  Events* const events_;
};

// Owns the log and the clients it hands out as raw pointers, so it must stay alive until
// ContentMain has returned. Besides logging, it samples the engine's global state in RunProcess,
// since the installed content client is gone after the run.
class RecordingDelegate : public ContentMainDelegate {
 public:
  // Keeps a reference to the Script, so pass a named object that lives longer than the delegate,
  // not a temporary. Only the browser client needs the Script as well; the other recording clients
  // are initialised where they are declared.
  explicit RecordingDelegate(const Script& script)
      : script_(script), browser_client_(&events, script) {}

  ContentClient* CreateContentClient() override {
    events.push_back("CreateContentClient");
    return &content_client_;
  }
  std::optional<int> BasicStartupComplete() override {
    events.push_back("BasicStartupComplete");
    return script_.basic_startup_code;
  }
  std::string GetBrowserSnapshotFileName() override {
    events.push_back("GetBrowserSnapshotFileName");
    return "snapshot.bin";
  }
  void PreSandboxStartup() override { events.push_back("PreSandboxStartup"); }
  void SandboxInitialized(const std::string& process_type) override {
    events.push_back("SandboxInitialized(" + process_type + ")");
  }
  ContentBrowserClient* CreateContentBrowserClient() override {
    events.push_back("CreateContentBrowserClient");
    return &browser_client_;
  }
  ContentGpuClient* CreateContentGpuClient() override {
    events.push_back("CreateContentGpuClient");
    return &gpu_client_;
  }
  ContentRendererClient* CreateContentRendererClient() override {
    events.push_back("CreateContentRendererClient");
    return &renderer_client_;
  }
  ContentUtilityClient* CreateContentUtilityClient() override {
    events.push_back("CreateContentUtilityClient");
    return &utility_client_;
  }
  std::variant<int, MainFunctionParams> RunProcess(
      const std::string& process_type,
      MainFunctionParams params) override {
    events.push_back("RunProcess(" + process_type + ")");
    // What the delegate sees of the engine's set-up at this point.
    ContentClient* client = GetContentClient();
    // Compares addresses, so it holds only if the engine installed this delegate's own object and
    // not a default client.
    content_client_installed = client == &content_client_;
    // Stays "none" when no client of this delegate is installed, as for "relauncher" and "bogus",
    // whose roads have no Create hook.
    installed_client = "none";
    if (client->browser() == &browser_client_)
      installed_client = "browser";
    else if (client->gpu() == &gpu_client_)
      installed_client = "gpu";
    else if (client->renderer() == &renderer_client_)
      installed_client = "renderer";
    else if (client->utility() == &utility_client_)
      installed_client = "utility";
    snapshot_during_run = params.snapshot_file_name;
    schemes_during_run = GetContentSchemes().standard_schemes;
    // Pointer equality: the parameters must carry the process's own command line, not an equal
    // copy.
    params_have_command_line =
        params.command_line == ProcessCommandLine::ForCurrentProcess();
    // The empty check matters for the main process, whose type is the empty string. Without it a
    // default Script, with an empty handled_type, would match and end the browser run here with
    // handled_code 0.
    if (!script_.handled_type.empty() && process_type == script_.handled_type)
      return script_.handled_code;
    // Handing the parameters back leaves the type to the engine, which runs its main or, for a
    // type it does not know, ends with kContentMainUnknownProcessType.
    return params;
  }
  bool ShouldCreateFeatureList(InvokedIn invoked_in) override {
    events.push_back(std::string("ShouldCreateFeatureList(") +
                     InvokedInName(invoked_in) + ")");
    return script_.engine_creates_feature_list;
  }
  bool ShouldInitializeIpc(InvokedIn invoked_in) override {
    events.push_back(std::string("ShouldInitializeIpc(") +
                     InvokedInName(invoked_in) + ")");
    return script_.engine_initializes_ipc;
  }
  std::optional<int> PostEarlyInitialization(InvokedIn invoked_in) override {
    events.push_back(std::string("PostEarlyInitialization(") +
                     InvokedInName(invoked_in) + ")");
    return script_.post_early_code;
  }

  // Declared ahead of the clients that keep its address, so it is destroyed after them. Public
  // because the tests read it once the run is over.
  Events events;
  bool content_client_installed = false;
  std::string installed_client;
  bool params_have_command_line = false;
  std::string snapshot_during_run;
  std::vector<std::string> schemes_during_run;

 private:
  const Script& script_;
  RecordingContentClient content_client_{&events};
  RecordingBrowserClient browser_client_;
  RecordingGpuClient gpu_client_{&events};
  // Plain clients without events of their own; they serve as addresses for RunProcess to
  // recognise.
  ContentRendererClient renderer_client_;
  ContentUtilityClient utility_client_;
};

class ContentMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ContentMain ignores argc and argv when a process command line already exists, so one left by
    // an earlier test would replace the arguments given to Run.
    ProcessCommandLine::Reset();
    FeatureList::ClearInstanceForTesting();
  }
  void TearDown() override {
    ProcessCommandLine::Reset();
    FeatureList::ClearInstanceForTesting();
  }

  // Runs ContentMain for "program <args...>".
  int Run(ContentMainDelegate* delegate, const std::vector<std::string>& args) {
    // The element for argv[0]; the switches follow it. It also keeps argc at 1 or more, so
    // ContentMain does not turn to /proc/self/cmdline.
    std::vector<std::string> argv = {"/usr/bin/vornelle"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Filled only after argv is complete: growing argv could move its strings and leave these
    // pointers dangling. Both vectors live until ContentMain has returned.
    std::vector<const char*> pointers;
    for (const std::string& arg : argv)
      pointers.push_back(arg.c_str());
    ContentMainParams params(delegate);
    params.argc = static_cast<int>(pointers.size());
    params.argv = pointers.data();
    return ContentMain(params);
  }
};

// A channel descriptor for an in-process child whose main process has
// already gone: the child starts, sees the disconnect and ends with 0. The
// child's main takes the descriptor (and closes it).
std::string ChannelWithoutPeerSwitch() {
  int sockets[2];
  // ASSERT macros need a function returning void, so a failed socketpair is passed on as
  // descriptor -1 instead of being reported here.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
    return "--engine-ipc-fd=-1";
  // Closing this end before the child starts makes the other end report end-of-file, which is the
  // disconnect the child sees.
  close(sockets[0]);
  // The descriptor is closed by the run that takes it, so make a new switch for each run.
  return "--engine-ipc-fd=" + std::to_string(sockets[1]);
}

// Tells which types are given a channel switch. The main process and the types the engine does not
// run as children get none.
bool IsChildType(const std::string& type) {
  return type == "renderer" || type == "utility" || type == "gpu-process";
}

// The hooks every process runs before its type's own road.
Events Prefix(const std::string& type) {
  // For the main process the type is empty, and the fifth entry reads "SandboxInitialized()".
  return {"CreateContentClient",
          "BasicStartupComplete",
          "GetBrowserSnapshotFileName",
          "PreSandboxStartup",
          "SandboxInitialized(" + type + ")",
          "AddAdditionalSchemes"};
}

// Takes the first list by value and extends the copy, so shared lists such as kChildTail stay
// unchanged.
Events Concat(Events a, const Events& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Events kChildTail = {"ShouldCreateFeatureList(child)",
                           "ShouldInitializeIpc(child)"};

TEST_F(ContentMainTest, HookOrderPerProcessType) {
  // The suffixes trace the thread lifetimes: the pool is up from the first stage, IO joins at
  // PostCreateThreads, and both are gone by PostDestroyThreads. The pool disappears because the
  // loop started it itself; compare ThreadPoolStartedBeforeIsKept.
  const Events browser_road = {"CreateContentBrowserClient",
                               "RunProcess()",
                               "ShouldCreateFeatureList(browser)",
                               "ShouldInitializeIpc(browser)",
                               "PostEarlyInitialization(browser)",
                               "CreateBrowserMainParts",
                               "PreEarlyInitialization +pool",
                               "PostEarlyInitialization +pool",
                               "ToolkitInitialized +pool",
                               "PreCreateMainMessageLoop +pool",
                               "PreCreateThreads +pool",
                               "PostCreateThreads +IO +pool",
                               "PreMainMessageLoopRun +IO +pool",
                               "WillRunMainMessageLoop +IO +pool",
                               "loop task",
                               "PostMainMessageLoopRun +IO +pool",
                               "PostDestroyThreads",
                               "~parts"};
  struct Case {
    const char* type;    // nullptr: no type switch (the main process)
    Events road;         // after the common prefix
    const char* client;  // the delegate's client ContentMain installed
    int exit_code;
  } cases[] = {
      {nullptr, browser_road, "browser", 0},
      {"renderer",
       Concat({"CreateContentRendererClient", "RunProcess(renderer)"},
              kChildTail),
       "renderer", 0},
      {"utility",
       Concat({"CreateContentUtilityClient", "RunProcess(utility)"},
              kChildTail),
       "utility", 0},
      {"gpu-process",
       Concat(Concat({"CreateContentGpuClient", "RunProcess(gpu-process)"},
                     kChildTail),
              {"BeforeMessageLoop"}),
       "gpu", 0},
      // The delegate's own type: no client, no feature list, its code.
      {"relauncher", {"RunProcess(relauncher)"}, "none", 7},
      // A type nobody runs ends without the engine's set-up.
      {"bogus", {"RunProcess(bogus)"}, "none", kContentMainUnknownProcessType},
      // Not ASCII: an unknown type too, never taken for the main process.
      {"r\xc3\xa9nderer",
       {"RunProcess(r\xc3\xa9nderer)"},
       "none",
       kContentMainUnknownProcessType},
  };
  for (const Case& c : cases) {
    std::string type = c.type ? c.type : "";
    SCOPED_TRACE(c.type ? c.type : "(main process)");
    Script script;
    // Set for all rows, but only the "relauncher" row matches it and ends with 7; the others show
    // that a delegate with a type of its own leaves the rest to the engine.
    script.handled_type = "relauncher";
    script.handled_code = 7;
    // A new delegate per row starts with an empty log, so the comparison below can cover the whole
    // sequence.
    RecordingDelegate delegate(script);
    std::vector<std::string> args;
    if (c.type)
      args.push_back(std::string("--type=") + c.type);
    if (IsChildType(type))
      args.push_back(ChannelWithoutPeerSwitch());
    EXPECT_EQ(Run(&delegate, args), c.exit_code);
    EXPECT_THAT(delegate.events,
                ElementsAreArray(Concat(Prefix(type), c.road)));
    EXPECT_TRUE(delegate.content_client_installed);
    EXPECT_EQ(delegate.installed_client, c.client);
    EXPECT_TRUE(delegate.params_have_command_line);
    EXPECT_EQ(delegate.snapshot_during_run, "snapshot.bin");
    EXPECT_EQ(delegate.schemes_during_run, std::vector<std::string>{"app"});
    // Nothing reaches the delegate's clients once ContentMain returned.
    EXPECT_EQ(GetContentClient(), nullptr);
    // TearDown runs once for the whole test, not per row. Without this the next row would still
    // see the previous row's --type.
    ProcessCommandLine::Reset();
    FeatureList::ClearInstanceForTesting();
  }
}

TEST_F(ContentMainTest, ExitCodesThatEndStartUpEarly) {
  struct Case {
    const char* name;
    // The delegate refers to the Script inside this table, which outlives the loop over it.
    Script script;
    Events expected_tail;  // the last events
    int exit_code;
  } cases[] = {
      {"basic start-up",
       {.basic_startup_code = 3},
       {"CreateContentClient", "BasicStartupComplete"},
       3},
      {"post-early initialisation",
       {.post_early_code = 4},
       {"ShouldInitializeIpc(browser)", "PostEarlyInitialization(browser)"},
       4},
      // Nothing else runs after a failed first stage.
      {"pre-early stage",
       {.pre_early_code = 5},
       {"CreateBrowserMainParts", "PreEarlyInitialization +pool", "~parts"},
       5},
      // A later failure skips the loop but still takes things down.
      {"pre-main-loop stage",
       {.pre_main_loop_code = 6},
       {"PreMainMessageLoopRun +IO +pool", "PostMainMessageLoopRun +IO +pool",
        "PostDestroyThreads", "~parts"},
       6},
      {"result code set in the loop",
       {.loop_result_code = 8},
       {"loop task", "PostMainMessageLoopRun +IO +pool", "PostDestroyThreads",
        "~parts"},
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDelegate delegate(c.script);
    EXPECT_EQ(Run(&delegate, {}), c.exit_code);
    // Must stop the test on failure: with a log shorter than the tail, the subtraction below would
    // step in front of the first element, which is undefined.
    ASSERT_GE(delegate.events.size(), c.expected_tail.size());
    // Takes the last entries, so the check also proves that nothing followed them. With
    // basic_startup_code 3 the two expected events must close the log, and a later
    // PreSandboxStartup would push CreateContentClient out of the tail.
    Events tail(delegate.events.end() -
                    static_cast<std::ptrdiff_t>(c.expected_tail.size()),
                delegate.events.end());
    EXPECT_THAT(tail, ElementsAreArray(c.expected_tail));
    EXPECT_EQ(GetContentClient(), nullptr);
    ProcessCommandLine::Reset();
    FeatureList::ClearInstanceForTesting();
  }
}

// A delegate that overrides nothing still runs every road on the engine's
// default clients.
TEST_F(ContentMainTest, DefaultDelegateRunsEveryProcessType) {
  for (const char* type : {"renderer", "utility", "gpu-process"}) {
    SCOPED_TRACE(type);
    ContentMainDelegate delegate;
    EXPECT_EQ(Run(&delegate,
                  {std::string("--type=") + type, ChannelWithoutPeerSwitch()}),
              0);
    // The second run must not inherit the first one's --engine-ipc-fd, since it checks what
    // happens with no channel at all.
    ProcessCommandLine::Reset();
    FeatureList::ClearInstanceForTesting();
    // Without a channel a child has nothing to serve: it says so and fails.
    EXPECT_EQ(Run(&delegate, {std::string("--type=") + type}),
              kChildExitNoChannel);
    ProcessCommandLine::Reset();
    FeatureList::ClearInstanceForTesting();
  }
  // The default RunProcess hands "relauncher" back, and the engine has no main for it.
  ContentMainDelegate delegate;
  EXPECT_EQ(Run(&delegate, {"--type=relauncher"}),
            kContentMainUnknownProcessType);
}

class AtExitDelegate : public ContentMainDelegate {
 public:
  std::variant<int, MainFunctionParams> RunProcess(
      const std::string& process_type,
      MainFunctionParams params) override {
    // The callback writes through the delegate's pointer, which is valid because the delegate
    // outlives the run. Keeping the call's result separately tells a refused registration from a
    // callback that did not run.
    registered = AtExitManager::RegisterTask([this] { ran = true; });
    return 0;
  }
  bool registered = false;
  bool ran = false;
};

// What the run registers for process exit is done before ContentMain
// returns.
TEST_F(ContentMainTest, AtExitCallbacksRunBeforeContentMainReturns) {
  AtExitDelegate delegate;
  // Needs no channel switch although the type is a child's: the delegate's 0 ends the run before
  // the engine's renderer main.
  EXPECT_EQ(Run(&delegate, {"--type=renderer"}), 0);
  EXPECT_TRUE(delegate.registered);
  EXPECT_TRUE(delegate.ran);
}

// A pool the embedder started before ContentMain is its own: the browser main
// loop uses it and leaves it running.
TEST_F(ContentMainTest, ThreadPoolStartedBeforeIsKept) {
  ThreadPool::Start(2);
  Script script;
  RecordingDelegate delegate(script);
  EXPECT_EQ(Run(&delegate, {}), 0);
  // The suffix is the difference from the ordinary browser road, where the same stage is logged
  // without "+pool".
  EXPECT_THAT(delegate.events, ::testing::Contains("PostDestroyThreads +pool"));
  EXPECT_TRUE(ThreadPool::IsRunning());
  // The test started this pool and has to stop it, or later tests that expect "PostDestroyThreads"
  // without a pool would fail.
  ThreadPool::Shutdown();
}

TEST_F(ContentMainTest, FeatureListFromTheCommandLineWhenTheEngineMakesIt) {
  struct Case {
    std::vector<std::string> args;
    bool engine_creates;
    // Three states: true for enabled, false for disabled, empty for untouched. The malformed row
    // and the row where the delegate keeps the list both give empty, and only list_installed tells
    // them apart.
    std::optional<bool> foo_state;  // nullopt: not overridden
    bool list_installed;
  } cases[] = {
      {{"--type=renderer", "--enable-features=Foo", "--disable-features=Bar"},
       true,
       true,
       true},
      {{"--type=utility", "--disable-features=Foo"}, true, false, true},
      // A malformed list is ignored, not fatal: the process runs on defaults.
      {{"--type=renderer", "--enable-features=Fo o,"},
       true,
       std::nullopt,
       true},
      // The delegate keeps the feature list to itself.
      {{"--type=renderer", "--enable-features=Foo"},
       false,
       std::nullopt,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Script script;
    script.engine_creates_feature_list = c.engine_creates;
    RecordingDelegate delegate(script);
    // Copied because the table is const and each run needs a channel of its own.
    std::vector<std::string> args = c.args;
    args.push_back(ChannelWithoutPeerSwitch());
    EXPECT_EQ(Run(&delegate, args), 0);
    // Read after ContentMain has returned: the feature list outlives the run, which is why it is
    // cleared at the end of each row.
    EXPECT_EQ(FeatureList::GetInstance() != nullptr, c.list_installed);
    EXPECT_EQ(FeatureList::GetStateIfOverridden("Foo"), c.foo_state);
    ProcessCommandLine::Reset();
    FeatureList::ClearInstanceForTesting();
  }
}

bool IsOpen(int fd) {
  // F_GETFD only reads the descriptor's flags and fails on a closed number, so the probe changes
  // nothing.
  return fcntl(fd, F_GETFD) != -1;
}

// With the engine initialising IPC, a child takes the inherited channel
// descriptor (and closes it when its main ends); otherwise it is left to the
// delegate, and the engine's child main, having no channel, fails.
TEST_F(ContentMainTest, ChildTakesItsIpcDescriptorWhenTheEngineInitialisesIpc) {
  for (bool engine_initializes : {true, false}) {
    SCOPED_TRACE(engine_initializes);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    Script script;
    script.engine_initializes_ipc = engine_initializes;
    RecordingDelegate delegate(script);
    // No main process on the other end: a child with the channel ends at
    // once.
    close(sockets[0]);
    EXPECT_EQ(Run(&delegate, {"--type=utility",
                              "--engine-ipc-fd=" + std::to_string(sockets[1])}),
              engine_initializes ? 0 : kChildExitNoChannel);
    // Checked directly after the run, because the system may give a closed descriptor's number to
    // the next file opened.
    EXPECT_EQ(IsOpen(sockets[1]), !engine_initializes);
    // Only the run where the engine left IPC alone still has the descriptor open. Closing it
    // unconditionally would hit a number the child has already released.
    if (IsOpen(sockets[1]))
      close(sockets[1]);
    ProcessCommandLine::Reset();
    FeatureList::ClearInstanceForTesting();
  }
}

// The crash handler takes no part in the embedder's start-up; its result is
// the stand-in's.
TEST_F(ContentMainTest, CrashHandlerRunsWithoutTheDelegate) {
  ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  struct Case {
    std::vector<std::string> extra;
    int exit_code;
  } cases[] = {
      {{"--database=" + temp.GetPath().Append("dumps").value()},
       kCrashHandlerOk},
      {{}, kCrashHandlerBadDatabase},
  };
  for (const Case& c : cases) {
    Script script;
    RecordingDelegate delegate(script);
    std::vector<std::string> args = {"--type=crash-handler"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(Run(&delegate, args), c.exit_code);
    // Not even CreateContentClient, the first hook of all other types, may have been called.
    EXPECT_TRUE(delegate.events.empty());
    // Otherwise the second row would still find the first row's --database and could not show the
    // failure.
    ProcessCommandLine::Reset();
  }
}

}  // namespace
}  // namespace engine

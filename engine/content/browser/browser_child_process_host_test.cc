// Every child kind for real (the content test main plays the children):
// start, connect, the ends the main process sees, the test controls, the GPU
// host and the main process's shutdown of its children.
#include "engine/content/browser/browser_child_process_host.h"

#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/content/browser/child_process_launcher.h"
#include "engine/content/browser/child_process_observer.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/browser/gpu_process_host.h"
#include "engine/content/browser/gpu_state_registry.h"
#include "engine/content/browser/memory_instrumentation.h"
#include "engine/content/child/child_process_main.h"
#include "engine/content/gpu/gpu_info_collector.h"
#include "engine/content/interfaces/renderer_host.h"
#include "engine/content/test/child_process_test_environment.h"
#include "engine/ipc/receiver.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WaitFor;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records the child reports, in order, and lets a test wait for one.
class ChildRecorder : public ChildProcessObserver {
 public:
  ChildRecorder() { BrowserChildProcessHost::AddObserver(this); }
  ~ChildRecorder() override { BrowserChildProcessHost::RemoveObserver(this); }

  // Waits until `id` has the event `what`; false at the deadline.
  bool WaitFor(int id, const std::string& what) {
    // The event may already be recorded, and then no loop runs. Otherwise the check is repeated
    // after each wake-up, because Add() quits the loop for an event of any child, not just the one
    // waited for. A new RunLoop is made for each pass, since one that has quit is not run again.
    while (!Has(id, what)) {
      RunLoop loop;
      quit_ = loop.QuitClosure();
      // The qualification is needed: inside this class the plain name finds the member
      // WaitFor(int, const std::string&), which hides the free function brought in by the
      // using-declaration.
      if (!test::WaitFor(loop))
        return false;
    }
    return true;
  }
  bool Has(int id, const std::string& what) const {
    auto it = events_.find(id);
    return it != events_.end() &&
           std::find(it->second.begin(), it->second.end(), what) !=
               it->second.end();
  }
  std::vector<std::string> EventsOf(int id) const {
    auto it = events_.find(id);
    return it == events_.end() ? std::vector<std::string>() : it->second;
  }
  std::optional<TerminationInfo> EndOf(int id) const {
    // Ends are stored by OnChildProcessHostDisconnected alone, so a child that has merely
    // connected, or whose launch failed, gives nullopt here.
    auto it = ends_.find(id);
    if (it == ends_.end())
      return std::nullopt;
    return it->second;
  }

 private:
  void Add(int id, const std::string& what) {
    events_[id].push_back(what);
    // The closure is null until the first wait that really has to run a loop. Events that arrive
    // before then are just stored, and a later WaitFor finds them through Has().
    if (quit_)
      quit_.Run();
  }
  void OnChildProcessLaunchedAndConnected(
      const ChildProcessData& data) override {
    Add(data.id, "connected");
  }
  void OnChildProcessLaunchFailed(const ChildProcessData& data,
                                  const std::string& error) override {
    Add(data.id, "launch-failed");
  }
  void OnChildProcessCrashed(const ChildProcessData& data,
                             const TerminationInfo& info) override {
    Add(data.id, "crashed");
  }
  void OnChildProcessKilled(const ChildProcessData& data,
                            const TerminationInfo& info) override {
    Add(data.id, "killed");
  }
  void OnChildProcessHostDisconnected(const ChildProcessData& data,
                                      const TerminationInfo& info) override {
    // The end is stored before the event is added, so whoever sees "disconnected" can count on
    // EndOf() having a value. ReportExit sends "crashed" or "killed" first, with the same info,
    // which is why those handlers do not store it.
    ends_[data.id] = info;
    Add(data.id, "disconnected");
  }

  std::map<int, std::vector<std::string>> events_;
  std::map<int, TerminationInfo> ends_;
  RepeatingClosure quit_;
};

// Serves RendererHost for renderers launched by a test.
class ReadyCounter {
 public:
  ipc::Channel::InterfaceBinder Binder() {
    return BindRepeating(&ReadyCounter::Bind, Unretained(this));
  }
  bool WaitForReady(int count) {
    // The count is a running total over the renderers this object has served, not a count for one
    // child. Tests therefore take ready() before a launch and wait for that value plus one: with 2
    // seen before, they wait for 3.
    while (ready_ < count) {
      RunLoop loop;
      quit_ = loop.QuitClosure();
      if (!WaitFor(loop))
        return false;
    }
    return true;
  }
  int ready() const { return ready_; }
  // Reports a bad message on the latest renderer's channel, as a record of
  // it that fails its checks would.
  void ReportBadMessageOnLatest(const std::string& reason) {
    // At least one renderer must have been bound, or back() has nothing to return. Waiting for
    // Ready first guarantees it, since that message arrives through a receiver that Bind()
    // creates.
    receivers_.back()->ReportBadMessage(reason);
  }

 private:
  void Bind(ipc::ScopedEndpoint end) {
    // The Ready handler is registered before control returns to the message loop. The receivers
    // are held by pointer and kept for the life of the counter, so a further renderer neither
    // moves nor closes the earlier ones.
    auto receiver = std::make_unique<ipc::Receiver<RendererHost>>(
        ipc::PendingReceiver<RendererHost>(std::move(end)));
    receiver->On<renderer_host::Ready>(
        BindRepeating(&ReadyCounter::OnReady, Unretained(this)));
    receivers_.push_back(std::move(receiver));
  }
  void OnReady(ChildControlEmptyRecord) {
    ++ready_;
    if (quit_)
      quit_.Run();
  }

  int ready_ = 0;
  std::vector<std::unique_ptr<ipc::Receiver<RendererHost>>> receivers_;
  RepeatingClosure quit_;
};

class BrowserChildProcessHostTest : public ::testing::Test {
 protected:
  // Launches a child of `type`; 0 when the launch failed.
  int LaunchChild(const std::string& type, std::string* error = nullptr) {
    // Just the renderer gets a binder, so RendererHost is served to that type alone. The id is
    // allocated before the launch because Launch() wants it as an argument. When the launch fails,
    // observers hear of that id while the caller gets 0, which tests use as "no child".
    BrowserChildProcessHost::LaunchParams params;
    params.process_type = type;
    params.name = "test " + type;
    params.options.stdin_mode = StdioMode::kNull;
    if (type == "renderer")
      params.binders.emplace_back(RendererHost::kName, ready_.Binder());
    const int id = ChildProcessLauncher::AllocateChildProcessId();
    std::string ignored;
    return BrowserChildProcessHost::Launch(std::move(params), id,
                                           error ? error : &ignored)
               ? id
               : 0;
  }

  // Declared first, so it is constructed before ready_ and destroyed after it: the receivers held
  // by ready_ are gone before the environment is torn down.
  test::ChildProcessTestEnvironment environment_;
  ReadyCounter ready_;
};

constexpr const char* kChildTypes[] = {"renderer", "utility", "gpu-process"};

TEST_F(BrowserChildProcessHostTest, EachKindConnectsAndExitsZeroOnShutdown) {
  ChildRecorder recorder;
  for (const char* type : kChildTypes) {
    SCOPED_TRACE(type);
    // Taken before the launch, so that a Ready which arrives while the test is still waiting for
    // "connected" is counted and not missed.
    const int ready_before = ready_.ready();
    int id = LaunchChild(type);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(recorder.WaitFor(id, "connected"));
    // This pointer is valid only until the end is reported. ReportExit takes the host out of the
    // list, tells the observers and deletes it as the call returns, so nothing below the wait for
    // "disconnected" may use it. The final FromId() looks the id up again instead.
    BrowserChildProcessHost* host = BrowserChildProcessHost::FromId(id);
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->connected());
    EXPECT_GT(host->data().pid, 0);
    if (std::string(type) == "renderer") {
      ASSERT_TRUE(ready_.WaitForReady(ready_before + 1));
    }
    ASSERT_TRUE(host->control().Send<child_process_control::Shutdown>({}));
    ASSERT_TRUE(recorder.WaitFor(id, "disconnected"));
    // A normal exit brings no event of its own between the two: ReportExit sends the crashed and
    // killed reports just for those statuses, and the disconnected one whatever the status.
    EXPECT_THAT(recorder.EventsOf(id),
                ElementsAre("connected", "disconnected"));
    ASSERT_TRUE(recorder.EndOf(id));
    EXPECT_EQ(recorder.EndOf(id)->status, TerminationStatus::kNormalExit);
    EXPECT_EQ(recorder.EndOf(id)->exit_code, 0);
    EXPECT_FALSE(BrowserChildProcessHost::FromId(id)) << "removed once ended";
  }
}

// The main process's death as a child sees it: its channel ends, and the
// child exits 0; a child started without a channel fails at once.
TEST_F(BrowserChildProcessHostTest, EachKindExitsZeroWhenItsParentGoes) {
  for (const char* type : kChildTypes) {
    // With a channel the child finds its peer already closed and takes that as the end of its
    // parent. Without one, no descriptor is passed at all, and the child must fail with its own
    // exit code, not wait for a parent.
    for (bool with_channel : {true, false}) {
      SCOPED_TRACE(std::string(type) +
                   (with_channel ? "" : " without channel"));
      LaunchOptions options;
      options.process_type = type;
      options.stdin_mode = StdioMode::kNull;
      if (with_channel) {
        int sockets[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets),
                  0);
        close(sockets[0]);  // the parent is gone before the child starts
        options.ipc_fd = ScopedFd(sockets[1]);
      }
      std::string error;
      // The child is launched below the level of BrowserChildProcessHost, so no host is listed, no
      // observer hears of it and no exit watcher runs. The test has to reap it itself, which
      // WaitForExit does with a time limit.
      std::optional<LaunchedChild> child =
          LaunchChildProcess(std::move(options), &error);
      ASSERT_TRUE(child) << error;
      std::optional<TerminationInfo> info = child->process.WaitForExit(
          int(test::kChildTestDeadline.InMilliseconds()));
      ASSERT_TRUE(info) << "the child did not end";
      EXPECT_EQ(info->status, with_channel ? TerminationStatus::kNormalExit
                                           : TerminationStatus::kAbnormalExit);
      EXPECT_EQ(info->exit_code, with_channel ? 0 : kChildExitNoChannel);
    }
  }
}

// How a (renderer) child's end reaches the observers.
TEST_F(BrowserChildProcessHostTest, StatusesAndCodesOfEachWayToEnd) {
  enum class How { kShutdown, kExitCode, kKill, kCrash, kExecFails };
  struct Case {
    const char* name;
    How how;
    std::vector<std::string> events;
    // Exit code and signal exclude each other in these rows: an exit with code 5 has signal 0, and
    // a death by SIGKILL has exit code 0. A normal exit has 0 for both, so the status is what
    // tells it from the others.
    TerminationStatus status;
    int exit_code;
    int signal;
  };
  // clang-format off
  const Case kCases[] = {
      {"normal",      How::kShutdown,  {"connected", "disconnected"},            TerminationStatus::kNormalExit,   0, 0},
      {"exit code 5", How::kExitCode,  {"connected", "disconnected"},            TerminationStatus::kAbnormalExit, 5, 0},
      {"killed",      How::kKill,      {"connected", "killed", "disconnected"},  TerminationStatus::kKilled,       0, SIGKILL},
      {"crashed",     How::kCrash,     {"connected", "crashed", "disconnected"}, TerminationStatus::kCrashed,      0, SIGSEGV},
  };
  // clang-format on
  ContentTestApi::SetChildTestControl(true);
  ChildRecorder recorder;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int id = LaunchChild("renderer");
    ASSERT_GT(id, 0);
    // Waiting here fixes the first event of each row. A child ended before its channel connected
    // might never be reported as connected, and the exact comparison of the event lists would then
    // fail.
    ASSERT_TRUE(recorder.WaitFor(id, "connected"));
    switch (c.how) {
      case How::kShutdown:
        BrowserChildProcessHost::FromId(id)
            ->control()
            .Send<child_process_control::Shutdown>({});
        break;
      case How::kExitCode:
        ASSERT_TRUE(ContentTestApi::Exit(id, 5));
        break;
      case How::kKill:
        // The row expects kKilled, so this kill must not count as the host's own. With
        // killed_by_host_ set, as KillAsHost() does, ReportExit would turn the same SIGKILL into
        // kKilledByHost.
        ASSERT_TRUE(ContentTestApi::Kill(id));
        break;
      case How::kCrash:
        ASSERT_TRUE(ContentTestApi::Crash(id));
        break;
      case How::kExecFails:
        break;
    }
    // This is the last report an observer gets for a child, so once it has arrived the event list
    // is complete and can be compared as a whole.
    ASSERT_TRUE(recorder.WaitFor(id, "disconnected"));
    EXPECT_EQ(recorder.EventsOf(id), c.events);
    std::optional<TerminationInfo> end = recorder.EndOf(id);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, c.status);
    EXPECT_EQ(end->exit_code, c.exit_code);
    EXPECT_EQ(end->signal, c.signal);
  }

  // A launch that fails: reported, nothing listed.
  ContentTestApi::SetExecFailure(true);
  std::string error;
  // The failure setting makes Launch() replace the executable with kMissingExecutable. The
  // launcher then returns no child, and Launch() leaves before it creates a host, which is why the
  // list stays empty and the reason names that path.
  EXPECT_EQ(LaunchChild("renderer", &error), 0);
  EXPECT_THAT(error, ::testing::HasSubstr(ContentTestApi::kMissingExecutable));
  EXPECT_THAT(BrowserChildProcessHost::GetAll(), IsEmpty());
}

TEST_F(BrowserChildProcessHostTest, TestControlReadsTheChildsLineAndPid) {
  ChildRecorder recorder;
  for (bool test_control : {true, false}) {
    SCOPED_TRACE(test_control ? "with test control" : "without");
    // Must come before the launch: Launch() reads the setting once, to decide whether the child's
    // command line gets the test-control switch. Changing it later does not affect a running
    // child.
    ContentTestApi::SetChildTestControl(test_control);
    int id = LaunchChild("gpu-process");
    ASSERT_GT(id, 0);
    std::optional<ChildProcessInfoRecord> info;
    RunLoop loop;
    // The callback is expected in both rounds. Without test control it runs with no value, so the
    // loop still quits and the missing answer can be told from a child that never replied.
    ASSERT_TRUE(ContentTestApi::GetProcessInfo(
        id, BindOnce(
                [](std::optional<ChildProcessInfoRecord>* out,
                   RepeatingClosure quit,
                   std::optional<ChildProcessInfoRecord> info) {
                  *out = std::move(info);
                  quit.Run();
                },
                Unretained(&info), loop.QuitClosure())));
    ASSERT_TRUE(WaitFor(loop));
    if (test_control) {
      ASSERT_TRUE(info);
      EXPECT_EQ(info->pid, ContentTestApi::GetPid(id));
      EXPECT_EQ(info->parent_pid, getpid());
      EXPECT_THAT(info->argv, Contains("--type=gpu-process"));
      EXPECT_THAT(info->argv, Contains("--engine-ipc-fd=3"));
      EXPECT_THAT(info->argv, Contains("--engine-test-control"));
    } else {
      EXPECT_FALSE(info) << "the test control is not served";
      // Nor is a crash on request: the child takes it for a bad message,
      // drops its channel and ends normally.
      ASSERT_TRUE(ContentTestApi::Crash(id));
      // The host installs its bad-message handler for renderers only, so for this GPU process
      // nothing marks the end as the host's doing. The child exits by itself within the disconnect
      // grace, and the status stays kNormalExit.
      ASSERT_TRUE(recorder.WaitFor(id, "disconnected"));
      EXPECT_EQ(recorder.EndOf(id)->status, TerminationStatus::kNormalExit);
    }
  }
}

// The main process's shutdown: a child that honours Shutdown ends by itself
// within the grace; one that ignores it is killed once the grace is over;
// nobody hears of either.
TEST_F(BrowserChildProcessHostTest, ShutdownKillsWhatOutlivesTheGrace) {
  ContentTestApi::SetChildTestControl(true);
  ChildRecorder recorder;
  struct Case {
    const char* name;
    bool ignores_shutdown;
    // A zero grace needs no real waiting. ShutDownAll looks at the children once, finds no time
    // left, skips poll() and kills what still runs. The long grace costs nothing either, since
    // poll() returns as soon as the child's pidfd signals its end.
    TimeDelta grace;
    bool killed;
    TerminationStatus status;
  };
  // A child that honours Shutdown ends long before this grace is over; the
  // wait ends with it.
  const Case kCases[] = {
      {"honours shutdown", false, test::kChildTestDeadline, false,
       TerminationStatus::kNormalExit},
      {"ignores shutdown", true, TimeDelta(), true, TerminationStatus::kKilled},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int id = LaunchChild("utility");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(recorder.WaitFor(id, "connected"));
    if (c.ignores_shutdown) {
      std::optional<bool> ignoring;
      RunLoop loop;
      // The child's answer is awaited before the shutdown starts, so that it is known to be
      // ignoring Shutdown when that message arrives. Otherwise the child might still end by itself
      // and the expected kill would not happen.
      ASSERT_TRUE(ContentTestApi::IgnoreShutdown(
          id, BindOnce(
                  [](std::optional<bool>* out, RepeatingClosure quit, bool ok) {
                    *out = ok;
                    quit.Run();
                  },
                  Unretained(&ignoring), loop.QuitClosure())));
      ASSERT_TRUE(WaitFor(loop));
      ASSERT_EQ(ignoring, true);
    }
    std::vector<BrowserChildProcessHost::ShutdownResult> results =
        ContentTestApi::ShutDownChildren(c.grace);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].data.id, id);
    EXPECT_EQ(results[0].killed_after_grace, c.killed);
    // The killed child shows plain kKilled here, not kKilledByHost. ShutDownAll returns what the
    // process wait reported and never goes through ReportExit, where that status is rewritten;
    // killed_after_grace carries the distinction instead.
    EXPECT_EQ(results[0].info.status, c.status);
    // Reaped, whichever way it ended: no zombie is left to be passed on to
    // init once the main process is gone.
    siginfo_t left = {};
    // Cleared so that an ECHILD left by an earlier call cannot pass for the result of this one. A
    // child still running would make waitid() return 0 because of WNOHANG, and a zombie would be
    // found and left in place because of WNOWAIT. Only a reaped child gives -1 with ECHILD.
    errno = 0;
    EXPECT_EQ(waitid(P_PID, id_t(results[0].data.pid), &left,
                     WEXITED | WNOHANG | WNOWAIT),
              -1);
    EXPECT_EQ(errno, ECHILD) << "the child is still waitable";
    EXPECT_THAT(BrowserChildProcessHost::GetAll(), IsEmpty());
    // Runs whatever the shutdown left queued on this thread, so that a report posted by mistake
    // would reach the recorder before its events are checked.
    RunLoop().RunUntilIdle();
    EXPECT_THAT(recorder.EventsOf(id), ElementsAre("connected"))
        << "no end is reported at shutdown";
  }
}

// A child that drops its channel and lives on is ended by the host.
TEST_F(BrowserChildProcessHostTest, ChildLingeringWithoutItsChannelIsKilled) {
  ContentTestApi::SetChildTestControl(true);
  // Without this the host would leave the child kDisconnectGrace, two seconds, to end by itself.
  // With zero, KillIfStillRunning is still posted as a task but is due at once.
  ContentTestApi::SetDisconnectGrace(TimeDelta());
  ChildRecorder recorder;
  int id = LaunchChild("renderer");
  ASSERT_GT(id, 0);
  ASSERT_TRUE(recorder.WaitFor(id, "connected"));
  ASSERT_TRUE(ContentTestApi::DropChannel(id));
  ASSERT_TRUE(recorder.WaitFor(id, "disconnected"));
  EXPECT_THAT(recorder.EventsOf(id),
              ElementsAre("connected", "killed", "disconnected"));
  // KillIfStillRunning sets killed_by_host_ when its kill succeeds, and ReportExit then changes
  // kKilled to kKilledByHost. It changes the status alone, so the signal is still SIGKILL, and the
  // observers' "killed" event covers both statuses.
  EXPECT_EQ(recorder.EndOf(id)->status, TerminationStatus::kKilledByHost);
  EXPECT_EQ(recorder.EndOf(id)->signal, SIGKILL);
}

// A renderer's bad message ends it as the host's kill, also when the child
// sees its channel cut and exits by itself before the kill is sent (this
// thread held until the child has exited).
TEST_F(BrowserChildProcessHostTest, RendererEndedForABadMessageIsKilledByHost) {
  ChildRecorder recorder;
  const int ready_before = ready_.ready();
  int id = LaunchChild("renderer");
  ASSERT_GT(id, 0);
  ASSERT_TRUE(recorder.WaitFor(id, "connected"));
  ASSERT_TRUE(ready_.WaitForReady(ready_before + 1));
  // Read while the host is still listed; the pid is needed below to wait for the process directly.
  const pid_t pid = ContentTestApi::GetPid(id);
  ready_.ReportBadMessageOnLatest("forged");
  siginfo_t ended = {};
  int waited;
  do {
    // Blocking here keeps this thread from running the host's OnBadMessage, so the child exits
    // before any kill can be sent. WNOWAIT leaves it waitable: without that flag the test would
    // reap it, and the host could no longer read how it ended. An interrupted wait is repeated.
    waited = waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT);
  } while (waited < 0 && errno == EINTR);
  ASSERT_EQ(waited, 0);
  EXPECT_EQ(ended.si_code, CLD_EXITED) << "the child ended by itself";
  ASSERT_TRUE(recorder.WaitFor(id, "disconnected"));
  EXPECT_THAT(recorder.EventsOf(id),
              ElementsAre("connected", "killed", "disconnected"));
  // The child really exited by itself, yet ended_for_bad_message_ makes ReportExit turn that exit
  // into kKilledByHost. The signal is not checked, because no signal ended this child.
  EXPECT_EQ(recorder.EndOf(id)->status, TerminationStatus::kKilledByHost);
}

TEST_F(BrowserChildProcessHostTest, ChildControlDumpsMemoryAndTrace) {
  int id = LaunchChild("utility");
  ASSERT_GT(id, 0);
  // There is no need to wait for "connected" here: StartWatching binds the control remote before
  // Launch() returns, so calls can be made on it straight away.
  BrowserChildProcessHost* host = BrowserChildProcessHost::FromId(id);
  std::optional<ProcessMemoryRecord> memory;
  std::optional<std::string> trace;
  RunLoop loop;
  RepeatingClosure quit = loop.QuitClosure();
  // Three requests run side by side and may be answered in any order; whichever callback raises
  // the count to 3 quits the loop. A failed call is counted too, so it shows up as an empty result
  // in the checks below and not as a wait that runs out.
  int answers = 0;
  host->control().Call<child_process_control::DumpMemory>(
      {}, BindOnce(
              [](std::optional<ProcessMemoryRecord>* out, int* answers,
                 RepeatingClosure quit,
                 ipc::CallResult<ProcessMemoryRecord> result) {
                if (result.ok())
                  *out = result.reply;
                if (++*answers == 3)
                  quit.Run();
              },
              Unretained(&memory), Unretained(&answers), quit));
  host->control().Call<child_process_control::CollectTrace>(
      {},
      BindOnce(
          [](std::optional<std::string>* out, int* answers,
             RepeatingClosure quit, ipc::CallResult<ChildTraceRecord> result) {
            if (result.ok())
              *out = result.reply.events_json;
            if (++*answers == 3)
              quit.Run();
          },
          Unretained(&trace), Unretained(&answers), quit));
  // The same figures, read by the main process for the child's pid.
  std::optional<ProcessMemoryRecord> from_outside;
  MemoryInstrumentation::RequestGlobalDumpForPid(
      host->data().pid,
      BindOnce(
          [](std::optional<ProcessMemoryRecord>* out, int* answers,
             RepeatingClosure quit, std::optional<ProcessMemoryRecord> record) {
            *out = record;
            if (++*answers == 3)
              quit.Run();
          },
          Unretained(&from_outside), Unretained(&answers), quit));
  ASSERT_TRUE(WaitFor(loop));
  // The two records are read at different moments, so they are not compared with each other. Each
  // is checked by itself: some resident memory, and a virtual size no smaller than that.
  for (const std::optional<ProcessMemoryRecord>* record :
       {&memory, &from_outside}) {
    ASSERT_TRUE(*record);
    EXPECT_TRUE((*record)->has_status);
    EXPECT_GT((*record)->resident_kib, 0u);
    EXPECT_GE((*record)->virtual_kib, (*record)->resident_kib);
  }
  ASSERT_TRUE(trace);
  EXPECT_EQ(*trace, "[]") << "the child was not tracing";
}

// A fake sysfs with one graphics card (and the entries that are not cards).
class FakeSysfs {
 public:
  // Builds a tree in which card0 and card1 link to the same device directory, so a reader that
  // counts links would report two devices where one is expected. The checks are EXPECT ones
  // because the ASSERT macros return from the function, which a constructor does not allow.
  FakeSysfs() {
    EXPECT_TRUE(dir_.CreateUniqueTempDir());
    const std::string drm = root() + "/class/drm";
    const std::string device = root() + "/devices/pci0000:00/0000:01:00.0";
    Write(device + "/vendor", "0x10de\n");
    Write(device + "/device", "0x1c82\n");
    Write(root() + "/module/gpu_driver/version", "1.2.3\n");
    EXPECT_TRUE(
        CreateDirectory(NativePath(root() + "/bus/pci/drivers/gpu_driver")));
    // Together with the next link this makes the path to the version: the device's driver link
    // leads to bus/pci/drivers/gpu_driver, whose module link leads to module/gpu_driver, where the
    // version file holds 1.2.3. The driver's name is the last part of the first link's target.
    EXPECT_EQ(symlink((root() + "/module/gpu_driver").c_str(),
                      (root() + "/bus/pci/drivers/gpu_driver/module").c_str()),
              0);
    EXPECT_EQ(symlink((root() + "/bus/pci/drivers/gpu_driver").c_str(),
                      (device + "/driver").c_str()),
              0);
    EXPECT_TRUE(CreateDirectory(NativePath(drm + "/card0")));
    EXPECT_EQ(symlink(device.c_str(), (drm + "/card0/device").c_str()), 0);
    // A connector of card0, and a render node of the same device.
    EXPECT_TRUE(CreateDirectory(NativePath(drm + "/card0-HDMI-A-1")));
    EXPECT_TRUE(CreateDirectory(NativePath(drm + "/card1")));
    EXPECT_EQ(symlink(device.c_str(), (drm + "/card1/device").c_str()), 0);
    // A card whose ids do not read: skipped.
    Write(drm + "/card2/device/vendor", "nonsense\n");
    // This id is well formed, so it is the unreadable vendor alone that has to keep card2 out of
    // the result.
    Write(drm + "/card2/device/device", "0x0001\n");
  }
  std::string root() const { return dir_.GetPath().value(); }

 private:
  static void Write(const std::string& path, const std::string& text) {
    // Cutting at the last slash gives the file's directory, for example ".../module/gpu_driver"
    // for ".../module/gpu_driver/version". It is made first because the callers do not create
    // these directories themselves.
    EXPECT_TRUE(CreateDirectory(NativePath(path.substr(0, path.rfind('/')))));
    EXPECT_TRUE(WriteFile(NativePath(path), text));
  }
  // Deletes the tree when the object goes, so a FakeSysfs has to outlive the child or call that
  // reads from root().
  ScopedTempDir dir_;
};

void ExpectTheFakeCard(const GpuBasicInfoRecord& info) {
  // Stops the helper before devices[0] is read from an empty list. An ASSERT leaves only this
  // function, so the calling test goes on after such a failure, marked as failed.
  ASSERT_EQ(info.devices.size(), 1u);
  EXPECT_EQ(info.devices[0].vendor_id, 0x10deu);
  EXPECT_EQ(info.devices[0].device_id, 0x1c82u);
  EXPECT_EQ(info.devices[0].driver, "gpu_driver");
  EXPECT_EQ(info.devices[0].driver_version, "1.2.3");
  // Without this the loop over the statuses would pass on an empty list. Names and statuses are
  // parallel lists, so their sizes must agree.
  ASSERT_FALSE(info.feature_statuses.empty());
  EXPECT_EQ(info.feature_names.size(), info.feature_statuses.size());
  for (const std::string& status : info.feature_statuses)
    EXPECT_EQ(status, kGpuFeatureStatusSoftware);
}

struct BasicInfoAnswer {
  std::optional<GpuBasicInfoRecord> info;
  std::string error;
  // Tells "no answer yet" from "answered with a failure": in both cases info is empty.
  bool answered = false;
};

// The callback keeps a bare pointer, so the answer must live until the callback has run. The
// fields are filled before quit runs, so a test that wakes from its loop sees the complete answer.
GpuProcessHost::BasicInfoCallback Into(BasicInfoAnswer* answer,
                                       RepeatingClosure quit = {}) {
  return BindOnce(
      [](BasicInfoAnswer* answer, RepeatingClosure quit,
         std::optional<GpuBasicInfoRecord> info, const std::string& error) {
        answer->info = std::move(info);
        answer->error = error;
        answer->answered = true;
        if (quit)
          quit.Run();
      },
      Unretained(answer), std::move(quit));
}

TEST_F(BrowserChildProcessHostTest, GpuBasicInfoFromSysfs) {
  FakeSysfs sysfs;
  ContentTestApi::SetChildTestControl(true);
  ContentTestApi::SetGpuSysfsRoot(sysfs.root());
  GpuProcessHost* gpu = GpuProcessHost::Get();
  // Before start-up is done the request waits for the launch.
  BasicInfoAnswer answer;
  RunLoop loop;
  gpu->RequestBasicInfo(Into(&answer, loop.QuitClosure()));
  // Gives a premature launch or answer the chance to show itself; the two checks that follow would
  // mean little if queued tasks had not run. A child id of 0 stands for no running GPU process.
  RunLoop().RunUntilIdle();
  EXPECT_FALSE(answer.answered);
  EXPECT_EQ(gpu->child_process_id(), 0);
  ASSERT_TRUE(gpu->LaunchAtStartUp());
  ASSERT_TRUE(WaitFor(loop));
  ASSERT_TRUE(answer.info) << answer.error;
  ExpectTheFakeCard(*answer.info);
}

TEST_F(BrowserChildProcessHostTest, GpuProcessLaunchesOnTheFirstRequest) {
  FakeSysfs sysfs;
  ContentTestApi::SetChildTestControl(true);
  ContentTestApi::SetGpuSysfsRoot(sysfs.root());
  GpuProcessHost* gpu = GpuProcessHost::Get();
  // Start-up done with nobody asking: no second executable starts.
  gpu->StartUpDone();
  RunLoop().RunUntilIdle();
  EXPECT_EQ(gpu->launch_count(), 0);
  EXPECT_THAT(BrowserChildProcessHost::GetAll(), IsEmpty());
  BasicInfoAnswer answer;
  RunLoop loop;
  gpu->RequestBasicInfo(Into(&answer, loop.QuitClosure()));
  // Checked before any loop runs: once start-up is done, the request launches the process within
  // the call itself, and just the answer comes later.
  EXPECT_EQ(gpu->launch_count(), 1);
  ASSERT_TRUE(WaitFor(loop));
  ASSERT_TRUE(answer.info) << answer.error;
  ExpectTheFakeCard(*answer.info);
}

TEST_F(BrowserChildProcessHostTest, ARequestBeforeStartUpLaunchesWhenItIsDone) {
  FakeSysfs sysfs;
  ContentTestApi::SetChildTestControl(true);
  ContentTestApi::SetGpuSysfsRoot(sysfs.root());
  GpuProcessHost* gpu = GpuProcessHost::Get();
  BasicInfoAnswer answer;
  RunLoop loop;
  gpu->RequestBasicInfo(Into(&answer, loop.QuitClosure()));
  RunLoop().RunUntilIdle();
  EXPECT_EQ(gpu->launch_count(), 0);
  // The same call launches nothing in the test above, where nobody had asked. Here a request is
  // pending, so it starts the process, and the count goes from 0 to 1.
  gpu->StartUpDone();
  ASSERT_TRUE(WaitFor(loop));
  ASSERT_TRUE(answer.info) << answer.error;
  EXPECT_EQ(gpu->launch_count(), 1);
}

TEST_F(BrowserChildProcessHostTest, NoGpuProcessWhenAccelerationIsOff) {
  // Has to precede the launch attempt, which is then refused. The later request must still get an
  // answer, a failure with its reason, or its caller would wait for ever.
  GpuStateRegistry::Create()->DisableHardwareAcceleration();
  GpuProcessHost* gpu = GpuProcessHost::Get();
  EXPECT_FALSE(gpu->LaunchAtStartUp());
  EXPECT_THAT(BrowserChildProcessHost::GetAll(), IsEmpty());
  BasicInfoAnswer answer;
  RunLoop loop;
  gpu->RequestBasicInfo(Into(&answer, loop.QuitClosure()));
  EXPECT_FALSE(answer.answered) << "answered later, never before returning";
  ASSERT_TRUE(WaitFor(loop));
  EXPECT_FALSE(answer.info);
  EXPECT_EQ(answer.error, "hardware acceleration is disabled");
  EXPECT_EQ(gpu->launch_count(), 0);
  EXPECT_FALSE(GpuStateRegistry::Get()->IsGpuCompositingEnabled());
}

// A GPU process that dies is reported and relaunched by the next request, a
// few times at most.
TEST_F(BrowserChildProcessHostTest, DeadGpuProcessIsRelaunchedAFewTimes) {
  ChildRecorder recorder;
  GpuProcessHost* gpu = GpuProcessHost::Get();
  ASSERT_TRUE(gpu->LaunchAtStartUp());
  // The start-up launch is number 1 and serves the first pass. In each later pass the request
  // finds no process and relaunches it, so the count equals the loop variable: 2 in the second
  // pass, and kMaxRelaunches + 1 in the last one.
  for (int launch = 1; launch <= GpuProcessHost::kMaxRelaunches + 1; ++launch) {
    SCOPED_TRACE(launch);
    BasicInfoAnswer answer;
    RunLoop loop;
    gpu->RequestBasicInfo(Into(&answer, loop.QuitClosure()));
    ASSERT_TRUE(WaitFor(loop));
    ASSERT_TRUE(answer.info) << answer.error;
    EXPECT_EQ(gpu->launch_count(), launch);
    // Kept in a local because the GPU host goes back to 0 once the process has ended, while the
    // recorder still files the events under the old id.
    int id = gpu->child_process_id();
    ASSERT_TRUE(ContentTestApi::Kill(id));
    ASSERT_TRUE(recorder.WaitFor(id, "disconnected"));
    EXPECT_TRUE(recorder.Has(id, "killed"));
    EXPECT_EQ(gpu->child_process_id(), 0);
  }
  BasicInfoAnswer answer;
  RunLoop loop;
  // The last pass killed the final process allowed. This request therefore gets an error and no
  // launch, and the count stays at kMaxRelaunches + 1.
  gpu->RequestBasicInfo(Into(&answer, loop.QuitClosure()));
  ASSERT_TRUE(WaitFor(loop));
  EXPECT_FALSE(answer.info);
  EXPECT_THAT(answer.error, ::testing::HasSubstr("ended too often"));
  EXPECT_EQ(gpu->launch_count(), GpuProcessHost::kMaxRelaunches + 1);
}

TEST(GpuInfoCollectorTest, ReadsEachCardOnceAndSkipsTheRest) {
  FakeSysfs sysfs;
  // Calls the collector directly in the test process, so a failure here points at the reading of
  // the tree and not at the GPU child or its channel.
  ExpectTheFakeCard(CollectGpuBasicInfo(sysfs.root()));
  // No DRM entries at all: no device, the features still listed.
  ScopedTempDir empty;
  ASSERT_TRUE(empty.CreateUniqueTempDir());
  GpuBasicInfoRecord none = CollectGpuBasicInfo(empty.GetPath().value());
  EXPECT_THAT(none.devices, IsEmpty());
  EXPECT_FALSE(none.feature_names.empty());
}

}  // namespace
}  // namespace engine

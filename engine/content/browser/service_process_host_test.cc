// Service processes for real: the content test main's utility child serves
// ContentTestService; launches, ends, streams and failures as the main
// process sees them.
#include "engine/content/browser/service_process_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/browser_child_process_host.h"
#include "engine/content/browser/child_process_observer.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/browser/utility_process_list.h"
#include "engine/content/test/child_process_test_environment.h"
#include "engine/content/test/test_service.h"
#include "engine/ipc/remote.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::ContentTestService;
using test::WaitFor;
namespace m = test::content_test_service;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records every service-process and child-process report, in order.
class Recorder : public ServiceProcessObserver, public ChildProcessObserver {
 public:
  // Both registrations go to static lists, so `events` mixes the service and child reports in the
  // order they arrive. Tests create the recorder before Launch so that no report comes before it
  // is listening.
  Recorder() {
    ServiceProcessHost::AddObserver(this);
    BrowserChildProcessHost::AddObserver(this);
  }
  // The lists were given a plain `this`, so each AddObserver needs its removal here, or a later
  // report would call a destroyed recorder.
  ~Recorder() override {
    ServiceProcessHost::RemoveObserver(this);
    BrowserChildProcessHost::RemoveObserver(this);
  }

  // `crashed` tells which of the two callbacks delivered the end: true for
  // OnServiceProcessCrashed, false for OnServiceProcessTerminated.
  struct End {
    bool crashed = false;
    TerminationStatus status = TerminationStatus::kStillRunning;
    int exit_code = -1;
  };

  // Waits for the end of `id`; nullopt at the deadline.
  std::optional<End> WaitForEnd(int id) {
    // An end that is already recorded returns at once without running a loop. Wake fires for every
    // service report, whatever its id, so each pass checks the map again and gives `quit_` the
    // closure of a new loop.
    while (!ends_.count(id)) {
      RunLoop loop;
      quit_ = loop.QuitClosure();
      if (!WaitFor(loop))
        return std::nullopt;
    }
    return ends_[id];
  }
  void WaitForLaunch(int id) {
    while (std::find(launched_.begin(), launched_.end(), id) ==
           launched_.end()) {
      RunLoop loop;
      quit_ = loop.QuitClosure();
      if (!WaitFor(loop))
        return;
    }
  }

  // Tests compare this as one exact list, so a report that is missing, doubled or out of order
  // fails them.
  std::vector<std::string> events;

 private:
  void OnServiceProcessLaunched(const ServiceProcessRecord& record) override {
    events.push_back("service-launched");
    launched_.push_back(record.child_process_id);
    Wake();
  }
  void OnServiceProcessTerminated(const ServiceProcessRecord& record,
                                  TerminationStatus status,
                                  int exit_code) override {
    events.push_back("service-terminated");
    // The end is stored before Wake, because WaitForEnd looks in the map again as soon as its loop
    // quits.
    ends_[record.child_process_id] = End{false, status, exit_code};
    Wake();
  }
  void OnServiceProcessCrashed(const ServiceProcessRecord& record,
                               TerminationStatus status,
                               int exit_code) override {
    events.push_back("service-crashed");
    ends_[record.child_process_id] = End{true, status, exit_code};
    Wake();
  }
  void OnChildProcessLaunchedAndConnected(
      const ChildProcessData& data) override {
    // The child-process callbacks only log and never wake a waiter. When a service waits for its
    // end, the service-level report is what ends the wait.
    events.push_back("child-connected");
  }
  void OnChildProcessLaunchFailed(const ChildProcessData& data,
                                  const std::string& error) override {
    events.push_back("child-launch-failed");
  }
  void OnChildProcessCrashed(const ChildProcessData& data,
                             const TerminationInfo& info) override {
    events.push_back("child-crashed");
  }
  void OnChildProcessKilled(const ChildProcessData& data,
                            const TerminationInfo& info) override {
    events.push_back("child-killed");
  }
  void OnChildProcessHostDisconnected(const ChildProcessData& data,
                                      const TerminationInfo& info) override {
    events.push_back("child-disconnected");
  }
  void Wake() {
    // `quit_` is null until the first wait, and reports may well arrive before that.
    if (quit_)
      quit_.Run();
  }

  // Keyed by child process id. The presence of a key is what marks a process as ended.
  std::map<int, End> ends_;
  std::vector<int> launched_;
  RepeatingClosure quit_;
};

// Calls `Method` and waits for its reply.
template <typename Method, typename I>
std::optional<typename Method::ReplyType> CallAndWait(
    ipc::Remote<I>& remote,
    typename Method::ParamsType params) {
  // Stays nullopt when the call fails, so a caller sees a failed call and a missed deadline alike.
  std::optional<typename Method::ReplyType> reply;
  RunLoop loop;
  // `template` is needed because the type of `remote` depends on `I`; without it the `<` would
  // parse as a comparison.
  remote.template Call<Method>(
      std::move(params),
      BindOnce(
          [](std::optional<typename Method::ReplyType>* out,
             RepeatingClosure quit,
             ipc::CallResult<typename Method::ReplyType> result) {
            if (result.ok())
              *out = std::move(result.reply);
            // Runs for a failed result too, so a broken connection ends the wait at once rather
            // than at the deadline.
            quit.Run();
          },
          Unretained(&reply), loop.QuitClosure()));
  if (!WaitFor(loop))
    return std::nullopt;
  return reply;
}

// The pipes and sockets this process holds: what a launch opens.
int OpenPipesAndSockets() {
  int count = 0;
  // Listing the directory opens a descriptor of its own, but its link names a directory, so it
  // does not add to the count.
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    char target[256];
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink writes no terminating zero, so the text is built from the returned length. Cutting
    // off a long target does no harm, since only its first characters are compared.
    ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n <= 0)
      continue;
    std::string_view text(target, size_t(n));
    // Such descriptors have no real path; their links read like "pipe:[1234]" or "socket:[1234]".
    if (text.substr(0, 5) == "pipe:" || text.substr(0, 7) == "socket:")
      ++count;
  }
  closedir(dir);
  return count;
}

class ServiceProcessHostTest : public ::testing::Test {
 protected:
  // Built anew for each test and destroyed after the test body's locals, so recorders and remotes
  // go away while the environment still exists.
  test::ChildProcessTestEnvironment environment_;
};

// Follows one service from launch to termination and compares three views of it: what the child
// says about itself, the list of running utility processes and the observers' reports.
TEST_F(ServiceProcessHostTest, ServiceStartsWhenBoundAndSeesTheHostsLine) {
  Recorder recorder;
  ipc::Remote<ContentTestService> remote;
  ServiceProcessHostOptions options;
  options.display_name = "Indexer";
  // The value with spaces must arrive as a single argv element, which shows that the command line
  // is not split again on the way.
  options.extra_switches = {"--flag", "--key=value with space"};
  options.sandbox_kind = "7";
  std::optional<pid_t> launched_pid;
  options.launched =
      BindOnce([](std::optional<pid_t>* pid,
                  const ServiceProcessInfo& info) { *pid = info.pid; },
               Unretained(&launched_pid));
  int id = ServiceProcessHost::Launch(remote.BindNewPipeAndPassReceiver(),
                                      std::move(options));
  ASSERT_GT(id, 0);
  // No loop has run since Launch, so a posted callback cannot have run yet.
  EXPECT_FALSE(launched_pid) << "the success report is posted";

  // This wait also runs the posted `launched` callback, which is why the pid is checked only after
  // the reply.
  std::optional<test::TestTextRecord> echo =
      CallAndWait<m::Echo>(remote, {"hello"});
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->text, "hello");
  ASSERT_TRUE(launched_pid);
  EXPECT_GT(*launched_pid, 0);

  std::optional<test::TestHooksRecord> hooks =
      CallAndWait<m::GetHooks>(remote, {});
  ASSERT_TRUE(hooks);
  // ElementsAre also fixes the order in which the child ran its hooks.
  EXPECT_THAT(hooks->hooks, ElementsAre("ExposeInterfaces", "RegisterServices",
                                        "RegisterMoreServices"));

  std::optional<ChildProcessInfoRecord> info =
      CallAndWait<m::GetProcessInfo>(remote, {});
  ASSERT_TRUE(info);
  // The child reports its own pid and parent, so a match shows that the launch callback named the
  // process that really serves the pipe, and that it is a direct child.
  EXPECT_EQ(info->pid, *launched_pid);
  EXPECT_EQ(info->parent_pid, getpid());
  EXPECT_THAT(info->argv, Contains("--type=utility"));
  EXPECT_THAT(info->argv, Contains(std::string("--service-name=") +
                                   ContentTestService::kName));
  EXPECT_THAT(info->argv, Contains("--display-name=Indexer"));
  EXPECT_THAT(info->argv, Contains("--service-sandbox-type=7"));
  EXPECT_THAT(info->argv, Contains("--flag"));
  EXPECT_THAT(info->argv, Contains("--key=value with space"));

  std::vector<RunningUtilityProcess> running = GetRunningUtilityProcesses();
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].pid, *launched_pid);
  EXPECT_EQ(running[0].service_name, ContentTestService::kName);
  EXPECT_EQ(running[0].display_name, "Indexer");
  EXPECT_EQ(running[0].child_process_id, id);

  // Without force the end shows as SIGTERM, so the expected code is 128 + 15 = 143. It counts as
  // an abnormal exit and not as a crash.
  ASSERT_TRUE(ServiceProcessHost::Terminate(id, /*force=*/false));
  std::optional<Recorder::End> end = recorder.WaitForEnd(id);
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->crashed);
  EXPECT_EQ(end->status, TerminationStatus::kAbnormalExit);
  EXPECT_EQ(end->exit_code, 128 + SIGTERM);
  EXPECT_THAT(GetRunningUtilityProcesses(), IsEmpty());
  // Reaped: nothing is signalled through a pid that may be reused.
  EXPECT_FALSE(ServiceProcessHost::Terminate(id, /*force=*/true));
  // The child-level disconnect comes before the service-level end, so once WaitForEnd returns all
  // four entries are present.
  EXPECT_THAT(recorder.events,
              ElementsAre("service-launched", "child-connected",
                          "child-disconnected", "service-terminated"));
}

// How a service process's end reaches the main process: the observer's status
// and code, and the disconnect reason the service's remote sees.
TEST_F(ServiceProcessHostTest, EndsAsTheObserverAndTheRemoteSeeThem) {
  // kExit asks the service itself to leave over its pipe; the other two end the process from
  // outside through ContentTestApi.
  enum class How { kExit, kKill, kCrash };
  struct Case {
    const char* name;
    How how;
    // This and `exit_code` are sent only for kExit; the kill and crash rows leave them at 0.
    uint32_t reason_code;
    int32_t exit_code;
    bool crashed;
    TerminationStatus status;
    // For a death by signal this is 128 plus the signal number: 137 for SIGKILL and 139 for
    // SIGSEGV.
    int observed_code;
    std::optional<uint32_t> remote_reason;  // nullopt: no reason (a death)
  };
  // clang-format off
  const Case kCases[] = {
      {"exit 0",  How::kExit,  0,           0,  false, TerminationStatus::kNormalExit,   0,   0u},
      {"exit 3",  How::kExit,  3,           3,  false, TerminationStatus::kAbnormalExit, 3,   3u},
      // The reason carries all 32 bits; the process's code is its low byte.
      {"exit -1", How::kExit,  0xFFFFFFFFu, -1, false, TerminationStatus::kAbnormalExit, 255, 4294967295u},
      {"killed",  How::kKill,  0,           0,  true,  TerminationStatus::kKilled,       128 + SIGKILL, std::nullopt},
      {"crashed", How::kCrash, 0,           0,  true,  TerminationStatus::kCrashed,      128 + SIGSEGV, std::nullopt},
  };
  // clang-format on
  ContentTestApi::SetChildTestControl(true);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder and remote for each case keep one process's end out of the next case's
    // checks.
    Recorder recorder;
    ipc::Remote<ContentTestService> remote;
    int id = ServiceProcessHost::Launch(remote.BindNewPipeAndPassReceiver(),
                                        ServiceProcessHostOptions());
    ASSERT_GT(id, 0);
    std::optional<ipc::DisconnectReason> reason;
    bool disconnected = false;
    // Set before anything can end the service, so the disconnect finds its handler in place.
    remote.set_disconnect_with_reason_handler(BindOnce(
        [](std::optional<ipc::DisconnectReason>* out, bool* disconnected,
           std::optional<ipc::DisconnectReason> reason) {
          *out = reason;
          *disconnected = true;
        },
        Unretained(&reason), Unretained(&disconnected)));
    // The reply proves that the service is up and connected, so the end that follows is that of a
    // running service and not of a launch in progress.
    ASSERT_TRUE(CallAndWait<m::Echo>(remote, {"up"}));
    switch (c.how) {
      case How::kExit:
        // Sent one way, as the process exits instead of replying.
        remote.Send<m::CloseAndExit>({c.reason_code, "exited", c.exit_code});
        break;
      case How::kKill:
        ASSERT_TRUE(ContentTestApi::Kill(id));
        break;
      case How::kCrash:
        ASSERT_TRUE(ContentTestApi::Crash(id));
        break;
    }
    std::optional<Recorder::End> end = recorder.WaitForEnd(id);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->crashed, c.crashed);
    EXPECT_EQ(end->status, c.status);
    EXPECT_EQ(end->exit_code, c.observed_code);
    // Checked without a further wait: the remote must have seen the disconnect by the time the
    // observer reports the end.
    EXPECT_TRUE(disconnected);
    // Tests whether a reason is expected, not its value: "exit 0" expects a reason whose code is
    // 0, while a killed process must give none.
    if (c.remote_reason) {
      ASSERT_TRUE(reason);
      EXPECT_EQ(reason->code, *c.remote_reason);
      EXPECT_EQ(reason->description, "exited");
    } else {
      EXPECT_FALSE(reason);
    }
  }
}

// A launch that cannot happen leaves nothing: the call returns 0 and tells
// the callback why before it returns, no host is listed, and every
// descriptor it opened (socket pair, pipes) is closed again.
TEST_F(ServiceProcessHostTest, FailedLaunchesLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::vector<std::string> extra_switches;
    std::optional<std::string> directory;
    // Makes the launch fail at exec, whereas the other rows fail because of their own options.
    bool exec_failure;
    const char* error_part;
  };
  const Case kCases[] = {
      {"exec fails", {}, std::nullopt, true, "cannot start"},
      {"missing directory",
       {},
       "/nonexistent/directory",
       false,
       "working directory"},
      {"reserved type switch",
       {"--type=renderer"},
       std::nullopt,
       false,
       "reserved"},
      {"reserved channel switch",
       {"--engine-ipc-fd=7"},
       std::nullopt,
       false,
       "reserved"},
      {"not a switch", {"plain"}, std::nullopt, false, "not of the form"},
      {"empty name", {"--=x"}, std::nullopt, false, "not of the form"},
      {"switch list end", {"--"}, std::nullopt, false, "not of the form"},
  };
  Recorder recorder;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set for every case, so the failure switched on for the first row is off again for the
    // second.
    ContentTestApi::SetExecFailure(c.exec_failure);
    // Taken before the remote's pipe and the launch exist, so whatever they open has to be gone by
    // the second count.
    const int pipes_and_sockets_before = OpenPipesAndSockets();
    ServiceProcessHostOptions options;
    options.extra_switches = c.extra_switches;
    if (c.directory)
      options.current_directory = NativePath(*c.directory);
    // Piped output makes the launch need more descriptors, which gives a leak more places to show.
    options.stdout_mode = StdioMode::kPipe;
    options.stderr_mode = StdioMode::kPipe;
    std::optional<std::string> error;
    options.launched = BindOnce(
        [](std::optional<std::string>* error, const ServiceProcessInfo& info) {
          EXPECT_EQ(info.pid, 0);
          EXPECT_FALSE(info.stdout_read.is_valid());
          *error = info.error;
        },
        Unretained(&error));
    ipc::Remote<ContentTestService> remote;
    EXPECT_EQ(ServiceProcessHost::Launch(remote.BindNewPipeAndPassReceiver(),
                                         std::move(options)),
              0);
    // No loop runs between Launch and this check, so a posted report would fail here, unlike the
    // success report, which is posted.
    ASSERT_TRUE(error) << "the failure is reported before Launch returns";
    EXPECT_THAT(*error, ::testing::HasSubstr(c.error_part));
    EXPECT_THAT(GetRunningUtilityProcesses(), IsEmpty());
    EXPECT_THAT(BrowserChildProcessHost::GetAll(), IsEmpty());
    // Dropped before counting so that nothing held by the test's own end of the pipe looks like a
    // leak.
    remote.reset();
    EXPECT_EQ(OpenPipesAndSockets(), pipes_and_sockets_before);
  }
  // The switch is static and would otherwise carry over into later tests in the same process.
  ContentTestApi::SetExecFailure(false);
}

// The parent keeps no copy of the child's ends: once the child has gone, its
// piped output reads to the end.
TEST_F(ServiceProcessHostTest, PipedStreamsReachTheirEndWhenTheChildExits) {
  Recorder recorder;
  ipc::Remote<ContentTestService> remote;
  ServiceProcessHostOptions options;
  options.stdout_mode = StdioMode::kPipe;
  options.stderr_mode = StdioMode::kPipe;
  ScopedFd out, err;
  // The read ends move into locals that outlive the callback, as they are read only after the
  // child has exited.
  options.launched = BindOnce(
      [](ScopedFd* out, ScopedFd* err, const ServiceProcessInfo& info) {
        *out = std::move(info.stdout_read);
        *err = std::move(info.stderr_read);
      },
      Unretained(&out), Unretained(&err));
  int id = ServiceProcessHost::Launch(remote.BindNewPipeAndPassReceiver(),
                                      std::move(options));
  ASSERT_GT(id, 0);
  // Makes the child write "hello" to stdout and "err:hello" to stderr. The wait also lets the
  // `launched` callback fill `out` and `err`.
  ASSERT_TRUE(CallAndWait<m::Print>(remote, {"hello"}));
  ASSERT_TRUE(out.is_valid());
  ASSERT_TRUE(err.is_valid());
  remote.Send<m::CloseAndExit>({0, "done", 0});
  // The child must be gone before the reads, because its own open write ends would also give
  // EAGAIN.
  ASSERT_TRUE(recorder.WaitForEnd(id));

  // The first element spells out its type so that the list's type can be deduced; the second is
  // then converted to it.
  for (auto [fd, expected] : {std::pair<int, std::string>{out.get(), "hello"},
                              {err.get(), "err:hello"}}) {
    // Non-blocking: a write end left open in the parent shows as EAGAIN
    // instead of the end of the stream.
    ASSERT_EQ(fcntl(fd, F_SETFL, O_NONBLOCK), 0);
    std::string text;
    char buffer[256];
    ssize_t n;
    // Stops at 0 for the end of the stream or at -1 for an error, and the check on `n` below tells
    // them apart.
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
      text.append(buffer, size_t(n));
    EXPECT_EQ(n, 0) << "the stream did not end: " << strerror(errno);
    EXPECT_EQ(text, expected);
  }
}

// Entries stand for stdin, stdout and stderr in that order. A missing one gives null for stdin and
// inherit for the outputs. The last row shows that "PIPE" and "other" also yield inherit, so
// matching is case-sensitive, and that a fourth entry is ignored.
TEST(StandardStreamModesTest, ShortListsTakeTheDefaults) {
  struct Case {
    std::vector<std::string> list;
    StdioMode in, out, err;
  };
  using S = StdioMode;
  // clang-format off
  const Case kCases[] = {
      {{},                                  S::kNull,    S::kInherit, S::kInherit},
      {{"pipe"},                            S::kPipe,    S::kInherit, S::kInherit},
      {{"inherit", "pipe"},                 S::kInherit, S::kPipe,    S::kInherit},
      {{"ignore", "ignore", "pipe"},        S::kNull,    S::kNull,    S::kPipe},
      {{"ignore", "PIPE", "other", "pipe"}, S::kNull,    S::kInherit, S::kInherit},
  };
  // clang-format on
  for (const Case& c : kCases) {
    // Names the failing row by its list, since the cases have no name of their own.
    SCOPED_TRACE(::testing::PrintToString(c.list));
    StandardStreamModes modes = StandardStreamModesFromList(c.list);
    EXPECT_EQ(modes.in, c.in);
    EXPECT_EQ(modes.out, c.out);
    EXPECT_EQ(modes.err, c.err);
  }
}

}  // namespace
}  // namespace engine

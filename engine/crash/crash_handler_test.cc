// The crash handler in real child processes: a fatal signal leaves a complete
// report with the annotations and crash keys, then ends the child by that
// signal; a bad dump directory writes nothing and still ends it by the signal.
#include "engine/crash/crash_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/crash/crash_key.h"
#include "engine/crash/crash_report.h"
#include "engine/crash/crash_reporter_client.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Forks a child that runs |body| and returns how it ended (waitpid status).
// The child never returns into the test framework.
int RunInChild(const std::function<void()>& body, pid_t* child = nullptr) {
  pid_t pid = fork();
  if (child)
    *child = pid;
  if (pid == 0) {
    // No core files from the deliberate crashes.
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    body();
    _exit(99);  // the body was meant to die
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return status;
}

void Crash(int signal) {
  if (signal == SIGABRT) {
    abort();
  } else if (signal == SIGSEGV) {
    // A real fault rather than a sent signal: a store to a read-only page
    // (not a null pointer, which the sanitizers would report first).
    void* page =
        mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED)
      *static_cast<volatile int*>(page) = 1;
  }
  raise(signal);
}

class ProductClient : public CrashReporterClient {
 public:
  explicit ProductClient(NativePath directory)
      : directory_(std::move(directory)) {}

  void GetProductNameAndVersion(std::string* name,
                                std::string* version) override {
    *name = "Vornelle";
    *version = "35.6.0";
  }
  bool GetCrashDumpLocation(NativePath* directory) override {
    *directory = directory_;
    return true;
  }
  void GetProcessSimpleAnnotations(
      std::map<std::string, std::string>* annotations) override {
    *annotations = extra;
  }
  bool EnableCrashReporterForProcessType(std::string_view type) override {
    return type == "renderer";
  }

  std::map<std::string, std::string> extra;

 private:
  NativePath directory_;
};

class CrashHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }
  const NativePath& dir() const { return temp_.GetPath(); }

 private:
  ScopedTempDir temp_;
};

TEST_F(CrashHandlerTest, FatalSignalLeavesReportWithAnnotationsAndCrashKeys) {
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP}) {
    SCOPED_TRACE(strsignal(signal));
    NativePath dumps = dir().Append(std::to_string(signal));
    ASSERT_TRUE(CreateDirectory(dumps));
    pid_t child_pid = 0;
    int status = RunInChild(
        [&] {
          ProductClient client(dumps);
          client.extra = {{"extra", "one"}};
          SetCrashReporterClient(&client);
          if (!InitializeCrashReporting(/*initial_client=*/true, ""))
            _exit(98);
          static CrashKey key("test-key", 64);
          key.Set("line one\nline two \\ end");
          static CrashKey empty_key("empty-key", 8);
          empty_key.Set("");
          Crash(signal);
        },
        &child_pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);

    std::vector<CrashReport> reports = ReadCrashReportList(dumps);
    ASSERT_EQ(reports.size(), 1u);
    const CrashReport& report = reports[0];
    EXPECT_EQ(report.signal, signal);
    EXPECT_EQ(report.pid, child_pid);
    EXPECT_EQ(report.tid, child_pid);  // the main thread crashed
    EXPECT_NE(report.id, "");
    EXPECT_EQ(report.annotations,
              (std::map<std::string, std::string>{
                  {"extra", "one"}, {"prod", "Vornelle"}, {"ver", "35.6.0"}}));
    EXPECT_EQ(report.crash_keys,
              (std::map<std::string, std::string>{
                  {"test-key", "line one\nline two \\ end"}}));
    // Only the finished report is left.
    EXPECT_TRUE(PathExists(report.path));
    EXPECT_FALSE(PathExists(NativePath(
        report.path.value().substr(0, report.path.value().size() - 7) +
        ".tmp")));
  }
}

// The client's annotations have the last word, and a refresh after start-up
// reaches later reports.
TEST_F(CrashHandlerTest, RefreshedAnnotationsReachTheReport) {
  int status = RunInChild([&] {
    ProductClient client(dir());
    SetCrashReporterClient(&client);
    if (!InitializeCrashReporting(true, ""))
      _exit(98);
    client.extra = {{"prod", "Other"}, {"bad=key", "x"}, {"added", "later"}};
    if (!RefreshCrashAnnotations())
      _exit(97);
    raise(SIGSEGV);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  std::vector<CrashReport> reports = ReadCrashReportList(dir());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].annotations,
            (std::map<std::string, std::string>{
                {"added", "later"}, {"prod", "Other"}, {"ver", "35.6.0"}}));
}

// A crash on another thread is reported with that thread's id, crash keys
// included (the helper thread serves any crashing thread).
TEST_F(CrashHandlerTest, CrashOnAnotherThreadIsReported) {
  pid_t child_pid = 0;
  int status = RunInChild(
      [&] {
        if (!CrashHandler::Install(dir(), {{"prod", "Vornelle"}}))
          _exit(98);
        static CrashKey key("thread-key", 16);
        key.Set("set");
        std::thread([] { raise(SIGILL); }).join();
      },
      &child_pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGILL);
  std::vector<CrashReport> reports = ReadCrashReportList(dir());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].pid, child_pid);
  EXPECT_NE(reports[0].tid, child_pid);
  EXPECT_EQ(reports[0].crash_keys.at("thread-key"), "set");
}

// A child forked from a process with the handler still reports, without the
// crash keys, and leaves the parent's descriptors alone.
TEST_F(CrashHandlerTest, ForkedChildReportsWithoutCrashKeys) {
  int status = RunInChild([&] {
    if (!CrashHandler::Install(dir(), {{"prod", "Vornelle"}}))
      _exit(98);
    static CrashKey key("parent-key", 16);
    key.Set("set");
    // The grandchild's report gets the lowest free descriptor number; the
    // parent opens a file under the same number, and nothing may be written
    // into it.
    int go[2];
    if (pipe(go) != 0)
      _exit(96);
    pid_t grandchild = fork();
    if (grandchild == 0) {
      char byte;
      if (read(go[0], &byte, 1) != 1)
        _exit(95);
      close(go[0]);
      raise(SIGBUS);
      _exit(94);
    }
    close(go[0]);
    NativePath parent_file = dir().Append("parent-file");
    int parent_fd = open(parent_file.value().c_str(), O_WRONLY | O_CREAT, 0600);
    if (parent_fd != go[0])
      _exit(93);  // the numbers did not line up: the test proves nothing
    if (write(go[1], "x", 1) != 1)
      _exit(92);
    int grandchild_status = 0;
    waitpid(grandchild, &grandchild_status, 0);
    // Stopping the helper queues its stop request behind any request the
    // grandchild made before it died, and joins it: whatever it would have
    // written into the parent's file is written by now.
    CrashHandler::UninstallForTesting();
    close(parent_fd);
    std::string content;
    ReadFileToString(parent_file, &content);
    _exit(WIFSIGNALED(grandchild_status) &&
                  WTERMSIG(grandchild_status) == SIGBUS && content.empty()
              ? 0
              : 1);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<CrashReport> reports = ReadCrashReportList(dir());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].signal, SIGBUS);
  EXPECT_EQ(reports[0].annotations.at("prod"), "Vornelle");
  EXPECT_TRUE(reports[0].crash_keys.empty());
}

TEST_F(CrashHandlerTest, BadDumpDirectoryWritesNothingAndStillDiesBySignal) {
  NativePath regular_file = dir().Append("not-a-directory");
  ASSERT_TRUE(WriteFile(regular_file, "x"));
  for (const NativePath& dumps :
       {dir().Append("missing").Append("dumps"), regular_file}) {
    SCOPED_TRACE(dumps.value());
    int status = RunInChild([&] {
      if (!CrashHandler::Install(dumps, {{"prod", "Vornelle"}}))
        _exit(98);
      raise(SIGSEGV);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  }
  EXPECT_TRUE(ReadCrashReportList(dir()).empty());
  EXPECT_FALSE(PathExists(dir().Append("missing")));
}

TEST_F(CrashHandlerTest, InstallRefusesUnusableSettings) {
  EXPECT_FALSE(CrashHandler::Install(NativePath(), {}));
  EXPECT_FALSE(CrashHandler::Install(NativePath("relative/dumps"), {}));
  EXPECT_FALSE(
      CrashHandler::Install(NativePath("/" + std::string(5000, 'a')), {}));
  EXPECT_FALSE(CrashHandler::IsInstalled());
  EXPECT_FALSE(CrashHandler::SetAnnotations({}));

  ASSERT_TRUE(CrashHandler::Install(dir(), {}));
  EXPECT_TRUE(CrashHandler::IsInstalled());
  EXPECT_FALSE(CrashHandler::Install(dir(), {}));
  CrashHandler::UninstallForTesting();
  EXPECT_FALSE(CrashHandler::IsInstalled());
}

TEST_F(CrashHandlerTest, ChildProcessReportsOnlyForEnabledTypes) {
  ProductClient client(dir());
  SetCrashReporterClient(&client);
  EXPECT_FALSE(InitializeCrashReporting(false, "utility"));
  EXPECT_FALSE(CrashHandler::IsInstalled());
  EXPECT_TRUE(InitializeCrashReporting(false, "renderer"));
  EXPECT_TRUE(CrashHandler::IsInstalled());
  CrashHandler::UninstallForTesting();

  SetCrashReporterClient(nullptr);
  EXPECT_FALSE(InitializeCrashReporting(true, ""));
  EXPECT_FALSE(CrashHandler::IsInstalled());
}

}  // namespace
}  // namespace engine

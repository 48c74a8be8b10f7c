// Where log lines go for each combination of the logging switches and
// variables, and the level switch.
#include "app/logging_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/base_paths.h"
#include "engine/base/command_line.h"
#include "engine/base/environment.h"
#include "engine/base/file_util.h"
#include "engine/base/logging.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::LogDestination;
using engine::OldLogFile;

// Checks the logging plan for combinations of switches, variables and phase, mostly by computing
// it without applying it; two tests also run InitLogging and look at its effect. The environment,
// DIR_LOGS, the minimum level and the engine's log destination are process-wide, so the fixture
// clears both variables around each test, points DIR_LOGS at a fresh directory and puts the level
// back to LOG_INFO.
class LoggingSetupTest : public testing::Test {
 protected:
  void SetUp() override {
    engine::ProcessEnvironment::Unset(kEnableLoggingVariable);
    engine::ProcessEnvironment::Unset(kLogFileVariable);
    ASSERT_TRUE(logs_.CreateUniqueTempDir());
    // The directory has to exist first, because its path is read here.
    logs_override_ = std::make_unique<engine::ScopedPathOverride>(
        engine::DIR_LOGS, logs_.GetPath(), /*is_absolute=*/true,
        /*create=*/false);
  }
  void TearDown() override {
    engine::ProcessEnvironment::Unset(kEnableLoggingVariable);
    engine::ProcessEnvironment::Unset(kLogFileVariable);
    engine::SetMinLogLevel(engine::LOG_INFO);
  }

  std::string DefaultLogFile() const {
    return logs_.GetPath().Append(kDefaultLogFileName).value();
  }

  engine::ScopedTempDir logs_;
  // Declared after logs_ so that the override is lifted before the directory it points to is
  // deleted.
  std::unique_ptr<engine::ScopedPathOverride> logs_override_;
};

TEST_F(LoggingSetupTest, DestinationFromSwitchesAndVariables) {
  struct Case {
    std::vector<std::string> switches;
    // nullopt leaves the variable unset; "" sets it to an empty value, which still asks for
    // logging.
    std::optional<std::string> logging_variable;
    std::optional<std::string> log_file_variable;
    bool first_phase;
    LogDestination destination;
    std::string path;  // "default": the default file in DIR_LOGS
    OldLogFile old_file;
  };
  // old_file is worked out for every destination, so rows that write no file expect a value too:
  // kDelete in the first phase even when nothing is logged.
  const Case kCases[] = {
      // Nothing asks for logging.
      {{},
       std::nullopt,
       std::nullopt,
       true,
       LogDestination::kNone,
       "",
       OldLogFile::kDelete},
      {{"--log-file=/tmp/x.log"},
       std::nullopt,
       std::nullopt,
       true,
       LogDestination::kNone,
       "",
       OldLogFile::kDelete},
      // An empty value in the first phase: standard error.
      {{"--enable-logging"},
       std::nullopt,
       std::nullopt,
       true,
       LogDestination::kStandardError,
       "",
       OldLogFile::kDelete},
      // The file word: standard error first, the default file later.
      {{"--enable-logging=file"},
       std::nullopt,
       std::nullopt,
       true,
       LogDestination::kStandardError,
       "",
       OldLogFile::kDelete},
      {{"--enable-logging=file"},
       std::nullopt,
       std::nullopt,
       false,
       LogDestination::kFile,
       "default",
       OldLogFile::kDelete},
      {{"--enable-logging=stderr"},
       std::nullopt,
       std::nullopt,
       false,
       LogDestination::kStandardError,
       "",
       OldLogFile::kDelete},
      // An explicit file in either phase; kept in the later phase.
      {{"--enable-logging", "--log-file=/tmp/a.log"},
       std::nullopt,
       std::nullopt,
       true,
       LogDestination::kFile,
       "/tmp/a.log",
       OldLogFile::kDelete},
      {{"--enable-logging", "--log-file=/tmp/a.log"},
       std::nullopt,
       std::nullopt,
       false,
       LogDestination::kFile,
       "/tmp/a.log",
       OldLogFile::kAppend},
      {{"--enable-logging"},
       std::nullopt,
       "/tmp/b.log",
       false,
       LogDestination::kFile,
       "/tmp/b.log",
       OldLogFile::kAppend},
      // The switch's file wins over the variable's.
      {{"--enable-logging", "--log-file=/tmp/a.log"},
       std::nullopt,
       "/tmp/b.log",
       true,
       LogDestination::kFile,
       "/tmp/a.log",
       OldLogFile::kDelete},
      // The variable stands in for the switch, also with the file word.
      {{},
       "",
       std::nullopt,
       true,
       LogDestination::kStandardError,
       "",
       OldLogFile::kDelete},
      {{},
       "file",
       std::nullopt,
       false,
       LogDestination::kFile,
       "default",
       OldLogFile::kDelete},
      // The switch is read before the variable.
      {{"--enable-logging=stderr"},
       "file",
       std::nullopt,
       false,
       LogDestination::kStandardError,
       "",
       OldLogFile::kDelete},
      // "handle" in the main process is not the descriptor road.
      {{"--enable-logging=handle", "--log-file=/tmp/a.log"},
       std::nullopt,
       std::nullopt,
       true,
       LogDestination::kFile,
       "/tmp/a.log",
       OldLogFile::kDelete},
      {{"--enable-logging=handle"},
       std::nullopt,
       std::nullopt,
       false,
       LogDestination::kStandardError,
       "",
       OldLogFile::kDelete},
      // Children append.
      {{"--type=renderer", "--enable-logging=file"},
       std::nullopt,
       std::nullopt,
       false,
       LogDestination::kFile,
       "default",
       OldLogFile::kAppend},
      {{"--type=renderer", "--enable-logging", "--log-file=/tmp/c.log"},
       std::nullopt,
       std::nullopt,
       false,
       LogDestination::kFile,
       "/tmp/c.log",
       OldLogFile::kAppend},
  };
  for (const Case& c : kCases) {
    // The first element is the program name; the row's switches follow it.
    std::vector<std::string> argv = {"vornelle"};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    engine::ProcessCommandLine command_line(argv);
    // Cleared for each row, or a variable set by an earlier row would leak into the next ones.
    engine::ProcessEnvironment::Unset(kEnableLoggingVariable);
    engine::ProcessEnvironment::Unset(kLogFileVariable);
    if (c.logging_variable)
      engine::ProcessEnvironment::Set(kEnableLoggingVariable,
                                      *c.logging_variable);
    if (c.log_file_variable)
      engine::ProcessEnvironment::Set(kLogFileVariable, *c.log_file_variable);
    SCOPED_TRACE(command_line.GetCommandLineString() +
                 (c.first_phase ? " (first phase)" : " (later phase)"));

    LoggingPlan plan = ComputeLoggingPlan(command_line, c.first_phase);
    EXPECT_EQ(plan.settings.destination, c.destination);
    // "default" is resolved here because the temporary directory's name is known only at run time.
    EXPECT_EQ(plan.settings.log_file_path,
              c.path == "default" ? DefaultLogFile() : c.path);
    // Inherited descriptors are locked as well, but no row in this table reaches that destination.
    EXPECT_EQ(plan.settings.lock_log_file,
              c.destination == LogDestination::kFile);
    EXPECT_EQ(plan.settings.old_file, c.old_file);
    // The "handle" rows carry no --type, so none of them duplicates a descriptor.
    EXPECT_EQ(plan.settings.log_file_descriptor, -1);
    EXPECT_TRUE(plan.error.empty());
  }
}

// A pipe supplies one descriptor that can be written and one that can only be read, both certainly
// open, without touching the file system.
TEST_F(LoggingSetupTest, InheritedDescriptorInAChild) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const std::string write_end = std::to_string(pipe_fds[1]);
  const std::string read_end = std::to_string(pipe_fds[0]);

  {
    engine::ProcessCommandLine command_line(std::vector<std::string>{
        "vornelle", "--type=utility", "--enable-logging=handle",
        "--log-file=" + write_end});
    LoggingPlan plan = ComputeLoggingPlan(command_line, false);
    EXPECT_EQ(plan.settings.destination, LogDestination::kInheritedFile);
    // The number must not be taken for a file name as well.
    EXPECT_TRUE(plan.settings.log_file_path.empty());
    EXPECT_TRUE(plan.settings.lock_log_file);
    // Fatal, since the descriptor is closed below.
    ASSERT_GE(plan.settings.log_file_descriptor, 0);
    // A duplicate the caller owns, not the inherited number itself.
    EXPECT_NE(plan.settings.log_file_descriptor, pipe_fds[1]);
    // The plan was only computed, so no logging has taken the duplicate over and the test has to
    // close it.
    close(plan.settings.log_file_descriptor);
  }

  // Not a number, not open, or not writable: logging stays as it was.
  const std::string kBadValues[] = {"",      "abc",    "-3",
                                    "99999", read_end, write_end + "x"};
  // The empty value still counts as a present --log-file, so it takes the descriptor road and
  // fails there instead of falling back to standard error. "-3" parses but is negative. The read
  // end is open and fails on its access mode. With a write end of 6, "6x" must be refused whole,
  // not read as 6.
  for (const std::string& value : kBadValues) {
    engine::ProcessCommandLine command_line(std::vector<std::string>{
        "vornelle", "--type=utility", "--enable-logging=handle",
        "--log-file=" + value});
    LoggingPlan plan = ComputeLoggingPlan(command_line, false);
    EXPECT_EQ(plan.settings.destination, LogDestination::kNone) << value;
    EXPECT_EQ(plan.settings.log_file_descriptor, -1) << value;
    EXPECT_FALSE(plan.error.empty()) << value;
  }
  // Closed only after the loop: the read end has to be refused for its mode, not for being closed.
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// The main process sets logging up twice: before the application runs and
// again once it could have chosen where its logs go.
TEST_F(LoggingSetupTest, LaterPhaseWritesWhereTheApplicationChose) {
  // One command line serves both phases; only the phase flag and what DIR_LOGS and the path
  // variable say change between the calls.
  engine::ProcessCommandLine command_line(
      std::vector<std::string>{"vornelle", "--enable-logging=file"});
  InitLogging(command_line, /*first_phase=*/true);
  // In the first phase the word "file" means standard error, so the original logs directory stays
  // empty.
  EXPECT_FALSE(engine::PathExists(logs_.GetPath().Append(kDefaultLogFileName)));

  // The application moves its logs, then the later phase applies.
  engine::ScopedTempDir chosen;
  ASSERT_TRUE(chosen.CreateUniqueTempDir());
  // Stacked on the fixture's override. Being a local declared after `chosen`, it is lifted before
  // that directory is removed.
  engine::ScopedPathOverride chosen_logs(engine::DIR_LOGS, chosen.GetPath(),
                                         /*is_absolute=*/true,
                                         /*create=*/false);
  const engine::NativePath log_file =
      chosen.GetPath().Append(kDefaultLogFileName);
  // Stands for an earlier run's log. No path is named, so the later phase picks kDelete and this
  // line must vanish.
  ASSERT_TRUE(engine::WriteFile(log_file, "left from the last run\n"));
  InitLogging(command_line, /*first_phase=*/false);
  LOG(ERROR) << "line after the later phase";

  // A path the application names itself is appended to, not emptied.
  const engine::NativePath named = chosen.GetPath().Append("named.log");
  ASSERT_TRUE(engine::WriteFile(named, "kept\n"));
  // A path from the variable counts as explicit. In the later phase that means kAppend, and it
  // also replaces the default file as the destination although the switch still says "file".
  engine::ProcessEnvironment::Set(kLogFileVariable, named.value());
  InitLogging(command_line, /*first_phase=*/false);
  LOG(ERROR) << "line in the named file";

  engine::LoggingSettings to_stderr;
  // Takes logging off named.log before the files are read back and their directory is deleted;
  // later tests would otherwise go on logging there.
  ASSERT_TRUE(engine::InitLogging(to_stderr));

  std::string text;
  ASSERT_TRUE(engine::ReadFileToString(log_file, &text));
  EXPECT_EQ(text.find("left from the last run"), std::string::npos) << text;
  EXPECT_NE(text.find("line after the later phase"), std::string::npos) << text;
  // The second later-phase call moved the destination, so the default file gets nothing more.
  EXPECT_EQ(text.find("line in the named file"), std::string::npos) << text;
  ASSERT_TRUE(engine::ReadFileToString(named, &text));
  // Position 0 shows that the old content still opens the file and the new line came after it.
  EXPECT_EQ(text.find("kept"), 0u) << text;
  EXPECT_NE(text.find("line in the named file"), std::string::npos) << text;
}

TEST_F(LoggingSetupTest, LevelSwitch) {
  // The accepted range is LOG_INFO to LOG_FATAL, 0 to 3. "4" and "-1" parse but lie outside it, so
  // the switch cannot turn verbose logging on; "two" and the empty value do not parse. Each
  // refusal gives nullopt, which leaves the current level alone.
  struct {
    std::string value;
    std::optional<int> level;
  } const kCases[] = {
      {"0", 0},
      {"2", 2},
      {"3", 3},
      {"4", std::nullopt},
      {"-1", std::nullopt},
      {"two", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    engine::ProcessCommandLine command_line(
        std::vector<std::string>{"vornelle", "--log-level=" + c.value});
    // The phase plays no part in the level, so one value of it is enough.
    EXPECT_EQ(ComputeLoggingPlan(command_line, true).min_level, c.level)
        << c.value;
  }

  // Applied without any logging destination; left alone while verbose
  // logging is on.
  engine::ProcessCommandLine command_line(
      std::vector<std::string>{"vornelle", "--log-level=2"});
  // -1 stands for active verbose logging: the valid "--log-level=2" must now be ignored.
  engine::SetMinLogLevel(-1);
  EXPECT_EQ(ComputeLoggingPlan(command_line, true).min_level, std::nullopt);
  // Back to 0, or the guard on negative levels would stop InitLogging from applying the switch
  // too.
  engine::SetMinLogLevel(engine::LOG_INFO);
  InitLogging(command_line, true);
  // The plan's destination is kNone here, yet the level arrives, because InitLogging sets it
  // before it looks at the destination.
  EXPECT_EQ(engine::GetMinLogLevel(), engine::LOG_ERROR);
}

}  // namespace
}  // namespace vornelle

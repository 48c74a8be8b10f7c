// Tests of the log destinations, the level filter, the capture hook, the line
// prefix and the fatal paths (LOG(FATAL), CHECK, NOTREACHED).
#include "engine/base/logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/check.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Drives the process-wide logging state through the public functions and macros, then checks what
// came out of a file, a pipe or a capture handler. The usual order is to apply settings, log, and
// read the file back while logging still has it open; that works because a line goes out through
// write() before the logging statement ends, with no buffer to flush. The fixture gives a test its
// own directory and puts the shared state back afterwards, so tests do not see each other's
// settings. Statements that end the process run in a child, and the parent matches the child's
// standard error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes it, so
// the text is in the file before the caller goes on.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Restores the process-wide logging state after each test and gives it a
// private directory.
class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/engine_logging_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    // Goes first: handlers installed by the tests capture locals of the test body by reference,
    // and those are gone by now.
    SetLogMessageHandler({});
    SetMinLogLevel(LOG_INFO);
    // The same values as the initial state: process id and timestamp on, thread id and tick count
    // off.
    SetLogItems(true, false, true, false);
    LoggingSettings settings;
    settings.destination = LogDestination::kStandardError;
    // Moving to standard error also makes logging close the file or descriptor the test gave it,
    // before the directory is removed.
    EXPECT_TRUE(InitLogging(settings));
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  std::string Path(const char* name) const { return dir_ + "/" + name; }

  // Leaves lock_log_file off; a test that wants the lock sets it on the result.
  static LoggingSettings FileSettings(const std::string& path,
                                      OldLogFile old_file) {
    LoggingSettings settings;
    settings.destination = LogDestination::kFile;
    settings.log_file_path = path;
    settings.old_file = old_file;
    return settings;
  }

  std::string dir_;
};

TEST_F(LoggingTest, FileDestinationAppendsOrDeletesOldContent) {
  struct Case {
    OldLogFile old_file;
    bool keeps_old_content;
  } cases[] = {{OldLogFile::kAppend, true}, {OldLogFile::kDelete, false}};
  // Both cases use the same path. In the second one logging still holds the file from the first
  // until InitLogging swaps in the new descriptor and closes the old one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keeps_old_content ? "append" : "delete");
    std::string path = Path("file.log");
    WriteFile(path, "old line\n");
    ASSERT_TRUE(InitLogging(FileSettings(path, c.old_file)));
    LOG(WARNING) << "new line";
    std::string content = ReadFile(path);
    EXPECT_EQ(content.starts_with("old line\n"), c.keeps_old_content)
        << content;
    // The search starts at the severity because the process id and timestamp before it vary. Only
    // the base name is expected, even if __FILE__ carries directories.
    EXPECT_THAT(content, HasSubstr("WARNING:logging_test.cc("));
    EXPECT_THAT(content, HasSubstr(")] new line\n"));
  }
}

TEST_F(LoggingTest, FileIsCreatedWhenMissing) {
  std::string path = Path("created.log");
  ASSERT_TRUE(InitLogging(FileSettings(path, OldLogFile::kAppend)));
  LOG(ERROR) << "first";
  EXPECT_THAT(ReadFile(path), HasSubstr("] first\n"));
}

// A file emptied at start-up is still shared with processes that append to it:
// their lines must survive ours instead of being overwritten at our own file
// offset.
TEST_F(LoggingTest, DeletedFileKeepsLinesOfOtherWriters) {
  std::string path = Path("shared.log");
  WriteFile(path, "stale content that is longer than one line of output\n");
  LoggingSettings settings = FileSettings(path, OldLogFile::kDelete);
  // Logging takes the flock for one line at a time and releases it, and the lock is advisory, so
  // the plain write below is not held up by it.
  settings.lock_log_file = true;
  ASSERT_TRUE(InitLogging(settings));
  // A separate open has its own file offset, as another process would. Without O_APPEND on
  // logging's side, "ours 2" would start right after "ours 1" and cover "theirs".
  int other = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  LOG(INFO) << "ours 1";
  ASSERT_EQ(::write(other, "theirs\n", 7), 7);
  LOG(INFO) << "ours 2";
  ::close(other);
  std::string content = ReadFile(path);
  EXPECT_THAT(content, Not(HasSubstr("stale")));
  EXPECT_THAT(content, ContainsRegex("ours 1\ntheirs\n.*ours 2\n$"));
}

// The inherited descriptor receives the lines, and logging closes it once the
// settings move on (it owns the descriptor after a successful InitLogging).
TEST_F(LoggingTest, InheritedDescriptorIsWrittenThenClosed) {
  // Logging gets the write end. The read end reports end of file only once no write end is open,
  // which is how the test observes the close.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  LoggingSettings settings;
  settings.destination = LogDestination::kInheritedFile;
  settings.log_file_descriptor = fds[1];
  ASSERT_TRUE(InitLogging(settings));
  // Nobody reads yet; the short line waits in the pipe's buffer.
  LOG(INFO) << "through the pipe";

  LoggingSettings standard_error;
  // The new settings carry no descriptor, so the old one differs from the new value -1 and is
  // closed.
  ASSERT_TRUE(InitLogging(standard_error));
  std::string received;
  char buffer[256];
  ssize_t count;
  // Ends when read returns 0. While a write end stayed open, read would wait for more data
  // instead.
  while ((count = ::read(fds[0], buffer, sizeof(buffer))) > 0)
    received.append(buffer, count);
  ::close(fds[0]);
  EXPECT_EQ(count, 0) << "the write end should have been closed";
  EXPECT_THAT(received, HasSubstr("] through the pipe\n"));
}

// Settings that cannot be applied report false and leave the previous
// destination working.
TEST_F(LoggingTest, RejectedSettingsKeepPreviousDestination) {
  std::string good = Path("good.log");
  ASSERT_TRUE(InitLogging(FileSettings(good, OldLogFile::kDelete)));

  // Opened after InitLogging, which creates the file; this open has no O_CREAT and needs it to
  // exist.
  int read_only = ::open(good.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(read_only, 0);
  // Yields a descriptor number that is not open. The streams ReadFile opens in the loop are closed
  // again before the next case, so the number is free when its case runs.
  int closed = ::dup(read_only);
  ::close(closed);

  struct Case {
    const char* name;
    LogDestination destination;
    std::string path;
    int fd;
  } cases[] = {
      {"empty path", LogDestination::kFile, "", -1},
      {"missing directory", LogDestination::kFile, Path("no/such/dir.log"), -1},
      {"directory as file", LogDestination::kFile, dir_, -1},
      {"no descriptor", LogDestination::kInheritedFile, "", -1},
      {"closed descriptor", LogDestination::kInheritedFile, "", closed},
      {"read-only descriptor", LogDestination::kInheritedFile, "", read_only},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggingSettings settings;
    settings.destination = c.destination;
    settings.log_file_path = c.path;
    settings.log_file_descriptor = c.fd;
    // Cleared so that a value left by an earlier call cannot satisfy the check after InitLogging.
    errno = 0;
    EXPECT_FALSE(InitLogging(settings));
    EXPECT_NE(errno, 0);
    // The case name in the text makes each round look for its own line rather than one left by an
    // earlier round.
    LOG(INFO) << "after " << c.name;
    EXPECT_THAT(ReadFile(good),
                HasSubstr(std::string("] after ") + c.name + "\n"));
  }
  // A rejected descriptor stays the caller's.
  EXPECT_GE(::fcntl(read_only, F_GETFD), 0);
  ::close(read_only);
}

TEST_F(LoggingTest, NoneDestinationWritesNothingButHandlerStillSees) {
  std::string path = Path("none.log");
  ASSERT_TRUE(InitLogging(FileSettings(path, OldLogFile::kDelete)));
  LoggingSettings none;
  none.destination = LogDestination::kNone;
  ASSERT_TRUE(InitLogging(none));
  std::vector<std::string> seen;
  SetLogMessageHandler(
      [&](LogSeverity, const char*, int, std::string_view message) {
        seen.emplace_back(message);
        // False lets the message go on to the destination, so the empty file shows that kNone
        // dropped it and not that the handler swallowed it.
        return false;
      });
  LOG(ERROR) << "into nothing";
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_THAT(seen, ::testing::ElementsAre("into nothing"));
}

// Which severities pass for each minimum level; negative levels open VLOG up to
// -level.
TEST_F(LoggingTest, MinimumLevelFiltersMessages) {
  struct Case {
    LogSeverity min_level;
    std::vector<LogSeverity> passed;
  } cases[] = {
      {-3, {-3, -2, -1, LOG_INFO, LOG_WARNING, LOG_ERROR}},
      {-2, {-2, -1, LOG_INFO, LOG_WARNING, LOG_ERROR}},
      {-1, {-1, LOG_INFO, LOG_WARNING, LOG_ERROR}},
      {LOG_INFO, {LOG_INFO, LOG_WARNING, LOG_ERROR}},
      {LOG_WARNING, {LOG_WARNING, LOG_ERROR}},
      {LOG_ERROR, {LOG_ERROR}},
      {LOG_FATAL, {}},
      {7, {}},  // clamped to LOG_FATAL
  };
  // The handler is installed once for all cases, so the loop empties this list before each round.
  // Returning true keeps the messages off standard error.
  std::vector<LogSeverity> passed;
  SetLogMessageHandler(
      [&](LogSeverity severity, const char*, int, std::string_view) {
        passed.push_back(severity);
        return true;
      });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min_level);
    passed.clear();
    SetMinLogLevel(c.min_level);
    EXPECT_LE(GetMinLogLevel(), LOG_FATAL);
    // A minimum of -2 gives verbosity 2, so VLOG(3) is off while VLOG(2) and VLOG(1) are on. A
    // minimum of 0 or more gives 0, which turns off VLOG(1) too.
    EXPECT_EQ(GetVlogVerbosity(), c.min_level < 0 ? -c.min_level : 0);
    // Logged from the lowest severity to the highest, the order in which the expected lists are
    // written.
    VLOG(3) << "v3";
    VLOG(2) << "v2";
    VLOG(1) << "v1";
    LOG(INFO) << "info";
    LOG(WARNING) << "warning";
    LOG(ERROR) << "error";
    EXPECT_EQ(passed, c.passed);
    // Only the condition is tested, since LOG(FATAL) itself would end the test process.
    EXPECT_EQ(LOG_IS_ON(FATAL), true);
  }
}

// A filtered message does not evaluate its stream operands.
TEST_F(LoggingTest, FilteredMessageIsNotBuilt) {
  SetMinLogLevel(LOG_ERROR);
  SetLogMessageHandler(
      [](LogSeverity, const char*, int, std::string_view) { return true; });
  int evaluated = 0;
  auto count = [&] { return ++evaluated; };
  // The macro expands to a conditional expression and the << operands belong to its last branch,
  // so a false condition skips them. The three statements fail for different reasons: level,
  // verbosity, and the explicit condition.
  LOG(INFO) << count();
  VLOG(1) << count();
  LOG_IF(ERROR, false) << count();
  EXPECT_EQ(evaluated, 0);
  LOG_IF(ERROR, true) << count();
  EXPECT_EQ(evaluated, 1);
}

TEST_F(LoggingTest, HandlerSeesPositionAndCanSwallow) {
  std::string path = Path("handler.log");
  ASSERT_TRUE(InitLogging(FileSettings(path, OldLogFile::kDelete)));
  // Holds copies, because the message view points into a string that lives only while the message
  // is being flushed.
  struct Seen {
    LogSeverity severity;
    std::string file;
    int line;
    std::string message;
  };
  std::vector<Seen> seen;
  SetLogMessageHandler([&](LogSeverity severity, const char* file, int line,
                           std::string_view message) {
    seen.push_back({severity, file, line, std::string(message)});
    return message.starts_with("swallow");
  });
  // Must stay on the line directly above the LOG statement it describes; anything inserted between
  // them breaks the position check.
  int line = __LINE__ + 1;
  LOG(WARNING) << "swallow " << 42;
  LOG(WARNING) << "keep";
  // Fatal on mismatch, because the checks below index into the vector.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].severity, LOG_WARNING);
  EXPECT_THAT(seen[0].file, ::testing::EndsWith("logging_test.cc"));
  EXPECT_EQ(seen[0].line, line);
  EXPECT_EQ(seen[0].message, "swallow 42");
  std::string content = ReadFile(path);
  EXPECT_THAT(content, Not(HasSubstr("swallow")));
  EXPECT_THAT(content, HasSubstr("] keep\n"));

  // With the handler gone, text that it would have swallowed by its first word reaches the file.
  SetLogMessageHandler({});
  LOG(WARNING) << "swallow no more";
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_THAT(ReadFile(path), HasSubstr("] swallow no more\n"));
}

// A handler that logs must not recurse into itself: its own message goes to the
// destination.
TEST_F(LoggingTest, MessageLoggedByHandlerBypassesIt) {
  std::string path = Path("reentrant.log");
  ASSERT_TRUE(InitLogging(FileSettings(path, OldLogFile::kDelete)));
  int calls = 0;
  SetLogMessageHandler(
      [&](LogSeverity, const char*, int, std::string_view message) {
        ++calls;
        // The handler runs without the state lock, which is not recursive; with it held, this
        // nested message would deadlock. The per-thread flag makes the nested message skip the
        // handler, so the count stays at 1.
        LOG(INFO) << "handler saw: " << message;
        // Swallows "outer" itself, leaving only the nested line to be written.
        return true;
      });
  LOG(INFO) << "outer";
  EXPECT_EQ(calls, 1);
  EXPECT_THAT(ReadFile(path), HasSubstr("] handler saw: outer\n"));
}

TEST_F(LoggingTest, PrefixCarriesConfiguredItems) {
  std::string path = Path("prefix.log");
  const std::string pid = std::to_string(::getpid());
  struct Case {
    bool process_id, thread_id, timestamp, tick_count;
    std::string pattern;  // whole line
  } cases[] = {
      {false, false, false, false,
       "^\\[INFO:logging_test\\.cc\\([0-9]+\\)\\] text\n$"},
      {true, false, false, false,
       "^\\[" + pid + ":INFO:logging_test\\.cc\\([0-9]+\\)\\] text\n$"},
      {true, true, false, false,
       "^\\[" + pid + ":[0-9]+:INFO:logging_test\\.cc\\([0-9]+\\)\\] text\n$"},
      {false, false, true, false,
       "^\\[[0-9]{4}/[0-9]{6}\\.[0-9]{6}:INFO:logging_test\\.cc\\([0-9]+\\)\\] "
       "text\n$"},
      {false, false, false, true,
       "^\\[[0-9]+:INFO:logging_test\\.cc\\([0-9]+\\)\\] text\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Emptying the file for each case matters because the pattern must match the whole content,
    // which is then exactly one line.
    ASSERT_TRUE(InitLogging(FileSettings(path, OldLogFile::kDelete)));
    SetLogItems(c.process_id, c.thread_id, c.timestamp, c.tick_count);
    LOG(INFO) << "text";
    EXPECT_THAT(ReadFile(path), MatchesRegex(c.pattern));
  }
}

TEST_F(LoggingTest, SeverityNames) {
  // Covers the edges of the name table: -9 is its last entry, -10 falls back to the bare
  // "VERBOSE", and 4 lies above LOG_FATAL.
  struct Case {
    LogSeverity severity;
    const char* name;
  } cases[] = {{LOG_INFO, "INFO"},   {LOG_WARNING, "WARNING"},
               {LOG_ERROR, "ERROR"}, {LOG_FATAL, "FATAL"},
               {-1, "VERBOSE1"},     {-9, "VERBOSE9"},
               {-10, "VERBOSE"},     {4, "UNKNOWN"}};
  for (const Case& c : cases)
    EXPECT_STREQ(LogSeverityName(c.severity), c.name);
}

// Lines written from several threads at once arrive whole.
TEST_F(LoggingTest, ConcurrentLinesDoNotInterleave) {
  std::string path = Path("threads.log");
  ASSERT_TRUE(InitLogging(FileSettings(path, OldLogFile::kDelete)));
  SetLogItems(false, false, false, false);
  // The pattern below allows one digit for the thread number, so more than 10 threads would need a
  // wider pattern.
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Captures t by value, since the loop variable changes while the threads run.
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        LOG(INFO) << "thread " << t << " line " << i << " end";
    });
  }
  // Joining before the file is read ensures that all lines have been written.
  for (std::thread& thread : threads)
    thread.join();
  std::istringstream lines(ReadFile(path));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_THAT(
        line,
        MatchesRegex("^\\[INFO:logging_test\\.cc\\([0-9]+\\)\\] thread [0-9] "
                     "line [0-9]+ end$"));
  }
  // 4 threads with 200 lines each give 800. A torn line fails the pattern, and a lost one shows up
  // here.
  EXPECT_EQ(count, kThreads * kLines);
}

// CHECK_op evaluates each operand once, and compares integers by value across
// signedness.
TEST(CheckTest, CheckOpEvaluatesOnceAndComparesIntegersByValue) {
  int evaluated = 0;
  auto next = [&] { return ++evaluated; };
  // The first call yields 1 and the second 2, so a macro that evaluated an operand again would
  // push the counter past 2.
  CHECK_EQ(next(), 1);
  CHECK_LT(next(), 3);
  EXPECT_EQ(evaluated, 2);

  // Under the built-in conversions -1 would turn into the largest size_t and compare equal, and in
  // the next check it would be greater than 0u.
  CHECK_NE(-1, std::numeric_limits<size_t>::max());
  CHECK_LT(-1, 0u);
  CHECK_GT(std::numeric_limits<uint64_t>::max(),
           std::numeric_limits<int64_t>::max());
  std::string text = "abc";
  CHECK_EQ(text, "abc");
  CHECK_EQ(text.size(), 3);

  // A statement that nests under an unbraced if/else.
  bool took_else = false;
  // The counter is 2, so the else branch must run. If the macro expanded to a bare if, the else
  // would bind to that one and took_else would stay false.
  if (evaluated == 0)
    CHECK_EQ(evaluated, 0);
  else
    took_else = true;
  EXPECT_TRUE(took_else);
}

int ReturnsThroughNotreached(bool reach) {
  if (!reach)
    return 1;
  NOTREACHED() << "value " << 7;
}  // no return: NOTREACHED is known not to return

class LoggingDeathTest : public LoggingTest {
 protected:
  void SetUp() override {
    LoggingTest::SetUp();
    // In this style the child runs the test binary again up to the death statement, so it also
    // goes through SetUp and gets a directory of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// A scoped enum has no operator<<; the failure message is expected to show the underlying numbers,
// 1 and 2.
enum class Colour { kRed = 1, kBlue = 2 };
// Can be compared but not printed, so that CHECK_EQ has to use its placeholder text.
struct Opaque {
  int id;
  bool operator==(const Opaque& other) const { return id == other.id; }
};

TEST_F(LoggingDeathTest, FatalPathsEndTheProcessWithTheirMessage) {
  EXPECT_DEATH(LOG(FATAL) << "boom " << 3,
               "FATAL:logging_test\\.cc\\([0-9]+\\)\\] boom 3");
  // The text is written as given, without a prefix, plus a newline when it lacks one.
  EXPECT_DEATH(LogFatalAndExit("plain fatal"), "plain fatal");
  EXPECT_DEATH(CHECK(1 + 1 == 3) << "context " << 9,
               "Check failed: 1 \\+ 1 == 3\\. context 9");
  int two = 2;
  EXPECT_DEATH(CHECK_EQ(two, 3) << "more",
               "Check failed: two == 3 \\(2 vs\\. 3\\)\\. more");
  // Dies only if compared by value: with the built-in conversion -1 would become a large unsigned
  // number and the check would pass.
  EXPECT_DEATH(CHECK_GE(-1, 0u), "Check failed: -1 >= 0u \\(-1 vs\\. 0\\)");
  EXPECT_DEATH(CHECK_EQ(Colour::kRed, Colour::kBlue), "\\(1 vs\\. 2\\)");
  EXPECT_DEATH(CHECK_EQ(Opaque{1}, Opaque{2}),
               "\\(\\(value without operator<<\\) vs\\.");
  // Characters are expected as numbers, which keeps a NUL byte out of the message.
  EXPECT_DEATH(CHECK_EQ('a', '\0'), "\\(97 vs\\. 0\\)");
  EXPECT_DEATH(ReturnsThroughNotreached(true), "NOTREACHED\\. value 7");
  // Runs in the parent and shows that the other branch returns normally.
  EXPECT_EQ(ReturnsThroughNotreached(false), 1);
#if DCHECK_IS_ON()
  EXPECT_DEATH(DCHECK(two == 1), "Check failed: two == 1");
  EXPECT_DEATH(DCHECK_NE(two, 2), "\\(2 vs\\. 2\\)");
#endif
}

// A fatal message still ends the process when the handler swallows it or the
// level is high, and it reaches the log file as well as standard error.
TEST_F(LoggingDeathTest, FatalIgnoresHandlerAndLevelAndReachesFile) {
  // The child must see this test's directory, which a re-executed child would
  // not.
  GTEST_FLAG_SET(death_test_style, "fast");
  std::string path = Path("fatal.log");
  // Runs in a forked child, so the parent's settings stay as they were. The level 100 is clamped
  // to LOG_FATAL, which lets the message be created, and the handler's true is honoured only below
  // LOG_FATAL. The line then goes to standard error first and to the file after it.
  EXPECT_DEATH(
      {
        InitLogging(FileSettings(path, OldLogFile::kDelete));
        SetMinLogLevel(100);
        SetLogMessageHandler([](LogSeverity, const char*, int,
                                std::string_view) { return true; });
        LOG(FATAL) << "cannot go on";
      },
      "cannot go on");
  // The file outlives the child, so the parent can read what was written just before the abort.
  EXPECT_THAT(ReadFile(path), HasSubstr("FATAL:logging_test.cc("));
  EXPECT_THAT(ReadFile(path), HasSubstr("] cannot go on\n"));
}

}  // namespace
}  // namespace engine

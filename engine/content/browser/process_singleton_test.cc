// ProcessSingleton: the wire form refuses every malformed message, and a
// second instance's message reaches the holder's callback, whose answer
// decides what the second instance is told. (Two real processes of the
// executable are tested in test/apps/app_services.)
#include "engine/content/browser/process_singleton.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/named_threads.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/test/run_loop_deadline.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the message bytes against hand-built strings, then runs a holder and a second instance
// inside one process. The test thread plays both the UI and the IO role, so the holder can answer
// only while a RunLoop spins here; the second instance blocks on its own thread and posts the quit
// back when done. What ties the two together is the shared temporary directory. A holder has to
// take the lock and then start watching before a second instance can get its answer.
constexpr TimeDelta kDeadline = TimeDelta::FromSeconds(60);

// Lowest byte first, as the wire form wants: U32(5) gives 05 00 00 00, and 65537 gives 01 00 01
// 00.
std::string U32(uint32_t value) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
  return bytes;
}

TEST(SingletonMessageTest, RoundTripsArgumentsDirectoryAndData) {
  SingletonMessage message;
  // The explicit length of 10 keeps the bytes after the NUL, which a plain literal would lose.
  // With the empty argument it shows that sizes, not terminators, separate the fields.
  message.argv = {"/usr/bin/app", "", std::string("nul\0inside", 10)};
  message.working_directory = "/home/someone";
  message.data = {0xFF, 0x13, 0x00, 0x22};
  const std::string wire = EncodeSingletonMessage(message);
  std::optional<size_t> size =
      ParseSingletonHeader(std::string_view(wire).substr(0, 8));
  ASSERT_TRUE(size);
  // The announced size leaves out the header. Here the payload is 4 for the count, 16 + 4 + 14 for
  // the arguments, 17 for the directory and 8 for the data: 63 bytes, 71 on the wire.
  ASSERT_EQ(*size + kSingletonHeaderSize, wire.size());
  std::string error;
  std::optional<SingletonMessage> read =
      DecodeSingletonPayload(std::string_view(wire).substr(8), &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->argv, message.argv);
  EXPECT_EQ(read->working_directory, message.working_directory);
  EXPECT_EQ(read->data, message.data);
}

// Each payload breaks one rule of the layout. Size 5 with three bytes left is plainly short, while
// 0xFFFFFFFF would wrap a 32-bit sum of offset and size and so pass a careless bounds check.
TEST(SingletonMessageTest, RefusesMalformedBytes) {
  struct Case {
    const char* what;
    std::string payload;
  };
  // clang-format off
  const Case cases[] = {
      {"empty", ""},
      {"short count", std::string("\x01\x00", 2)},
      {"too many arguments", U32(kMaxSingletonArgumentCount + 1)},
      {"argument past the end", U32(1) + U32(5) + "abc"},
      {"argument size overflowing", U32(1) + U32(0xFFFFFFFF) + "abc"},
      {"no directory", U32(0)},
      {"no data", U32(0) + U32(0)},
      {"data past the end", U32(0) + U32(0) + U32(2) + "x"},
      {"trailing bytes", U32(0) + U32(0) + U32(0) + "z"},
  };
  // clang-format on
  for (const Case& test_case : cases) {
    // Fresh for each case, so a reason left by an earlier case cannot satisfy the check below.
    std::string error;
    EXPECT_FALSE(DecodeSingletonPayload(test_case.payload, &error))
        << test_case.what;
    EXPECT_FALSE(error.empty()) << test_case.what;
  }
  // The size limit is inclusive: the maximum itself is accepted and one more is refused. A bare
  // magic is only four of the eight header bytes.
  EXPECT_FALSE(ParseSingletonHeader("VSI2" + U32(0)));
  EXPECT_FALSE(
      ParseSingletonHeader("VSI1" + U32(kMaxSingletonPayloadSize + 1)));
  EXPECT_FALSE(ParseSingletonHeader("VSI1"));
  EXPECT_TRUE(ParseSingletonHeader("VSI1" + U32(kMaxSingletonPayloadSize)));
}

class ProcessSingletonTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(directory_.CreateUniqueTempDir());
    ASSERT_TRUE(other_thread_.Start());
  }

  // Runs a second instance's attempt on another thread (the holder answers
  // on this one) and waits for its result.
  ProcessSingleton::NotifyResult RunSecondInstance(
      std::vector<std::string> argv,
      std::vector<uint8_t> data) {
    RunLoop loop;
    // No test expects this value, so an attempt that never stored its result shows up as a
    // mismatch.
    ProcessSingleton::NotifyResult result =
        ProcessSingleton::NotifyResult::kLockError;
    scoped_refptr<SingleThreadTaskRunner> here =
        SingleThreadTaskRunner::GetCurrentDefault();
    NativePath path = directory_.GetPath();
    // The attempt blocks until the holder answers, and the holder answers on this thread, so
    // running it here would stall both sides.
    other_thread_.task_runner()->PostTask(
        FROM_HERE, BindOnce([&, here, path] {
          ProcessSingleton second(path, argv, data, {});
          result = second.NotifyOtherProcessOrCreate();
          EXPECT_FALSE(second.holds_lock());
          // Posted after the result is stored, so the waiting thread reads the finished value once
          // its loop quits.
          here->PostTask(FROM_HERE, loop.QuitClosure());
        }));
    EXPECT_TRUE(test::RunLoopUntilQuitOrDeadline(loop, kDeadline))
        << "the second instance did not finish";
    return result;
  }

  // Has to stay ahead of the two roles: members are built in declaration order, and their
  // initialisers ask for the current thread's task runner.
  test::TaskEnvironment environment_{
      test::TaskEnvironment::MainThreadType::kIO};
  // The test thread is both UI and IO.
  ScopedThreadRole ui_role_{ThreadRole::kUI,
                            SingleThreadTaskRunner::GetCurrentDefault()};
  ScopedThreadRole io_role_{ThreadRole::kIO,
                            SingleThreadTaskRunner::GetCurrentDefault()};
  ScopedTempDir directory_;
  Thread other_thread_{"second instance"};
};

TEST_F(ProcessSingletonTest, TheHolderGetsTheMessageAndItsAnswerDecides) {
  struct Case {
    bool holder_takes_it;
    ProcessSingleton::NotifyResult second_result;
  };
  const Case cases[] = {
      {true, ProcessSingleton::NotifyResult::kProcessNotified},
      // A holder that is shutting down refuses.
      {false, ProcessSingleton::NotifyResult::kProfileInUse},
  };
  for (const Case& test_case : cases) {
    // Declared before the holder so that it outlives the callback that refers to it.
    std::vector<SingletonMessage> received;
    ProcessSingleton first(
        directory_.GetPath(), {"first"}, {},
        BindRepeating([&](const std::vector<std::string>& argv,
                          const NativePath& cwd,
                          const std::vector<uint8_t>& data) {
          received.push_back({argv, cwd.value(), data});
          return test_case.holder_takes_it;
        }));
    // Succeeds in the second pass too, because the previous holder is destroyed at the end of its
    // pass and gives up the lock.
    ASSERT_EQ(first.NotifyOtherProcessOrCreate(),
              ProcessSingleton::NotifyResult::kProcessNone);
    EXPECT_TRUE(first.holds_lock());
    first.StartWatching();
    EXPECT_EQ(RunSecondInstance({"second", "--flag"}, {7, 8, 9}),
              test_case.second_result);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].argv, (std::vector<std::string>{"second", "--flag"}));
    EXPECT_EQ(received[0].data, (std::vector<uint8_t>{7, 8, 9}));
    // Both instances live in this process, so the directory the second one sends is the test's
    // own.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    EXPECT_EQ(received[0].working_directory, cwd);
  }
}

TEST_F(ProcessSingletonTest, ReleasingTheLockLetsTheNextInstanceTakeIt) {
  {
    ProcessSingleton first(directory_.GetPath(), {}, {}, {});
    ASSERT_EQ(first.NotifyOtherProcessOrCreate(),
              ProcessSingleton::NotifyResult::kProcessNone);
  }
  // The socket the first one left is gone; the lock file stays.
  EXPECT_NE(
      access(
          (directory_.GetPath().value() + "/" + kSingletonSocketName).c_str(),
          F_OK),
      0);
  // The lock file already exists at this point; what counts is whether some process holds the
  // flock() on it, not its presence.
  ProcessSingleton next(directory_.GetPath(), {}, {}, {});
  EXPECT_EQ(next.NotifyOtherProcessOrCreate(),
            ProcessSingleton::NotifyResult::kProcessNone);
}

// The inputs fail at successive stages: wrong magic, a size over the limit, a complete payload
// that promises nine arguments and holds none, and a payload cut off after 5 of 100 bytes.
TEST_F(ProcessSingletonTest, GarbageOnTheSocketReachesNoCallbackAndNoCrash) {
  int calls = 0;
  ProcessSingleton first(
      directory_.GetPath(), {}, {},
      BindRepeating([&](const std::vector<std::string>&, const NativePath&,
                        const std::vector<uint8_t>&) {
        ++calls;
        return true;
      }));
  ASSERT_EQ(first.NotifyOtherProcessOrCreate(),
            ProcessSingleton::NotifyResult::kProcessNone);
  first.StartWatching();
  const std::string socket_path =
      directory_.GetPath().value() + "/" + kSingletonSocketName;
  // clang-format off
  const std::string garbage[] = {
      "GET / HTTP/1.1\r\n\r\n",
      "VSI1" + U32(kMaxSingletonPayloadSize + 1),
      "VSI1" + U32(4) + U32(9),
      "VSI1" + U32(100) + "short",
  };
  // clang-format on
  for (const std::string& bytes : garbage) {
    RunLoop loop;
    scoped_refptr<SingleThreadTaskRunner> here =
        SingleThreadTaskRunner::GetCurrentDefault();
    char answer = 0;
    ssize_t answer_size = -1;
    other_thread_.task_runner()->PostTask(
        FROM_HERE, BindOnce([&, here] {
          int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
          sockaddr_un address = {};
          address.sun_family = AF_UNIX;
          // copy() writes no terminator; the zeroed address and the byte held back provide it.
          socket_path.copy(address.sun_path, sizeof(address.sun_path) - 1);
          if (connect(fd, reinterpret_cast<sockaddr*>(&address),
                      sizeof(address)) == 0) {
            // The holder may close before everything is sent; without MSG_NOSIGNAL that would
            // raise SIGPIPE and end the test process.
            std::ignore = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            // Signals the end of input, so the holder does not wait for the 95 bytes missing from
            // the last case. The reading half stays open for an answer.
            shutdown(fd, SHUT_WR);
            // Yields 0 on an orderly close and -1 on a reset; 1 would mean an answer byte came
            // back.
            answer_size = read(fd, &answer, 1);
          }
          close(fd);
          here->PostTask(FROM_HERE, loop.QuitClosure());
        }));
    ASSERT_TRUE(test::RunLoopUntilQuitOrDeadline(loop, kDeadline));
    // The holder closed the connection without an answer (a reset when it
    // left bytes unread).
    EXPECT_LE(answer_size, 0) << bytes;
  }
  EXPECT_EQ(calls, 0);
  // A good message still gets through afterwards.
  EXPECT_EQ(RunSecondInstance({"x"}, {}),
            ProcessSingleton::NotifyResult::kProcessNotified);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace engine

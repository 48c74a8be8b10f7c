// RemoteDebuggingPipeHandler: which descriptors it takes, the closed-pipe
// report after the client's data, and no report once stopped.
#include "engine/devtools/remote_debugging_pipe_handler.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/message_pump_type.h"
#include "engine/base/named_threads.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "engine/base/time.h"
#include "engine/base/waitable_event.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Only a hung test waits this long.
constexpr TimeDelta kWatchdog = TimeDelta::FromSeconds(60);

// Gives each test a running IO thread, registered under the role that Start() looks up, and two
// pipes. The handler is given read_end_ and write_end_; the test plays the client with the two
// client_ ends.
class RemoteDebuggingPipeHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(io_thread_.StartWithOptions(
        {.message_pump_type = MessagePumpType::kIO}));
    // Without this registration Start() finds no task runner for the IO role and returns false.
    io_role_ = std::make_unique<ScopedThreadRole>(ThreadRole::kIO,
                                                  io_thread_.task_runner());
    int to_handler[2], from_handler[2];
    ASSERT_EQ(pipe2(to_handler, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(from_handler, O_CLOEXEC), 0);
    read_end_ = to_handler[0];
    client_write_ = to_handler[1];
    client_read_ = from_handler[0];
    write_end_ = from_handler[1];
  }

  // The handlers are locals of the test bodies, so they are gone by now, and the reader
  // destruction they posted still finds the IO thread. The role goes before the thread whose task
  // runner it holds.
  void TearDown() override {
    for (int fd : {read_end_, client_write_, client_read_, write_end_}) {
      if (fd >= 0)
        close(fd);
    }
    io_role_.reset();
    io_thread_.Stop();
  }

  // Waits until every task posted to the IO thread so far has run.
  void FlushIoThread() {
    // Can live on the stack: Wait() returns only after the posted task has signalled it.
    WaitableEvent done;
    io_thread_.task_runner()->PostTask(
        FROM_HERE,
        BindOnce([](WaitableEvent* done) { done->Signal(); }, &done));
    done.Wait();
  }

  // This is the pipe's only write end, so closing it gives the reader end of file once the
  // buffered data is drained. The -1 keeps TearDown() from closing the number again.
  void CloseClientEnd() {
    close(client_write_);
    client_write_ = -1;
  }

  test::TaskEnvironment task_environment_;
  Thread io_thread_{"IO"};
  std::unique_ptr<ScopedThreadRole> io_role_;
  int read_end_ = -1;
  int write_end_ = -1;
  int client_write_ = -1;
  int client_read_ = -1;
};

TEST_F(RemoteDebuggingPipeHandlerTest, ReportsOnceWhenTheClientCloses) {
  RemoteDebuggingPipeHandler handler(read_end_, write_end_);
  ASSERT_TRUE(handler.has_pipe());
  WaitableEvent closed;
  // Incremented on the IO thread and read on the test's thread.
  std::atomic<int> reports{0};
  ASSERT_TRUE(handler.Start(BindOnce(
      [](WaitableEvent* closed, std::atomic<int>* reports) {
        EXPECT_TRUE(CurrentlyOnRole(ThreadRole::kIO));
        ++*reports;
        closed->Signal();
      },
      &closed, &reports)));
  // More than one read's worth before the end: drained, then reported.
  const std::string message(10000, 'x');
  // With the reader's 4096-byte buffer, 10000 bytes take at least three reads (4096 + 4096 + 1808)
  // before the one that returns 0.
  ASSERT_EQ(write(client_write_, message.data(), message.size()),
            static_cast<ssize_t>(message.size()));
  CloseClientEnd();
  ASSERT_TRUE(closed.TimedWait(kWatchdog));
  // Lets tasks already queued on the IO thread run, so that a second report from them would be
  // counted.
  FlushIoThread();
  EXPECT_EQ(reports.load(), 1);
  // A second start does nothing.
  EXPECT_FALSE(handler.Start(BindOnce([] { ADD_FAILURE(); })));
}

TEST_F(RemoteDebuggingPipeHandlerTest, StoppedHandlerDoesNotReport) {
  RemoteDebuggingPipeHandler handler(read_end_, write_end_);
  ASSERT_TRUE(handler.Start(BindOnce([] { ADD_FAILURE(); })));
  // Makes sure the watch is set up before the stop; otherwise the test might only cover a reader
  // that never started watching.
  FlushIoThread();
  handler.Stop();
  // Stop() only posts the reader's destruction; after this flush the reader is gone, and the close
  // below has no one to notice it.
  FlushIoThread();
  CloseClientEnd();
  FlushIoThread();
}

TEST_F(RemoteDebuggingPipeHandlerTest, TakesOnlyOpenPipesOrSockets) {
  ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  ASSERT_TRUE(WriteFile(temp.GetPath().Append("file"), "x"));
  const int file =
      open(temp.GetPath().Append("file").value().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  // Yields a descriptor number that is known to be closed. The file is opened before this, since a
  // later open could be given the same number.
  const int closed_fd = dup(read_end_);
  close(closed_fd);
  const struct {
    int read_fd;
    int write_fd;
  } refused[] = {
      {-1, write_end_},  {read_end_, -1},         {file, write_end_},
      {read_end_, file}, {closed_fd, write_end_},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::Message() << c.read_fd << " " << c.write_fd);
    RemoteDebuggingPipeHandler handler(c.read_fd, c.write_fd);
    EXPECT_FALSE(handler.has_pipe());
    // Fails for want of a pipe, as the fixture does provide the IO thread.
    EXPECT_FALSE(handler.Start(BindOnce([] { ADD_FAILURE(); })));
  }
  close(file);
  // The accepted descriptors are duplicated: the originals stay the
  // caller's.
  {
    RemoteDebuggingPipeHandler handler(read_end_, write_end_);
    EXPECT_TRUE(handler.has_pipe());
  }
  // F_GETFD fails on a closed descriptor, so this shows that the handler's destructor closed only
  // its duplicates.
  EXPECT_NE(fcntl(read_end_, F_GETFD), -1);
  EXPECT_NE(fcntl(write_end_, F_GETFD), -1);
}

// Uses no fixture, so no thread holds the IO role. The pipes are valid, which leaves the missing
// thread as the reason Start() fails.
TEST(RemoteDebuggingPipeHandlerWithoutIoThreadTest, StartFails) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  {
    RemoteDebuggingPipeHandler handler(fds[0], fds[1]);
    ASSERT_TRUE(handler.has_pipe());
    // Start() gives up before handing the read descriptor to a reader, so the handler still owns
    // both duplicates and closes them itself.
    EXPECT_FALSE(handler.Start(BindOnce([] { ADD_FAILURE(); })));
  }
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace engine

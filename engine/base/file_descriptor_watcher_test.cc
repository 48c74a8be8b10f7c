// Watching descriptors on an IO thread: readable and writable callbacks, ending
// the watch from inside the callback, hang-ups, and descriptors that cannot be
// watched.
#include "engine/base/file_descriptor_watcher.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"

namespace engine {
namespace {

class FileDescriptorWatcherTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
  void TearDown() override {
    for (int fd : fds_) {
      if (fd >= 0)
        close(fd);
    }
  }
  int read_fd() const { return fds_[0]; }
  int write_fd() const { return fds_[1]; }

  test::TaskEnvironment task_environment_{
      test::TaskEnvironment::MainThreadType::kIO};
  int fds_[2] = {-1, -1};
};

TEST_F(FileDescriptorWatcherTest, ReadableCallbackRunsUntilDrainedOrStopped) {
  std::string received;
  RunLoop run_loop;
  std::unique_ptr<FileDescriptorWatcher::Controller> controller;
  // Reads one byte per call, so the callback must come back while data remains;
  // after three bytes it ends its own watch.
  controller = FileDescriptorWatcher::WatchReadable(
      read_fd(),
      BindRepeating(
          [](int fd, std::string* received,
             std::unique_ptr<FileDescriptorWatcher::Controller>* controller,
             RepeatingClosure quit) {
            char c;
            if (read(fd, &c, 1) == 1)
              received->push_back(c);
            if (received->size() == 3) {
              controller->reset();
              quit.Run();
            }
          },
          read_fd(), &received, &controller, run_loop.QuitClosure()));
  ASSERT_TRUE(controller);
  RunLoop().RunUntilIdle();
  EXPECT_TRUE(received.empty());  // nothing to read yet
  ASSERT_EQ(write(write_fd(), "abcd", 4), 4);
  run_loop.Run();
  EXPECT_EQ(received, "abc");
  EXPECT_FALSE(controller);
  // The watch is over: the byte left behind wakes nobody.
  RunLoop().RunUntilIdle();
  EXPECT_EQ(received, "abc");
}

TEST_F(FileDescriptorWatcherTest, ReadAndWriteWatchesOnOneDescriptorAndHangUp) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0,
                       sockets),
            0);
  int writable_calls = 0;
  bool saw_eof = false;
  RunLoop run_loop;
  std::unique_ptr<FileDescriptorWatcher::Controller> writer;
  writer = FileDescriptorWatcher::WatchWritable(
      sockets[0],
      BindRepeating(
          [](int* calls,
             std::unique_ptr<FileDescriptorWatcher::Controller>* self) {
            ++*calls;
            self->reset();  // writable at once; one call is enough
          },
          &writable_calls, &writer));
  auto reader = FileDescriptorWatcher::WatchReadable(
      sockets[0], BindRepeating(
                      [](int fd, bool* saw_eof, RepeatingClosure quit) {
                        char buffer[8];
                        if (read(fd, buffer, sizeof(buffer)) == 0) {
                          *saw_eof = true;
                          quit.Run();
                        }
                      },
                      sockets[0], &saw_eof, run_loop.QuitClosure()));
  ASSERT_TRUE(writer);
  ASSERT_TRUE(reader);
  RunLoop().RunUntilIdle();
  EXPECT_EQ(writable_calls, 1);
  close(sockets[1]);  // the peer hangs up: the reader sees EOF
  run_loop.Run();
  EXPECT_TRUE(saw_eof);
  reader.reset();
  close(sockets[0]);
}

TEST_F(FileDescriptorWatcherTest, UnwatchableDescriptorsGiveNull) {
  char path[] = "/tmp/fd_watcher_test_XXXXXX";
  int file = mkstemp(path);
  ASSERT_GE(file, 0);
  unlink(path);
  struct Case {
    const char* what;
    int fd;
  } cases[] = {{"negative", -1}, {"closed", 1000000}, {"regular file", file}};
  for (const Case& c : cases) {
    EXPECT_FALSE(
        FileDescriptorWatcher::WatchReadable(c.fd, BindRepeating([] {})))
        << c.what;
  }
  close(file);
  // The pipe is still fine to watch after the refusals.
  EXPECT_TRUE(
      FileDescriptorWatcher::WatchReadable(read_fd(), BindRepeating([] {})));
}

TEST(FileDescriptorWatcherLifetimeTest,
     ControllerOutlivingTheExecutorIsHarmless) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  std::unique_ptr<FileDescriptorWatcher::Controller> controller;
  {
    test::TaskEnvironment io{test::TaskEnvironment::MainThreadType::kIO};
    controller =
        FileDescriptorWatcher::WatchReadable(fds[0], BindRepeating([] {}));
    ASSERT_TRUE(controller);
  }
  controller.reset();  // the pump is gone; ending the watch does nothing
  close(fds[0]);
  close(fds[1]);
}

// A watch still on when the executor goes is told so, once; its owner may end
// it from there, and other watches (also told) may be ended by that owner too.
TEST(FileDescriptorWatcherLifetimeTest, ExecutorTeardownTellsWatchesStillOn) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  struct Owner {
    std::unique_ptr<FileDescriptorWatcher::Controller> readable;
    std::unique_ptr<FileDescriptorWatcher::Controller> writable;
    int told = 0;
  } owner;
  auto end_both = [](Owner* owner) {
    ++owner->told;
    owner->readable.reset();
    owner->writable.reset();
  };
  std::unique_ptr<FileDescriptorWatcher::Controller> silent;
  int pipe2_fds[2];
  ASSERT_EQ(pipe2(pipe2_fds, O_NONBLOCK | O_CLOEXEC), 0);
  {
    test::TaskEnvironment io{test::TaskEnvironment::MainThreadType::kIO};
    owner.readable = FileDescriptorWatcher::WatchReadable(
        fds[0], BindRepeating([] {}), BindOnce(end_both, Unretained(&owner)));
    owner.writable =
        FileDescriptorWatcher::WatchWritable(fds[1], BindRepeating([] {}));
    // Without a teardown callback the watch just ends.
    silent = FileDescriptorWatcher::WatchReadable(pipe2_fds[0],
                                                  BindRepeating([] {}));
    ASSERT_TRUE(owner.readable && owner.writable && silent);
  }
  EXPECT_EQ(owner.told, 1);
  EXPECT_FALSE(owner.readable);
  EXPECT_FALSE(owner.writable);
  silent.reset();
  for (int fd : {fds[0], fds[1], pipe2_fds[0], pipe2_fds[1]})
    close(fd);
}

TEST(FileDescriptorWatcherAvailabilityTest, OnlyIoThreadsCanWatch) {
  EXPECT_FALSE(FileDescriptorWatcher::IsAvailableOnCurrentThread());
  {
    test::TaskEnvironment other;  // a default pump
    EXPECT_FALSE(FileDescriptorWatcher::IsAvailableOnCurrentThread());
  }
  test::TaskEnvironment io{test::TaskEnvironment::MainThreadType::kIO};
  EXPECT_TRUE(FileDescriptorWatcher::IsAvailableOnCurrentThread());
}

TEST(FileDescriptorWatcherDeathTest, WatchingOffAnIOThreadIsAProgrammingError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TaskEnvironment task_environment;  // a default pump
  EXPECT_DEATH(FileDescriptorWatcher::WatchReadable(0, BindRepeating([] {})),
               "needs an IO thread");
}

}  // namespace
}  // namespace engine

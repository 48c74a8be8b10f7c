// The crash handler's client data and its watch over a real client process.
#include "engine/crash/crash_client_exit_watcher.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(CrashHandlerClientDataTest, ParsesOnlyAPositiveProcessId) {
  struct Case {
    const char* text;
    std::optional<pid_t> pid;
  } cases[] = {
      {"1", 1},
      {"4194304", 4194304},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"5x", std::nullopt},
      {" 5", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<CrashHandlerClientData> data =
        CrashHandlerClientData::Parse(c.text);
    EXPECT_EQ(data ? std::optional<pid_t>(data->client_pid) : std::nullopt,
              c.pid);
  }
  EXPECT_EQ(CrashHandlerClientData{1234}.ToString(), "1234");
}

TEST(CrashClientExitWatcherTest, NotesWhenTheClientEnds) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t client = fork();
  if (client == 0) {
    char byte;
    _exit(read(go[0], &byte, 1) == 1 ? 0 : 1);
  }
  close(go[0]);
  CrashClientExitWatcher watcher;
  ASSERT_TRUE(watcher.Initialize(client));
  EXPECT_FALSE(watcher.Initialize(client));  // once
  ASSERT_TRUE(watcher.StartWatching());
  EXPECT_FALSE(watcher.StartWatching());
  EXPECT_FALSE(watcher.client_exited());

  ASSERT_EQ(write(go[1], "x", 1), 1);
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(client, &status, 0), client);
  // The client has ended, so its pidfd is readable before the stop request
  // is written: the watching thread notes the end whichever it sees first,
  // and StopWatching() returns once that thread has finished.
  watcher.StopWatching();
  EXPECT_TRUE(watcher.client_exited());
}

TEST(CrashClientExitWatcherTest, StopsWhileTheClientRuns) {
  pid_t client = fork();
  if (client == 0) {
    for (;;)
      pause();
  }
  {
    CrashClientExitWatcher watcher;
    ASSERT_TRUE(watcher.Initialize(client));
    ASSERT_TRUE(watcher.StartWatching());
    // The destructor stops the thread without waiting for the client.
  }
  kill(client, SIGKILL);
  waitpid(client, nullptr, 0);
}

TEST(CrashClientExitWatcherTest, MissingClientCannotBeWatched) {
  pid_t gone = fork();
  if (gone == 0)
    _exit(0);
  waitpid(gone, nullptr, 0);
  CrashClientExitWatcher watcher;
  EXPECT_FALSE(watcher.Initialize(gone));
  EXPECT_FALSE(watcher.Initialize(0));
  EXPECT_FALSE(watcher.StartWatching());
  watcher.StopWatching();  // harmless
}

}  // namespace
}  // namespace engine

// The pump's sleeping and waking: a wake-up it takes off the eventfd while it
// is not about to sleep still makes it look for work before it sleeps.
#include "engine/base/message_pump.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "engine/base/time.h"

namespace engine {
namespace {

// Long enough that only a lost wake-up reaches it.
constexpr TimeDelta kDeadline = TimeDelta::FromSeconds(20);

// Stands in for a thread's task queue: Post() queues one piece of work and
// signals the pump, as a post does (from any thread). DoWork runs what is
// queued (and quits), or says it wants to be called again at the deadline,
// where it gives up and quits.
class FakeQueue : public MessagePump::Delegate {
 public:
  explicit FakeQueue(MessagePump* pump)
      : pump_(pump), deadline_(TimeTicks::Now() + kDeadline) {}

  void Post() {
    ++queued_;
    pump_->wake_up()->Signal();
  }

  // Runs inside DoWork, once the queue has been found empty (the moment a
  // post from another thread may land).
  std::function<void()> after_empty;
  int ran = 0;
  bool gave_up = false;

 private:
  NextWorkInfo DoWork() override {
    if (TimeTicks::Now() >= deadline_) {
      gave_up = true;
      pump_->Quit();
      return {};
    }
    if (queued_ > 0) {
      --queued_;
      ++ran;
      pump_->Quit();
      return {};
    }
    if (after_empty)
      std::exchange(after_empty, nullptr)();
    return {deadline_};
  }
  void DoIdleWork() override {}

  MessagePump* const pump_;
  const TimeTicks deadline_;
  std::atomic<int> queued_{0};
};

class MessagePumpTest : public testing::Test {
 protected:
  // A watched descriptor that nothing writes: the pump then polls between
  // tasks, which is where a wake-up can be taken early.
  struct Quiet : MessagePump::FdWatcher {
    void OnFileDescriptorReady() override {}
  };

  void SetUp() override {
    ASSERT_EQ(pipe2(quiet_fds_, O_NONBLOCK | O_CLOEXEC), 0);
    ASSERT_TRUE(pump_.WatchFileDescriptor(
        quiet_fds_[0], MessagePump::WatchMode::kReadable, &quiet_));
  }
  void TearDown() override {
    pump_.StopWatchingFileDescriptor(quiet_fds_[0],
                                     MessagePump::WatchMode::kReadable);
    for (int fd : quiet_fds_)
      close(fd);
  }

  MessagePump pump_{MessagePumpType::kIO};
  Quiet quiet_;
  int quiet_fds_[2] = {-1, -1};
};

// A post that lands after the queue was found empty, but before the poll
// between tasks: that poll takes its wake-up.
TEST_F(MessagePumpTest, PostBeforeThePollBetweenTasksIsRun) {
  FakeQueue queue(&pump_);
  queue.after_empty = [&] { queue.Post(); };
  pump_.Run(&queue);
  EXPECT_EQ(queue.ran, 1);
  EXPECT_FALSE(queue.gave_up) << "the wake-up was lost";
}

// A loop nested in a watcher's callback takes the wake-up of a post meant for
// the outer loop and quits (on another descriptor) without running it.
TEST_F(MessagePumpTest, WakeUpTakenByANestedLoopIsNotLost) {
  int trigger[2];
  int quit[2];
  ASSERT_EQ(pipe2(trigger, O_NONBLOCK | O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(quit, O_NONBLOCK | O_CLOEXEC), 0);
  FakeQueue outer(&pump_);
  // The nested loop never has work of its own.
  FakeQueue inner(&pump_);

  struct QuitsInner : MessagePump::FdWatcher {
    MessagePump* pump;
    int fd;
    void OnFileDescriptorReady() override {
      char byte;
      (void)!read(fd, &byte, 1);
      pump->Quit();
    }
  } quits_inner;
  quits_inner.pump = &pump_;
  quits_inner.fd = quit[0];

  struct RunsNested : MessagePump::FdWatcher {
    MessagePump* pump;
    FakeQueue* outer;
    FakeQueue* inner;
    int fd;
    int quit_fd;
    void OnFileDescriptorReady() override {
      char byte;
      (void)!read(fd, &byte, 1);
      // Both are ready before the nested loop first polls.
      outer->Post();
      (void)!write(quit_fd, "q", 1);
      pump->Run(inner);
    }
  } runs_nested;
  runs_nested.pump = &pump_;
  runs_nested.outer = &outer;
  runs_nested.inner = &inner;
  runs_nested.fd = trigger[0];
  runs_nested.quit_fd = quit[1];

  ASSERT_TRUE(pump_.WatchFileDescriptor(
      trigger[0], MessagePump::WatchMode::kReadable, &runs_nested));
  ASSERT_TRUE(pump_.WatchFileDescriptor(
      quit[0], MessagePump::WatchMode::kReadable, &quits_inner));
  outer.after_empty = [&] { (void)!write(trigger[1], "t", 1); };
  pump_.Run(&outer);
  EXPECT_EQ(outer.ran, 1);
  EXPECT_FALSE(outer.gave_up) << "the wake-up was lost";
  EXPECT_EQ(inner.ran, 0);

  pump_.StopWatchingFileDescriptor(trigger[0],
                                   MessagePump::WatchMode::kReadable);
  pump_.StopWatchingFileDescriptor(quit[0], MessagePump::WatchMode::kReadable);
  for (int fd : {trigger[0], trigger[1], quit[0], quit[1]})
    close(fd);
}

// A post from the loop's own thread (here a watcher's callback, with the pump
// otherwise about to sleep until the deadline) writes nothing to the eventfd
// and is still run before the pump sleeps.
TEST_F(MessagePumpTest, PostFromTheLoopThreadIsRunWithoutAnEventfdWrite) {
  int trigger[2];
  ASSERT_EQ(pipe2(trigger, O_NONBLOCK | O_CLOEXEC), 0);
  FakeQueue queue(&pump_);
  struct PostsOnReady : MessagePump::FdWatcher {
    FakeQueue* queue;
    int fd;
    void OnFileDescriptorReady() override {
      char byte;
      (void)!read(fd, &byte, 1);
      queue->Post();
    }
  } posts;
  posts.queue = &queue;
  posts.fd = trigger[0];
  ASSERT_TRUE(pump_.WatchFileDescriptor(
      trigger[0], MessagePump::WatchMode::kReadable, &posts));
  queue.after_empty = [&] { (void)!write(trigger[1], "t", 1); };
  pump_.Run(&queue);
  EXPECT_EQ(queue.ran, 1);
  EXPECT_FALSE(queue.gave_up) << "the post from the loop thread was lost";
  uint64_t count = 0;
  EXPECT_EQ(read(pump_.wake_up()->fd(), &count, sizeof(count)), -1);
  EXPECT_EQ(errno, EAGAIN) << "the eventfd was written " << count << " times";

  pump_.StopWatchingFileDescriptor(trigger[0],
                                   MessagePump::WatchMode::kReadable);
  for (int fd : trigger)
    close(fd);
}

// A post from another thread still wakes the pump through the eventfd,
// whether it lands before the pump sleeps or while it does.
TEST_F(MessagePumpTest, PostFromAnotherThreadWakesThePump) {
  FakeQueue queue(&pump_);
  std::thread poster;
  queue.after_empty = [&] { poster = std::thread([&] { queue.Post(); }); };
  pump_.Run(&queue);
  poster.join();
  EXPECT_EQ(queue.ran, 1);
  EXPECT_FALSE(queue.gave_up) << "the wake-up was lost";
}

// A hint that an answer is near (as a send on a channel the thread reads gives)
// lets the pump poll before it sleeps. The answer is dispatched whether it
// lands while the pump polls or after it gave up and sleeps; with no answer at
// all the pump still sleeps and a post from another thread wakes it. A hint
// that names the answer's descriptor has its reader read it directly while the
// pump polls (a reader that cannot tell is polled through epoll); a post
// still gets through meanwhile. A hint with no pump running does nothing.
TEST_F(MessagePumpTest, ExpectedEventsAreDispatchedWhetherTheyComeSoonOrLate) {
  MessagePump::ExpectEventSoon();
  enum class Hint { kNoDescriptor, kReaderReadsNow, kReaderCannotTell };
  for (Hint hint :
       {Hint::kNoDescriptor, Hint::kReaderReadsNow, Hint::kReaderCannotTell}) {
    for (bool answer : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << "hint " << int(hint)
                   << (answer ? ", answered" : ", never answered"));
      // A pump of its own: a spin that found nothing makes the next hints
      // count for nothing.
      MessagePump pump(MessagePumpType::kIO);
      int trigger[2];
      int reply[2];
      ASSERT_EQ(pipe2(trigger, O_NONBLOCK | O_CLOEXEC), 0);
      ASSERT_EQ(pipe2(reply, O_NONBLOCK | O_CLOEXEC), 0);
      FakeQueue queue(&pump);
      std::thread peer;
      struct Watcher : MessagePump::FdWatcher {
        std::function<void()> on_ready;
        std::function<bool()> read_now;
        int read_now_calls = 0;
        void OnFileDescriptorReady() override { on_ready(); }
        bool ReadNow() override {
          ++read_now_calls;
          return read_now ? read_now() : false;
        }
      } sends, replies;
      sends.on_ready = [&] {
        char byte;
        (void)!read(trigger[0], &byte, 1);
        MessagePump::ExpectEventSoon(hint == Hint::kNoDescriptor ? -1
                                                                 : reply[0]);
        peer = std::thread([&] {
          if (answer)
            (void)!write(reply[1], "r", 1);
          else
            queue.Post();
        });
      };
      int answers = 0;
      auto take_answer = [&] {
        char byte;
        if (read(reply[0], &byte, 1) != 1)
          return false;
        ++answers;
        queue.Post();
        return true;
      };
      replies.on_ready = [&] { take_answer(); };
      if (hint == Hint::kReaderReadsNow)
        replies.read_now = take_answer;
      ASSERT_TRUE(pump.WatchFileDescriptor(
          trigger[0], MessagePump::WatchMode::kReadable, &sends));
      ASSERT_TRUE(pump.WatchFileDescriptor(
          reply[0], MessagePump::WatchMode::kReadable, &replies));
      queue.after_empty = [&] { (void)!write(trigger[1], "t", 1); };
      pump.Run(&queue);
      peer.join();
      EXPECT_EQ(queue.ran, 1);
      EXPECT_FALSE(queue.gave_up) << "the answer or the post was lost";
      EXPECT_EQ(answers, answer ? 1 : 0);
      if (hint == Hint::kNoDescriptor)
        EXPECT_EQ(replies.read_now_calls, 0);
      else
        EXPECT_GE(replies.read_now_calls, 1) << "the spin never read directly";
      pump.StopWatchingFileDescriptor(trigger[0],
                                      MessagePump::WatchMode::kReadable);
      pump.StopWatchingFileDescriptor(reply[0],
                                      MessagePump::WatchMode::kReadable);
      for (int fd : {trigger[0], trigger[1], reply[0], reply[1]})
        close(fd);
    }
  }
}

}  // namespace
}  // namespace engine

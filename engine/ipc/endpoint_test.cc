// Interfaces within one process: in-process pipes, two channels joined by a
// socket pair (so the channel logic runs without a second process), hostile
// bytes on a channel's socket, and data pipes.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/current_thread.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_executor.h"
#include "engine/base/task_observer.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "engine/ipc/channel.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/ipc/endpoint_client.h"
#include "engine/ipc/frame.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "engine/ipc/test/test_deadline.h"
#include "engine/ipc/test/test_interfaces.h"
#include "gtest/gtest.h"

namespace engine::ipc {
namespace {

using namespace engine::ipc::test;

class EndpointTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        io_.StartWithOptions({.message_pump_type = MessagePumpType::kIO}));
  }
  void TearDown() override {
    for (auto& channel : channels_)
      channel->ShutDown();
    io_.FlushForTesting();
    task_environment_.RunUntilIdle();
    channels_.clear();
    io_.Stop();
  }

  // Two channels of this process, joined by a socket pair.
  std::pair<Channel*, Channel*> ConnectedChannels() {
    int sockets[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    channels_.push_back(Channel::Create(
        ScopedFd(sockets[0]), Channel::Side::kParent, io_.task_runner()));
    channels_.push_back(Channel::Create(
        ScopedFd(sockets[1]), Channel::Side::kChild, io_.task_runner()));
    return {channels_[channels_.size() - 2].get(), channels_.back().get()};
  }

  // A started child-side channel whose parent is the raw socket put in
  // `*peer`, so a test can play a misbehaving parent; `*disconnected` turns
  // true when the channel ends.
  scoped_refptr<Channel> StartChannelWithRawPeer(ScopedFd* peer,
                                                 bool* disconnected) {
    int sockets[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    *peer = ScopedFd(sockets[0]);
    scoped_refptr<Channel> channel = Channel::Create(
        ScopedFd(sockets[1]), Channel::Side::kChild, io_.task_runner());
    channel->SetDisconnectHandler(
        BindOnce([](bool* done) { *done = true; }, Unretained(disconnected)));
    channel->Start();
    return channel;
  }

  // The hello frame a raw parent sends, naming `pid` as its process.
  static MessageBytes RawHelloFrame(uint32_t pid) {
    std::vector<uint8_t> hello(32 + 16, 0);
    uint32_t hello_words[12] = {32, 1, 0xFFFFFFFF, 0, 0, 0,
                                0,  0, 16,         0, 1, pid};
    std::memcpy(hello.data(), hello_words, sizeof(hello_words));
    MessageBytes hello_frame;
    WriteFramePrefix(hello.size(), {}, &hello_frame);
    hello_frame.insert(hello_frame.end(), hello.begin(), hello.end());
    return hello_frame;
  }

  engine::test::TaskEnvironment task_environment_{
      engine::test::TaskEnvironment::MainThreadType::kIO};
  Thread io_{"IO"};
  std::vector<scoped_refptr<Channel>> channels_;
};

// Logs what an Order receiver gets.
struct OrderLog {
  void Bind(PendingReceiver<OrderInterface> pending) {
    receivers.push_back(
        std::make_unique<Receiver<OrderInterface>>(std::move(pending)));
    receivers.back()->On<RecordSeq>(BindRepeating(
        [](OrderLog* log, SeqRecord params) {
          log->seqs.push_back(params.seq);
          if (log->on_record)
            log->on_record();
        },
        Unretained(this)));
    receivers.back()->On<Attach>(BindRepeating(
        [](OrderLog* log, AttachRecord params) {
          log->seqs.push_back(params.seq);
          // Bound at once: until then the channel holds back what follows.
          log->Bind(std::move(params.receiver));
        },
        Unretained(this)));
  }
  // Binds every order end that `channel`'s peer sends it.
  void ServeOn(Channel* channel) {
    channel->AddInterfaceBinder(
        OrderInterface::kName,
        BindRepeating(
            [](OrderLog* log, ScopedEndpoint end) {
              log->Bind(PendingReceiver<OrderInterface>(std::move(end)));
            },
            Unretained(this)));
  }
  std::vector<uint32_t> seqs;
  std::function<void()> on_record;
  std::vector<std::unique_ptr<Receiver<OrderInterface>>> receivers;
};

// Runs this thread's tasks until `done` holds. Some conditions are set by
// other threads without a task here, so between idle runs it looks again
// every millisecond; at the tests' deadline it fails instead of waiting on.
void RunUntil(const std::function<bool()>& done) {
  const TimeTicks deadline = TimeTicks::Now() + test::kTestDeadline;
  while (!done()) {
    RunLoop loop;
    loop.RunUntilIdle();
    if (done())
      return;
    if (TimeTicks::Now() > deadline) {
      ADD_FAILURE() << "the condition did not hold within the deadline";
      return;
    }
    usleep(1000);
  }
}

TEST_F(EndpointTest, InProcessPipeCallsRepliesAndDisconnects) {
  Remote<EchoInterface> remote;
  // Messages sent before the receiver exists wait for it, in order.
  PendingReceiver<EchoInterface> pending = remote.BindNewPipeAndPassReceiver();
  std::vector<std::string> replies;
  for (const char* text : {"a", "b", "c"}) {
    remote.Call<Echo>(
        {text}, BindOnce(
                    [](std::vector<std::string>* replies,
                       CallResult<TextRecord> result) {
                      replies->push_back(result.ok()
                                             ? std::move(result.reply.text)
                                             : CallErrorName(result.error));
                    },
                    Unretained(&replies)));
  }
  remote.Call<DropReply>(
      {},
      BindOnce(
          // The reply callback's signature takes the result by value.
          // NOLINTNEXTLINE(performance-unnecessary-value-param)
          [](std::vector<std::string>* replies, CallResult<TextRecord> result) {
            replies->push_back(CallErrorName(result.error));
          },
          Unretained(&replies)));
  Receiver<EchoInterface> receiver(std::move(pending));
  receiver.On<Echo>(
      BindRepeating([](TextRecord params, ReplyCallback<TextRecord> reply) {
        std::move(reply).Run(std::move(params));
      }));
  receiver.On<DropReply>(
      BindRepeating([](EmptyRecord, ReplyCallback<TextRecord>) {}));
  RunUntil([&] { return replies.size() == 4; });
  EXPECT_EQ(replies,
            (std::vector<std::string>{"a", "b", "c", "reply dropped"}));

  // Closing with a reason reaches the other side; calls made afterwards fail.
  std::optional<DisconnectReason> reason;
  bool disconnected = false;
  remote.set_disconnect_with_reason_handler(BindOnce(
      [](std::optional<DisconnectReason>* out, bool* done,
         std::optional<DisconnectReason> in) {
        *out = std::move(in);
        *done = true;
      },
      Unretained(&reason), Unretained(&disconnected)));
  receiver.ResetWithReason(7, "done");
  RunUntil([&] { return disconnected; });
  ASSERT_TRUE(reason);
  EXPECT_EQ(*reason, (DisconnectReason{7, "done"}));
  EXPECT_EQ(remote.CallSync<EchoSync>({"late"}).error,
            CallError::kDisconnected);
  replies.clear();
  remote.Call<Echo>(
      {"late"},
      BindOnce(
          // The reply callback's signature takes the result by value.
          // NOLINTNEXTLINE(performance-unnecessary-value-param)
          [](std::vector<std::string>* replies, CallResult<TextRecord> result) {
            replies->push_back(CallErrorName(result.error));
          },
          Unretained(&replies)));
  RunUntil([&] { return replies.size() == 1; });
  EXPECT_EQ(replies[0], "disconnected");
}

TEST_F(EndpointTest, MessagesSentBeforeAnEndCrossesFollowIt) {
  auto [parent, child] = ConnectedChannels();
  OrderLog log;
  log.ServeOn(child);
  parent->Start();
  child->Start();

  Remote<OrderInterface> remote;
  PendingReceiver<OrderInterface> pending = remote.BindNewPipeAndPassReceiver();
  remote.Send<RecordSeq>({1});
  remote.Send<RecordSeq>({2});
  parent->BindInterface(OrderInterface::kName, pending.PassEndpoint());
  remote.Send<RecordSeq>({3});
  // An end carried inside a message, with a message of its own already waiting
  // on it.
  Remote<OrderInterface> carried;
  AttachRecord attach;
  attach.seq = 4;
  attach.receiver = carried.BindNewPipeAndPassReceiver();
  carried.Send<RecordSeq>({100});
  remote.Send<Attach>(std::move(attach));
  remote.Send<RecordSeq>({5});
  carried.Send<RecordSeq>({101});
  RunUntil([&] { return log.seqs.size() == 7; });
  EXPECT_EQ(log.seqs, (std::vector<uint32_t>{1, 2, 3, 4, 100, 5, 101}));
}

// While every end of a channel is bound on one thread, that thread reads the
// socket itself; once an end binds on a second thread, reading returns to the
// IO thread, so the second thread's messages arrive while the first is busy.
TEST_F(EndpointTest, ReadingReturnsToTheIoThreadOnceASecondThreadBinds) {
  auto [parent, child] = ConnectedChannels();
  Thread other("Other");
  ASSERT_TRUE(other.Start());
  OrderLog log;  // bound on this thread
  log.ServeOn(child);
  // Bound on the other thread; reports each Bulk through `arrived`.
  std::unique_ptr<Receiver<EchoInterface>> echo;
  std::promise<size_t> arrived;
  std::atomic<bool> echo_bound{false};
  child->AddInterfaceBinder(
      EchoInterface::kName,
      BindRepeating(
          [](std::unique_ptr<Receiver<EchoInterface>>* echo,
             std::promise<size_t>* arrived, std::atomic<bool>* bound,
             ScopedEndpoint end) {
            *echo = std::make_unique<Receiver<EchoInterface>>(
                PendingReceiver<EchoInterface>(std::move(end)));
            (*echo)->On<Bulk>(BindRepeating(
                // The method's signature takes the record by value.
                // NOLINTNEXTLINE(performance-unnecessary-value-param)
                [](std::promise<size_t>* arrived, BytesRecord params) {
                  arrived->set_value(params.bytes.size());
                },
                Unretained(arrived)));
            bound->store(true);
          },
          Unretained(&echo), Unretained(&arrived), Unretained(&echo_bound)),
      other.task_runner());
  parent->Start();
  child->Start();

  Remote<OrderInterface> order;
  parent->BindInterface(OrderInterface::kName,
                        order.BindNewPipeAndPassReceiver().PassEndpoint());
  order.Send<RecordSeq>({1});
  RunUntil([&] { return log.seqs.size() == 1; });

  Remote<EchoInterface> remote;
  parent->BindInterface(EchoInterface::kName,
                        remote.BindNewPipeAndPassReceiver().PassEndpoint());
  RunUntil([&] { return echo_bound.load(); });
  order.Send<RecordSeq>({2});
  remote.Send<Bulk>({std::vector<uint8_t>(3000, 7)});
  // This thread stays away from its loop: only the IO thread can deliver.
  std::future<size_t> size = arrived.get_future();
  ASSERT_EQ(size.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(size.get(), 3000u);
  order.Send<RecordSeq>({3});
  RunUntil([&] { return log.seqs.size() == 3; });
  EXPECT_EQ(log.seqs, (std::vector<uint32_t>{1, 2, 3}));

  other.task_runner()->PostTask(
      FROM_HERE,
      BindOnce(
          [](std::unique_ptr<Receiver<EchoInterface>>* echo) { echo->reset(); },
          Unretained(&echo)));
  other.FlushForTesting();
  other.Stop();
}

// Binds Order ends on the current thread into `log` and reports the channel's
// end through `disconnected` (set on the IO thread, so it arrives while the
// receiving thread stays away from its loop).
void ServeOrdersAndWatchTheEnd(Channel* child,
                               OrderLog* log,
                               std::promise<void>* disconnected,
                               scoped_refptr<SingleThreadTaskRunner> io,
                               scoped_refptr<SingleThreadTaskRunner> runner) {
  child->AddInterfaceBinder(
      OrderInterface::kName,
      BindRepeating(
          [](OrderLog* log, ScopedEndpoint end) {
            log->Bind(PendingReceiver<OrderInterface>(std::move(end)));
          },
          Unretained(log)),
      std::move(runner));
  child->SetDisconnectHandler(
      BindOnce([](std::promise<void>* done) { done->set_value(); },
               Unretained(disconnected)),
      std::move(io));
}

// The thread that read the channel lets its last end go and then stops running
// its loop: the IO thread reads again, so the peer's end is still seen.
TEST_F(EndpointTest, ReadingReturnsToTheIoThreadWhenTheLastLocalEndGoes) {
  auto [parent, child] = ConnectedChannels();
  OrderLog log;
  std::promise<void> disconnected;
  ServeOrdersAndWatchTheEnd(child, &log, &disconnected, io_.task_runner(),
                            SingleThreadTaskRunner::GetCurrentDefault());
  parent->Start();
  child->Start();
  Remote<OrderInterface> order;
  parent->BindInterface(OrderInterface::kName,
                        order.BindNewPipeAndPassReceiver().PassEndpoint());
  order.Send<RecordSeq>({1});
  RunUntil([&] { return log.seqs.size() == 1; });
  io_.FlushForTesting();  // the IO thread has handed reading over to this one

  log.receivers.clear();
  parent->ShutDown();
  std::future<void> ended = disconnected.get_future();
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)),
            std::future_status::ready);
}

// The reading thread's executor goes while its end still exists: the IO thread
// reads again, so the peer's end is still seen.
TEST_F(EndpointTest, ReadingReturnsToTheIoThreadWhenTheReadingThreadEnds) {
  auto [parent, child] = ConnectedChannels();
  OrderLog log;  // reading thread only
  std::promise<void> disconnected;
  std::promise<scoped_refptr<SingleThreadTaskRunner>> reader_runner;
  std::promise<void> got_first, may_tear_down, torn_down, may_finish;
  std::thread reader([&] {
    auto executor =
        std::make_unique<SingleThreadTaskExecutor>(MessagePumpType::kIO);
    reader_runner.set_value(executor->task_runner());
    RunUntil([&] { return log.seqs.size() == 1; });
    got_first.set_value();
    may_tear_down.get_future().wait();
    executor.reset();  // the receiver stays
    torn_down.set_value();
    may_finish.get_future().wait();
    log.receivers.clear();
  });
  ServeOrdersAndWatchTheEnd(child, &log, &disconnected, io_.task_runner(),
                            reader_runner.get_future().get());
  parent->Start();
  child->Start();
  Remote<OrderInterface> order;
  parent->BindInterface(OrderInterface::kName,
                        order.BindNewPipeAndPassReceiver().PassEndpoint());
  order.Send<RecordSeq>({1});
  got_first.get_future().wait();
  io_.FlushForTesting();  // the IO thread has handed reading over
  may_tear_down.set_value();
  torn_down.get_future().wait();

  parent->ShutDown();
  std::future<void> ended = disconnected.get_future();
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(60)),
            std::future_status::ready);
  may_finish.set_value();
  reader.join();
}

// Pushes `kTaskEnded` into an Order log after every task that recorded a
// message, as the script integration runs its after-task work.
class AfterRecordObserver : public TaskObserver {
 public:
  static constexpr uint32_t kTaskEnded = 999;
  explicit AfterRecordObserver(OrderLog* log) : log_(log) {
    CurrentThread::AddTaskObserver(this);
  }
  ~AfterRecordObserver() override { CurrentThread::RemoveTaskObserver(this); }
  void WillProcessTask(const PendingTask&) override {}
  void DidProcessTask(const PendingTask&) override {
    if (!log_->seqs.empty() && log_->seqs.back() < 100)
      log_->seqs.push_back(kTaskEnded);
  }

 private:
  OrderLog* const log_;
};

// The thread that reads the channel itself may run the first message it reads
// at once instead of posting it; every message still keeps its place among
// the thread's tasks and the other messages, and the after-task work still
// follows each one. Messages 1..3 are in the socket before the thread reads;
// the tasks a case posts log 100 and up.
TEST_F(EndpointTest, MessagesTheReadingThreadRunsAtOnceKeepTheirPlace) {
  constexpr uint32_t kEnded = AfterRecordObserver::kTaskEnded;
  struct Case {
    const char* name;
    // Before the messages are read (tasks already waiting).
    std::function<void(OrderLog*)> before;
    // From the listener of message 1; `quit_at_four` runs when message 4
    // arrives.
    std::function<void(OrderLog*,
                       Remote<OrderInterface>*,
                       std::function<void()>* quit_at_four)>
        on_first;
    std::vector<uint32_t> expected;
  };
  auto post_log = [](OrderLog* log, uint32_t value) {
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce([](OrderLog* log,
                               uint32_t value) { log->seqs.push_back(value); },
                            Unretained(log), value));
  };
  const Case kCases[] = {
      {"tasks that waited run first",
       [&](OrderLog* log) {
         post_log(log, 100);
         post_log(log, 101);
       },
       nullptr,
       {100, 101, 1, kEnded, 2, kEnded, 3, kEnded}},
      {"a task posted by the first listener follows the messages read with it",
       nullptr,
       [&](OrderLog* log, Remote<OrderInterface>*, std::function<void()>*) {
         post_log(log, 100);
       },
       {1, kEnded, 2, kEnded, 3, kEnded, 100}},
      {"a listener that spins a nested loop gets what arrives meanwhile",
       nullptr,
       [](OrderLog*, Remote<OrderInterface>* order,
          std::function<void()>* quit_at_four) {
         order->Send<RecordSeq>({4});
         RunLoop nested;
         *quit_at_four = [quit = nested.QuitClosure()] { quit.Run(); };
         EXPECT_TRUE(test::RunLoopWithDeadline(nested));
       },
       {1, 2, kEnded, 3, kEnded, 4, kEnded}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto [parent, child] = ConnectedChannels();
    OrderLog log;
    log.ServeOn(child);
    parent->Start();
    child->Start();
    Remote<OrderInterface> order;
    parent->BindInterface(OrderInterface::kName,
                          order.BindNewPipeAndPassReceiver().PassEndpoint());
    order.Send<RecordSeq>({0});
    RunUntil([&] { return log.seqs.size() == 1; });
    io_.FlushForTesting();  // the IO thread has handed reading over
    RunLoop().RunUntilIdle();
    log.seqs.clear();

    AfterRecordObserver observer(&log);
    bool first_seen = false;
    std::function<void()> quit_at_four;
    log.on_record = [&] {
      if (log.seqs.back() == 4 && quit_at_four)
        quit_at_four();
      if (log.seqs.back() != 1 || first_seen)
        return;
      first_seen = true;
      if (c.on_first)
        c.on_first(&log, &order, &quit_at_four);
    };
    if (c.before)
      c.before(&log);
    // Written to the socket at once, before this thread reads.
    for (uint32_t seq = 1; seq <= 3; ++seq)
      order.Send<RecordSeq>({seq});
    RunUntil([&] { return log.seqs.size() >= c.expected.size(); });
    RunLoop().RunUntilIdle();
    EXPECT_EQ(log.seqs, c.expected);
    log.on_record = nullptr;
    log.receivers.clear();
  }
}

TEST_F(EndpointTest, RawMessagesKeepTheirHeaderAcrossAChannel) {
  auto [parent, child] = ConnectedChannels();
  std::unique_ptr<EndpointClient> port;
  std::vector<std::pair<uint32_t, uint32_t>> seen;  // interface id, message id
  child->AddInterfaceBinder(
      "vornelle.test.Port",
      BindRepeating(
          [](std::unique_ptr<EndpointClient>* port,
             std::vector<std::pair<uint32_t, uint32_t>>* seen,
             ScopedEndpoint end) {
            *port = std::make_unique<EndpointClient>(
                std::move(end), "vornelle.test.Port",
                BindRepeating(
                    [](std::vector<std::pair<uint32_t, uint32_t>>* seen,
                       Message& message, std::string*) {
                      seen->emplace_back(message.interface_id(),
                                         message.name());
                      return true;
                    },
                    Unretained(seen)));
          },
          Unretained(&port), Unretained(&seen)));
  parent->Start();
  child->Start();
  auto [ours, theirs] = ScopedEndpoint::CreatePair();
  EndpointClient sender(std::move(ours), "vornelle.test.Port", {});
  parent->BindInterface("vornelle.test.Port", std::move(theirs));
  TextRecord text{"port message"};
  sender.Send(Message::Build(0, 0, 0, 0, text));
  sender.Send(Message::Build(0, 9, 0, 0, text));
  RunUntil([&] { return seen.size() == 2; });
  EXPECT_EQ(seen[0], std::make_pair(0u, 0u));
  EXPECT_EQ(seen[1], std::make_pair(0u, 9u));
}

TEST_F(EndpointTest, EndSentBackToItsPeersProcessWorksThroughAProxy) {
  auto [parent, child] = ConnectedChannels();
  std::vector<ScopedEndpoint> received;
  child->AddInterfaceBinder(
      OrderInterface::kName,
      BindRepeating(
          [](std::vector<ScopedEndpoint>* received, ScopedEndpoint end) {
            received->push_back(std::move(end));
          },
          Unretained(&received)));
  parent->Start();
  child->Start();
  // An end received from the peer is sent on again (back to the peer): the
  // child relays between it and the pipe that went instead, both ways.
  std::vector<ScopedEndpoint> back;
  parent->AddInterfaceBinder(
      "vornelle.test.Back",
      BindRepeating([](std::vector<ScopedEndpoint>* back,
                       ScopedEndpoint end) { back->push_back(std::move(end)); },
                    Unretained(&back)));
  Remote<OrderInterface> remote;
  parent->BindInterface(OrderInterface::kName,
                        remote.BindNewPipeAndPassReceiver().PassEndpoint());
  RunUntil([&] { return received.size() == 1; });
  child->BindInterface("vornelle.test.Back", std::move(received[0]));
  RunUntil([&] { return back.size() == 1; });
  Receiver<OrderInterface> moved_back{
      PendingReceiver<OrderInterface>(std::move(back[0]))};
  std::vector<uint32_t> seqs;
  moved_back.On<RecordSeq>(
      BindRepeating([](std::vector<uint32_t>* seqs,
                       SeqRecord params) { seqs->push_back(params.seq); },
                    Unretained(&seqs)));
  bool closed = false;
  moved_back.set_disconnect_handler(
      BindOnce([](bool* closed) { *closed = true; }, Unretained(&closed)));
  for (uint32_t seq = 1; seq <= 5; ++seq)
    remote.Send<RecordSeq>({seq});
  RunUntil([&] { return seqs.size() == 5; });
  EXPECT_EQ(seqs, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  // Closing one end reaches the other through the proxy.
  remote.reset();
  RunUntil([&] { return closed; });
  EXPECT_FALSE(parent->is_broken());
  EXPECT_FALSE(child->is_broken());
}

TEST_F(EndpointTest, HostileBytesOnTheSocketCutTheChannelOff) {
  auto frame = [](uint32_t interface_id, uint32_t name,
                  std::vector<FrameAttachment> table,
                  std::vector<uint8_t> payload) {
    std::vector<uint8_t> message(32 + payload.size());
    uint32_t header[8] = {32, 1, interface_id, name, 0, 0, 0, 0};
    std::memcpy(message.data(), header, 32);
    if (!payload.empty())
      std::memcpy(message.data() + 32, payload.data(), payload.size());
    MessageBytes prefix;
    WriteFramePrefix(message.size(), table, &prefix);
    prefix.insert(prefix.end(), message.begin(), message.end());
    return std::vector<uint8_t>(prefix.begin(), prefix.end());
  };
  std::vector<uint8_t> hello_payload(16, 0);
  uint32_t hello[4] = {16, 0, 1, 1234};
  std::memcpy(hello_payload.data(), hello, 16);
  std::vector<uint8_t> good_hello = frame(0xFFFFFFFF, 0, {}, hello_payload);
  std::vector<uint8_t> bad_version = hello_payload;
  bad_version[8] = 9;
  auto with_hello = [&](std::vector<uint8_t> rest) {
    std::vector<uint8_t> bytes = good_hello;
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"a message before the hello", frame(5, 1, {}, {})},
      {"hello of another protocol", frame(0xFFFFFFFF, 0, {}, bad_version)},
      {"second hello", with_hello(good_hello)},
      {"unknown control message", with_hello(frame(0xFFFFFFFF, 77, {}, {}))},
      {"end-closed notice that does not decode",
       with_hello(frame(0xFFFFFFFF, 1, {}, {1, 2}))},
      // The child side numbers its ends with the top bit set; the parent may
      // not use those.
      {"end under the other side's numbering",
       with_hello(
           frame(5, 1, {{FrameAttachmentKind::kEndpoint, 0x80000001u}}, {}))},
      {"garbage frame header", with_hello(std::vector<uint8_t>(16, 0xFF))},
      {"stream ending inside a frame", with_hello({40, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFd peer;
    bool disconnected = false;
    scoped_refptr<Channel> channel =
        StartChannelWithRawPeer(&peer, &disconnected);
    ASSERT_EQ(write(peer.get(), c.bytes.data(), c.bytes.size()),
              ssize_t(c.bytes.size()));
    peer.reset();
    RunUntil([&] { return disconnected; });
    EXPECT_TRUE(channel->is_broken());
  }
}

// A caller blocked in a sync call reads the socket itself: a broken stream or
// the peer's end seen there still fails the call and ends the channel.
TEST_F(EndpointTest, SyncCallerSeesTheStreamBreakWhileItWaits) {
  const MessageBytes hello_frame = RawHelloFrame(42);
  struct Case {
    const char* name;
    std::vector<uint8_t> then;  // sent after the request, before closing
  };
  const Case cases[] = {
      {"garbage frame header", std::vector<uint8_t>(16, 0xFF)},
      {"peer closes", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFd peer;
    bool disconnected = false;
    scoped_refptr<Channel> channel =
        StartChannelWithRawPeer(&peer, &disconnected);
    Remote<EchoInterface> remote;
    channel->BindInterface(EchoInterface::kName,
                           remote.BindNewPipeAndPassReceiver().PassEndpoint());
    // The raw peer waits for the channel's hello, the interface request and
    // the sync request, then answers with `then` instead of a reply.
    std::thread peer_thread([&] {
      std::vector<uint8_t> got;
      size_t frames = 0, at = 0;
      uint8_t buffer[4096];
      while (frames < 3) {
        ssize_t n = read(peer.get(), buffer, sizeof(buffer));
        if (n <= 0)
          break;
        got.insert(got.end(), buffer, buffer + n);
        uint32_t size;
        while (got.size() >= at + 4 && (std::memcpy(&size, got.data() + at, 4),
                                        got.size() >= at + size)) {
          at += size;
          ++frames;
        }
      }
      std::vector<uint8_t> out(hello_frame.begin(), hello_frame.end());
      out.insert(out.end(), c.then.begin(), c.then.end());
      (void)!write(peer.get(), out.data(), out.size());
      peer.reset();
    });
    EXPECT_EQ(remote.CallSync<EchoSync>({"hello?"}).error,
              CallError::kDisconnected);
    peer_thread.join();
    RunUntil([&] { return disconnected; });
    EXPECT_TRUE(channel->is_broken());
  }
}

// Message memory a peer sends is checked before anything reads it; memory
// that fails the check cuts the channel off and nothing is dispatched.
TEST_F(EndpointTest, BadMessageMemoryCutsTheChannelOff) {
  MessageBytes message(32 + 16, 0);
  uint32_t words[12] = {32, 1, 5, 1, 0, 0, 0, 0, 16, 0, 0, 0};
  std::memcpy(message.data(), words, sizeof(words));
  auto memfd = [&](int seals, size_t extra) {
    ScopedFd fd(memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    EXPECT_EQ(write(fd.get(), message.data(), message.size()),
              ssize_t(message.size()));
    if (extra) {
      EXPECT_EQ(ftruncate(fd.get(), off_t(message.size() + extra)), 0);
    }
    if (seals) {
      EXPECT_EQ(fcntl(fd.get(), F_ADD_SEALS, seals), 0);
    }
    return fd;
  };
  constexpr int kAll = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
  struct Case {
    const char* name;
    int seals;
    size_t extra;  // bytes past what the frame claims
    bool bytes_in_frame_too;
  };
  const Case cases[] = {
      {"unsealed memory", 0, 0, false},
      {"writable memory", F_SEAL_SHRINK | F_SEAL_GROW, 0, false},
      {"size other than the frame's", kAll, 8, false},
      {"memory and frame bytes at once", kAll, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFd peer;
    bool disconnected = false;
    scoped_refptr<Channel> channel =
        StartChannelWithRawPeer(&peer, &disconnected);

    const MessageBytes hello_frame = RawHelloFrame(7);
    ASSERT_EQ(write(peer.get(), hello_frame.data(), hello_frame.size()),
              ssize_t(hello_frame.size()));

    MessageBytes frame;
    FrameAttachment entry{FrameAttachmentKind::kMemory,
                          uint32_t(message.size())};
    WriteFramePrefix(c.bytes_in_frame_too ? message.size() : 0,
                     std::vector<FrameAttachment>{entry}, &frame);
    if (c.bytes_in_frame_too)
      frame.insert(frame.end(), message.begin(), message.end());
    ScopedFd memory = memfd(c.seals, c.extra);
    int fd = memory.get();
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec iov = {frame.data(), frame.size()};
    msghdr msg = {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    cmsg->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(cmsg), &fd, sizeof(int));
    ASSERT_EQ(sendmsg(peer.get(), &msg, MSG_NOSIGNAL), ssize_t(frame.size()));
    RunUntil([&] { return disconnected; });
    EXPECT_TRUE(channel->is_broken());
  }
}

TEST(DataPipeTest, ResultsOfReadsAndWrites) {
  std::optional<DataPipe> pipe = CreateDataPipe(100);
  ASSERT_TRUE(pipe);
  EXPECT_GE(pipe->capacity, 100u);
  uint8_t buffer[64];
  size_t n = 0;
  EXPECT_EQ(pipe->consumer.Read(buffer, &n), DataPipeResult::kShouldWait);
  const uint8_t text[] = "hello";
  EXPECT_EQ(pipe->producer.Write(std::span(text, 5), &n), DataPipeResult::kOk);
  EXPECT_EQ(n, 5u);
  // Reads take up to what is asked.
  EXPECT_EQ(pipe->consumer.Read(std::span(buffer, 2), &n), DataPipeResult::kOk);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(pipe->consumer.Read(buffer, &n), DataPipeResult::kOk);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::memcmp(buffer, "llo", 3), 0);
  // A full pipe makes the producer wait, and accepts again once drained.
  std::vector<uint8_t> big(pipe->capacity * 2, 'x');
  size_t total = 0;
  while (pipe->producer.Write(std::span(big).subspan(total), &n) ==
         DataPipeResult::kOk)
    total += n;
  EXPECT_EQ(total, pipe->capacity);
  std::vector<uint8_t> drain(pipe->capacity);
  EXPECT_EQ(pipe->consumer.Read(drain, &n), DataPipeResult::kOk);
  EXPECT_EQ(pipe->producer.Write(std::span(big).subspan(0, 1), &n),
            DataPipeResult::kOk);
  // Peer closed: the consumer first reads what is left.
  pipe->producer.Close();
  EXPECT_EQ(pipe->consumer.Read(drain, &n), DataPipeResult::kOk);
  EXPECT_EQ(pipe->consumer.Read(drain, &n), DataPipeResult::kPeerClosed);
  EXPECT_EQ(pipe->producer.Write(std::span(text, 1), &n),
            DataPipeResult::kPeerClosed);

  // A producer whose consumer is gone gets kPeerClosed, and the process
  // survives SIGPIPE.
  std::optional<DataPipe> other = CreateDataPipe(10);
  ASSERT_TRUE(other);
  other->consumer.Close();
  EXPECT_EQ(other->producer.Write(std::span(text, 5), &n),
            DataPipeResult::kPeerClosed);
}

TEST(DataPipeTest, WatcherFiresForDataAndForPeerClose) {
  engine::test::TaskEnvironment task_environment(
      engine::test::TaskEnvironment::MainThreadType::kIO);
  std::optional<DataPipe> pipe = CreateDataPipe(4096);
  ASSERT_TRUE(pipe);
  DataPipeWatcher watcher;
  int fired = 0;
  ASSERT_TRUE(watcher.Watch(
      pipe->consumer,
      BindRepeating([](int* fired) { ++*fired; }, Unretained(&fired))));
  task_environment.RunUntilIdle();
  EXPECT_EQ(fired, 0);
  size_t n = 0;
  const uint8_t byte = 1;
  pipe->producer.Write(std::span(&byte, 1), &n);
  RunUntil([&] { return fired == 1; });
  // One-shot: no more calls until armed, even though the byte is still there.
  task_environment.RunUntilIdle();
  EXPECT_EQ(fired, 1);
  uint8_t buffer[4];
  EXPECT_EQ(pipe->consumer.Read(buffer, &n), DataPipeResult::kOk);
  watcher.Arm();
  pipe->producer.Close();
  RunUntil([&] { return fired == 2; });
  EXPECT_EQ(pipe->consumer.Read(buffer, &n), DataPipeResult::kPeerClosed);
}

}  // namespace
}  // namespace engine::ipc

// IPC between two real processes: this test binary launches itself as the child
// (see test/ipc_test_child.h) and talks to it over a channel.
#include "engine/ipc/channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "engine/base/waitable_event.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "engine/ipc/sealed_memory.h"
#include "engine/ipc/test/ipc_test_child.h"
#include "engine/ipc/test/test_deadline.h"
#include "engine/ipc/test/test_interfaces.h"
#include "engine/process/child_process_launcher.h"
#include "gtest/gtest.h"

namespace engine::ipc {
namespace {

using namespace engine::ipc::test;

std::string ReadAll(int fd) {
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) > 0)
    out.append(buffer, size_t(n));
  return out;
}

struct UnknownInterface {
  static constexpr char kName[] = "vornelle.test.Nobody";
};

class TwoProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        io_.StartWithOptions({.message_pump_type = MessagePumpType::kIO}));
  }

  void TearDown() override {
    if (channel_)
      channel_->ShutDown();
    if (child_.is_valid()) {
      std::optional<TerminationInfo> info = child_.WaitForExit(kTestDeadlineMs);
      EXPECT_TRUE(info) << "child did not end";
      if (!info) {
        child_.Kill();
      } else {
        // A sanitiser's report in the child ends it with a non-zero code.
        EXPECT_EQ(info->status, TerminationStatus::kNormalExit)
            << info->exit_code;
      }
    }
    channel_ = nullptr;
    io_.Stop();
  }

  // Starts the child in `role` (killed by the watchdog if the test outlives its
  // deadline); `before_start` may add binders before the channel starts.
  void Launch(const std::string& role,
              std::vector<std::string> switches = {},
              OnceCallback<void(Channel*)> before_start = {}) {
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    LaunchOptions options;
    options.process_type = role;
    options.switches = std::move(switches);
    options.ipc_fd.reset(sockets[1]);
    std::string error;
    std::optional<LaunchedChild> launched =
        LaunchChildProcess(std::move(options), &error);
    ASSERT_TRUE(launched) << error;
    child_ = std::move(launched->process);
    watchdog_.Watch(child_);
    channel_ = Channel::Create(ScopedFd(sockets[0]), Channel::Side::kParent,
                               io_.task_runner());
    channel_->SetDisconnectHandler(BindOnce(
        [](TwoProcessTest* self) {
          self->channel_disconnected_ = true;
          if (self->quit_on_disconnect_)
            std::move(self->quit_on_disconnect_).Run();
        },
        Unretained(this)));
    if (before_start)
      std::move(before_start).Run(channel_.get());
    channel_->Start();
  }

  template <typename Interface>
  Remote<Interface> Open() {
    Remote<Interface> remote;
    channel_->BindInterface(Interface::kName,
                            remote.BindNewPipeAndPassReceiver().PassEndpoint());
    return remote;
  }

  [[nodiscard]] bool WaitForChannelDisconnect() {
    if (channel_disconnected_)
      return true;
    RunLoop loop;
    quit_on_disconnect_ = loop.QuitClosure();
    return RunLoopWithDeadline(loop);
  }

  template <typename Method, typename Interface>
  CallResult<typename Method::ReplyType> CallAndWait(
      Remote<Interface>& remote,
      typename Method::ParamsType params) {
    using Result = CallResult<typename Method::ReplyType>;
    RunLoop loop;
    // Shared: a reply that comes after the deadline finds it still there.
    auto result = std::make_shared<Result>();
    remote.template Call<Method>(
        std::move(params),
        BindOnce(
            [](std::shared_ptr<Result> out, RepeatingClosure quit, Result in) {
              *out = std::move(in);
              quit.Run();
            },
            result, loop.QuitClosure()));
    if (!RunLoopWithDeadline(loop))
      result->error = CallError::kDisconnected;  // the test has failed
    return std::move(*result);
  }

  // Holds the IO thread in a task while it lives: what reaches the test's
  // thread meanwhile was read from the socket by that thread itself.
  class IoThreadHold {
   public:
    explicit IoThreadHold(Thread& io) : events_(std::make_shared<Events>()) {
      io.task_runner()->PostTask(FROM_HERE,
                                 BindOnce(
                                     [](const std::shared_ptr<Events>& events) {
                                       events->held.Signal();
                                       events->release.Wait();
                                     },
                                     events_));
      events_->held.Wait();
    }
    IoThreadHold(const IoThreadHold&) = delete;
    IoThreadHold& operator=(const IoThreadHold&) = delete;
    ~IoThreadHold() { events_->release.Signal(); }

   private:
    struct Events {
      WaitableEvent held;
      WaitableEvent release;
    };
    std::shared_ptr<Events> events_;
  };

  // Ends the channel and waits for the child to end by itself, so that a case
  // of a table can launch the next one.
  void EndChild() {
    channel_->ShutDown();
    std::optional<TerminationInfo> info = child_.WaitForExit(kTestDeadlineMs);
    ASSERT_TRUE(info) << "child did not end";
    EXPECT_EQ(info->status, TerminationStatus::kNormalExit);
    channel_ = nullptr;
    child_ = ChildProcess();
    channel_disconnected_ = false;
  }

  // First, so that it is destroyed last: tearing down may hang too.
  TestWatchdog watchdog_;
  engine::test::TaskEnvironment task_environment_{
      engine::test::TaskEnvironment::MainThreadType::kIO};
  Thread io_{"IO"};
  ChildProcess child_;
  scoped_refptr<Channel> channel_;
  bool channel_disconnected_ = false;
  OnceClosure quit_on_disconnect_;
};

TEST_F(TwoProcessTest, HandshakeAndPingPong) {
  Launch(kServiceRole);
  RunLoop connected;
  channel_->SetConnectedHandler(connected.QuitClosure());
  ASSERT_TRUE(RunLoopWithDeadline(connected));
  EXPECT_EQ(channel_->peer_pid(), child_.pid());

  Remote<EchoInterface> echo = Open<EchoInterface>();
  for (int i = 0; i < 20; ++i) {
    std::string text = "ping " + std::to_string(i);
    CallResult<TextRecord> result = CallAndWait<Echo>(echo, {text});
    ASSERT_TRUE(result.ok()) << CallErrorName(result.error);
    EXPECT_EQ(result.reply.text, text);
  }
}

TEST_F(TwoProcessTest, SyncCallsBlockForTheirOwnReply) {
  Launch(kServiceRole);
  Remote<EchoInterface> echo = Open<EchoInterface>();
  // An async call still waiting does not disturb the sync ones after it.
  RunLoop async_done;
  CallResult<TextRecord> async_result;
  echo.Call<Echo>({"async"},
                  BindOnce(
                      [](CallResult<TextRecord>* out, RepeatingClosure quit,
                         CallResult<TextRecord> in) {
                        *out = std::move(in);
                        quit.Run();
                      },
                      Unretained(&async_result), async_done.QuitClosure()));
  for (const char* text : {"one", "", "three"}) {
    CallResult<TextRecord> result = echo.CallSync<EchoSync>({text});
    ASSERT_TRUE(result.ok()) << CallErrorName(result.error);
    EXPECT_EQ(result.reply.text, text);
  }
  ASSERT_TRUE(RunLoopWithDeadline(async_done));
  EXPECT_EQ(async_result.reply.text, "async");
}

// Sync calls between the two processes at once: the waiting thread serves the
// sync request meant for it; one-way messages wait for its loop, in order.
TEST_F(TwoProcessTest, SyncCallersServeIncomingSyncCalls) {
  Launch(kServiceRole);
  Remote<EchoInterface> echo = Open<EchoInterface>();
  std::vector<std::string> log;
  RunLoop* reported = nullptr;
  Receiver<HostInterface> host;
  HostRecord introduce;
  introduce.host = host.BindNewPipeAndPassRemote();
  host.On<HostReport>(BindRepeating(
      [](std::vector<std::string>* log, RunLoop** reported, TextRecord params) {
        log->push_back("report " + std::move(params.text));
        if (*reported)
          (*reported)->Quit();
      },
      Unretained(&log), Unretained(&reported)));
  host.On<HostEchoSync>(BindRepeating(
      [](std::vector<std::string>* log, TextRecord params,
         ReplyCallback<TextRecord> reply) {
        log->push_back("sync " + params.text);
        std::move(reply).Run({std::move(params.text) + "!"});
      },
      Unretained(&log)));
  echo.Send<Introduce>(std::move(introduce));

  // The child calls back into this thread while it waits for its reply.
  CallResult<TextRecord> result = echo.CallSync<CallHostBack>({"nested"});
  ASSERT_TRUE(result.ok()) << CallErrorName(result.error);
  EXPECT_EQ(result.reply.text, "nested!");
  EXPECT_EQ(log, std::vector<std::string>{"sync nested"});
  RunLoop report_loop;
  reported = &report_loop;
  ASSERT_TRUE(RunLoopWithDeadline(report_loop));
  reported = nullptr;
  EXPECT_EQ(log,
            (std::vector<std::string>{"sync nested", "report before nested"}));

  // Both sides call each other synchronously at once, several times over.
  for (int i = 0; i < 20; ++i) {
    log.clear();
    std::string text = "crossing " + std::to_string(i);
    echo.Send<CallHostNow>({text});
    CallResult<TextRecord> mine = echo.CallSync<EchoSync>({text});
    ASSERT_TRUE(mine.ok()) << CallErrorName(mine.error);
    EXPECT_EQ(mine.reply.text, text);
    RunLoop crossing_loop;
    reported = &crossing_loop;
    ASSERT_TRUE(RunLoopWithDeadline(crossing_loop));
    reported = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{"sync " + text,
                                             "report got " + text + "!"}));
  }
}

// Sizes on both sides of the sealed-memory threshold, each way.
TEST_F(TwoProcessTest, LargeMessagesArriveWhole) {
  Launch(kServiceRole);
  Remote<EchoInterface> echo = Open<EchoInterface>();
  for (size_t size : {size_t{1} << 20, SealedMemory::kThresholdBytes,
                      SealedMemory::kThresholdBytes + 4096 + 5}) {
    SCOPED_TRACE(size);
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
      text[i] = char('a' + (i * 7 + size) % 26);
    CallResult<TextRecord> result = echo.CallSync<EchoSync>({text});
    ASSERT_TRUE(result.ok()) << CallErrorName(result.error);
    EXPECT_TRUE(result.reply.text == text);
  }
}

// This process is the middle one: it holds an end whose peer is in one child
// and sends it to another child, which then talks to the first through it.
TEST_F(TwoProcessTest, EndsWithAPeerElsewhereAreForwardedToAThirdProcess) {
  Launch(kServiceRole);  // the child that serves the forwarded ends
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  LaunchOptions options;
  options.process_type = kServiceRole;
  options.ipc_fd.reset(sockets[1]);
  std::string error;
  std::optional<LaunchedChild> launched =
      LaunchChildProcess(std::move(options), &error);
  ASSERT_TRUE(launched) << error;
  ChildProcess user_process = std::move(launched->process);
  watchdog_.Watch(user_process);
  scoped_refptr<Channel> user_channel = Channel::Create(
      ScopedFd(sockets[0]), Channel::Side::kParent, io_.task_runner());
  user_channel->Start();
  Remote<EchoInterface> user;
  user_channel->BindInterface(EchoInterface::kName,
                              user.BindNewPipeAndPassReceiver().PassEndpoint());

  // Calls, and the close with its reason, pass through this process both ways.
  {
    auto [here, there] = ScopedEndpoint::CreatePair();
    channel_->BindInterface(EchoInterface::kName, std::move(there));
    UseEchoParams params;
    params.target = PendingRemote<EchoInterface>(std::move(here));
    params.text = "through the middle";
    params.close_code = 77;
    CallResult<TextRecord> result =
        CallAndWait<UseEcho>(user, std::move(params));
    ASSERT_TRUE(result.ok()) << CallErrorName(result.error);
    EXPECT_EQ(result.reply.text,
              "through the middle|77:closed through the middle");
  }
  // Messages keep their order through the proxy.
  {
    auto [here, there] = ScopedEndpoint::CreatePair();
    channel_->BindInterface(OrderInterface::kName, std::move(there));
    UseOrderParams params;
    params.target = PendingRemote<OrderInterface>(std::move(here));
    params.count = 200;
    CallResult<LogRecord> log = CallAndWait<UseOrder>(user, std::move(params));
    ASSERT_TRUE(log.ok()) << CallErrorName(log.error);
    std::vector<uint32_t> expected;
    for (uint32_t seq = 1; seq <= 200; ++seq)
      expected.push_back(seq);
    EXPECT_EQ(log.reply.seqs, expected);
  }
  // The serving child died: an end whose peer was there is forwarded still,
  // and the user sees it disconnect.
  {
    auto [here, there] = ScopedEndpoint::CreatePair();
    channel_->BindInterface(EchoInterface::kName, std::move(there));
    Remote<EchoInterface> direct = Open<EchoInterface>();
    EXPECT_EQ(direct.CallSync<DieMidCall>({}).error, CallError::kDisconnected);
    ASSERT_TRUE(WaitForChannelDisconnect());
    std::optional<TerminationInfo> info = child_.WaitForExit(kTestDeadlineMs);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, TerminationStatus::kKilled);
    channel_ = nullptr;
    child_ = ChildProcess();
    UseEchoParams params;
    params.target = PendingRemote<EchoInterface>(std::move(here));
    params.text = "anyone";
    CallResult<TextRecord> result =
        CallAndWait<UseEcho>(user, std::move(params));
    ASSERT_TRUE(result.ok()) << CallErrorName(result.error);
    EXPECT_EQ(result.reply.text, "disconnected|none");
  }
  user.reset();
  user_channel->ShutDown();
  std::optional<TerminationInfo> info =
      user_process.WaitForExit(kTestDeadlineMs);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, TerminationStatus::kNormalExit);
}

TEST_F(TwoProcessTest, ReplyDroppedUnrunArrivesAsAnError) {
  Launch(kServiceRole);
  Remote<EchoInterface> echo = Open<EchoInterface>();
  EXPECT_EQ(CallAndWait<DropReply>(echo, {}).error, CallError::kReplyDropped);
  EXPECT_EQ(echo.CallSync<DropReply>({}).error, CallError::kReplyDropped);
  // The interface keeps working afterwards.
  EXPECT_EQ(echo.CallSync<EchoSync>({"still here"}).reply.text, "still here");
}

// An answer read together with its end's close notice still reaches the
// sync caller (the close fails only calls left unanswered), on fresh ends
// so that the two often come in one read.
TEST_F(TwoProcessTest, SyncAnswerFollowedByTheCloseArrives) {
  Launch(kServiceRole);
  for (int i = 0; i < 50; ++i) {
    Remote<EchoInterface> echo = Open<EchoInterface>();
    CallResult<TextRecord> result =
        echo.CallSync<AnswerAndClose>({"answer " + std::to_string(i)});
    ASSERT_EQ(result.error, CallError::kNone) << i;
    EXPECT_EQ(result.reply.text, "answer " + std::to_string(i));
  }
  Remote<EchoInterface> echo = Open<EchoInterface>();
  EXPECT_EQ(echo.CallSync<EchoSync>({"still here"}).reply.text, "still here");
}

TEST_F(TwoProcessTest, ChildKilledMidCallGivesAnErrorAndADisconnect) {
  struct Case {
    const char* name;
    bool sync;
  };
  for (Case c : {Case{"async", false}, Case{"sync", true}}) {
    SCOPED_TRACE(c.name);
    channel_disconnected_ = false;
    Launch(kServiceRole);
    Remote<EchoInterface> echo = Open<EchoInterface>();
    RunLoop disconnected;
    echo.set_disconnect_handler(disconnected.QuitClosure());
    CallError error = c.sync ? echo.CallSync<DieMidCall>({}).error
                             : CallAndWait<DieMidCall>(echo, {}).error;
    EXPECT_EQ(error, CallError::kDisconnected);
    ASSERT_TRUE(RunLoopWithDeadline(disconnected));
    EXPECT_FALSE(echo.is_connected());
    // A sync call to a peer that is gone fails at once.
    EXPECT_EQ(echo.CallSync<EchoSync>({"anyone?"}).error,
              CallError::kDisconnected);
    ASSERT_TRUE(WaitForChannelDisconnect());
    std::optional<TerminationInfo> info = child_.WaitForExit(kTestDeadlineMs);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, TerminationStatus::kKilled);
    channel_ = nullptr;
    child_ = ChildProcess();
  }
}

TEST_F(TwoProcessTest, DescriptorsPassBothWays) {
  Launch(kServiceRole);
  Remote<EchoInterface> echo = Open<EchoInterface>();
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  ScopedFd read_end(fds[0]);
  FdRecord params;
  params.fd.reset(fds[1]);
  params.text = "written by the parent";
  CallResult<FdRecord> result = CallAndWait<SwapFds>(echo, std::move(params));
  ASSERT_TRUE(result.ok()) << CallErrorName(result.error);
  // The child wrote into our pipe and closed its copy; ours went with the
  // message.
  EXPECT_EQ(ReadAll(read_end.get()), "written by the parent");
  ASSERT_TRUE(result.reply.fd.is_valid());
  EXPECT_EQ(result.reply.text, "child");
  EXPECT_EQ(ReadAll(result.reply.fd.get()), "written by the child");
}

TEST_F(TwoProcessTest, DisconnectCarriesTheReason) {
  Launch(kServiceRole);
  Remote<EchoInterface> echo = Open<EchoInterface>();
  RunLoop loop;
  std::optional<DisconnectReason> reason;
  echo.set_disconnect_with_reason_handler(BindOnce(
      [](std::optional<DisconnectReason>* out, RepeatingClosure quit,
         std::optional<DisconnectReason> in) {
        *out = std::move(in);
        quit.Run();
      },
      Unretained(&reason), loop.QuitClosure()));
  // An exit code of -1 travels as 4294967295.
  echo.Send<CloseWithReason>({uint32_t(-1), "script exited"});
  ASSERT_TRUE(RunLoopWithDeadline(loop));
  ASSERT_TRUE(reason);
  EXPECT_EQ(reason->code, 4294967295u);
  EXPECT_EQ(reason->description, "script exited");
  // The channel itself stays up for the other interfaces.
  Remote<EchoInterface> other = Open<EchoInterface>();
  EXPECT_EQ(other.CallSync<EchoSync>({"x"}).reply.text, "x");
}

TEST_F(TwoProcessTest, InterfaceWithoutBinderClosesWithAReason) {
  Launch(kServiceRole);
  Remote<UnknownInterface> remote = Open<UnknownInterface>();
  RunLoop loop;
  std::optional<DisconnectReason> reason;
  remote.set_disconnect_with_reason_handler(BindOnce(
      [](std::optional<DisconnectReason>* out, RepeatingClosure quit,
         std::optional<DisconnectReason> in) {
        *out = std::move(in);
        quit.Run();
      },
      Unretained(&reason), loop.QuitClosure()));
  ASSERT_TRUE(RunLoopWithDeadline(loop));
  ASSERT_TRUE(reason);
  EXPECT_EQ(reason->code, Channel::kNoBinderReason);
  EXPECT_NE(reason->description.find("vornelle.test.Nobody"),
            std::string::npos);
}

TEST_F(TwoProcessTest, MalformedMessagesAreRejectedAndNeverDispatched) {
  const char* expected[] = {"unknown message id 0x00000777",
                            "message 0x00000001",
                            "one-way method called with a response expected"};
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(expected[which]);
    std::vector<std::string> reports;
    SetBadMessageObserverForTesting(BindRepeating(
        [](std::vector<std::string>* reports, const std::string& report) {
          reports->push_back(report);
        },
        Unretained(&reports)));
    int dispatched = 0;
    std::vector<std::string> handled;
    std::unique_ptr<Receiver<HostInterface>> host;
    channel_disconnected_ = false;
    Launch(
        kBadSenderRole, {"--case=" + std::to_string(which)},
        BindOnce(
            [](std::unique_ptr<Receiver<HostInterface>>* host, int* dispatched,
               std::vector<std::string>* handled, Channel* channel) {
              // The owner hears of the bad message (before the cut-off).
              channel->SetBadMessageHandler(BindOnce(
                  [](std::vector<std::string>* handled,
                     const std::string& report) {
                    handled->push_back(report);
                  },
                  Unretained(handled)));
              channel->AddInterfaceBinder(
                  HostInterface::kName,
                  BindRepeating(
                      [](std::unique_ptr<Receiver<HostInterface>>* host,
                         int* dispatched, ScopedEndpoint end) {
                        *host = std::make_unique<Receiver<HostInterface>>(
                            PendingReceiver<HostInterface>(std::move(end)));
                        (*host)->On<HostReport>(BindRepeating(
                            // The method's signature takes the record by
                            // value; only its arrival counts here.
                            // NOLINTNEXTLINE(performance-unnecessary-value-param)
                            [](int* dispatched, TextRecord) { ++*dispatched; },
                            Unretained(dispatched)));
                      },
                      Unretained(host), Unretained(dispatched)));
            },
            Unretained(&host), Unretained(&dispatched), Unretained(&handled)));
    // The parent cuts the child off; the child then ends by itself.
    ASSERT_TRUE(WaitForChannelDisconnect());
    std::optional<TerminationInfo> info = child_.WaitForExit(kTestDeadlineMs);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, TerminationStatus::kNormalExit);
    EXPECT_EQ(dispatched, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("vornelle.test.Host"), std::string::npos)
        << reports[0];
    EXPECT_NE(reports[0].find(expected[which]), std::string::npos)
        << reports[0];
    EXPECT_EQ(handled, reports);
    SetBadMessageObserverForTesting({});
    host.reset();
    channel_ = nullptr;
    child_ = ChildProcess();
  }
}

TEST_F(TwoProcessTest, OrderIsKeptAcrossInterfacesOnOneChannel) {
  Launch(kServiceRole);
  Remote<OrderInterface> a = Open<OrderInterface>();
  Remote<OrderInterface> b = Open<OrderInterface>();
  Remote<OrderInterface> carried;
  uint32_t seq = 0;
  std::vector<uint32_t> expected;
  auto record = [&](Remote<OrderInterface>& remote) {
    remote.Send<RecordSeq>({++seq});
    expected.push_back(seq);
  };
  for (int round = 0; round < 50; ++round) {
    record(a);
    record(b);
    if (round == 10) {
      // An end sent in a message on `a`: what goes to it later is ordered after
      // that message.
      AttachRecord attach;
      attach.seq = ++seq;
      attach.receiver = carried.BindNewPipeAndPassReceiver();
      expected.push_back(seq);
      a.Send<Attach>(std::move(attach));
    }
    if (round >= 10)
      record(carried);
  }
  CallResult<LogRecord> log = CallAndWait<GetLog>(b, {});
  ASSERT_TRUE(log.ok()) << CallErrorName(log.error);
  EXPECT_EQ(log.reply.seqs, expected);
}

// A thread with an IO pump that every end of the channel is bound on reads the
// socket itself: replies reach it while the IO thread is held, in the order
// the child sent them across pipes. The ends are bound at once after Start(),
// mostly before the IO thread has taken the socket up; in the last case the
// calls race the IO thread handing reading over.
TEST_F(TwoProcessTest, ThreadThatBindsEveryEndReadsTheSocketItself) {
  const struct {
    const char* name;
    bool hold_io;
  } kCases[] = {
      {"IO held", true},
      {"calls racing the hand-over", false},
  };
  constexpr int kCalls = 90;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Launch(kServiceRole);
    std::vector<Remote<EchoInterface>> remotes;
    for (int i = 0; i < 3; ++i)
      remotes.push_back(Open<EchoInterface>());
    std::optional<IoThreadHold> hold;
    if (c.hold_io) {
      // Until a first reply the IO thread may still be the one reading.
      CallResult<TextRecord> warm = CallAndWait<Echo>(remotes[0], {"warm"});
      ASSERT_TRUE(warm.ok()) << CallErrorName(warm.error);
      hold.emplace(io_);
    }
    std::vector<int> order;
    RunLoop loop;
    for (int i = 0; i < kCalls; ++i) {
      remotes[i % remotes.size()].Call<Echo>(
          {std::to_string(i)},
          BindOnce(
              // The reply callback's signature takes the result by value.
              [](std::vector<int>* order, const RepeatingClosure& quit,
                 // NOLINTNEXTLINE(performance-unnecessary-value-param)
                 CallResult<TextRecord> result) {
                order->push_back(result.ok() ? std::stoi(result.reply.text)
                                             : -1);
                if (order->size() == kCalls)
                  quit.Run();
              },
              Unretained(&order), loop.QuitClosure()));
    }
    const bool all_replied = RunLoopWithDeadline(loop);
    hold.reset();
    ASSERT_TRUE(all_replied) << order.size() << " replies";
    std::vector<int> expected(kCalls);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    remotes.clear();
    EndChild();
  }
}

// A malformed message the receiving thread read itself (the IO thread held)
// is reported and never dispatched; the cut-off reaches the channel once the
// IO thread runs again.
TEST_F(TwoProcessTest, BadMessageReadByTheReceivingThreadIsNeverDispatched) {
  for (uint32_t which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    std::vector<std::string> reports;
    RunLoop reported;
    SetBadMessageObserverForTesting(BindRepeating(
        [](std::vector<std::string>* reports, RepeatingClosure quit,
           const std::string& report) {
          reports->push_back(report);
          quit.Run();
        },
        Unretained(&reports), reported.QuitClosure()));
    Launch(kServiceRole);
    Remote<EchoInterface> echo = Open<EchoInterface>();
    Receiver<HostInterface> host;
    HostRecord introduce;
    introduce.host = host.BindNewPipeAndPassRemote();
    int dispatched = 0;
    host.On<HostReport>(BindRepeating(
        // The method's signature takes the record by value; only its arrival
        // counts here.
        // NOLINTNEXTLINE(performance-unnecessary-value-param)
        [](int* dispatched, TextRecord) { ++*dispatched; },
        Unretained(&dispatched)));
    echo.Send<Introduce>(std::move(introduce));
    CallResult<TextRecord> warm = CallAndWait<Echo>(echo, {"warm"});
    ASSERT_TRUE(warm.ok()) << CallErrorName(warm.error);
    {
      IoThreadHold hold(io_);
      echo.Send<SendBadHostMessage>({which});
      ASSERT_TRUE(RunLoopWithDeadline(reported));
      EXPECT_EQ(dispatched, 0);
    }
    ASSERT_TRUE(WaitForChannelDisconnect());
    EXPECT_EQ(dispatched, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("vornelle.test.Host"), std::string::npos)
        << reports[0];
    SetBadMessageObserverForTesting({});
    EndChild();
  }
}

TEST_F(TwoProcessTest, DataPipeBackPressureAndPeerClose) {
  Launch(kServiceRole);
  Remote<EchoInterface> echo = Open<EchoInterface>();
  std::optional<DataPipe> pipe = CreateDataPipe(4096);
  ASSERT_TRUE(pipe);
  // Nobody reads yet: the producer fills the capacity, then must wait.
  std::vector<uint8_t> chunk(1000);
  for (size_t i = 0; i < chunk.size(); ++i)
    chunk[i] = uint8_t(i * 13 + 1);
  uint64_t written = 0, sum = 0;
  auto write_some = [&](std::span<const uint8_t> bytes) {
    size_t n = 0;
    DataPipeResult result = pipe->producer.Write(bytes, &n);
    for (size_t i = 0; i < n; ++i)
      sum += bytes[i];
    written += n;
    return result;
  };
  while (write_some(chunk) == DataPipeResult::kOk) {
  }
  EXPECT_GT(written, 0u);
  EXPECT_LE(written, pipe->capacity);

  // The child drains the pipe; the parent writes the rest as room appears, then
  // closes.
  constexpr uint64_t kTotal = 256 * 1024;
  RunLoop replied;
  CallResult<ConsumeReply> reply;
  ConsumeParams params;
  params.consumer = std::move(pipe->consumer);
  echo.Call<Consume>(
      std::move(params),
      BindOnce(
          [](CallResult<ConsumeReply>* out, RepeatingClosure quit,
             CallResult<ConsumeReply> in) {
            *out = in;
            quit.Run();
          },
          Unretained(&reply), replied.QuitClosure()));
  std::function<DataPipeResult(std::span<const uint8_t>)> write_function =
      write_some;
  DataPipeWatcher watcher;
  RepeatingClosure on_writable = BindRepeating(
      [](DataPipe* pipe, DataPipeWatcher* watcher, uint64_t* written,
         const std::function<DataPipeResult(std::span<const uint8_t>)>*
             write_some,
         const std::vector<uint8_t>* chunk) {
        while (*written < kTotal) {
          size_t left =
              size_t(std::min<uint64_t>(chunk->size(), kTotal - *written));
          DataPipeResult result = (*write_some)(std::span(chunk->data(), left));
          if (result == DataPipeResult::kShouldWait) {
            watcher->Arm();
            return;
          }
          ASSERT_EQ(result, DataPipeResult::kOk);
        }
        pipe->producer.Close();
      },
      Unretained(&*pipe), Unretained(&watcher), Unretained(&written),
      Unretained(&write_function), Unretained(&chunk));
  ASSERT_TRUE(watcher.Watch(pipe->producer, on_writable));
  ASSERT_TRUE(RunLoopWithDeadline(replied));
  ASSERT_TRUE(reply.ok()) << CallErrorName(reply.error);
  EXPECT_EQ(reply.reply.total, kTotal);
  EXPECT_EQ(reply.reply.sum, sum);
}

}  // namespace
}  // namespace engine::ipc

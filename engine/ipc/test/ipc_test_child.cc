// Child roles of the two-process IPC tests.
#include "engine/ipc/test/ipc_test_child.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/message_pump_type.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_executor.h"
#include "engine/base/thread.h"
#include "engine/base/waitable_event.h"
#include "engine/ipc/channel.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "engine/ipc/test/test_deadline.h"
#include "engine/ipc/test/test_interfaces.h"
#include "engine/process/process_switches.h"

namespace engine::ipc::test {

namespace {

// Ends the child with kChildDeadlineExitCode if its role is not over by the
// deadline (twice the parent's, whose watchdog normally kills it first): no
// wait of the child, a sync call to the parent included, outlives it.
class ChildDeadline {
 public:
  // Members are initialised in declaration order, so over_ exists before the guard thread starts
  // to wait on it.
  ChildDeadline() : thread_(&ChildDeadline::Guard, this) {}
  // The signal makes Guard return at once. Without it, join would block until the deadline and the
  // child would exit with the deadline code although its role had ended.
  ~ChildDeadline() {
    over_.Signal();
    thread_.join();
  }

 private:
  void Guard() {
    // True means the role ended in time. The wait is 2 * 60 = 120 s.
    if (over_.TimedWait(kTestDeadline * 2))
      return;
    fprintf(stderr, "IPC test child %d still running after its deadline\n",
            int(getpid()));
    // _exit runs no atexit handlers or static destructors, which could wait on, or race with, the
    // thread that is still stuck.
    _exit(kChildDeadlineExitCode);
  }

  WaitableEvent over_;
  std::thread thread_;
};

// Reads one data pipe to its end, then answers.
class PipeDrainer {
 public:
  // The watcher's callback holds a bare pointer to this object, so a drainer must not move;
  // Services keeps each one in a unique_ptr. watcher_ is declared after consumer_ and so is
  // destroyed before the pipe it watches.
  PipeDrainer(DataPipeConsumer consumer, ReplyCallback<ConsumeReply> reply)
      : consumer_(std::move(consumer)), reply_(std::move(reply)) {
    watcher_.Watch(consumer_,
                   BindRepeating(&PipeDrainer::OnReady, Unretained(this)));
  }

 private:
  // Reads until the pipe is empty or its writer has closed. The totals are members, so a later run
  // carries on where the last one stopped.
  void OnReady() {
    uint8_t buffer[4096];
    for (;;) {
      size_t n = 0;
      DataPipeResult result = consumer_.Read(buffer, &n);
      if (result == DataPipeResult::kShouldWait) {
        watcher_.Arm();
        return;
      }
      if (result == DataPipeResult::kPeerClosed) {
        if (reply_)
          std::move(reply_).Run(ConsumeReply{total_, sum_});
        return;
      }
      total_ += n;
      // Adds byte values in 64 bits, so nothing wraps at 256: the bytes 1, 2, 3 and 255 give a
      // total of 4 and a sum of 261.
      for (size_t i = 0; i < n; ++i)
        sum_ += buffer[i];
    }
  }

  DataPipeConsumer consumer_;
  ReplyCallback<ConsumeReply> reply_;
  DataPipeWatcher watcher_;
  uint64_t total_ = 0;
  uint64_t sum_ = 0;
};

void SendBadMessage(Remote<HostInterface>& host, int which);

// Each bound end gets its own receiver, but the handlers share one order log, one pair of bulk
// counters and one host remote. They hold this object unretained, so it must stay in place while
// they can run.
class Services {
 public:
  explicit Services(Channel* channel) {
    channel->AddInterfaceBinder(
        EchoInterface::kName,
        BindRepeating(&Services::BindEcho, Unretained(this)));
    channel->AddInterfaceBinder(
        OrderInterface::kName,
        BindRepeating(&Services::BindOrder, Unretained(this)));
  }

 private:
  // r points at the heap object, so it stays valid when the unique_ptr moves into echo_receivers_
  // at the end and when that vector grows. Entries are not removed before Services is destroyed.
  void BindEcho(ScopedEndpoint end) {
    auto receiver = std::make_unique<Receiver<EchoInterface>>(
        PendingReceiver<EchoInterface>(std::move(end)));
    Receiver<EchoInterface>* r = receiver.get();
    auto echo = [](TextRecord params, ReplyCallback<TextRecord> reply) {
      std::move(reply).Run(std::move(params));
    };
    r->On<Echo>(BindRepeating(echo));
    r->On<EchoSync>(BindRepeating(echo));
    r->On<DropReply>(
        BindRepeating([](EmptyRecord, ReplyCallback<TextRecord> reply) {}));
    r->On<DieMidCall>(
        BindRepeating([](EmptyRecord, ReplyCallback<EmptyRecord>) {
          // SIGKILL cannot be caught, so no reply is sent and no destructor runs.
          kill(getpid(), SIGKILL);
        }));
    r->On<SwapFds>(
        BindRepeating([](FdRecord params, ReplyCallback<FdRecord> reply) {
          (void)!write(params.fd.get(), params.text.data(), params.text.size());
          // A pipe's reader sees end of file only when every write end is closed, so this copy is
          // dropped before answering.
          params.fd.reset();
          int fds[2];
          FdRecord answer;
          // If no pipe can be made, the answer still goes out, with no descriptor and an empty
          // text.
          if (pipe2(fds, O_CLOEXEC) == 0) {
            const char kText[] = "written by the child";
            (void)!write(fds[1], kText, strlen(kText));
            // With the write end closed, the reader gets the text and then end of file. The short
            // text fits in the pipe's buffer, so the write above needs no reader yet.
            close(fds[1]);
            answer.fd.reset(fds[0]);
            answer.text = "child";
          }
          std::move(reply).Run(std::move(answer));
        }));
    // The methods' signatures take their records by value.
    r->On<CloseWithReason>(BindRepeating(
        // NOLINTNEXTLINE(performance-unnecessary-value-param)
        [](Receiver<EchoInterface>* r, ReasonRecord params) {
          r->ResetWithReason(params.code, params.description);
        },
        Unretained(r)));
    r->On<AnswerAndClose>(BindRepeating(
        [](Receiver<EchoInterface>* r, TextRecord params,
           ReplyCallback<TextRecord> reply) {
          // The answer has to go first, since the next line closes the end it belongs to.
          std::move(reply).Run(std::move(params));
          r->ResetWithReason(1, "answered");
        },
        Unretained(r)));
    r->On<Consume>(BindRepeating(
        [](Services* self, ConsumeParams params,
           ReplyCallback<ConsumeReply> reply) {
          // The handler returns without answering: the drainer takes over the reply and runs it
          // from OnReady once the pipe's writer has closed.
          self->drainers_.push_back(std::make_unique<PipeDrainer>(
              std::move(params.consumer), std::move(reply)));
        },
        Unretained(this)));
    r->On<Bulk>(BindRepeating(
        // NOLINTNEXTLINE(performance-unnecessary-value-param)
        [](Services* self, BytesRecord params) {
          self->bulk_bytes_ += params.bytes.size();
          self->bulk_messages_++;
        },
        Unretained(this)));
    r->On<BulkDone>(BindRepeating(
        [](Services* self, EmptyRecord, ReplyCallback<ConsumeReply> reply) {
          // ConsumeReply is reused here: total carries the bytes and sum the number of messages.
          // Three Bulk messages of 100 bytes answer {300, 3}, and the counters then restart for
          // the next round.
          std::move(reply).Run(
              ConsumeReply{self->bulk_bytes_, self->bulk_messages_});
          self->bulk_bytes_ = self->bulk_messages_ = 0;
        },
        Unretained(this)));
    r->On<Introduce>(BindRepeating(
        [](Services* self, HostRecord params) {
          // CallHostBack, CallHostNow and SendBadHostMessage all use host_, so Introduce has to be
          // handled before them.
          self->host_.Bind(std::move(params.host));
        },
        Unretained(this)));
    r->On<CallHostBack>(BindRepeating(
        [](Services* self, TextRecord params, ReplyCallback<TextRecord> reply) {
          // Copies the text, so this must come before the call below moves it away. For "x" the
          // host is sent the report "before x" and then the sync call with "x".
          self->host_.Send<HostReport>({"before " + params.text});
          CallResult<TextRecord> answer =
              self->host_.CallSync<HostEchoSync>({std::move(params.text)});
          // A failed call is answered with the error's name, so the parent gets a reply either
          // way.
          std::move(reply).Run(
              {answer.ok() ? answer.reply.text
                           : std::string(CallErrorName(answer.error))});
        },
        Unretained(this)));
    r->On<CallHostNow>(BindRepeating(
        [](Services* self, TextRecord params) {
          CallResult<TextRecord> answer =
              self->host_.CallSync<HostEchoSync>({std::move(params.text)});
          self->host_.Send<HostReport>(
              {"got " + (answer.ok()
                             ? answer.reply.text
                             : std::string(CallErrorName(answer.error)))});
        },
        Unretained(this)));
    r->On<SendBadHostMessage>(BindRepeating(
        [](Services* self, SeqRecord params) {
          SendBadMessage(self->host_, int(params.seq));
        },
        Unretained(this)));
    r->On<UseEcho>(BindRepeating(&Services::UseEchoTarget, Unretained(this)));
    r->On<UseOrder>(BindRepeating(&Services::UseOrderTarget, Unretained(this)));
    echo_receivers_.push_back(std::move(receiver));
  }

  // The echo's result and the disconnect each fill one half of a shared State, and whichever comes
  // second sends the reply. With text "hi" and close code 7, a normal run answers "hi|7:closed
  // hi".
  void UseEchoTarget(UseEchoParams params, ReplyCallback<TextRecord> reply) {
    auto target =
        std::make_unique<Remote<EchoInterface>>(std::move(params.target));
    Remote<EchoInterface>* remote = target.get();
    echo_targets_.push_back(std::move(target));
    // Answered once both the echo's outcome and the disconnect are in, in
    // whichever order they come.
    struct State {
      std::optional<std::string> echo;
      std::optional<std::string> seen;
      ReplyCallback<TextRecord> reply;
      void MaybeReply() {
        if (echo && seen && reply)
          std::move(reply).Run({*echo + "|" + *seen});
      }
    };
    // Both callbacks hold the state, so it lives until the later of them is gone, long after this
    // method has returned.
    auto state = std::make_shared<State>();
    state->reply = std::move(reply);
    remote->set_disconnect_with_reason_handler(BindOnce(
        [](std::shared_ptr<State> state,
           std::optional<DisconnectReason> reason) {
          state->seen =
              reason ? std::to_string(reason->code) + ":" + reason->description
                     : std::string("none");
          state->MaybeReply();
        },
        state));
    remote->Call<Echo>(
        {params.text},
        BindOnce(
            [](Remote<EchoInterface>* remote, std::shared_ptr<State> state,
               uint32_t code, const std::string& text,
               CallResult<TextRecord> result) {
              state->echo = result.ok()
                                ? std::move(result.reply.text)
                                : std::string(CallErrorName(result.error));
              // After a failed echo the target may already be gone; the close request is then
              // skipped and the disconnect handler supplies the other half.
              if (remote->is_connected())
                remote->Send<CloseWithReason>({code, "closed " + text});
              state->MaybeReply();
            },
            Unretained(remote), state, params.close_code, params.text));
  }

  // GetLog goes through the same remote after the numbered messages, so its answer can include
  // them: a count of 3 sends 1, 2, 3 and then asks. A count of 0 only asks.
  void UseOrderTarget(UseOrderParams params, ReplyCallback<LogRecord> reply) {
    auto target =
        std::make_unique<Remote<OrderInterface>>(std::move(params.target));
    for (uint32_t seq = 1; seq <= params.count; ++seq)
      target->Send<RecordSeq>({seq});
    target->Call<GetLog>(
        {}, BindOnce(
                [](ReplyCallback<LogRecord> reply, CallResult<LogRecord> log) {
                  std::move(reply).Run(std::move(log.reply));
                },
                std::move(reply)));
    // Keeps the remote alive after this method returns, as the answer to GetLog arrives later.
    order_targets_.push_back(std::move(target));
  }

  void BindOrder(ScopedEndpoint end) {
    AddOrderReceiver(PendingReceiver<OrderInterface>(std::move(end)));
  }

  // Serves both ends bound by name and ends carried by Attach, so all of them write to the same
  // log_.
  void AddOrderReceiver(PendingReceiver<OrderInterface> pending) {
    auto receiver =
        std::make_unique<Receiver<OrderInterface>>(std::move(pending));
    receiver->On<RecordSeq>(BindRepeating(
        [](Services* self, SeqRecord params) {
          self->log_.push_back(params.seq);
        },
        Unretained(this)));
    receiver->On<Attach>(BindRepeating(
        [](Services* self, AttachRecord params) {
          // Logged before the carried end is bound, so its number precedes whatever arrives
          // through that end. Binding grows order_receivers_ while one of its receivers is running
          // this handler, which works because the vector holds pointers and the receivers stay
          // put.
          self->log_.push_back(params.seq);
          self->AddOrderReceiver(std::move(params.receiver));
        },
        Unretained(this)));
    receiver->On<GetLog>(BindRepeating(
        [](Services* self, EmptyRecord, ReplyCallback<LogRecord> reply) {
          // Answers with a copy; the log is not cleared, so later calls see the earlier numbers
          // too.
          std::move(reply).Run(LogRecord{self->log_});
        },
        Unretained(this)));
    order_receivers_.push_back(std::move(receiver));
  }

  Remote<HostInterface> host_;
  std::vector<std::unique_ptr<Remote<EchoInterface>>> echo_targets_;
  std::vector<std::unique_ptr<Remote<OrderInterface>>> order_targets_;
  std::vector<std::unique_ptr<Receiver<EchoInterface>>> echo_receivers_;
  std::vector<std::unique_ptr<Receiver<OrderInterface>>> order_receivers_;
  std::list<std::unique_ptr<PipeDrainer>> drainers_;
  std::vector<uint32_t> log_;
  uint64_t bulk_bytes_ = 0;
  uint64_t bulk_messages_ = 0;
};

// Builds a valid HostReport and then overwrites single header or payload fields, so that each case
// differs from a good message in one respect.
void SendBadMessage(Remote<HostInterface>& host, int which) {
  TextRecord good{"hello"};
  MessageBytes bytes = Message::Build(0, HostReport::kId, 0, 0, good).bytes();
  auto put32 = [&](size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
  };
  switch (which) {
    case 0:
      put32(12, 0x777);  // message id nobody declared
      break;
    // The array starts at 32 + 16 = 48 and its count lies 4 bytes in. A count of 1000 claims far
    // more than the 5 characters of "hello".
    case 1:
      // Payload at 32: the struct (16 bytes), then the string's array; its
      // count at 52.
      put32(52, 1000);
      break;
    // Case 2, and any other number, marks the one-way HostReport as expecting a response.
    default:
      put32(16, Message::kExpectsResponse);
      put32(24, 1);
      break;
  }
  Message raw;
  const char* error = nullptr;
  // Only bytes that Parse accepts are sent, so a case must carry a fault that Parse lets through.
  // Sending through the internal client bypasses the typed Send.
  if (Message::Parse(std::move(bytes), {}, &raw, &error))
    host.internal_client()->Send(std::move(raw));
}

}  // namespace

// RunIpcTestChild does not reject other roles: it would serve nothing and wait for the disconnect,
// so ask here first.
bool IsIpcTestChildRole(const std::string& role) {
  return role == kServiceRole || role == kBadSenderRole;
}

int RunIpcTestChild(const std::string& role, int argc, char** argv) {
  // Declared first and so destroyed last: the deadline also covers the shutdown and the IO
  // thread's stop below.
  ChildDeadline deadline;
  SingleThreadTaskExecutor executor(MessagePumpType::kIO);
  Thread io("IO");
  if (!io.StartWithOptions({.message_pump_type = MessagePumpType::kIO}))
    return 3;
  ScopedFd fd = TakeInheritedIpcFd(argc, argv);
  if (!fd.is_valid())
    return 2;
  scoped_refptr<Channel> channel =
      Channel::Create(std::move(fd), Channel::Side::kChild, io.task_runner());
  RunLoop loop;
  // Set before Start, so that a parent that goes away early still ends the loop.
  channel->SetDisconnectHandler(loop.QuitClosure());
  {
    // This scope destroys the receivers and remotes before the channel is shut down.
    std::unique_ptr<Services> services;
    Remote<HostInterface> host;
    // The binders are registered before the channel starts, so they are in place for the parent's
    // first request.
    if (role == kServiceRole)
      services = std::make_unique<Services>(channel.get());
    channel->Start();
    if (role == kBadSenderRole) {
      channel->BindInterface(HostInterface::kName,
                             host.BindNewPipeAndPassReceiver().PassEndpoint());
      // A missing switch means case 0, as does a value that atoi cannot read as a number.
      std::optional<std::string> which = FindSwitchInArgv(argc, argv, "case");
      SendBadMessage(host, which ? atoi(which->c_str()) : 0);
    }
    loop.Run();
  }
  // The channel was given the IO thread's task runner, so it is shut down and released while that
  // thread still runs.
  channel->ShutDown();
  channel = nullptr;
  io.Stop();
  return 0;
}

}  // namespace engine::ipc::test

// IPC between two processes against the raw socket it rides on, both measured
// in this run: a 64-byte round trip (a sync call answered by the child, against
// a socketpair ping-pong) and 1 MiB sent one way and acknowledged (a one-way
// message of 1 MiB plus a sync call, against 1 MiB written to the socket plus a
// one-byte answer). The binary re-executes itself as the child with
// --type=<role>.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "engine/base/bind.h"
#include "engine/base/message_pump_type.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_executor.h"
#include "engine/base/thread.h"
#include "engine/ipc/channel.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "engine/ipc/shared_bytes.h"
#include "engine/process/child_process_launcher.h"
#include "engine/process/process_switches.h"

namespace {

using namespace engine;
using namespace engine::ipc;

// Measures IPC against a bare socket by pairing each IPC benchmark with a raw twin that moves the
// same number of bytes. main() decides the role: without the process-type switch it runs the
// benchmarks, with it the binary becomes one of two children. Each benchmark launches its own
// child over a new socketpair. The raw child answers a small byte protocol, while the IPC child
// serves BenchInterface over a Channel. Both children end when the parent drops its side of the
// connection, so teardown has to disconnect first and wait afterwards.
constexpr size_t kSmall = 64;
constexpr size_t kLarge = 1 << 20;
// Large enough that messages ride in sealed memory.
constexpr size_t kHuge = 16 << 20;
constexpr char kRawRole[] = "bench-raw";
constexpr char kIpcRole[] = "bench-ipc";

struct Bytes {
  std::vector<uint8_t> bytes;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Bytes::bytes));
  }
};
// Bulk payloads travel as SharedBytes: the sender's bytes are encoded without
// a copy of their own, the receiver views them where they arrived.
struct Bulk {
  SharedBytes bytes;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Bulk::bytes));
  }
};
// The running total of pushed bytes since the child started, not the size of the last message.
struct Count {
  uint64_t bytes = 0;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Count::bytes));
  }
};
// The child registers its binder under this name and the parent asks for the same name, so both
// sides must use the one constant.
struct BenchInterface {
  static constexpr char kName[] = "vornelle.bench.Ipc";
};
using EchoSync = CallMethod<BenchInterface, 1, Bytes, Bytes, kSyncCall>;
using Push = OneWayMethod<BenchInterface, 2, Bulk>;
using Received = CallMethod<BenchInterface, 3, Bytes, Count, kSyncCall>;

// A stream socket may deliver less than was asked for, so the loop advances until the full size is
// there: 64 bytes may come as 40 and then 24. End of file and errors both give false, and a size
// of 0 gives true without reading.
bool ReadFully(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = read(fd, data, size);
    if (n <= 0)
      return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool WriteFully(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    // With MSG_NOSIGNAL a peer that has gone away shows up as a failed send instead of a SIGPIPE
    // that would kill the process.
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Raw child: a one-byte command, then 'p' echoes kSmall bytes, 'b' reads kLarge
// bytes ('h': kHuge bytes) and answers one byte.
int RunRawChild(int fd) {
  // Sized once for the largest command, so no allocation falls inside a measured exchange.
  std::vector<uint8_t> buffer(kHuge);
  uint8_t command;
  // The read fails when the parent closes its end between commands. That is the normal way out and
  // gives exit code 0, whereas a break in the middle of a payload gives 1.
  while (ReadFully(fd, &command, 1)) {
    if (command == 'p') {
      if (!ReadFully(fd, buffer.data(), kSmall) ||
          !WriteFully(fd, buffer.data(), kSmall))
        return 1;
    } else {
      size_t size = command == 'h' ? kHuge : kLarge;
      // The answer goes out after the whole payload has been read, so the parent's time covers
      // full delivery. The command byte itself serves as the answer.
      if (!ReadFully(fd, buffer.data(), size) || !WriteFully(fd, &command, 1))
        return 1;
    }
  }
  return 0;
}

// Serves the interface on this thread while the channel uses a separate IO thread, and returns
// once the channel has disconnected.
int RunIpcChild(ScopedFd fd) {
  SingleThreadTaskExecutor executor(MessagePumpType::kIO);
  Thread io("IO");
  io.StartWithOptions({.message_pump_type = MessagePumpType::kIO});
  scoped_refptr<Channel> channel =
      Channel::Create(std::move(fd), Channel::Side::kChild, io.task_runner());
  RunLoop loop;
  // This is what ends loop.Run() below. It is set before Start(), so the handler is in place by
  // the time the channel is running.
  channel->SetDisconnectHandler(loop.QuitClosure());
  // The binder and the handlers reach this pointer and the counter below through Unretained, so
  // both must outlive the loop that runs those callbacks.
  std::unique_ptr<Receiver<BenchInterface>> receiver;
  uint64_t received = 0;
  channel->AddInterfaceBinder(
      BenchInterface::kName,
      BindRepeating(
          [](std::unique_ptr<Receiver<BenchInterface>>* receiver,
             uint64_t* received, ScopedEndpoint end) {
            *receiver = std::make_unique<Receiver<BenchInterface>>(
                PendingReceiver<BenchInterface>(std::move(end)));
            (*receiver)->On<EchoSync>(
                BindRepeating([](Bytes params, ReplyCallback<Bytes> reply) {
                  // The request is moved straight into the reply, so the echo adds no copy of the
                  // payload here.
                  std::move(reply).Run(std::move(params));
                }));
            (*receiver)->On<Push>(BindRepeating(
                [](uint64_t* received, Bulk params) {
                  *received += params.bytes.size();
                },
                Unretained(received)));
            (*receiver)->On<Received>(BindRepeating(
                [](uint64_t* received, Bytes, ReplyCallback<Count> reply) {
                  std::move(reply).Run(Count{*received});
                },
                Unretained(received)));
          },
          Unretained(&receiver), Unretained(&received)));
  channel->Start();
  loop.Run();
  // The receiver goes before its channel is shut down, and the IO thread stops last because the
  // channel was created on its task runner.
  receiver.reset();
  channel->ShutDown();
  channel = nullptr;
  io.Stop();
  return 0;
}

// The parent's side of one child, launched for one benchmark.
struct Child {
  explicit Child(const char* role) {
    int sockets[2];
    // sockets[0] stays with the parent and sockets[1] goes to the child. Close-on-exec matters for
    // the parent's end: a copy of it inherited by the child would keep the connection open, and
    // the child would not see end of file.
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets);
    // The raw pair gets the send buffer a channel asks for, so the ratios
    // measure the IPC layer, not socket tuning.
    for (int fd : sockets) {
      int send_buffer = 1 << 20;
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof(send_buffer));
    }
    socket.reset(sockets[0]);
    LaunchOptions options;
    options.process_type = role;
    options.ipc_fd.reset(sockets[1]);
    std::string error;
    std::optional<LaunchedChild> launched =
        LaunchChildProcess(std::move(options), &error);
    if (launched)
      process = std::move(launched->process);
  }
  ~Child() {
    // Closing comes before waiting, since the raw child leaves its loop on end of file. For an
    // IpcChild the descriptor has already moved into the channel, whose shutdown plays this part.
    socket.reset();
    process.WaitForExit(10000);
  }
  ScopedFd socket;
  ChildProcess process;
};

// Started on first use and kept for the rest of the process, so successive IpcChild objects share
// one IO thread.
Thread* IoThread() {
  static Thread* thread = [] {
    auto* t = new Thread("IO");
    t->StartWithOptions({.message_pump_type = MessagePumpType::kIO});
    return t;
  }();
  return thread;
}

// Member order matters. The executor is built first and destroyed last, and the destructor body
// shuts the channel down before ~Child waits for the process to exit.
struct IpcChild {
  IpcChild() : child(kIpcRole) {
    channel = Channel::Create(std::move(child.socket), Channel::Side::kParent,
                              IoThread()->task_runner());
    channel->Start();
    channel->BindInterface(BenchInterface::kName,
                           remote.BindNewPipeAndPassReceiver().PassEndpoint());
  }
  ~IpcChild() {
    remote.reset();
    channel->ShutDown();
  }
  SingleThreadTaskExecutor executor{MessagePumpType::kIO};
  Child child;
  scoped_refptr<Channel> channel;
  Remote<BenchInterface> remote;
};

void BM_RawRoundTrip64(benchmark::State& state) {
  Child child(kRawRole);
  // Byte 0 is the command and the other 64 are payload. Each pass writes 65 bytes and reads 64
  // back at offset 1, which leaves the 'p' in place for the next pass.
  std::vector<uint8_t> buffer(kSmall + 1, 'x');
  buffer[0] = 'p';
  for (auto _ : state) {
    if (!WriteFully(child.socket.get(), buffer.data(), kSmall + 1) ||
        !ReadFully(child.socket.get(), buffer.data() + 1, kSmall)) {
      state.SkipWithError("raw child failed");
      break;
    }
  }
}
// Much of the work happens in the child, which this process's CPU time would miss. UseRealTime
// also adds the "/real_time" suffix that main() uses in the ratio names.
BENCHMARK(BM_RawRoundTrip64)->UseRealTime();

void BM_IpcRoundTrip64(benchmark::State& state) {
  IpcChild ipc;
  Bytes payload{std::vector<uint8_t>(kSmall, 'x')};
  for (auto _ : state) {
    CallResult<Bytes> result = ipc.remote.CallSync<EchoSync>(payload);
    if (!result.ok() || result.reply.bytes.size() != kSmall) {
      state.SkipWithError("ipc child failed");
      break;
    }
  }
}
BENCHMARK(BM_IpcRoundTrip64)->UseRealTime();

void RawBulk(benchmark::State& state, size_t size, char command) {
  Child child(kRawRole);
  std::vector<uint8_t> buffer(size + 1, 'y');
  buffer[0] = uint8_t(command);
  uint8_t ack;
  for (auto _ : state) {
    if (!WriteFully(child.socket.get(), buffer.data(), size + 1) ||
        !ReadFully(child.socket.get(), &ack, 1)) {
      state.SkipWithError("raw child failed");
      break;
    }
  }
  // Counts the one-way payload; the command byte and the answer are left out.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void IpcBulk(benchmark::State& state, size_t size) {
  IpcChild ipc;
  // Filled once before the loop, so creating the payload is not part of the measured time.
  SharedBytes bytes(std::vector<uint8_t>(size, 'y'));
  uint64_t sent = 0;
  for (auto _ : state) {
    ipc.remote.Send<Push>(Bulk{bytes});
    sent += size;
    // Send() is one-way, so this call is what makes the iteration wait for the child. The child
    // answers with its total so far, which is why sent accumulates too: after the third 1 MiB push
    // both must be 3145728. A lost push, or one handled after this call, shows as a mismatch.
    CallResult<Count> result = ipc.remote.CallSync<Received>(Bytes{});
    if (!result.ok() || result.reply.bytes != sent) {
      state.SkipWithError("ipc child failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_Raw1MiB(benchmark::State& state) {
  RawBulk(state, kLarge, 'b');
}
BENCHMARK(BM_Raw1MiB)->UseRealTime();

void BM_Ipc1MiB(benchmark::State& state) {
  IpcBulk(state, kLarge);
}
BENCHMARK(BM_Ipc1MiB)->UseRealTime();

void BM_Raw16MiB(benchmark::State& state) {
  RawBulk(state, kHuge, 'h');
}
BENCHMARK(BM_Raw16MiB)->UseRealTime();

void BM_Ipc16MiB(benchmark::State& state) {
  IpcBulk(state, kHuge);
}
BENCHMARK(BM_Ipc16MiB)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> role =
      FindSwitchInArgv(argc, argv, kProcessTypeSwitch);
  if (role) {
    ScopedFd fd = TakeInheritedIpcFd(argc, argv);
    if (!fd.is_valid())
      return 2;
    // Any role other than kRawRole runs the IPC child.
    return *role == kRawRole ? RunRawChild(fd.get())
                             : RunIpcChild(std::move(fd));
  }
  // The names must match the registered benchmarks including their suffix. The 16 MiB pair is
  // measured but gets no ratio here.
  vornelle::bench::AddTimeRatio("ipc-rtt", "BM_IpcRoundTrip64/real_time",
                                "BM_RawRoundTrip64/real_time");
  vornelle::bench::AddTimeRatio("ipc-1mib", "BM_Ipc1MiB/real_time",
                                "BM_Raw1MiB/real_time");
  return vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
}

// Interfaces and records the two-process IPC tests and the benchmark speak.
#ifndef ENGINE_IPC_TEST_TEST_INTERFACES_H_
#define ENGINE_IPC_TEST_TEST_INTERFACES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ipc/data_pipe.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/pending_remote.h"
#include "engine/ipc/record_codec.h"

namespace engine::ipc::test {

struct EmptyRecord {
  static constexpr auto Fields() { return std::make_tuple(); }
};

struct TextRecord {
  std::string text;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&TextRecord::text));
  }
};

struct BytesRecord {
  std::vector<uint8_t> bytes;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&BytesRecord::bytes));
  }
};

struct FdRecord {
  ScopedFd fd;
  std::string text;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&FdRecord::fd),
                           RecordField(&FdRecord::text));
  }
};

struct ReasonRecord {
  uint32_t code = 0;
  std::string description;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&ReasonRecord::code),
                           RecordField(&ReasonRecord::description));
  }
};

struct ConsumeParams {
  DataPipeConsumer consumer;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&ConsumeParams::consumer));
  }
};

struct ConsumeReply {
  uint64_t total = 0;
  uint64_t sum = 0;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&ConsumeReply::total),
                           RecordField(&ConsumeReply::sum));
  }
};

// Implemented by the parent; children call it.
struct HostInterface {
  static constexpr char kName[] = "vornelle.test.Host";
};
using HostReport = OneWayMethod<HostInterface, 1, TextRecord>;
using HostEchoSync =
    CallMethod<HostInterface, 2, TextRecord, TextRecord, kSyncCall>;

struct HostRecord {
  PendingRemote<HostInterface> host;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&HostRecord::host));
  }
};

// Implemented by the child.
struct EchoInterface {
  static constexpr char kName[] = "vornelle.test.Echo";
};
using Echo = CallMethod<EchoInterface, 0x6B49F957, TextRecord, TextRecord>;
using EchoSync =
    CallMethod<EchoInterface, 0x354700FB, TextRecord, TextRecord, kSyncCall>;
// The child destroys the reply callback without running it.
using DropReply =
    CallMethod<EchoInterface, 0x0D0D0001, EmptyRecord, TextRecord, kSyncCall>;
// The child kills itself (SIGKILL) while handling the call.
using DieMidCall =
    CallMethod<EchoInterface, 0x0D0D0002, EmptyRecord, EmptyRecord, kSyncCall>;
// The child writes the text into the descriptor it gets and answers with the
// read end of a new pipe holding its own text.
using SwapFds = CallMethod<EchoInterface, 0x0D0D0003, FdRecord, FdRecord>;
// The child closes its end with this reason.
using CloseWithReason = OneWayMethod<EchoInterface, 0x0D0D0004, ReasonRecord>;
// The child reads the pipe to its end and answers with the byte count and sum.
using Consume =
    CallMethod<EchoInterface, 0x0D0D0005, ConsumeParams, ConsumeReply>;
// One-way bulk bytes (benchmark); answered in bulk by BulkDone.
using Bulk = OneWayMethod<EchoInterface, 0x0D0D0006, BytesRecord>;
using BulkDone =
    CallMethod<EchoInterface, 0x0D0D0007, EmptyRecord, ConsumeReply, kSyncCall>;
// The child answers with the text and closes its end at once.
using AnswerAndClose =
    CallMethod<EchoInterface, 0x0D0D0020, TextRecord, TextRecord, kSyncCall>;

// The child keeps the host end for the calls below.
using Introduce = OneWayMethod<EchoInterface, 0x0D0D0008, HostRecord>;
// The child reports "before <text>" (one-way), calls HostEchoSync(text) while
// the parent is blocked in this call, and answers with the host's reply.
using CallHostBack =
    CallMethod<EchoInterface, 0x0D0D0009, TextRecord, TextRecord, kSyncCall>;
// The child calls HostEchoSync(text) at once and reports "got <reply>".
using CallHostNow = OneWayMethod<EchoInterface, 0x0D0D000A, TextRecord>;

struct UseEchoParams {
  PendingRemote<EchoInterface> target;
  std::string text;
  uint32_t close_code = 0;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&UseEchoParams::target),
                           RecordField(&UseEchoParams::text),
                           RecordField(&UseEchoParams::close_code));
  }
};
// The child calls Echo(text) on the target, then asks it to close with
// (close_code, "closed <text>") and answers "<echo reply>|<code>:<description>"
// with the disconnect reason it saw ("none" when there was none).
using UseEcho =
    CallMethod<EchoInterface, 0x0D0D000B, UseEchoParams, TextRecord>;

// Implemented by the child: every end logs into one list, in delivery order.
struct OrderInterface {
  static constexpr char kName[] = "vornelle.test.Order";
};
struct SeqRecord {
  uint32_t seq = 0;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&SeqRecord::seq));
  }
};
struct AttachRecord {
  uint32_t seq = 0;
  PendingReceiver<OrderInterface> receiver;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&AttachRecord::seq),
                           RecordField(&AttachRecord::receiver));
  }
};
struct LogRecord {
  std::vector<uint32_t> seqs;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&LogRecord::seqs));
  }
};
using RecordSeq = OneWayMethod<OrderInterface, 1, SeqRecord>;
// Logs the seq and binds the carried end as one more Order receiver.
using Attach = OneWayMethod<OrderInterface, 2, AttachRecord>;
using GetLog = CallMethod<OrderInterface, 3, EmptyRecord, LogRecord>;

struct UseOrderParams {
  PendingRemote<OrderInterface> target;
  uint32_t count = 0;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&UseOrderParams::target),
                           RecordField(&UseOrderParams::count));
  }
};
// The child sends RecordSeq 1..count to the target, then answers with the
// target's GetLog.
using UseOrder =
    CallMethod<EchoInterface, 0x0D0D000C, UseOrderParams, LogRecord>;

// The child sends the host (see Introduce) malformed message `seq`, numbered
// as ipc-bad-sender's cases.
using SendBadHostMessage = OneWayMethod<EchoInterface, 0x0D0D000D, SeqRecord>;

}  // namespace engine::ipc::test

#endif  // ENGINE_IPC_TEST_TEST_INTERFACES_H_

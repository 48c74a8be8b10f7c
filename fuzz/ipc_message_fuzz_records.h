// The records the IPC message fuzz target decodes, shared with the program
// that writes its seed corpus: records of several shapes (nested, optional,
// arrays, bit arrays, enums, fields of later versions, descriptors and
// endpoints, shared bytes) and the channel's own control records.
#ifndef FUZZ_IPC_MESSAGE_FUZZ_RECORDS_H_
#define FUZZ_IPC_MESSAGE_FUZZ_RECORDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ipc/channel_control_records.h"
#include "engine/ipc/record_codec.h"
#include "engine/ipc/scoped_endpoint.h"
#include "engine/ipc/shared_bytes.h"
#include "engine/process/scoped_fd.h"

namespace fuzz_ipc {

using engine::ipc::RecordField;

// The channel's control messages.
using engine::ipc::kBindInterfaceName;
using engine::ipc::kControlInterfaceId;
using engine::ipc::kEndpointClosedName;
using engine::ipc::kHelloName;
using BindInterface = engine::ipc::BindInterfaceParams;
using EndpointClosed = engine::ipc::EndpointClosedParams;
using Hello = engine::ipc::HelloParams;

struct Inner {
  bool flag = false;
  std::string text;
  std::vector<uint8_t> bytes;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Inner::flag), RecordField(&Inner::text),
                           RecordField(&Inner::bytes));
  }
};

enum class Kind : int32_t { kA, kB, kMaxValue = kB };

struct Outer {
  std::u16string path;
  std::vector<std::string> arguments;
  std::optional<Inner> inner;
  std::vector<Inner> inners;
  std::vector<bool> bits;
  Kind kind = Kind::kA;
  engine::ScopedFd fd;
  double number = 0;
  std::vector<std::optional<std::vector<int32_t>>> nested;
  static constexpr auto Fields() {
    return std::make_tuple(
        RecordField(&Outer::path), RecordField(&Outer::arguments),
        RecordField(&Outer::inner), RecordField(&Outer::inners),
        RecordField(&Outer::bits), RecordField(&Outer::kind),
        RecordField(&Outer::fd), RecordField(&Outer::number, 1),
        RecordField(&Outer::nested, 1));
  }
};

// An older version of Outer (the fields of version 0 only), as an older peer
// writes it.
struct OuterVersion0 {
  std::u16string path;
  std::vector<std::string> arguments;
  std::optional<Inner> inner;
  std::vector<Inner> inners;
  std::vector<bool> bits;
  Kind kind = Kind::kA;
  engine::ScopedFd fd;
  static constexpr auto Fields() {
    return std::make_tuple(
        RecordField(&OuterVersion0::path),
        RecordField(&OuterVersion0::arguments),
        RecordField(&OuterVersion0::inner), RecordField(&OuterVersion0::inners),
        RecordField(&OuterVersion0::bits), RecordField(&OuterVersion0::kind),
        RecordField(&OuterVersion0::fd));
  }
};

// Descriptors and endpoints, several to a record, in arrays and optional.
struct Handles {
  std::vector<engine::ScopedFd> fds;
  engine::ipc::ScopedEndpoint end;
  std::optional<std::vector<engine::ipc::ScopedEndpoint>> more_ends;
  std::vector<Kind> kinds;
  static constexpr auto Fields() {
    return std::make_tuple(
        RecordField(&Handles::fds), RecordField(&Handles::end),
        RecordField(&Handles::more_ends), RecordField(&Handles::kinds));
  }
};

// Bulk bytes that a decode views in the message instead of copying.
struct Payload {
  engine::ipc::SharedBytes data;
  std::optional<engine::ipc::SharedBytes> more;
  std::vector<engine::ipc::SharedBytes> pieces;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Payload::data),
                           RecordField(&Payload::more),
                           RecordField(&Payload::pieces));
  }
};

struct Tree {
  std::vector<Tree> children;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Tree::children));
  }
};

}  // namespace fuzz_ipc

#endif  // FUZZ_IPC_MESSAGE_FUZZ_RECORDS_H_

// The records the IPC message fuzz target decodes, shared with the program
// that writes its seed corpus: records of several shapes (nested, optional,
// arrays, bit arrays, enums, fields of later versions, descriptors and
// endpoints, shared bytes) and the channel's control records, laid out as the
// channel lays out its own (their wire form must stay the channel's).
#ifndef FUZZ_IPC_MESSAGE_FUZZ_RECORDS_H_
#define FUZZ_IPC_MESSAGE_FUZZ_RECORDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ipc/record_codec.h"
#include "engine/ipc/scoped_endpoint.h"
#include "engine/ipc/shared_bytes.h"
#include "engine/process/scoped_fd.h"

namespace fuzz_ipc {

using engine::ipc::RecordField;

// Interface id and message names of the channel's control messages.
inline constexpr uint32_t kControlInterfaceId = 0xFFFFFFFFu;
inline constexpr uint32_t kHelloName = 0;
inline constexpr uint32_t kEndpointClosedName = 1;
inline constexpr uint32_t kBindInterfaceName = 2;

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

// The channel's control records.
struct Hello {
  uint32_t protocol = 0;
  int32_t pid = 0;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Hello::protocol),
                           RecordField(&Hello::pid));
  }
};

struct EndpointClosed {
  uint32_t id = 0;
  bool has_reason = false;
  uint32_t code = 0;
  std::string description;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&EndpointClosed::id),
                           RecordField(&EndpointClosed::has_reason),
                           RecordField(&EndpointClosed::code),
                           RecordField(&EndpointClosed::description));
  }
};

struct BindInterface {
  std::string name;
  engine::ipc::ScopedEndpoint end;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&BindInterface::name),
                           RecordField(&BindInterface::end));
  }
};

}  // namespace fuzz_ipc

#endif  // FUZZ_IPC_MESSAGE_FUZZ_RECORDS_H_

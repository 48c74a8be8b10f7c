// How an interface declares its methods for Remote and Receiver: each method is
// a type naming its interface, its 32-bit message id and its parameter (and
// reply) records.
//
//   struct EchoInterface { static constexpr char kName[] =
//   "vornelle.test.Echo"; }; using Ping = OneWayMethod<EchoInterface,
//   0x31C1DB98, PingParams>; using Echo = CallMethod<EchoInterface, 0x6B49F957,
//   EchoParams, EchoReply>; using EchoSync = CallMethod<EchoInterface,
//   0x354700FB, EchoParams, EchoReply, kSyncCall>;
//
// Requests of a call method carry the expects-response flag; a sync call adds
// the sync flag, and its response carries it too.
#ifndef ENGINE_IPC_INTERFACE_METHOD_H_
#define ENGINE_IPC_INTERFACE_METHOD_H_

#include <cstdint>

#include "engine/base/callback.h"
#include "engine/ipc/endpoint_client.h"
#include "engine/ipc/record_codec.h"

namespace engine::ipc {

inline constexpr bool kSyncCall = true;

template <typename Interface, uint32_t Id, RecordType Params>
struct OneWayMethod {
  using InterfaceType = Interface;
  using ParamsType = Params;
  static constexpr uint32_t kId = Id;
  static constexpr bool kExpectsResponse = false;
  static constexpr bool kSync = false;
};

template <typename Interface,
          uint32_t Id,
          RecordType Params,
          RecordType Reply,
          bool Sync = false>
struct CallMethod {
  using InterfaceType = Interface;
  using ParamsType = Params;
  using ReplyType = Reply;
  static constexpr uint32_t kId = Id;
  static constexpr bool kExpectsResponse = true;
  static constexpr bool kSync = Sync;
};

// The outcome of a call: the reply, or why there is none.
template <typename Reply>
struct CallResult {
  CallError error = CallError::kNone;
  Reply reply{};
  bool ok() const { return error == CallError::kNone; }
};

// What a receiver's handler gets to answer a call. Destroying it unrun answers
// the caller with CallError::kReplyDropped.
template <typename Reply>
using ReplyCallback = OnceCallback<void(Reply reply)>;

}  // namespace engine::ipc

#endif  // ENGINE_IPC_INTERFACE_METHOD_H_

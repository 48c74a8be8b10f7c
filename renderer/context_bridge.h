// The context bridge: carries a script value from one world's context of a
// frame into another world's context of the same frame, so that the result
// belongs to the destination world only:
//   - primitives cross as they are;
//   - functions cross as proxy functions of the destination (calls pass
//     their arguments and results through the bridge again);
//   - promises cross as new promises of the destination;
//   - errors cross as new Errors carrying the message;
//   - arrays and plain objects are rebuilt member by member;
//   - document nodes cross as the destination world's wrapper of the node;
//   - every other object crosses as a structured clone.
// Objects met twice within one pass yield one result (BridgeObjectCache);
// separate passes make separate copies.
//
// The bridge never looks a built-in up through script (no property of a
// prototype, no `then`, no `call`), and it builds destination objects with
// own data properties, never by assignment, so neither world can change what
// the other sees by replacing its own built-ins.
//
// Threading: the thread of the isolate of both contexts.
#ifndef RENDERER_CONTEXT_BRIDGE_H_
#define RENDERER_CONTEXT_BRIDGE_H_

#include <cstdint>
#include <unordered_map>

#include "v8.h"

namespace vornelle {

// A value nested this deep below the top-level value fails the pass (an
// array's elements are one level below it, a plain object's members two).
inline constexpr int kBridgeMaxDepth = 1000;

// Fixed texts of the bridge's failures.
inline constexpr char kBridgeDepthLimitMessage[] =
    "The value is nested too deeply to cross between worlds.";
inline constexpr char kBridgeCallFailedMessage[] =
    "The function called across worlds threw a value that is not an Error.";
inline constexpr char kBridgeResultFailedMessage[] =
    "The result of a function called across worlds could not cross back.";
inline constexpr char kBridgeFulfilmentFailedMessage[] =
    "The value of a promise could not cross between worlds.";
inline constexpr char kBridgeRejectionFailedMessage[] =
    "The rejection reason of a promise could not cross between worlds.";

// Maps a source object to the destination value made for it within one pass
// (or within one operation that passes several values). Keys are compared by
// identity; the identity hash only picks the bucket. The handles are locals
// of the current handle scope: a cache lives no longer than that scope.
class BridgeObjectCache {
 public:
  BridgeObjectCache() = default;
  BridgeObjectCache(const BridgeObjectCache&) = delete;
  BridgeObjectCache& operator=(const BridgeObjectCache&) = delete;

  // The destination value stored for `value`, or empty (always empty for a
  // value that is not an object).
  v8::MaybeLocal<v8::Value> Find(v8::Local<v8::Value> value) const;
  // Stores (or replaces) the result for `value`; ignores non-objects.
  void Store(v8::Local<v8::Value> value, v8::Local<v8::Value> result);

 private:
  struct Entry {
    v8::Local<v8::Object> source;
    v8::Local<v8::Value> result;
  };
  std::unordered_multimap<int64_t, Entry> entries_;
};

// Carries `value` of `source` into `destination`. `receiver` is the object a
// proxied function is later called on (the caller passes the source
// context's global object). With `keep_accessors`, accessors of plain
// objects are recreated as accessors whose getter and setter are proxies
// instead of being read once. A failure leaves an exception pending, made in
// the destination when `throw_in_destination` is set, else in the source,
// and returns empty. `cache` may be null: a fresh one is used then.
v8::MaybeLocal<v8::Value> BridgeValueToContext(
    v8::Local<v8::Context> source,
    v8::Local<v8::Context> destination,
    v8::Local<v8::Value> value,
    v8::Local<v8::Value> receiver,
    bool keep_accessors,
    bool throw_in_destination,
    BridgeObjectCache* cache);

}  // namespace vornelle

#endif  // RENDERER_CONTEXT_BRIDGE_H_

// The world bridge module: the renderer-only built-in module through which
// the runtime's own script library moves values between the worlds of a
// frame. Every value that crosses goes through BridgeValueToContext
// (renderer/context_bridge.h).
#ifndef RENDERER_CONTEXT_BRIDGE_MODULE_H_
#define RENDERER_CONTEXT_BRIDGE_MODULE_H_

#include "engine/base/feature_list.h"
#include "v8.h"

namespace vornelle {

inline constexpr char kWorldBridgeModuleName[] = "world_bridge";

// Off by default: published values are deep-frozen and their global
// property is read-only. On, they are plain writable properties and nothing
// is frozen.
inline constexpr engine::Feature kWritableBridgeExports{
    "WritableBridgeExports", engine::FeatureState::kDisabledByDefault};

// Fixed texts of the module's errors.
inline constexpr char kBridgeOptionsError[] =
    "The second argument must be an options object.";
inline constexpr char kBridgeMissingCalleeError[] =
    "The options must carry a function under 'callee'.";
inline constexpr char kBridgeArgumentListError[] =
    "The 'args' option must be an array.";
inline constexpr char kBridgeNoSourceError[] =
    "The function's source text could not be read.";
inline constexpr char kBridgeNotAFunctionError[] =
    "The function's source text did not make a function in the target world.";
inline constexpr char kBridgeExistingKeyError[] =
    "Cannot publish under a key that the world's global object already has.";
inline constexpr char kBridgeUnknownFailure[] = "An unknown error occurred.";

// Sets on `exports`, in order:
// clang-format off
//   runFunctionInWorld(worldId, {callee, args})
//       runs a new function made from callee's source text in world worldId
//       of the caller's frame with the args passed there; its result passed
//       back (worldId 0 is the main world)
//   publishToWorld(worldId, key, value)
//       defines key on that world's global object: the passed value, frozen
//       throughout (typed arrays excepted), read-only and not deletable
//   replaceMainWorldValue(path, value, keepAccessors)
//       assigns the passed value at path (property names from the main
//       world's global object)
//   defineMainWorldAccessor(path, getter, setter) -> boolean
//       defines an accessor at path with the passed getter and setter
// clang-format on
// `module` and `priv` are unused (the linked-binding signature). Called for a
// frame's context of the runtime's preload world, in that context.
void InitializeWorldBridgeModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv);

// The context of world `world_id` of the frame whose context is current, or
// empty (an id that is no world's, or no frame). Made on first use.
v8::MaybeLocal<v8::Context> GetWorldContext(v8::Isolate* isolate, int world_id);

}  // namespace vornelle

#endif  // RENDERER_CONTEXT_BRIDGE_MODULE_H_

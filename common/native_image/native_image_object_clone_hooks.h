// Native images inside structured-clone messages: their representations are
// written in the engine's bitmap byte form and read back into a new object.
#ifndef COMMON_NATIVE_IMAGE_NATIVE_IMAGE_OBJECT_CLONE_HOOKS_H_
#define COMMON_NATIVE_IMAGE_NATIVE_IMAGE_OBJECT_CLONE_HOOKS_H_

#include <vector>

#include "common/native_image_clone_hooks.h"

namespace vornelle {

// Stateless; the process has one instance (InstallNativeImageCloneHooks()).
class NativeImageObjectCloneHooks : public NativeImageCloneHooks {
 public:
  NativeImageObjectCloneHooks() = default;
  ~NativeImageObjectCloneHooks() override = default;

  // NativeImageCloneHooks:
  bool GetImageRepresentations(
      v8::Isolate* isolate,
      v8::Local<v8::Object> object,
      std::vector<ClonedImageRepresentation>* representations) override;
  // Refuses (empty result) a bitmap that does not deserialise and a scale that
  // is not finite and positive once narrowed to the engine's float scale; a
  // scale of 0 stands for the base scale.
  v8::MaybeLocal<v8::Object> CreateImage(
      v8::Isolate* isolate,
      std::vector<ClonedImageRepresentation> representations) override;
};

// Makes native images travel in this process's structured-clone messages. The
// native image module calls it when it is set up, on the script thread;
// calling it again changes nothing.
void InstallNativeImageCloneHooks();

}  // namespace vornelle

#endif  // COMMON_NATIVE_IMAGE_NATIVE_IMAGE_OBJECT_CLONE_HOOKS_H_

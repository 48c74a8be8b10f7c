// How native images travel inside structured-clone messages: the serialiser
// writes the image's bitmap representations, the deserialiser hands the
// representations it read back to the native image module, which decodes them
// and makes the image object. The native image module installs the hooks;
// without them no object travels as an image.
#ifndef COMMON_NATIVE_IMAGE_CLONE_HOOKS_H_
#define COMMON_NATIVE_IMAGE_CLONE_HOOKS_H_

#include <cstdint>
#include <vector>

#include <v8.h>

namespace vornelle {

// One bitmap of an image: its scale (0 stands for the base scale) and the
// bitmap in the engine's bitmap serialisation.
struct ClonedImageRepresentation {
  double scale = 0;
  std::vector<uint8_t> bitmap_bytes;
};

class NativeImageCloneHooks {
 public:
  virtual ~NativeImageCloneHooks() = default;

  // True, with the image's representations in |representations|, when |object|
  // is the wrapper of a native image; false for any other object.
  virtual bool GetImageRepresentations(
      v8::Isolate* isolate,
      v8::Local<v8::Object> object,
      std::vector<ClonedImageRepresentation>* representations) = 0;

  // Decodes |representations| (which come from outside the process) into a new
  // native image and returns its wrapper; empty when any bitmap does not
  // decode. No representations give an empty image.
  virtual v8::MaybeLocal<v8::Object> CreateImage(
      v8::Isolate* isolate,
      std::vector<ClonedImageRepresentation> representations) = 0;
};

// Installs the process's hooks (not owned; they must outlive every clone), or
// removes them with null. Called on the script thread before the first message
// is made.
void SetNativeImageCloneHooks(NativeImageCloneHooks* hooks);
NativeImageCloneHooks* GetNativeImageCloneHooks();

}  // namespace vornelle

#endif  // COMMON_NATIVE_IMAGE_CLONE_HOOKS_H_

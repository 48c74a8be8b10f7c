// Tests of native images in structured-clone messages: representations and
// pixels survive, empty images stay empty, and damaged image bytes fail the
// whole read.
#include <cstring>
#include <vector>

#include "common/native_image/native_image_object.h"
#include "common/native_image/native_image_object_clone_hooks.h"
#include "common/structured_clone.h"
#include "common/test/node_test_environment.h"
#include "engine/content/common/structured_clone_message.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Sends native images through SerializeScriptValue and DeserializeScriptValue and compares what
// comes out with what went in. The fixture installs the image hooks before each test, wraps
// hand-made image sets as script objects and copies messages into byte vectors. One test reads
// such bytes back unchanged; the other first damages them with Patch or cuts them short.
// MakePattern derives the pixel bytes from a seed, so that representations with different seeds
// cannot be mistaken for each other.
engine::Bitmap MakePattern(int width,
                           int height,
                           engine::PixelFormat format,
                           engine::AlphaType alpha,
                           uint8_t seed) {
  engine::Bitmap bitmap = *engine::Bitmap::Allocate(
      engine::ImageInfo(width, height, format, alpha));
  std::span<uint8_t> pixels = bitmap.mutable_pixels();
  for (size_t i = 0; i < pixels.size(); ++i) {
    // The cast wraps the sum to one byte: with seed 1 the bytes run 1, 14, 27, and byte 20 is 261
    // - 256 = 5.
    pixels[i] = static_cast<uint8_t>(seed + i * 13);
  }
  return bitmap;
}

class NativeImageCloneTest : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    // Must come before any Serialize or Deserialize of an image in the test body.
    InstallNativeImageCloneHooks();
  }

  // Serialises |value|, which must succeed.
  engine::StructuredCloneMessage Serialize(v8::Local<v8::Value> value) {
    engine::StructuredCloneMessage message;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(SerializeScriptValue(isolate(), value, &message));
    return message;
  }

  // The result is an empty handle when the bytes do not read; the tests check for that.
  v8::Local<v8::Value> Deserialize(const std::vector<uint8_t>& bytes) {
    return DeserializeScriptValue(isolate(), bytes.data(), bytes.size());
  }

  static std::vector<uint8_t> BytesOf(
      const engine::StructuredCloneMessage& message) {
    return std::vector<uint8_t>(message.data(),
                                message.data() + message.size());
  }

  // Replaces the first occurrence of |from| in |bytes| with |to| (same size).
  static bool Patch(std::vector<uint8_t>* bytes,
                    const void* from,
                    const void* to,
                    size_t size) {
    // Written as a sum because the sizes are unsigned: `bytes->size() - size` would wrap around
    // for a vector shorter than the pattern.
    for (size_t i = 0; i + size <= bytes->size(); ++i) {
      if (std::memcmp(bytes->data() + i, from, size) == 0) {
        std::memcpy(bytes->data() + i, to, size);
        return true;
      }
    }
    // Callers assert the result, so a pattern that is not in the message fails the test instead of
    // leaving the bytes undamaged unnoticed.
    return false;
  }

  // The returned handle belongs to the caller's handle scope, which is why each test opens one
  // first.
  v8::Local<v8::Object> Wrap(const engine::ScaledImageSet& set) {
    NativeImageObject::Handle handle =
        NativeImageObject::Create(isolate(), engine::EngineImage(set));
    EXPECT_FALSE(handle.IsEmpty());
    return handle.wrapper;
  }
};

TEST_F(NativeImageCloneTest, RepresentationsSurviveTheRoundTrip) {
  v8::HandleScope scope(isolate());
  engine::ScaledImageSet set;
  // The two bitmaps show the same 3x2 picture size at scales 1 and 2, but differ in pixel format,
  // alpha type and seed, so a swapped or converted representation is noticed.
  set.AddRepresentation(MakePattern(3, 2, engine::PixelFormat::kBgra8888,
                                    engine::AlphaType::kPremultiplied, 1),
                        1);
  set.AddRepresentation(MakePattern(6, 4, engine::PixelFormat::kRgba8888,
                                    engine::AlphaType::kOpaque, 7),
                        2);
  node_env().SetGlobal("image", Wrap(set));
  node_env().SetGlobal("empty", Wrap(engine::ScaledImageSet()));

  // The image appears twice in the value, directly and inside the list, for the identity check
  // further down.
  engine::StructuredCloneMessage message =
      Serialize(Run("({image, empty, list: [image, 5]})"));
  v8::Local<v8::Value> value = Deserialize(BytesOf(message));
  ASSERT_FALSE(value.IsEmpty());
  node_env().SetGlobal("copy", value);

  NativeImageObject* copy =
      NativeImageObject::FromScriptValue(isolate(), Run("copy.image"));
  ASSERT_NE(copy, nullptr);
  // The read must produce a new object, and the next check wants its storage to be separate as
  // well.
  EXPECT_NE(copy, NativeImageObject::FromScriptValue(isolate(), Run("image")));
  const engine::ScaledImageSet& copied = copy->image().image_set();
  EXPECT_FALSE(copied.SharesStorageWith(set));
  EXPECT_EQ(copied.GetScales(), (std::vector<float>{1, 2}));
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    EXPECT_EQ(copied.GetRepresentation(scale)->bitmap(),
              set.GetRepresentation(scale)->bitmap());
  }
  // One image written twice reads back as one object.
  EXPECT_EQ(RunToString("copy.image === copy.list[0] && copy.list[1]"), "5");

  NativeImageObject* empty =
      NativeImageObject::FromScriptValue(isolate(), Run("copy.empty"));
  // An empty image still comes back as an image object, not as null or undefined.
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->image().IsEmpty());
}

TEST_F(NativeImageCloneTest, DamagedImageBytesFailTheWholeRead) {
  v8::HandleScope scope(isolate());
  engine::ScaledImageSet set;
  // The scale of 3 is what most cases below look for, as the eight bytes of a double.
  set.AddRepresentation(MakePattern(2, 2, engine::kNativePixelFormat,
                                    engine::AlphaType::kPremultiplied, 3),
                        3);
  node_env().SetGlobal("image", Wrap(set));
  const std::vector<uint8_t> good = BytesOf(Serialize(Run("[1, image]")));
  // Without this check, a message that never reads would make the failing cases pass for the wrong
  // reason.
  ASSERT_FALSE(Deserialize(good).IsEmpty());

  // The largest float is about 3.4e38 and the smallest above zero about 1.4e-45, so 1e300 becomes
  // infinite and 1e-50 becomes 0 as a float. Patch compares these doubles as they lie in memory.
  const double three = 3, zero = 0, huge = 1e300, tiny = 1e-50;
  struct Case {
    const char* name;
    const void* from;
    const void* to;
    size_t size;
    bool reads;
    // Left at 0 in the cases that must not read, where it is not looked at.
    float scale;  // of the one representation read
  } cases[] = {
      // A scale of 0 stands for the base scale.
      {"scale 0", &three, &zero, sizeof(double), true, 1.0f},
      // Finite as a double, infinite as the engine's float scale.
      {"scale beyond float", &three, &huge, sizeof(double), false},
      {"scale rounding to float 0", &three, &tiny, sizeof(double), false},
      {"bitmap magic", "VBM1", "XBM1", 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so that the changes do not add up.
    std::vector<uint8_t> bytes = good;
    ASSERT_TRUE(Patch(&bytes, c.from, c.to, c.size));
    v8::Local<v8::Value> value = Deserialize(bytes);
    EXPECT_EQ(!value.IsEmpty(), c.reads);
    if (c.reads) {
      node_env().SetGlobal("read", value);
      // Index 1, because the message holds [1, image].
      NativeImageObject* read =
          NativeImageObject::FromScriptValue(isolate(), Run("read[1]"));
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->image().image_set().GetScales(),
                std::vector<float>{c.scale});
    }
  }

  // A bitmap cut short: the representation's length no longer matches, so the
  // message itself no longer reads.
  std::vector<uint8_t> short_bytes = good;
  short_bytes.resize(short_bytes.size() - 1);
  EXPECT_TRUE(Deserialize(short_bytes).IsEmpty());
}

}  // namespace
}  // namespace vornelle

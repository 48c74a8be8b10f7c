// Tests of the native image object and the image converters: creation,
// unwrapping, memory accounting, loading from paths and the conversion table.
#include "common/native_image/native_image_object.h"

#include <string>

#include "common/native_image/image_converter.h"
#include "common/test/node_test_environment.h"
#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/image/png_codec.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

engine::Bitmap MakeBitmap(int width, int height) {
  return *engine::Bitmap::Allocate(
      engine::ImageInfo(width, height, engine::kNativePixelFormat,
                        engine::AlphaType::kPremultiplied));
}

class NativeImageObjectTest : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    std::vector<uint8_t> png = *engine::PngCodec::Encode(MakeBitmap(5, 3));
    png_path_ = dir_.GetPath().Append("picture.png");
    ASSERT_TRUE(
        engine::WriteFile(png_path_, std::string(png.begin(), png.end())));
    text_path_ = dir_.GetPath().Append("text.png");
    ASSERT_TRUE(engine::WriteFile(text_path_, "not an image"));
  }

  int64_t ExternalMemory() {
    return isolate()->AdjustAmountOfExternalAllocatedMemory(0);
  }

  engine::ScopedTempDir dir_;
  engine::NativePath png_path_;
  engine::NativePath text_path_;
};

TEST_F(NativeImageObjectTest, CreateWrapsASharedCopyAndUnwrapsBack) {
  v8::HandleScope scope(isolate());
  engine::EngineImage image = engine::EngineImage::FromBitmap(MakeBitmap(4, 4));
  NativeImageObject::Handle handle =
      NativeImageObject::Create(isolate(), image);
  ASSERT_FALSE(handle.IsEmpty());
  EXPECT_EQ(NativeImageObject::FromScriptValue(isolate(), handle.wrapper),
            handle.object);
  EXPECT_TRUE(
      handle.object->image().image_set().SharesStorageWith(image.image_set()));

  NativeImageObject::Handle empty = NativeImageObject::CreateEmpty(isolate());
  ASSERT_FALSE(empty.IsEmpty());
  EXPECT_TRUE(empty.object->image().IsEmpty());

  for (const char* other : {"({})", "42", "'picture.png'", "null"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(NativeImageObject::FromScriptValue(isolate(), Run(other)),
              nullptr);
  }
}

TEST_F(NativeImageObjectTest, PixelMemoryIsAccountedWhileTheObjectLives) {
  // Whatever the environment left collectable goes first, so that the only
  // change below is the image's.
  node_env().CollectGarbage();
  const int64_t before = ExternalMemory();
  {
    v8::HandleScope scope(isolate());
    engine::ScaledImageSet set;
    set.AddRepresentation(MakeBitmap(10, 10), 1);
    set.AddRepresentation(MakeBitmap(20, 20), 2);
    ASSERT_FALSE(NativeImageObject::Create(isolate(), engine::EngineImage(set))
                     .IsEmpty());
    // The base-scale bitmap only.
    EXPECT_EQ(ExternalMemory() - before, 400);
  }
  node_env().CollectGarbage();
  EXPECT_EQ(ExternalMemory(), before);
}

TEST_F(NativeImageObjectTest, CreateFromPathLoadsOrGivesAnEmptyImage) {
  v8::HandleScope scope(isolate());
  NativeImageObject::Handle loaded =
      NativeImageObject::CreateFromPath(isolate(), png_path_);
  ASSERT_FALSE(loaded.IsEmpty());
  EXPECT_EQ(loaded.object->image().width(), 5);

  // A parent component is resolved before the suffix rules see the name.
  ASSERT_TRUE(engine::CreateDirectory(dir_.GetPath().Append("sub")));
  NativeImageObject::Handle through_parent = NativeImageObject::CreateFromPath(
      isolate(), dir_.GetPath().Append("sub/../picture.png"));
  ASSERT_FALSE(through_parent.IsEmpty());
  EXPECT_EQ(through_parent.object->image().height(), 3);

  for (const engine::NativePath& path :
       {text_path_, dir_.GetPath().Append("missing.png"),
        engine::NativePath()}) {
    SCOPED_TRACE(path.value());
    NativeImageObject::Handle empty =
        NativeImageObject::CreateFromPath(isolate(), path);
    ASSERT_FALSE(empty.IsEmpty());
    EXPECT_TRUE(empty.object->image().IsEmpty());
  }
}

TEST_F(NativeImageObjectTest, ScriptValueToImageTable) {
  v8::HandleScope scope(isolate());
  engine::EngineImage wrapped =
      engine::EngineImage::FromBitmap(MakeBitmap(2, 7));
  node_env().SetGlobal("wrapped",
                       NativeImageObject::Create(isolate(), wrapped).wrapper);
  node_env().SetGlobal("picturePath", v8::String::NewFromUtf8(
                                          isolate(), png_path_.value().c_str())
                                          .ToLocalChecked());
  node_env().SetGlobal(
      "textPath", v8::String::NewFromUtf8(isolate(), text_path_.value().c_str())
                      .ToLocalChecked());
  struct Case {
    const char* script;
    bool converts;
    int width;  // of the result; -1 when |out| stays as it was
  } cases[] = {
      {"undefined", true, -1},
      {"null", true, -1},
      {"picturePath", true, 5},
      {"wrapped", true, 2},
      {"textPath", false, -1},
      {"picturePath + '.missing'", false, -1},
      {"''", false, -1},
      {"42", false, -1},
      {"({width: 2, height: 7})", false, -1},
      {"[wrapped]", false, -1},
  };
  const engine::EngineImage sentinel =
      engine::EngineImage::FromBitmap(MakeBitmap(9, 9));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    engine::EngineImage out = sentinel;
    EXPECT_EQ(ScriptValueToImage(isolate(), Run(c.script), &out), c.converts);
    if (c.width < 0) {
      EXPECT_TRUE(out.image_set().SharesStorageWith(sentinel.image_set()));
    } else {
      EXPECT_EQ(out.width(), c.width);
    }
  }
  engine::EngineImage out;
  ASSERT_TRUE(ScriptValueToImage(isolate(), Run("wrapped"), &out));
  EXPECT_TRUE(out.image_set().SharesStorageWith(wrapped.image_set()));

  // The set form: a fresh (empty) set for null and undefined.
  engine::ScaledImageSet set = sentinel.image_set();
  EXPECT_TRUE(ScriptValueToScaledImageSet(isolate(), Run("undefined"), &set));
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_TRUE(ScriptValueToScaledImageSet(isolate(), Run("wrapped"), &set));
  EXPECT_TRUE(set.SharesStorageWith(wrapped.image_set()));
  EXPECT_FALSE(ScriptValueToScaledImageSet(isolate(), Run("7"), &set));
  EXPECT_TRUE(set.SharesStorageWith(wrapped.image_set()));
}

TEST_F(NativeImageObjectTest, ImageToScriptValueMakesANewObject) {
  v8::HandleScope scope(isolate());
  engine::EngineImage image = engine::EngineImage::FromBitmap(MakeBitmap(3, 3));
  v8::Local<v8::Value> first;
  v8::Local<v8::Value> second;
  ASSERT_TRUE(ImageToScriptValue(isolate(), image).ToLocal(&first));
  ASSERT_TRUE(ImageToScriptValue(isolate(), image).ToLocal(&second));
  EXPECT_FALSE(first->StrictEquals(second));
  NativeImageObject* object =
      NativeImageObject::FromScriptValue(isolate(), first);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->image().image_set().SharesStorageWith(image.image_set()));
  engine::EngineImage back;
  ASSERT_TRUE(ScriptValueToImage(isolate(), second, &back));
  EXPECT_EQ(back.width(), 3);
}

}  // namespace
}  // namespace vornelle

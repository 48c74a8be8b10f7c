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

// Exercises native image objects from both sides: made and inspected in native code, and passed
// through script and back by the converters. The fixture supplies a script environment and a
// temporary directory with one real and one false picture. Bitmaps are given distinct sizes, so a
// width or height tells which picture came out, and shared storage shows that pixels were not
// copied. The icon test at the end builds its own icon files byte by byte, then deletes and
// rewrites one to show which answers come from the cache.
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
    // Has a picture's extension but not its content, so loading it gets past the file read and
    // fails in the decoders.
    text_path_ = dir_.GetPath().Append("text.png");
    ASSERT_TRUE(engine::WriteFile(text_path_, "not an image"));
  }

  int64_t ExternalMemory() {
    // An adjustment by 0 changes nothing and returns the current total.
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

  // A plain object, a number, a string and null: none of them is a wrapper, and each must give
  // null instead of a wrong pointer.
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
    // The inner scope drops the wrapper's local handle before the second collection; with the
    // handle still open the object would stay reachable and its memory reported.
    v8::HandleScope scope(isolate());
    engine::ScaledImageSet set;
    // 10 * 10 pixels of 4 bytes make the 400 expected below. The 20 by 20 bitmap would add 1600 if
    // other scales were counted.
    set.AddRepresentation(MakeBitmap(10, 10), 1);
    set.AddRepresentation(MakeBitmap(20, 20), 2);
    ASSERT_FALSE(NativeImageObject::Create(isolate(), engine::EngineImage(set))
                     .IsEmpty());
    // The base-scale bitmap only.
    EXPECT_EQ(ExternalMemory() - before, 400);
  }
  node_env().CollectGarbage();
  // The collected object's destructor has given back what its constructor reported.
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

  // Three ways to find no picture: a file that does not decode, a missing file and an empty path.
  // Each still gives a usable object, so callers must look at the image and not only at the
  // handle.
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
  // Globals let the rows of the table name the object and the paths inside their script text.
  node_env().SetGlobal("wrapped",
                       NativeImageObject::Create(isolate(), wrapped).wrapper);
  node_env().SetGlobal("picturePath", v8::String::NewFromUtf8(
                                          isolate(), png_path_.value().c_str())
                                          .ToLocalChecked());
  node_env().SetGlobal(
      "textPath", v8::String::NewFromUtf8(isolate(), text_path_.value().c_str())
                      .ToLocalChecked());
  // Covers the three outcomes of a conversion: success that leaves |out| alone (null and
  // undefined), success that replaces it, and refusal, which must leave it alone too.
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
  // Its width of 9 matches no row's result, and its storage is its own, so sharing it afterwards
  // proves that |out| was not written.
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
  // The set starts out holding the sentinel, so finding it empty shows that it was replaced. The
  // image form above leaves its output unchanged for the same input.
  EXPECT_TRUE(ScriptValueToScaledImageSet(isolate(), Run("undefined"), &set));
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_TRUE(ScriptValueToScaledImageSet(isolate(), Run("wrapped"), &set));
  EXPECT_TRUE(set.SharesStorageWith(wrapped.image_set()));
  // A refused value keeps the set from the previous step, which is why the wrapped image is still
  // expected.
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
  // Converting one image twice gives two script objects with separate identities, although both
  // hold the same pixels.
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

namespace vornelle {
namespace {

// An icon file of PNG pictures of the given widths (square).
std::string IconFileOf(const std::vector<int>& sizes) {
  // Encoded ahead of the header because each directory entry needs its picture's byte size and
  // offset.
  std::vector<std::vector<uint8_t>> pictures;
  for (int size : sizes)
    pictures.push_back(*engine::PngCodec::Encode(MakeBitmap(size, size)));
  std::string file;
  // Icon files are little-endian, so the low byte goes first: 0x0120 is written as 0x20, 0x01.
  auto u16 = [&file](uint32_t v) {
    file += static_cast<char>(v & 0xFF);
    file += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&u16](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // The six-byte header: a reserved 0, type 1 for icons, and the number of pictures.
  u16(0);
  u16(1);
  u16(static_cast<uint32_t>(sizes.size()));
  // Picture data starts after the header and one 16-byte entry for each picture. Three pictures
  // put the first at 6 + 16 * 3 = 54.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * sizes.size());
  for (const auto& picture : pictures) {
    u32(0);  // width, height, colours, reserved: read from the PNG
    u16(1);
    u16(32);
    u32(static_cast<uint32_t>(picture.size()));
    u32(offset);
    // The next picture begins where this one ends, so the data must be appended in the same order
    // as the entries, without gaps.
    offset += static_cast<uint32_t>(picture.size());
  }
  for (const auto& picture : pictures)
    file.append(picture.begin(), picture.end());
  return file;
}

TEST_F(NativeImageObjectTest, IconFilesLoadBySizeAndTheCacheKeepsAnswers) {
  v8::HandleScope scope(isolate());
  // The upper-case extension also checks that icon files are recognised in any letter case.
  const engine::NativePath icon = dir_.GetPath().Append("app.ICO");
  ASSERT_TRUE(engine::WriteFile(icon, IconFileOf({16, 48, 256})));
  NativeImageObject::Handle handle =
      NativeImageObject::CreateFromPath(isolate(), icon);
  ASSERT_FALSE(handle.IsEmpty());
  EXPECT_EQ(handle.object->image().width(), 256);
  // The other pictures in the file do not become representations; they are reached through
  // GetIconForSize() alone.
  EXPECT_EQ(handle.object->image().image_set().size(), 1u);
  const engine::Bitmap* small = handle.object->GetIconForSize(16);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width(), 16);
  // No picture is 20 wide. The larger neighbour, 48, is expected although 16 differs by less.
  EXPECT_EQ(handle.object->GetIconForSize(20)->width(), 48);
  EXPECT_EQ(handle.object->GetIconForSize(16), small);  // the same picture
  // The entry for 256 was made when the object was created, without a request for that size.
  EXPECT_EQ(handle.object->icon_cache_size_for_testing(), 3u);  // 16 20 256
  // Answers are kept: the file's going changes nothing for sizes seen, and a
  // size first asked for now fails for good.
  ASSERT_TRUE(engine::DeleteFile(icon));
  EXPECT_EQ(handle.object->GetIconForSize(20)->width(), 48);
  // The first request for 32 comes after the file is gone, and the failure is stored under that
  // size.
  EXPECT_EQ(handle.object->GetIconForSize(32), nullptr);
  // The file is back and now holds a 32-pixel picture, yet the stored failure still answers.
  ASSERT_TRUE(engine::WriteFile(icon, IconFileOf({32})));
  EXPECT_EQ(handle.object->GetIconForSize(32), nullptr);

  // An icon file that does not decode: an empty image, null icons.
  const engine::NativePath broken = dir_.GetPath().Append("broken.ico");
  ASSERT_TRUE(engine::WriteFile(broken, "not an icon"));
  NativeImageObject::Handle empty_icon =
      NativeImageObject::CreateFromPath(isolate(), broken);
  EXPECT_TRUE(empty_icon.object->image().IsEmpty());
  // Answered from the entry that creation stored for the failed decode.
  EXPECT_EQ(empty_icon.object->GetIconForSize(256), nullptr);

  // Other objects give their own bitmap; empty ones give null and keep
  // nothing.
  NativeImageObject::Handle plain = NativeImageObject::Create(
      isolate(), engine::EngineImage::FromBitmap(MakeBitmap(7, 5)));
  // An object without an icon path ignores the requested size: 32 gives the 7 by 5 bitmap
  // unscaled.
  EXPECT_EQ(plain.object->GetIconForSize(32)->width(), 7);
  NativeImageObject::Handle none = NativeImageObject::CreateEmpty(isolate());
  EXPECT_EQ(none.object->GetIconForSize(32), nullptr);
  EXPECT_EQ(none.object->icon_cache_size_for_testing(), 0u);
}

}  // namespace
}  // namespace vornelle

// Tests of filling image sets from bytes and files: codec precedence, raw
// pixel checks and the scale-suffix convention.
#include "common/native_image/scaled_image_reps.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/image/jpeg_codec.h"
#include "engine/image/png_codec.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Checks how image sets are filled, first from byte buffers and then from files in a temporary
// directory. The buffer test is a table of inputs with the representation each should add, if any.
// The file tests write pictures whose widths differ, so that comparing pairs of scale and width
// shows which files were read and under which scale each was stored.
engine::Bitmap MakeBitmap(int width, int height) {
  return *engine::Bitmap::Allocate(engine::ImageInfo(
      width, height, engine::kNativePixelFormat, engine::AlphaType::kOpaque));
}

std::vector<uint8_t> Png(int width, int height) {
  return *engine::PngCodec::Encode(MakeBitmap(width, height));
}

std::string AsString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(ScaledImageRepsTest, BufferTriesPngThenJpegThenRawPixels) {
  const std::vector<uint8_t> png = Png(3, 5);
  const std::vector<uint8_t> jpeg =
      *engine::JpegCodec::Encode(MakeBitmap(7, 2), 80);
  // Exactly the bytes of a 2 by 2 raw picture: 2 * 2 * 4 = 16.
  const std::vector<uint8_t> sixteen(16, 0x40);
  // Rows that add nothing leave out the last two fields, which the loop reads only when |added| is
  // set.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int width;
    int height;
    float scale;
    bool added;
    int pixel_width;  // of the added representation
    engine::AlphaType alpha;
  } cases[] = {
      // PNG wins even when a raw size is given.
      {"png with raw size", png, 2, 2, 1, true, 3,
       engine::AlphaType::kPremultiplied},
      {"jpeg", jpeg, 0, 0, 2, true, 7, engine::AlphaType::kOpaque},
      {"raw 2x2 from 16 bytes", sixteen, 2, 2, 1, true, 2,
       engine::AlphaType::kPremultiplied},
      {"raw 2x2 from 15 bytes",
       std::vector<uint8_t>(sixteen.begin(), sixteen.end() - 1), 2, 2, 1,
       false},
      {"raw without a size", sixteen, 0, 0, 1, false},
      {"raw with a zero height", sixteen, 4, 0, 1, false},
      {"raw with a negative width", sixteen, -2, -2, 1, false},
      // Products that would wrap or exceed the limits are refused before any
      // allocation.
      {"raw of the largest int sizes", sixteen, INT_MAX, INT_MAX, 1, false},
      {"raw over the byte limit", sixteen, 65535, 65535, 1, false},
      {"scale not a number", png, 0, 0, std::nanf(""), false},
      {"scale zero", sixteen, 2, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh set for each row, so the size checked below comes from this row alone.
    engine::ScaledImageSet set;
    EXPECT_EQ(AddImageRepFromBuffer(&set, c.bytes, c.width, c.height, c.scale),
              c.added);
    // Fatal on a mismatch, because the code below indexes the first representation.
    ASSERT_EQ(set.size(), c.added ? 1u : 0u);
    if (c.added) {
      const engine::ScaledImageRep& rep = set.representations()[0];
      EXPECT_EQ(rep.scale(), c.scale);
      EXPECT_EQ(rep.pixel_width(), c.pixel_width);
      // Tells the decoding paths apart: JPEG gives opaque pixels, while PNG and raw bytes give
      // premultiplied ones. The source bitmap was opaque, so the PNG row does not merely echo its
      // input.
      EXPECT_EQ(rep.bitmap().alpha_type(), c.alpha);
      EXPECT_EQ(rep.bitmap().format(), engine::kNativePixelFormat);
    }
  }
}

// Gives each test a directory of its own, so files written by one cannot turn up as siblings in
// another.
class ScaledImageFilesTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }

  // Writes a PNG whose width tells which file it was.
  engine::NativePath WritePng(const std::string& name, int width) {
    engine::NativePath path = dir_.GetPath().Append(name);
    EXPECT_TRUE(engine::WriteFile(path, AsString(Png(width, 1))));
    return path;
  }
  engine::NativePath PathOf(const std::string& name) {
    return dir_.GetPath().Append(name);
  }

  // (scale, pixel width) of every representation.
  static std::vector<std::pair<float, int>> Contents(
      const engine::ScaledImageSet& set) {
    // Keeps the set's own order, so the comparisons check order as well as content.
    std::vector<std::pair<float, int>> contents;
    for (const engine::ScaledImageRep& rep : set.representations()) {
      contents.emplace_back(rep.scale(), rep.pixel_width());
    }
    return contents;
  }

  engine::ScopedTempDir dir_;
};

TEST_F(ScaledImageFilesTest, PlainPathGathersItsSuffixedSiblings) {
  WritePng("icon.png", 10);
  WritePng("icon@2x.png", 20);
  // Written after the 2x file, yet expected before it: the result runs by rising scale, not by the
  // order of writing.
  WritePng("icon@1.5x.png", 15);
  WritePng("other@3x.png", 30);  // another picture
  engine::ScaledImageSet set;
  EXPECT_TRUE(AddScaledImageRepsFromPath(&set, PathOf("icon.png")));
  EXPECT_EQ(Contents(set), (std::vector<std::pair<float, int>>{
                               {1.0f, 10}, {1.5f, 15}, {2.0f, 20}}));

  // The plain file may be missing as long as a sibling exists.
  engine::ScaledImageSet siblings_only;
  EXPECT_TRUE(AddScaledImageRepsFromPath(&siblings_only, PathOf("other.png")));
  EXPECT_EQ(Contents(siblings_only),
            (std::vector<std::pair<float, int>>{{3.0f, 30}}));

  engine::ScaledImageSet nothing;
  EXPECT_FALSE(AddScaledImageRepsFromPath(&nothing, PathOf("missing.png")));
  EXPECT_TRUE(nothing.IsEmpty());

  // A path without an extension takes suffixes at its end.
  WritePng("bare", 4);
  // With an empty extension the sibling's name is just the stem followed by the suffix.
  WritePng("bare@4x", 16);
  engine::ScaledImageSet bare;
  EXPECT_TRUE(AddScaledImageRepsFromPath(&bare, PathOf("bare")));
  EXPECT_EQ(Contents(bare),
            (std::vector<std::pair<float, int>>{{1.0f, 4}, {4.0f, 16}}));
}

TEST_F(ScaledImageFilesTest, SuffixedPathAddsOnlyItself) {
  // The plain file and further siblings exist on purpose: if a suffixed path gathered its
  // relatives, they would show up in the contents.
  WritePng("logo.png", 10);
  WritePng("logo@2x.png", 20);
  // Checks that "@2.5x" is read as 2.5 and is not mistaken for the "@5x" row.
  WritePng("logo@2.5x.png", 25);
  WritePng("LOGO@3X.PNG", 30);
  WritePng("logo@bigx.png", 7);
  struct Case {
    const char* name;
    float scale;
    int width;
  } cases[] = {
      {"logo@2x.png", 2.0f, 20},
      {"logo@2.5x.png", 2.5f, 25},
      // Suffixes match in any ASCII case.
      {"LOGO@3X.PNG", 3.0f, 30},
      // Looks suffixed but names no known scale: the base scale.
      {"logo@bigx.png", 1.0f, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::ScaledImageSet set;
    EXPECT_TRUE(AddScaledImageRepsFromPath(&set, PathOf(c.name)));
    // One pair is expected per row, which checks the scale and the absence of other files
    // together.
    EXPECT_EQ(Contents(set),
              (std::vector<std::pair<float, int>>{{c.scale, c.width}}));
  }
}

TEST_F(ScaledImageFilesTest, FilesMustBePngOrJpeg) {
  engine::NativePath text = PathOf("notes.png");
  ASSERT_TRUE(engine::WriteFile(text, std::string(64, 'x')));
  // Raw pixels are never read from files, even when the size would fit.
  engine::NativePath raw = PathOf("raw.png");
  // 16 bytes would make a 2 by 2 raw picture, but a file load passes no size, so the raw fallback
  // refuses them.
  ASSERT_TRUE(engine::WriteFile(raw, std::string(16, '\0')));
  engine::NativePath jpeg = PathOf("photo.jpg");
  ASSERT_TRUE(engine::WriteFile(
      jpeg, AsString(*engine::JpegCodec::Encode(MakeBitmap(6, 6), 70))));

  engine::ScaledImageSet set;
  EXPECT_FALSE(AddImageRepFromPath(&set, text, 1));
  EXPECT_FALSE(AddImageRepFromPath(&set, raw, 1));
  // A directory cannot be read as a file and fails like a missing one.
  EXPECT_FALSE(AddImageRepFromPath(&set, dir_.GetPath(), 1));
  EXPECT_TRUE(AddImageRepFromPath(&set, jpeg, 2));
  // The three failed calls used this same set, so a lone JPEG entry shows that they left nothing
  // behind.
  EXPECT_EQ(Contents(set), (std::vector<std::pair<float, int>>{{2.0f, 6}}));
}

}  // namespace
}  // namespace vornelle

// Image codec and resize costs: our PNG decode and encode (libpng plus the
// premultiply and channel passes) against libpng's own simplified API doing
// the bare job, and the two resize filters on a photo-sized shrink.
#include <png.h>

#include <cstdint>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "benchmark/benchmark.h"
#include "engine/image/bitmap.h"
#include "engine/image/bitmap_resizer.h"
#include "engine/image/png_codec.h"

namespace {

// A 512x512 picture with gradients and some transparency: compresses like a
// real icon or screenshot rather than like noise or a flat colour.
engine::Bitmap MakePicture(int size) {
  engine::Bitmap bitmap = *engine::Bitmap::Allocate(
      engine::ImageInfo(size, size, engine::kNativePixelFormat,
                        engine::AlphaType::kUnpremultiplied));
  for (int y = 0; y < size; ++y) {
    uint8_t* row = bitmap.GetMutableRow(y);
    for (int x = 0; x < size; ++x) {
      row[x * 4 + 0] = static_cast<uint8_t>(x);
      row[x * 4 + 1] = static_cast<uint8_t>(y);
      row[x * 4 + 2] = static_cast<uint8_t>((x * y) >> 6);
      row[x * 4 + 3] = static_cast<uint8_t>(x < size / 2 ? 255 : y);
    }
  }
  return bitmap.ConvertTo(engine::kNativePixelFormat,
                          engine::AlphaType::kPremultiplied);
}

const engine::Bitmap& Picture() {
  static const engine::Bitmap picture = MakePicture(512);
  return picture;
}

const std::vector<uint8_t>& PictureAsPng() {
  static const std::vector<uint8_t> png = *engine::PngCodec::Encode(Picture());
  return png;
}

void BM_PngDecode(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::PngCodec::Decode(PictureAsPng()));
  }
}
BENCHMARK(BM_PngDecode);

// libpng decoding the same file to BGRA, without premultiplying.
void BM_PngDecodeLibpngSimplified(benchmark::State& state) {
  std::vector<uint8_t> pixels(512 * 512 * 4);
  for (auto _ : state) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, PictureAsPng().data(),
                                     PictureAsPng().size());
    image.format = PNG_FORMAT_BGRA;
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_PngDecodeLibpngSimplified);

void BM_PngEncode(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::PngCodec::Encode(Picture()));
  }
}
BENCHMARK(BM_PngEncode);

// libpng encoding unpremultiplied RGBA that is ready as it is.
void BM_PngEncodeLibpngSimplified(benchmark::State& state) {
  const engine::Bitmap rgba = Picture().ConvertTo(
      engine::PixelFormat::kRgba8888, engine::AlphaType::kUnpremultiplied);
  std::vector<uint8_t> out(4 << 20);
  for (auto _ : state) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 512;
    image.height = 512;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = out.size();
    png_image_write_to_memory(&image, out.data(), &size, 0,
                              rgba.pixels().data(), 0, nullptr);
    benchmark::DoNotOptimize(size);
  }
}
BENCHMARK(BM_PngEncodeLibpngSimplified);

void BM_ResizeBoxToQuarter(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::BitmapResizer::Resize(
        Picture(), 128, 128, engine::ResizeMethod::kBox));
  }
}
BENCHMARK(BM_ResizeBoxToQuarter);

void BM_ResizeBilinearToQuarter(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::BitmapResizer::Resize(
        Picture(), 128, 128, engine::ResizeMethod::kBilinear));
  }
}
BENCHMARK(BM_ResizeBilinearToQuarter);

}  // namespace

int main(int argc, char** argv) {
  vornelle::bench::AddTimeRatio("png_decode", "BM_PngDecode",
                                "BM_PngDecodeLibpngSimplified");
  vornelle::bench::AddTimeRatio("png_encode", "BM_PngEncode",
                                "BM_PngEncodeLibpngSimplified");
  return vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
}

// libpng behind PngCodec. libpng reports errors by longjmp: the functions that
// call into it keep every object with a destructor outside the frame that
// calls setjmp, in the decoder or encoder object.
#include "engine/image/png_codec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <utility>

namespace engine {
namespace {

constexpr size_t kSignatureSize = 8;
// Deflate cannot expand its input by more than about 1032 times; an image
// whose filtered rows would need more than that from the bytes at hand cannot
// be complete, and is refused before its pixels are allocated.
constexpr uint64_t kMaxInflateRatio = 1032;

void IgnoreWarning(png_structp, png_const_charp) {}

void ReadError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

class PngDecoder {
 public:
  explicit PngDecoder(std::span<const uint8_t> data) : data_(data) {}
  ~PngDecoder() {
    if (png_) {
      png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    }
  }

  std::optional<Bitmap> Decode() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ReadError,
                                  IgnoreWarning);
    if (!png_) {
      return std::nullopt;
    }
    info_ = png_create_info_struct(png_);
    if (!info_ || !ReadAll()) {
      return std::nullopt;
    }
    return std::move(bitmap_);
  }

 private:
  static void ReadData(png_structp png, png_bytep out, size_t length) {
    auto* decoder = static_cast<PngDecoder*>(png_get_io_ptr(png));
    if (length > decoder->data_.size() - decoder->offset_) {
      png_error(png, "unexpected end of data");
    }
    std::memcpy(out, decoder->data_.data() + decoder->offset_, length);
    decoder->offset_ += length;
  }

  // Every local here is trivially destructible, so a longjmp out of libpng
  // leaks nothing; the state lives in members.
  bool ReadAll() {
    if (setjmp(png_jmpbuf(png_))) {
      return false;
    }
    png_set_read_fn(png_, this, ReadData);
    png_set_user_limits(png_, kMaxBitmapDimension, kMaxBitmapDimension);
    png_read_info(png_, info_);

    const png_uint_32 width = png_get_image_width(png_, info_);
    const png_uint_32 height = png_get_image_height(png_, info_);
    const int bit_depth = png_get_bit_depth(png_, info_);
    const int color_type = png_get_color_type(png_, info_);
    // The filtered rows as stored, before any expansion (interlaced images
    // store a little more, so this is a lower bound).
    const uint64_t stored_size =
        (static_cast<uint64_t>(png_get_rowbytes(png_, info_)) + 1) *
        static_cast<uint64_t>(height);
    // Expand everything to 8-bit RGBA (or BGRA).
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
      png_set_palette_to_rgb(png_);
    }
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) {
      png_set_expand_gray_1_2_4_to_8(png_);
    }
    if (png_get_valid(png_, info_, PNG_INFO_tRNS)) {
      png_set_tRNS_to_alpha(png_);
    }
    if (bit_depth == 16) {
      png_set_strip_16(png_);
    }
    if (color_type == PNG_COLOR_TYPE_GRAY ||
        color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      png_set_gray_to_rgb(png_);
    }
    png_set_filler(png_, 0xFF, PNG_FILLER_AFTER);
    if (kNativePixelFormat == PixelFormat::kBgra8888) {
      png_set_bgr(png_);
    }
    png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);

    ImageInfo image_info(static_cast<int>(width), static_cast<int>(height),
                         kNativePixelFormat, AlphaType::kUnpremultiplied);
    if (png_get_rowbytes(png_, info_) != image_info.MinRowBytes64() ||
        !image_info.ComputeAllocationSize() ||
        stored_size / kMaxInflateRatio > data_.size()) {
      return false;
    }
    // Rows of the bitmap are written directly; the row pointer table and the
    // bitmap are members, so a later error frees them with the decoder.
    bitmap_ = Bitmap::Allocate(image_info);
    if (!bitmap_) {
      return false;
    }
    rows_.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
      rows_[y] = bitmap_->GetMutableRow(static_cast<int>(y));
    }
    png_read_image(png_, rows_.data());
    png_read_end(png_, nullptr);
    *bitmap_ =
        bitmap_->ConvertTo(kNativePixelFormat, AlphaType::kPremultiplied);
    return true;
  }

  std::span<const uint8_t> data_;
  size_t offset_ = 0;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::optional<Bitmap> bitmap_;
  std::vector<png_bytep> rows_;
};

void WriteError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

class PngEncoder {
 public:
  explicit PngEncoder(const Bitmap& rgba) : rgba_(rgba) {}
  ~PngEncoder() {
    if (png_) {
      png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
    }
  }

  std::optional<std::vector<uint8_t>> Encode() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, WriteError,
                                   IgnoreWarning);
    if (!png_) {
      return std::nullopt;
    }
    info_ = png_create_info_struct(png_);
    if (!info_) {
      return std::nullopt;
    }
    rows_.resize(static_cast<size_t>(rgba_.height()));
    for (int y = 0; y < rgba_.height(); ++y) {
      rows_[static_cast<size_t>(y)] = const_cast<png_bytep>(rgba_.GetRow(y));
    }
    if (!WriteAll()) {
      return std::nullopt;
    }
    return std::move(output_);
  }

 private:
  static void WriteData(png_structp png, png_bytep data, size_t length) {
    auto* encoder = static_cast<PngEncoder*>(png_get_io_ptr(png));
    encoder->output_.insert(encoder->output_.end(), data, data + length);
  }
  static void Flush(png_structp) {}

  bool WriteAll() {
    if (setjmp(png_jmpbuf(png_))) {
      return false;
    }
    png_set_write_fn(png_, this, WriteData, Flush);
    png_set_IHDR(png_, info_, static_cast<png_uint_32>(rgba_.width()),
                 static_cast<png_uint_32>(rgba_.height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png_, info_);
    png_write_image(png_, rows_.data());
    png_write_end(png_, info_);
    return true;
  }

  const Bitmap& rgba_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::vector<png_bytep> rows_;
  std::vector<uint8_t> output_;
};

}  // namespace

bool PngCodec::HasSignature(std::span<const uint8_t> data) {
  return data.size() >= kSignatureSize &&
         png_sig_cmp(data.data(), 0, kSignatureSize) == 0;
}

std::optional<Bitmap> PngCodec::Decode(std::span<const uint8_t> data) {
  if (!HasSignature(data)) {
    return std::nullopt;
  }
  PngDecoder decoder(data);
  return decoder.Decode();
}

std::optional<std::vector<uint8_t>> PngCodec::Encode(const Bitmap& bitmap) {
  if (bitmap.IsNull()) {
    return std::nullopt;
  }
  Bitmap rgba =
      bitmap.ConvertTo(PixelFormat::kRgba8888, AlphaType::kUnpremultiplied);
  PngEncoder encoder(rgba);
  return encoder.Encode();
}

}  // namespace engine

// libjpeg behind JpegCodec. libjpeg reports errors through error_exit, which
// here longjmps back: the functions that call into it keep every object with a
// destructor outside the frame that calls setjmp, in the decoder or encoder.
#include "engine/image/jpeg_codec.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first.

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <utility>

namespace engine {
namespace {

// libjpeg's own memory for one image (coefficient buffers of progressive
// files, for example) is capped too.
constexpr long kMaxLibjpegMemory = 512L << 20;

// The manager must stay the first member: libjpeg hands back a pointer to it, and the callbacks
// cast that pointer to the whole struct.
struct ErrorManager {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool saw_end_of_data = false;
};

// libjpeg requires that error_exit does not return. The jump lands in the setjmp of ReadAll or
// WriteAll, which then returns false.
void ErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void EmitMessage(j_common_ptr info, int level) {
  // level -1 is a warning; data ending early is the one we refuse.
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  // libjpeg merely warns when data runs out and fills in the rest of the picture. The flag lets
  // Decode refuse such a result; other warnings and trace messages are dropped.
  if (level == -1 && errors->manager.msg_code == JWRN_JPEG_EOF) {
    errors->saw_end_of_data = true;
  }
}

// Silences libjpeg, whose default handler prints to stderr.
void OutputMessage(j_common_ptr) {}

void InstallErrorManager(ErrorManager* errors) {
  // Fills in the whole table with defaults, so it has to run before the three overrides.
  jpeg_std_error(&errors->manager);
  errors->manager.error_exit = ErrorExit;
  errors->manager.emit_message = EmitMessage;
  errors->manager.output_message = OutputMessage;
}

// One-shot: holds the libjpeg state and the bitmap as members, so that they outlive a longjmp out
// of ReadAll and the destructor releases them on both outcomes. The input bytes are not copied and
// must outlive the decoder.
class JpegDecoder {
 public:
  explicit JpegDecoder(std::span<const uint8_t> data) : data_(data) {}
  ~JpegDecoder() {
    if (created_) {
      jpeg_destroy_decompress(&info_);
    }
  }

  std::optional<Bitmap> Decode() {
    // The flag is read after ReadAll because the warning can come as late as
    // jpeg_finish_decompress, when the pixels are already complete.
    if (!ReadAll() || errors_.saw_end_of_data) {
      return std::nullopt;
    }
    return std::move(bitmap_);
  }

 private:
  bool ReadAll() {
    // The error manager and the jump target are set before jpeg_create_decompress, since creation
    // itself can report an error.
    info_.err = &errors_.manager;
    InstallErrorManager(&errors_);
    if (setjmp(errors_.jump)) {
      return false;
    }
    jpeg_create_decompress(&info_);
    created_ = true;
    info_.mem->max_memory_to_use = kMaxLibjpegMemory;
    jpeg_mem_src(&info_, data_.data(),
                 static_cast<unsigned long>(data_.size()));
    if (jpeg_read_header(&info_, TRUE) != JPEG_HEADER_OK) {
      return false;
    }
    // libjpeg's dimensions are unsigned. One over the limit is turned into 0, which
    // ComputeAllocationSize refuses, so this happens before decompression starts.
    ImageInfo image_info(info_.image_width > kMaxBitmapDimension
                             ? 0
                             : static_cast<int>(info_.image_width),
                         info_.image_height > kMaxBitmapDimension
                             ? 0
                             : static_cast<int>(info_.image_height),
                         kNativePixelFormat, AlphaType::kOpaque);
    if (!image_info.ComputeAllocationSize()) {
      return false;
    }
    const bool cmyk = info_.jpeg_color_space == JCS_CMYK ||
                      info_.jpeg_color_space == JCS_YCCK;
    // libjpeg does not convert CMYK or YCCK to RGB, so those are read as CMYK. That is also 4
    // bytes per pixel, so the rows fit the bitmap and are converted in place afterwards.
    info_.out_color_space =
        cmyk ? JCS_CMYK
             : (kNativePixelFormat == PixelFormat::kBgra8888 ? JCS_EXT_BGRA
                                                             : JCS_EXT_RGBA);
    jpeg_start_decompress(&info_);
    // The bitmap is sized from the header's dimensions, while libjpeg writes output_width *
    // output_components bytes per row; the two must agree.
    if (info_.output_width != info_.image_width ||
        info_.output_height != info_.image_height ||
        info_.output_components != 4) {
      return false;
    }
    bitmap_ = Bitmap::Allocate(image_info);
    if (!bitmap_) {
      return false;
    }
    while (info_.output_scanline < info_.output_height) {
      // Rows are decoded straight into the bitmap. jpeg_read_scanlines advances output_scanline,
      // which ends the loop.
      JSAMPROW row =
          bitmap_->GetMutableRow(static_cast<int>(info_.output_scanline));
      if (jpeg_read_scanlines(&info_, &row, 1) != 1) {
        return false;
      }
    }
    jpeg_finish_decompress(&info_);
    if (cmyk) {
      ConvertCmykRows(info_.saw_Adobe_marker);
    }
    return true;
  }

  // CMYK samples (inverted, as Adobe writes them) to native colour:
  // red = (255 - C) * (255 - K) / 255, and so on.
  void ConvertCmykRows(bool inverted) {
    std::span<uint8_t> pixels = bitmap_->mutable_pixels();
    const bool bgra = kNativePixelFormat == PixelFormat::kBgra8888;
    for (size_t i = 0; i < pixels.size(); i += kBytesPerPixel) {
      unsigned c = pixels[i], m = pixels[i + 1], y = pixels[i + 2],
               k = pixels[i + 3];
      // Brings plain samples into the inverted form, where 255 means no ink, so that one formula
      // serves both.
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
      }
      // Adding 127 rounds to the nearest value: 128 * 128 = 16384 gives 16511 / 255 = 64. With no
      // ink, 255 * 255 gives 255.
      uint8_t red = static_cast<uint8_t>((c * k + 127) / 255);
      uint8_t green = static_cast<uint8_t>((m * k + 127) / 255);
      uint8_t blue = static_cast<uint8_t>((y * k + 127) / 255);
      pixels[i] = bgra ? blue : red;
      pixels[i + 1] = green;
      pixels[i + 2] = bgra ? red : blue;
      pixels[i + 3] = 255;
    }
  }

  std::span<const uint8_t> data_;
  jpeg_decompress_struct info_ = {};
  ErrorManager errors_ = {};
  bool created_ = false;
  std::optional<Bitmap> bitmap_;
};

// The counterpart for writing, with the same member-held state. It keeps a reference to the
// bitmap, which must outlive it.
class JpegEncoder {
 public:
  JpegEncoder(const Bitmap& premultiplied, int quality)
      : bitmap_(premultiplied), quality_(quality) {}
  ~JpegEncoder() {
    if (created_) {
      jpeg_destroy_compress(&info_);
    }
    // jpeg_mem_dest was given a null buffer and allocates with malloc, so the memory is released
    // with free.
    std::free(buffer_);
  }

  std::optional<std::vector<uint8_t>> Encode() {
    if (!WriteAll()) {
      return std::nullopt;
    }
    // jpeg_finish_compress sets the final buffer and size, so they are read only after WriteAll
    // succeeds.
    return std::vector<uint8_t>(buffer_, buffer_ + buffer_size_);
  }

 private:
  bool WriteAll() {
    info_.err = &errors_.manager;
    InstallErrorManager(&errors_);
    if (setjmp(errors_.jump)) {
      return false;
    }
    jpeg_create_compress(&info_);
    created_ = true;
    jpeg_mem_dest(&info_, &buffer_, &buffer_size_);
    info_.image_width = static_cast<JDIMENSION>(bitmap_.width());
    info_.image_height = static_cast<JDIMENSION>(bitmap_.height());
    info_.input_components = 4;
    // The bitmap's own channel order is passed on, so no pixel conversion is needed. It must be
    // set before jpeg_set_defaults, which derives the file's colour space from it.
    info_.in_color_space = bitmap_.format() == PixelFormat::kBgra8888
                               ? JCS_EXT_BGRA
                               : JCS_EXT_RGBA;
    jpeg_set_defaults(&info_);
    // Follows jpeg_set_defaults, which would reset the quality. TRUE keeps the quantisation tables
    // within baseline limits.
    jpeg_set_quality(&info_, quality_, TRUE);
    jpeg_start_compress(&info_, TRUE);
    while (info_.next_scanline < info_.image_height) {
      // libjpeg's row type is not const, but compression only reads the row.
      JSAMPROW row = const_cast<JSAMPROW>(
          bitmap_.GetRow(static_cast<int>(info_.next_scanline)));
      jpeg_write_scanlines(&info_, &row, 1);
    }
    jpeg_finish_compress(&info_);
    return true;
  }

  const Bitmap& bitmap_;
  const int quality_;
  jpeg_compress_struct info_ = {};
  ErrorManager errors_ = {};
  bool created_ = false;
  unsigned char* buffer_ = nullptr;
  unsigned long buffer_size_ = 0;
};

}  // namespace

std::optional<Bitmap> JpegCodec::Decode(std::span<const uint8_t> data) {
  // Every JPEG starts with the start-of-image marker.
  if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) {
    return std::nullopt;
  }
  JpegDecoder decoder(data);
  return decoder.Decode();
}

std::optional<std::vector<uint8_t>> JpegCodec::Encode(const Bitmap& bitmap,
                                                      int quality) {
  if (bitmap.IsNull()) {
    return std::nullopt;
  }
  // Premultiplied colour is the colour over black.
  Bitmap converted;
  if (bitmap.alpha_type() == AlphaType::kUnpremultiplied) {
    converted = bitmap.ConvertTo(bitmap.format(), AlphaType::kPremultiplied);
  }
  // |converted| stays null unless a conversion was made, so other bitmaps are encoded without a
  // copy. Out-of-range qualities are clamped: 0 becomes 1 and 500 becomes 100.
  JpegEncoder encoder(converted.IsNull() ? bitmap : converted,
                      std::clamp(quality, 1, 100));
  return encoder.Encode();
}

}  // namespace engine

// The forwarders of libjpeg's functions to the libjpeg loaded on first use.
#include "engine/image/jpeg_library.h"

#include <dlfcn.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first.

#include <jpeglib.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/base/check.h"
#include "engine/base/logging.h"

namespace engine {
namespace {

// Each function: result type, name, parameters, the arguments passed on, and
// the answer without the library. Without it no object is ever made (see
// NoObject), so only jpeg_std_error and the makers are called then.
// clang-format off
#define VORNELLE_JPEG_FUNCTIONS(X)                                             \
  X(struct jpeg_error_mgr*, jpeg_std_error, (struct jpeg_error_mgr* errors),   \
    (errors), NoErrorManager(errors))                                          \
  X(void, jpeg_CreateCompress,                                                 \
    (j_compress_ptr info, int version, size_t size), (info, version, size),    \
    NoObject(reinterpret_cast<j_common_ptr>(info)))                            \
  X(void, jpeg_CreateDecompress,                                               \
    (j_decompress_ptr info, int version, size_t size), (info, version, size),  \
    NoObject(reinterpret_cast<j_common_ptr>(info)))                            \
  X(void, jpeg_destroy_compress, (j_compress_ptr info), (info), void())        \
  X(void, jpeg_destroy_decompress, (j_decompress_ptr info), (info), void())    \
  X(void, jpeg_mem_dest,                                                       \
    (j_compress_ptr info, unsigned char** buffer, unsigned long* size),        \
    (info, buffer, size), void())                                              \
  X(void, jpeg_mem_src,                                                        \
    (j_decompress_ptr info, const unsigned char* buffer, unsigned long size),  \
    (info, buffer, size), void())                                              \
  X(void, jpeg_set_defaults, (j_compress_ptr info), (info), void())            \
  X(void, jpeg_set_quality,                                                    \
    (j_compress_ptr info, int quality, boolean force_baseline),                \
    (info, quality, force_baseline), void())                                   \
  X(void, jpeg_start_compress, (j_compress_ptr info, boolean all_tables),      \
    (info, all_tables), void())                                                \
  X(JDIMENSION, jpeg_write_scanlines,                                          \
    (j_compress_ptr info, JSAMPARRAY rows, JDIMENSION count),                  \
    (info, rows, count), 0)                                                    \
  X(void, jpeg_finish_compress, (j_compress_ptr info), (info), void())         \
  X(int, jpeg_read_header, (j_decompress_ptr info, boolean require_image),     \
    (info, require_image), JPEG_SUSPENDED)                                     \
  X(boolean, jpeg_start_decompress, (j_decompress_ptr info), (info), FALSE)    \
  X(JDIMENSION, jpeg_read_scanlines,                                           \
    (j_decompress_ptr info, JSAMPARRAY rows, JDIMENSION count),                \
    (info, rows, count), 0)                                                    \
  X(boolean, jpeg_finish_decompress, (j_decompress_ptr info), (info), FALSE)
// clang-format on

struct JpegFunctions {
#define VORNELLE_JPEG_POINTER(result, name, parameters, arguments, fallback)  \
  /* NOLINTNEXTLINE(bugprone-macro-parentheses): a type and its parameters */ \
  result(*name) parameters = nullptr;
  VORNELLE_JPEG_FUNCTIONS(VORNELLE_JPEG_POINTER)
#undef VORNELLE_JPEG_POINTER
};

// Without the library: an error manager with no handlers (the caller sets
// its own), and objects that fail to be made through the caller's exit.
struct jpeg_error_mgr* NoErrorManager(struct jpeg_error_mgr* errors) {
  std::memset(errors, 0, sizeof(*errors));
  return errors;
}
void NoObject(j_common_ptr info) {
  CHECK(info->err && info->err->error_exit)
      << "a libjpeg object is made without an error exit";
  info->err->error_exit(info);
  std::abort();  // error_exit must not return
}

const JpegFunctions* LoadJpeg() {
  static std::once_flag once;
  static JpegFunctions functions;
  static bool loaded = false;
  std::call_once(once, [] {
    void* library = dlopen("libjpeg.so.62", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      LOG(ERROR) << "libjpeg cannot be loaded: " << dlerror();
      return;
    }
    JpegFunctions found;
    bool complete = true;
#define VORNELLE_JPEG_LOOKUP(result, name, parameters, arguments, fallback)   \
  /* NOLINTNEXTLINE(bugprone-macro-parentheses): a type and its parameters */ \
  found.name = reinterpret_cast<result(*) parameters>(dlsym(library, #name)); \
  complete = complete && found.name;
    VORNELLE_JPEG_FUNCTIONS(VORNELLE_JPEG_LOOKUP)
#undef VORNELLE_JPEG_LOOKUP
    if (!complete) {
      LOG(ERROR) << "libjpeg lacks a function the engine calls";
      return;
    }
    // Never unloaded: the codecs' objects may be alive on other threads.
    functions = found;
    loaded = true;
  });
  return loaded ? &functions : nullptr;
}

}  // namespace

bool IsJpegLibraryAvailable(bool load) {
  return load && LoadJpeg();
}

}  // namespace engine

using engine::JpegFunctions;
using engine::LoadJpeg;
using engine::NoErrorManager;
using engine::NoObject;

extern "C" {

#define VORNELLE_JPEG_FORWARDER(result, name, parameters, arguments, fallback) \
  result name parameters {                                                     \
    if (const JpegFunctions* library = LoadJpeg())                             \
      return library->name arguments;                                          \
    return fallback;                                                           \
  }
VORNELLE_JPEG_FUNCTIONS(VORNELLE_JPEG_FORWARDER)
#undef VORNELLE_JPEG_FORWARDER

}  // extern "C"

// The forwarders of libpng's functions to the libpng loaded on first use.
#include "engine/image/png_library.h"

#include <dlfcn.h>
#include <png.h>

#include <cstdlib>
#include <mutex>

#include "engine/base/logging.h"

namespace engine {
namespace {

// Each function: result type, name, parameters, the arguments passed on, and
// the answer without the library. Without it no png struct exists, so only
// the makers and png_sig_cmp are ever called then.
// clang-format off
#define VORNELLE_PNG_FUNCTIONS(X)                                              \
  X(png_structp, png_create_read_struct,                                       \
    (png_const_charp version, png_voidp error_pointer, png_error_ptr error,    \
     png_error_ptr warning),                                                   \
    (version, error_pointer, error, warning), nullptr)                         \
  X(png_structp, png_create_write_struct,                                      \
    (png_const_charp version, png_voidp error_pointer, png_error_ptr error,    \
     png_error_ptr warning),                                                   \
    (version, error_pointer, error, warning), nullptr)                         \
  X(png_infop, png_create_info_struct, (png_const_structrp png), (png),        \
    nullptr)                                                                   \
  X(void, png_destroy_read_struct,                                             \
    (png_structpp png, png_infopp info, png_infopp end_info),                  \
    (png, info, end_info), void())                                             \
  X(void, png_destroy_write_struct, (png_structpp png, png_infopp info),       \
    (png, info), void())                                                       \
  X(png_byte, png_get_bit_depth, (png_const_structrp png,                      \
    png_const_inforp info), (png, info), 0)                                    \
  X(png_byte, png_get_color_type, (png_const_structrp png,                     \
    png_const_inforp info), (png, info), 0)                                    \
  X(png_uint_32, png_get_image_height, (png_const_structrp png,                \
    png_const_inforp info), (png, info), 0)                                    \
  X(png_uint_32, png_get_image_width, (png_const_structrp png,                 \
    png_const_inforp info), (png, info), 0)                                    \
  X(png_voidp, png_get_io_ptr, (png_const_structrp png), (png), nullptr)       \
  X(size_t, png_get_rowbytes, (png_const_structrp png, png_const_inforp info), \
    (png, info), 0)                                                            \
  X(png_uint_32, png_get_valid, (png_const_structrp png,                       \
    png_const_inforp info, png_uint_32 flag), (png, info, flag), 0)            \
  X(void, png_read_end, (png_structrp png, png_inforp info), (png, info),      \
    void())                                                                    \
  X(void, png_read_image, (png_structrp png, png_bytepp image), (png, image),  \
    void())                                                                    \
  X(void, png_read_info, (png_structrp png, png_inforp info), (png, info),     \
    void())                                                                    \
  X(void, png_read_update_info, (png_structrp png, png_inforp info),           \
    (png, info), void())                                                       \
  X(void, png_set_IHDR,                                                        \
    (png_const_structrp png, png_inforp info, png_uint_32 width,               \
     png_uint_32 height, int bit_depth, int color_type, int interlace,         \
     int compression, int filter),                                             \
    (png, info, width, height, bit_depth, color_type, interlace, compression,  \
     filter), void())                                                          \
  X(void, png_set_bgr, (png_structrp png), (png), void())                      \
  X(void, png_set_expand_gray_1_2_4_to_8, (png_structrp png), (png), void())   \
  X(void, png_set_filler, (png_structrp png, png_uint_32 filler, int flags),   \
    (png, filler, flags), void())                                              \
  X(void, png_set_gray_to_rgb, (png_structrp png), (png), void())              \
  X(int, png_set_interlace_handling, (png_structrp png), (png), 0)             \
  X(jmp_buf*, png_set_longjmp_fn,                                              \
    (png_structrp png, png_longjmp_ptr jump, size_t size), (png, jump, size),  \
    nullptr)                                                                   \
  X(void, png_set_palette_to_rgb, (png_structrp png), (png), void())           \
  X(void, png_set_read_fn,                                                     \
    (png_structrp png, png_voidp io, png_rw_ptr read), (png, io, read),        \
    void())                                                                    \
  X(void, png_set_strip_16, (png_structrp png), (png), void())                 \
  X(void, png_set_tRNS_to_alpha, (png_structrp png), (png), void())            \
  X(void, png_set_user_limits,                                                 \
    (png_structrp png, png_uint_32 width, png_uint_32 height),                 \
    (png, width, height), void())                                              \
  X(void, png_set_write_fn,                                                    \
    (png_structrp png, png_voidp io, png_rw_ptr write, png_flush_ptr flush),   \
    (png, io, write, flush), void())                                           \
  X(int, png_sig_cmp, (png_const_bytep signature, size_t start, size_t count), \
    (signature, start, count), 1)                                              \
  X(void, png_write_end, (png_structrp png, png_inforp info), (png, info),     \
    void())                                                                    \
  X(void, png_write_image, (png_structrp png, png_bytepp image),               \
    (png, image), void())                                                      \
  X(void, png_write_info, (png_structrp png, png_const_inforp info),           \
    (png, info), void())

// The two that never return: libpng's error exits.
#define VORNELLE_PNG_EXITS(X)                                                  \
  X(void, png_error, (png_const_structrp png, png_const_charp message),        \
    (png, message), void())                                                    \
  X(void, png_longjmp, (png_const_structrp png, int value), (png, value),      \
    void())
// clang-format on

struct PngFunctions {
// Turns a table row into one member, a null pointer with the libpng function's own type and name:
// the png_set_bgr row becomes void(*png_set_bgr)(png_structrp png) = nullptr. The last two columns
// go unused here but must be accepted, because each row passes five arguments.
#define VORNELLE_PNG_POINTER(result, name, parameters, arguments, fallback)   \
  /* NOLINTNEXTLINE(bugprone-macro-parentheses): a type and its parameters */ \
  result(*name) parameters = nullptr;
  // The same rows expand again for the lookups and the forwarders, so a new row gives a member, a
  // dlsym call and an exported definition at once, and the three cannot drift apart.
  VORNELLE_PNG_FUNCTIONS(VORNELLE_PNG_POINTER)
  VORNELLE_PNG_EXITS(VORNELLE_PNG_POINTER)
#undef VORNELLE_PNG_POINTER
};

// Loads libpng on the first call and answers the filled table, or null when the library or one of
// its functions is missing. std::call_once settles the outcome for the life of the process: a
// failed attempt returns normally from the lambda, which counts as done, so later calls neither
// retry nor log again. Callers that arrive during the first attempt wait for it to end.
const PngFunctions* LoadPng() {
  static std::once_flag once;
  // Static, so the pointer handed out stays valid after the call; the members stay null until a
  // complete table is copied in.
  static PngFunctions functions;
  static bool loaded = false;
  std::call_once(once, [] {
    // RTLD_NOW resolves the library's own references at once, so an unmet one fails here with null
    // instead of in the middle of a later call. RTLD_LOCAL keeps its names out of the global
    // scope, as the forwarders carry the same names; dlsym on this handle still finds them.
    void* library = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      // dlerror describes the latest failure of the dl functions and then clears it, so it is read
      // once and before another such call.
      LOG(ERROR) << "libpng cannot be loaded: " << dlerror();
      return;
    }
    // Filled apart from the static table, so a library that lacks a function leaves no half-filled
    // table behind.
    PngFunctions found;
    bool complete = true;
// For the png_sig_cmp row this stores dlsym(library, "png_sig_cmp"), cast to the member's type, in
// found.png_sig_cmp. dlsym answers null for a name it cannot find; one null turns |complete|
// false, and the && keeps it false while the remaining rows are still looked up.
#define VORNELLE_PNG_LOOKUP(result, name, parameters, arguments, fallback)    \
  /* NOLINTNEXTLINE(bugprone-macro-parentheses): a type and its parameters */ \
  found.name = reinterpret_cast<result(*) parameters>(dlsym(library, #name)); \
  complete = complete && found.name;
    // The error exits are looked up as well, so a library without png_error or png_longjmp counts
    // as incomplete too.
    VORNELLE_PNG_FUNCTIONS(VORNELLE_PNG_LOOKUP)
    VORNELLE_PNG_EXITS(VORNELLE_PNG_LOOKUP)
#undef VORNELLE_PNG_LOOKUP
    if (!complete) {
      // One missing function makes the whole library count as absent: LoadPng then answers null,
      // and no forwarder calls through a null pointer.
      LOG(ERROR) << "libpng lacks a function the engine calls";
      return;
    }
    // Never unloaded: the codecs' structs may be alive on other threads.
    functions = found;
    loaded = true;
  });
  // Read without a lock: std::call_once returns only after the lambda has finished, on whichever
  // thread it ran, so its writes are visible here.
  return loaded ? &functions : nullptr;
}

}  // namespace

bool IsPngLibraryAvailable(bool load) {
  return load && LoadPng();
}

}  // namespace engine

using engine::LoadPng;
using engine::PngFunctions;

extern "C" {

// Defines a function under libpng's own name. The png_sig_cmp row gets a body that calls the
// table's pointer of that name, or answers 1, a nonzero result that means no match. The void rows
// share this body, since C++ lets a void function return a void expression, which is why their
// fallback is written void(). C linkage makes the definitions match the declarations in png.h.
#define VORNELLE_PNG_FORWARDER(result, name, parameters, arguments, fallback) \
  result name parameters {                                                    \
    if (const PngFunctions* library = LoadPng())                              \
      return library->name arguments;                                         \
    return fallback;                                                          \
  }
// The two exits are left out here: png.h declares them as not returning, so a body that returns a
// fallback would break that promise to the compiler.
VORNELLE_PNG_FUNCTIONS(VORNELLE_PNG_FORWARDER)
#undef VORNELLE_PNG_FORWARDER

// An error exit is only reached with a struct libpng made, so the library is
// loaded; libpng's own never returns either.
#define VORNELLE_PNG_EXIT_FORWARDER(result, name, parameters, arguments, \
                                    fallback)                            \
  result name parameters {                                               \
    if (const PngFunctions* library = LoadPng())                         \
      library->name arguments;                                           \
    std::abort();                                                        \
  }
VORNELLE_PNG_EXITS(VORNELLE_PNG_EXIT_FORWARDER)
#undef VORNELLE_PNG_EXIT_FORWARDER

}  // extern "C"

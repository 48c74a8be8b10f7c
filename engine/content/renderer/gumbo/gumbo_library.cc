// The forwarders of gumbo's functions to the libgumbo loaded on first use.
#include "engine/content/renderer/gumbo/gumbo_library.h"

#include <dlfcn.h>

#include <cstddef>
#include <mutex>

#include "engine/base/logging.h"

namespace engine {
namespace {

// Defines gumbo's functions under their own names and sends each call through a table of pointers
// that is filled once from the shared library. One macro lists the functions, and is expanded
// three times: for the table's fields, for the symbol lookups and for the forwarders, so the three
// cannot drift apart. LoadGumbo fills the table on the first call from any thread, and later calls
// only read it.
constexpr char kLibraryName[] = "libgumbo.so.1";

// Each function: result type, name, parameters, the arguments passed on.
// clang-format off
#define VORNELLE_GUMBO_FUNCTIONS(X)                                          \
  X(GumboOutput*, gumbo_parse_with_options,                                  \
    (const GumboOptions* options, const char* buffer, size_t length),        \
    (options, buffer, length))                                               \
  X(void, gumbo_destroy_output,                                              \
    (const GumboOptions* options, GumboOutput* output), (options, output))   \
  X(const char*, gumbo_normalized_tagname, (GumboTag tag), (tag))            \
  X(void, gumbo_tag_from_original_text, (GumboStringPiece* text), (text))    \
  X(const char*, gumbo_normalize_svg_tagname,                                \
    (const GumboStringPiece* tag_name), (tag_name))                          \
  X(GumboTag, gumbo_tag_enum, (const char* tag_name), (tag_name))
// clang-format on

struct GumboFunctions {
#define VORNELLE_GUMBO_POINTER(result, name, parameters, arguments)           \
  /* NOLINTNEXTLINE(bugprone-macro-parentheses): a type and its parameters */ \
  result(*name) parameters = nullptr;
  VORNELLE_GUMBO_FUNCTIONS(VORNELLE_GUMBO_POINTER)
#undef VORNELLE_GUMBO_POINTER
  const GumboOptions* default_options = nullptr;
};

const GumboFunctions& LoadGumbo() {
  static std::once_flag once;
  static GumboFunctions functions;
  std::call_once(once, [] {
    // RTLD_NOW resolves the library's own undefined symbols here, so a broken one fails at load
    // and not in the middle of a parse.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
      LOG(FATAL) << "libgumbo cannot be loaded: " << dlerror();
    GumboFunctions found;
    bool complete = true;
// dlsym searches from this handle, so it finds the library's function and not the forwarder of the
// same name.
#define VORNELLE_GUMBO_LOOKUP(result, name, parameters, arguments)            \
  /* NOLINTNEXTLINE(bugprone-macro-parentheses): a type and its parameters */ \
  found.name = reinterpret_cast<result(*) parameters>(dlsym(library, #name)); \
  complete = complete && found.name;
    VORNELLE_GUMBO_FUNCTIONS(VORNELLE_GUMBO_LOOKUP)
#undef VORNELLE_GUMBO_LOOKUP
    found.default_options = static_cast<const GumboOptions*>(
        dlsym(library, "kGumboDefaultOptions"));
    if (!complete || !found.default_options)
      LOG(FATAL) << "libgumbo lacks a function the renderer calls";
    // Never unloaded: the trees it hands out are freed by its own code.
    functions = found;
  });
  return functions;
}

}  // namespace

const GumboOptions& GumboDefaultOptions() {
  return *LoadGumbo().default_options;
}

bool IsGumboLibraryLoaded() {
  // RTLD_NOLOAD gives a handle only if the library is already mapped, and that handle counts as
  // one more reference, which dlclose gives back.
  void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!library)
    return false;
  dlclose(library);
  return true;
}

}  // namespace engine

extern "C" {

// Returning a void expression is valid in a void function, so the same body serves
// gumbo_destroy_output and the functions with results.
#define VORNELLE_GUMBO_FORWARDER(result, name, parameters, arguments) \
  result name parameters {                                            \
    return engine::LoadGumbo().name arguments;                        \
  }
VORNELLE_GUMBO_FUNCTIONS(VORNELLE_GUMBO_FORWARDER)
#undef VORNELLE_GUMBO_FORWARDER

}  // extern "C"

// The forwarders of libpsl's functions to the libpsl loaded on first use.
#include "engine/net/psl/psl_library.h"

#include <dlfcn.h>
#include <libpsl.h>

#include <mutex>

#include "engine/base/logging.h"

namespace engine {
namespace {

// Each function: result type, name, parameters, the arguments passed on, and
// the answer without the library (libpsl's own answer for a null list).
// clang-format off
#define VORNELLE_PSL_FUNCTIONS(X)                                            \
  X(const psl_ctx_t*, psl_builtin, (void), (), nullptr)                      \
  X(int, psl_is_public_suffix, (const psl_ctx_t* psl, const char* domain),   \
    (psl, domain), 1)                                                        \
  X(const char*, psl_registrable_domain,                                     \
    (const psl_ctx_t* psl, const char* domain), (psl, domain), nullptr)
// clang-format on

struct PslFunctions {
#define VORNELLE_PSL_POINTER(result, name, parameters, arguments, fallback)   \
  /* NOLINTNEXTLINE(bugprone-macro-parentheses): a type and its parameters */ \
  result(*name) parameters = nullptr;
  VORNELLE_PSL_FUNCTIONS(VORNELLE_PSL_POINTER)
#undef VORNELLE_PSL_POINTER
};

const PslFunctions* LoadPsl() {
  static std::once_flag once;
  static PslFunctions functions;
  static bool loaded = false;
  std::call_once(once, [] {
    void* library = dlopen("libpsl.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      LOG(ERROR) << "libpsl cannot be loaded: " << dlerror();
      return;
    }
    PslFunctions found;
    bool complete = true;
#define VORNELLE_PSL_LOOKUP(result, name, parameters, arguments, fallback)    \
  /* NOLINTNEXTLINE(bugprone-macro-parentheses): a type and its parameters */ \
  found.name = reinterpret_cast<result(*) parameters>(dlsym(library, #name)); \
  complete = complete && found.name;
    VORNELLE_PSL_FUNCTIONS(VORNELLE_PSL_LOOKUP)
#undef VORNELLE_PSL_LOOKUP
    if (!complete) {
      LOG(ERROR) << "libpsl lacks a function the engine calls";
      return;
    }
    // Never unloaded: the built-in list it hands out lives as long.
    functions = found;
    loaded = true;
  });
  return loaded ? &functions : nullptr;
}

}  // namespace

bool IsPslLibraryAvailable(bool load) {
  return load && LoadPsl();
}

}  // namespace engine

using engine::LoadPsl;
using engine::PslFunctions;

extern "C" {

#define VORNELLE_PSL_FORWARDER(result, name, parameters, arguments, fallback) \
  result name parameters {                                                    \
    if (const PslFunctions* library = LoadPsl())                              \
      return library->name arguments;                                         \
    return fallback;                                                          \
  }
VORNELLE_PSL_FUNCTIONS(VORNELLE_PSL_FORWARDER)
#undef VORNELLE_PSL_FORWARDER

}  // extern "C"

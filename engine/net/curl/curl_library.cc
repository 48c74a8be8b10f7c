// The forwarders of curl's functions to the libcurl loaded on first use.
#include "engine/net/curl/curl_library.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

#include "engine/base/logging.h"

// curl's own headers turn these names into type-checking macros under GCC;
// the definitions below are the functions themselves.
#undef curl_easy_setopt
#undef curl_easy_getinfo
#undef curl_multi_setopt

namespace engine {
namespace {

// clang-format off
#define VORNELLE_CURL_FUNCTIONS(X)                                         \
  X(CURLcode, curl_global_init, (long flags))                              \
  X(void, curl_global_cleanup, ())                                         \
  X(CURL*, curl_easy_init, ())                                             \
  X(CURLcode, curl_easy_setopt, (CURL*, CURLoption, ...))                  \
  X(CURLcode, curl_easy_getinfo, (CURL*, CURLINFO, ...))                   \
  X(void, curl_easy_cleanup, (CURL*))                                      \
  X(void, curl_easy_reset, (CURL*))                                        \
  X(CURLcode, curl_easy_perform, (CURL*))                                  \
  X(CURLcode, curl_easy_pause, (CURL*, int))                               \
  X(CURLcode, curl_easy_recv, (CURL*, void*, size_t, size_t*))             \
  X(CURLcode, curl_easy_send, (CURL*, const void*, size_t, size_t*))       \
  X(const char*, curl_easy_strerror, (CURLcode))                           \
  X(char*, curl_easy_escape, (CURL*, const char*, int))                    \
  X(void, curl_free, (void*))                                              \
  X(CURLM*, curl_multi_init, ())                                           \
  X(CURLMcode, curl_multi_setopt, (CURLM*, CURLMoption, ...))              \
  X(CURLMcode, curl_multi_cleanup, (CURLM*))                               \
  X(CURLMcode, curl_multi_add_handle, (CURLM*, CURL*))                     \
  X(CURLMcode, curl_multi_remove_handle, (CURLM*, CURL*))                  \
  X(CURLMcode, curl_multi_socket_action,                                   \
    (CURLM*, curl_socket_t, int, int*))                                    \
  X(CURLMcode, curl_multi_assign, (CURLM*, curl_socket_t, void*))          \
  X(CURLMsg*, curl_multi_info_read, (CURLM*, int*))                        \
  X(const char*, curl_multi_strerror, (CURLMcode))                         \
  X(struct curl_slist*, curl_slist_append,                                 \
    (struct curl_slist*, const char*))                                     \
  X(void, curl_slist_free_all, (struct curl_slist*))                       \
  X(curl_version_info_data*, curl_version_info, (CURLversion))             \
  X(time_t, curl_getdate, (const char*, const time_t*))
// clang-format on

struct CurlFunctions {
// One list entry becomes one field: X(CURL*, curl_easy_init, ()) expands to
// CURL*(*curl_easy_init)() = nullptr. The fields and the lookups in LoadCurl come from the same
// list, so an entry added there gets both, while its forwarder below is written by hand.
#define VORNELLE_CURL_POINTER(result, name, parameters) \
  result(*name) parameters = nullptr;
  VORNELLE_CURL_FUNCTIONS(VORNELLE_CURL_POINTER)
#undef VORNELLE_CURL_POINTER
};

// Gives each forwarder the table of real functions, or null when libcurl cannot be used. The first
// caller does the loading inside call_once while concurrent callers wait; later calls only check
// the flag and return the same static table, valid until the process ends. Nothing run inside the
// lambda may call a forwarder, since that would enter call_once again on the same flag and
// deadlock.
const CurlFunctions* LoadCurl() {
  static std::once_flag once;
  static CurlFunctions functions;
  static bool loaded = false;
  std::call_once(once, [] {
    // RTLD_NOW binds every symbol here, so an unresolved dependency fails at this line and not in
    // the middle of a transfer. RTLD_LOCAL keeps libcurl's symbols, which have the same names as
    // the forwarders below, out of the lookup scope of libraries loaded later.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      // A plain return still completes the once_flag, so a failure is final: there is no second
      // attempt, and the message appears once per process.
      LOG(ERROR) << "libcurl cannot be loaded: " << dlerror();
      return;
    }
    // Filled aside and copied to the shared table only when complete, so a forwarder that gets a
    // table can call any pointer in it without a check of its own.
    CurlFunctions found;
    bool complete = true;
// The lookup goes through the handle, so it finds libcurl's function and not the forwarder of the
// same name in this program. The parameter list from the entry rebuilds the exact pointer type,
// including the variadic ones, which must be called through a variadic type.
#define VORNELLE_CURL_LOOKUP(result, name, parameters)                        \
  found.name = reinterpret_cast<result(*) parameters>(dlsym(library, #name)); \
  complete = complete && found.name;
    VORNELLE_CURL_FUNCTIONS(VORNELLE_CURL_LOOKUP)
#undef VORNELLE_CURL_LOOKUP
    if (!complete) {
      LOG(ERROR) << "libcurl lacks a function the engine calls";
      return;
    }
    // Never unloaded: handles and callbacks may live until the process ends.
    functions = found;
    loaded = true;
  });
  // Reading the flag without a lock is sound: call_once returns only after the loading has
  // finished, and its writes are visible to every caller that gets past it.
  return loaded ? &functions : nullptr;
}

// The one variadic argument of curl's option and information calls: a long,
// a curl_off_t, an object pointer or a function pointer, each passed in an
// integer register on the machines this builds for.
static_assert(sizeof(void*) == sizeof(long) &&
                  sizeof(void*) == sizeof(curl_off_t),
              "curl's variadic argument is forwarded as one machine word");

}  // namespace

bool IsCurlLibraryAvailable(bool load) {
  return load && LoadCurl();
}

}  // namespace engine

using engine::LoadCurl;

extern "C" {

CURLcode curl_global_init(long flags) {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_global_init(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup() {
  if (const auto* curl = LoadCurl())
    curl->curl_global_cleanup();
}

CURL* curl_easy_init() {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_easy_init() : nullptr;
}

// Libcurl decides from the option which type it reads, so the forwarder need not know it: it takes
// the argument as one machine word and passes it on unchanged. For a timeout of 30L, value holds
// the bits of 30, and libcurl reads them back as the long 30. Callers must pass a full word; with
// a plain int the upper half is not defined.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  va_list arguments;
  va_start(arguments, option);
  void* value = va_arg(arguments, void*);
  va_end(arguments);
  const auto* curl = LoadCurl();
  return curl ? curl->curl_easy_setopt(handle, option, value)
              : CURLE_FAILED_INIT;
}

// Here the third argument is the address that receives the result. Without libcurl nothing is
// written to it, so callers must check the code before they read the result.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  va_list arguments;
  va_start(arguments, info);
  void* out = va_arg(arguments, void*);
  va_end(arguments);
  const auto* curl = LoadCurl();
  return curl ? curl->curl_easy_getinfo(handle, info, out) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle) {
  if (const auto* curl = LoadCurl())
    curl->curl_easy_cleanup(handle);
}

void curl_easy_reset(CURL* handle) {
  if (const auto* curl = LoadCurl())
    curl->curl_easy_reset(handle);
}

CURLcode curl_easy_perform(CURL* handle) {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_easy_perform(handle) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_pause(CURL* handle, int bitmask) {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_easy_pause(handle, bitmask) : CURLE_FAILED_INIT;
}

// On CURLE_FAILED_INIT neither the buffer nor the received count is written.
CURLcode curl_easy_recv(CURL* handle,
                        void* buffer,
                        size_t length,
                        size_t* received) {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_easy_recv(handle, buffer, length, received)
              : CURLE_FAILED_INIT;
}

CURLcode curl_easy_send(CURL* handle,
                        const void* buffer,
                        size_t length,
                        size_t* sent) {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_easy_send(handle, buffer, length, sent)
              : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
  const auto* curl = LoadCurl();
  // A literal, so like libcurl's own messages it is not to be freed.
  return curl ? curl->curl_easy_strerror(code) : "libcurl is not available";
}

// The text returned belongs to the caller, who releases it with curl_free and not with free or
// delete.
char* curl_easy_escape(CURL* handle, const char* text, int length) {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_easy_escape(handle, text, length) : nullptr;
}

// Passes the memory back to the library that allocated it. Without libcurl there is nothing to
// release, as the forwarders then hand out no allocated memory.
void curl_free(void* pointer) {
  if (const auto* curl = LoadCurl())
    curl->curl_free(pointer);
}

CURLM* curl_multi_init() {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_multi_init() : nullptr;
}

// Forwards its argument as one word in the same way as curl_easy_setopt, with the same demand on
// callers.
CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
  va_list arguments;
  va_start(arguments, option);
  void* value = va_arg(arguments, void*);
  va_end(arguments);
  const auto* curl = LoadCurl();
  return curl ? curl->curl_multi_setopt(multi, option, value)
              : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_multi_add_handle(multi, handle)
              : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_multi_remove_handle(multi, handle)
              : CURLM_INTERNAL_ERROR;
}

// The running count is written by libcurl alone; on CURLM_INTERNAL_ERROR from here it keeps its
// old value.
CURLMcode curl_multi_socket_action(CURLM* multi,
                                   curl_socket_t socket,
                                   int events,
                                   int* running) {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_multi_socket_action(multi, socket, events, running)
              : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_assign(CURLM* multi, curl_socket_t socket, void* data) {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_multi_assign(multi, socket, data)
              : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
  const auto* curl = LoadCurl();
  // The count is set as well as the null returned, so a caller that drains messages by either one
  // stops at once. The pointer must not be null.
  if (!curl) {
    *queued = 0;
    return nullptr;
  }
  return curl->curl_multi_info_read(multi, queued);
}

const char* curl_multi_strerror(CURLMcode code) {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_multi_strerror(code) : "libcurl is not available";
}

// Null means that nothing was appended, and the list passed in stays as it was. A caller that
// overwrites its only pointer with the result loses the old list on failure.
struct curl_slist* curl_slist_append(struct curl_slist* list,
                                     const char* text) {
  const auto* curl = LoadCurl();
  return curl ? curl->curl_slist_append(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
  if (const auto* curl = LoadCurl())
    curl->curl_slist_free_all(list);
}

curl_version_info_data* curl_version_info(CURLversion version) {
  // Without libcurl: a version with no features and no protocols.
  static curl_version_info_data none = [] {
    // Zeroing leaves the feature bits empty and the age at the first version of the record, which
    // tells callers not to rely on later fields. The version is still a real string, so it can be
    // printed.
    curl_version_info_data data = {};
    // The protocol list ends at a null entry, so this one holds only its end and a loop over it
    // stops at once. It is static because the record keeps pointing to it.
    static const char* const kNoProtocols[] = {nullptr};
    data.version = "unavailable";
    data.protocols = kNoProtocols;
    return data;
  }();
  const auto* curl = LoadCurl();
  return curl ? curl->curl_version_info(version) : &none;
}

time_t curl_getdate(const char* text, const time_t* unused) {
  const auto* curl = LoadCurl();
  // The same value curl_getdate gives for a date it cannot parse.
  return curl ? curl->curl_getdate(text, unused) : -1;
}

}  // extern "C"

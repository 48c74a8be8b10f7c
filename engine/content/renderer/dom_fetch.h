// The window's network and body members: fetch with Headers and Response,
// AbortController and AbortSignal, and Blob and File.
//
// fetch goes through the committed document's SubresourceLoaderChannel (the
// main process checks methods, headers and bodies again). Cross-origin
// requests in cors mode are checked here: a request that is not simple
// (a method other than GET, HEAD and POST, or a header outside the
// safelist) sends its OPTIONS preflight first, and the response reaches
// script only when the server allowed the document's origin. In no-cors
// mode another origin's response is opaque (status 0, no headers, empty
// body). Responses are read whole before the promise settles; there is no
// ReadableStream in page contexts, so Response has no `body` member.
//
// Bodies (fetched or sent) larger than kMaxFetchBodyBytes (256 MiB) fail
// with a TypeError; the renderer never holds more of one.
//
// Ownership: DomFetchLoads is owned by its DomScriptContext; loads pending
// when the context goes are dropped and their promises never settle.
// Threading: the renderer main thread, with the isolate entered.
#ifndef ENGINE_CONTENT_RENDERER_DOM_FETCH_H_
#define ENGINE_CONTENT_RENDERER_DOM_FETCH_H_

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/weak_ptr.h"
#include "engine/content/interfaces/subresource_loader_channel.h"
#include "engine/ipc/remote.h"
#include "v8.h"

namespace engine {

class DomScriptContext;

inline constexpr size_t kMaxFetchBodyBytes = 256u << 20;

// What a context's fetches need from its frame.
struct DomFetchEnvironment {
  // Null: the document has no loader and every fetch fails.
  ipc::Remote<SubresourceLoaderChannel>* loader = nullptr;
  std::string base_url;
  // Serialised; "null" when opaque.
  std::string document_origin = "null";
  std::string document_url;
  // Off: responses of other origins are read without their consent.
  bool web_security_enabled = true;
};

// Whether a request with `method` and header names `names` (lower case)
// needs a preflight before it goes to another origin.
bool FetchNeedsPreflight(const std::string& method,
                         const std::vector<SubresourceHeaderRecord>& headers);

class DomFetchLoads {
 public:
  explicit DomFetchLoads(DomScriptContext* context);
  DomFetchLoads(const DomFetchLoads&) = delete;
  DomFetchLoads& operator=(const DomFetchLoads&) = delete;
  ~DomFetchLoads();

  // Adds fetch, Headers, Response, Blob, File, AbortController and
  // AbortSignal to a window's global template.
  static void AddWindowMembers(v8::Isolate* isolate,
                               v8::Local<v8::ObjectTemplate> global);

  struct Request;
  // Starts `request`, settling `resolver` with a Response or a TypeError.
  void Start(std::unique_ptr<Request> request,
             v8::Local<v8::Promise::Resolver> resolver,
             v8::Local<v8::Object> signal);
  // Rejects the loads started with `signal` with `reason` and drops them.
  void AbortLoadsOf(v8::Local<v8::Object> signal, v8::Local<v8::Value> reason);

 private:
  struct Load;

  void Send(int id, bool preflight);
  void OnPreflight(int id, ipc::CallResult<SubresourceResponseRecord> result);
  void OnResponse(int id, ipc::CallResult<SubresourceResponseRecord> result);
  void OnBodyReadable(int id);
  void Fail(int id, const std::string& message);
  void Finish(int id);

  DomScriptContext* const context_;
  std::map<int, std::unique_ptr<Load>> loads_;
  int last_id_ = 0;
  WeakPtrFactory<DomFetchLoads> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_FETCH_H_

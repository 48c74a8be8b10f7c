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
// body). fetch settles once the head arrived; the body then arrives in the
// Response's `body` stream chunk by chunk (dom_readable_stream.h), and
// text(), json(), arrayBuffer() and blob() read that stream to its end.
// Responses made by script and Blob.stream() stream the bytes they hold; a
// Response made from a ReadableStream reads it (chunks must be bytes).
//
// Bodies (fetched or sent) larger than kMaxFetchBodyBytes (256 MiB) fail
// with a TypeError; the renderer never holds more of one. A File the user
// chose holds no bytes: reading it (text, arrayBuffer, a body or a Blob part)
// asks the main process for them, at most kMaxChosenFileReadBytes (64 MiB);
// more, or a file gone from the disk, fails with a TypeError.
//
// A blob: URL is answered in the renderer from its object URL store
// (dom_blob_url_store.h): a GET of a URL the document's origin made reads
// the Blob's bytes; any other method, a revoked URL or another origin's
// fails as a network error.
//
// XMLHttpRequest (dom_xhr.cc) loads through the same DomFetchLoads.
//
// Ownership: DomFetchLoads is owned by its DomScriptContext; loads pending
// when the context goes are dropped and their promises never settle.
// Threading: the thread of the context's isolate (the renderer main thread,
// or a dedicated worker's, whose loads go out on its own channel), with the
// isolate entered.
#ifndef ENGINE_CONTENT_RENDERER_DOM_FETCH_H_
#define ENGINE_CONTENT_RENDERER_DOM_FETCH_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/weak_ptr.h"
#include "engine/content/interfaces/subresource_loader_channel.h"
#include "engine/ipc/remote.h"
#include "v8.h"

namespace engine {

class DomScriptContext;

inline constexpr size_t kMaxFetchBodyBytes = 256u << 20;

// A request body as bytes.
struct DomFetchBody {
  std::string bytes;
  // The type the body implies ("" for bytes without one).
  std::string content_type;
};

// The bytes of a Blob, ArrayBuffer or view, else of the value's string;
// false with an exception thrown.
bool DomFetchBodyFrom(v8::Isolate* isolate,
                      v8::Local<v8::Value> value,
                      DomFetchBody* body);
// A File of the current context for a file the user chose: its bytes stay
// in the file and are read through the main process (DomWindowClient::
// ReadChosenFile) when script reads them; its type comes from its name's
// extension.
v8::MaybeLocal<v8::Object> DomNewChosenFile(v8::Isolate* isolate,
                                            const std::string& path,
                                            uint64_t size,
                                            double last_modified);
// A FileList of the current context holding `files` (File objects).
v8::MaybeLocal<v8::Object> DomNewFileList(
    v8::Isolate* isolate,
    const std::vector<v8::Local<v8::Object>>& files);
// The lower-case MIME type a file's name implies, "" for none known.
std::string DomFileTypeFromName(const std::string& name);
// A fresh multipart boundary, and a name or file name as it goes inside a
// multipart header's quotes.
std::string DomMultipartBoundary();
std::string DomMultipartName(const std::string& name);

// The bytes and type of a Blob or File (a chosen file's bytes are read
// now); false for any other value (nothing thrown), and false with
// `read_failed` set and a TypeError thrown when a chosen file cannot be read.
bool DomBlobContents(v8::Isolate* isolate,
                     v8::Local<v8::Value> value,
                     std::string* bytes,
                     std::string* type,
                     bool* read_failed);
// The path on disk behind a File the user chose; "" for any other File or
// Blob; nullopt for a value that is neither.
std::optional<std::string> DomFilePathOf(v8::Isolate* isolate,
                                         v8::Local<v8::Value> value);
// A new Blob of the current context.
v8::MaybeLocal<v8::Object> DomNewBlob(v8::Isolate* isolate,
                                      std::string bytes,
                                      std::string type);
// For values that cross between the worlds of a window: a Blob (or File) of
// the current context holding what `value`, a Blob or File of any context of
// the isolate, holds (bytes, type, a file's name and modification time);
// blobs never change, so the copy reads as the same blob. Empty for any
// other value, with nothing thrown.
v8::MaybeLocal<v8::Object> DomCopyBlob(v8::Isolate* isolate,
                                       v8::Local<v8::Value> value);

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

// Whether a request with `method` and `headers` needs a preflight before
// it goes to another origin.
bool FetchNeedsPreflight(const std::string& method,
                         const std::vector<SubresourceHeaderRecord>& headers);

class DomFetchLoads {
 public:
  explicit DomFetchLoads(DomScriptContext* context);
  DomFetchLoads(const DomFetchLoads&) = delete;
  DomFetchLoads& operator=(const DomFetchLoads&) = delete;
  ~DomFetchLoads();

  // Adds fetch, Headers, Response, Blob, File, FileList, AbortController and
  // AbortSignal to a window's global template.
  static void AddWindowMembers(v8::Isolate* isolate,
                               v8::Local<v8::ObjectTemplate> global);
  // XMLHttpRequest's share of the global template (dom_xhr.cc).
  static void AddXhrMembers(v8::Isolate* isolate,
                            v8::Local<v8::ObjectTemplate> global);

  struct Request;
  // How a load ended: failed (with the TypeError's text; `timed_out` when
  // its time ran out), or with the response head and whole body; an opaque
  // response has status 0, no headers and no body.
  struct Outcome {
    const Request* request = nullptr;
    bool failed = false;
    bool timed_out = false;
    std::string message;
    SubresourceResponseRecord head;
    std::string body;
    // For a request that streams its body: the stream the body will
    // arrive in (`body` is then empty and `done` runs at the head).
    v8::Local<v8::Object> body_stream;
  };
  // Called in the context, with `owner` the object the load was started
  // for (kept alive until then).
  using DoneFunction = void (*)(v8::Isolate* isolate,
                                v8::Local<v8::Object> owner,
                                Outcome& outcome);

  // Starts `request`; `done` runs once unless the load is cancelled or
  // aborted first. The id names the load for Cancel and SetTimeout.
  int Start(std::unique_ptr<Request> request,
            v8::Local<v8::Object> owner,
            DoneFunction done,
            v8::Local<v8::Object> signal);
  // Drops the load; its `done` never runs.
  void Cancel(int id);
  // Fails the load as timed out after `milliseconds` unless it ended.
  void SetTimeout(int id, double milliseconds);
  // Rejects the fetches started with `signal` with `reason` and drops them.
  void AbortLoadsOf(v8::Local<v8::Object> signal, v8::Local<v8::Value> reason);

 private:
  struct Load;

  void Send(int id, bool preflight);
  // Answers a load of a blob: URL from the renderer's object URL store.
  void ReadBlobUrl(int id);
  void OnPreflight(int id, ipc::CallResult<SubresourceResponseRecord> result);
  void OnResponse(int id, ipc::CallResult<SubresourceResponseRecord> result);
  void OnBodyReadable(int id);
  void Fail(int id, const std::string& message, bool timed_out = false);
  // Runs `done` with the head and a new body stream; false when the load
  // went meanwhile (script aborted it).
  bool DeliverHead(int id);
  void Finish(int id);

  DomScriptContext* const context_;
  std::map<int, std::unique_ptr<Load>> loads_;
  int last_id_ = 0;
  WeakPtrFactory<DomFetchLoads> weak_factory_{this};
};

// A load as the page asked for it, with what its CORS check needs.
struct DomFetchLoads::Request {
  SubresourceRequestRecord record;
  bool cross_origin = false;
  // "cors", "no-cors" or "same-origin".
  std::string mode = "cors";
  bool credentials_sent = false;
  std::string document_origin;
  std::string document_url;
  bool check_cors = true;
  // A no-cors load whose bytes the engine itself reads (an image's size)
  // though script may not.
  bool reads_opaque_body = false;
  // On: `done` runs once the head arrived, and the body follows chunk by
  // chunk in the outcome's body stream (fetch). Off: `done` runs with the
  // whole body (XMLHttpRequest).
  bool stream_body = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_FETCH_H_

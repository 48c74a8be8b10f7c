// JsUrlLoader: one network request made from the script of the main process
// or of a utility process, as an event-emitting script object. The net module
// creates it from an options dictionary (see CreateFromScript()); the request
// starts at once.
//
// Events on the script object, in the order they can come:
//   "redirect" (redirect record, response headers), before each redirect;
//   "upload-progress" (bytes sent, total), while a body is sent;
//   "response-started" (final URL, response record), when the head arrives;
//   "data" (ArrayBuffer, resume), each body chunk: the next chunk comes only
//       after resume() (one-shot) was called, so no more than a few chunks
//       are ever read ahead of script;
//   "download-progress" (bytes received so far), after each chunk;
//   "complete" (), after the last chunk; or "error" (Error with code and
//       codeName), when the load fails at any point.
// cancel() ends the request with no further event; so does the shutdown of
// the network service. HTTP error statuses are responses, not failures.
//
// Ownership: the script wrapper owns the loader; while the request runs the
// loader pins its own wrapper (and its streaming body's), so a request never
// stops because script dropped it. The engine loader and the body reader are
// owned here; the body reader lives on the Network thread (see
// js_url_loader.cc). A loader alive when the script environment shuts down is
// deleted then, without events. The script's thread only (the UI thread, or
// a utility process's main thread, whose requests all go through the factory
// of its utility loader-factory record and whose body pipes are read on that
// thread).
#ifndef BROWSER_API_JS_URL_LOADER_H_
#define BROWSER_API_JS_URL_LOADER_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "common/at_exit_cleanup_base.h"
#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/net/url_loader.h"
#include "v8.h"

namespace engine {
class BrowserContext;
}

namespace vornelle {

class ScriptArguments;

class JsUrlLoader : public engine::BindingWrappable,
                    public AtExitCleanupBase,
                    public engine::UrlLoaderClient {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"UrlLoader"};

  // Reads the options dictionary (the first argument), makes the loader and
  // returns its wrapper; throws a TypeError naming the bad option and returns
  // empty when the options are unusable. Nothing reaches the network before
  // every option has been checked.
  static v8::Local<v8::Value> CreateFromScript(ScriptArguments* arguments);

  JsUrlLoader(const JsUrlLoader&) = delete;
  JsUrlLoader& operator=(const JsUrlLoader&) = delete;
  ~JsUrlLoader() override;

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  // engine::UrlLoaderClient:
  void OnReceiveRedirect(const engine::UrlRedirectRecord& redirect,
                         const engine::LoaderResponseHead& head) override;
  void OnReceiveResponse(engine::LoaderResponseHead head,
                         engine::ipc::DataPipeConsumer body) override;
  void OnUploadProgress(int64_t current, int64_t total) override;
  void OnComplete(const engine::LoadCompletionStatus& status) override;

  // A chunk of the body: `size` bytes at the start of `bytes`, whose buffer
  // may be larger.
  struct BodyChunk {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
  };

  // From the body reader (Network thread, posted here).
  void OnBodyChunk(BodyChunk chunk);
  void OnBodyEnd();

 protected:
  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

 private:
  class BodyReader;

  JsUrlLoader(v8::Isolate* isolate,
              engine::ResourceRequestRecord request,
              engine::scoped_refptr<engine::UrlLoaderFactory> factory,
              engine::scoped_refptr<engine::SingleThreadTaskRunner> pipe_runner,
              bool in_utility_process);

  void Start();
  // Script members.
  void Cancel();
  // Continues after a redirect of a request whose redirect mode is "manual";
  // false at any other time.
  bool FollowRedirect();

  // Emits |name| with |arguments| on the wrapper; false when the loader was
  // cancelled or deleted meanwhile (the caller must then stop at once).
  bool Emit(const char* name, std::vector<v8::Local<v8::Value>> arguments);
  // Hands |chunk| to script with its resume().
  void EmitChunk(BodyChunk chunk);
  // Script called the resume() of the chunk it holds.
  void OnChunkResumed();
  // The first chunk read ahead (and the end after the last, when that came
  // too).
  void DeliverAheadChunk();
  // A failure: the error event and the end (or the end alone during
  // shutdown).
  void Fail(int error_code);
  // Releases the engine loader, the reader and the pins; no more events.
  void Finish();
  bool ShuttingDown() const;

  v8::Isolate* const isolate_;
  const bool in_utility_process_;
  engine::ResourceRequestRecord request_;
  engine::scoped_refptr<engine::UrlLoaderFactory> factory_;
  // Where the response body's pipe is read.
  engine::scoped_refptr<engine::SingleThreadTaskRunner> pipe_runner_;
  std::unique_ptr<engine::UrlLoader> loader_;
  engine::scoped_refptr<BodyReader> body_reader_;
  v8::Global<v8::Object> own_wrapper_pin_;
  v8::Global<v8::Object> body_pin_;
  bool running_ = false;
  bool waiting_for_follow_ = false;
  bool body_ended_ = false;
  // Script holds a chunk and has not called its resume() yet.
  bool awaiting_resume_ = false;
  // The next chunks, read while script held the one before; the body's end
  // waits behind them.
  std::deque<BodyChunk> ahead_chunks_;
  bool end_after_ahead_chunks_ = false;
  std::optional<engine::LoadCompletionStatus> completion_;
  int64_t received_bytes_ = 0;
  engine::WeakPtrFactory<JsUrlLoader> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_API_JS_URL_LOADER_H_

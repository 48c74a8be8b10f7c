// JsUploadBodyPipe: a request body that script streams. The body option of a
// request is then a function; when the network service starts reading the
// body, the function is called with this object, and script pushes the body
// with write(chunk) (one at a time, each answered by a promise) and ends it
// with done(), which tells the service the total length.
//
// The service reads the body through the engine's chunked-body getter
// interface, whose receiving end this object binds; the bytes go into the
// data pipe the service hands over. Writing into that pipe waits for room,
// which needs an IO pump, so the writes run on the Network thread (see
// js_upload_body_pipe.cc) and their completions come back here.
//
// Ownership: the script wrapper owns the object; the request's loader pins
// the wrapper while the request runs. UI thread only.
#ifndef BROWSER_API_JS_UPLOAD_BODY_PIPE_H_
#define BROWSER_API_JS_UPLOAD_BODY_PIPE_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "common/script_promise_base.h"
#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/ipc/receiver.h"
#include "engine/net/chunked_data_pipe_getter.h"
#include "v8.h"

namespace vornelle {

class ScriptArguments;

class JsUploadBodyPipe : public engine::BindingWrappable {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {
      "UploadBodyPipe"};

  // |network| is the Network thread's runner, where the writes go.
  JsUploadBodyPipe(
      v8::Isolate* isolate,
      v8::Local<v8::Function> body_function,
      engine::scoped_refptr<engine::SingleThreadTaskRunner> network);
  JsUploadBodyPipe(const JsUploadBodyPipe&) = delete;
  JsUploadBodyPipe& operator=(const JsUploadBodyPipe&) = delete;
  ~JsUploadBodyPipe() override;

  // The getter end the request body holds; once only.
  engine::ipc::PendingRemote<engine::ChunkedDataPipeGetter> TakeGetter();

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  // From the pipe writer (posted here): 0, or the net error of the write.
  void OnWriteComplete(int result);

 protected:
  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

 private:
  class PipeWriter;

  // The chunked-body getter.
  void OnGetSize(
      engine::ChunkedDataPipeGetSizeParams params,
      engine::ipc::ReplyCallback<engine::ChunkedDataPipeSizeReply> reply);
  void OnStartReading(engine::ChunkedDataPipeStartReadingParams params);

  // Script members.
  v8::Local<v8::Promise> Write(ScriptArguments* arguments);
  void Done();

  // Drops the function, the writer and the getter; the size answer stays
  // unanswered (the service then never takes the body as whole).
  void TearDown();

  v8::Isolate* const isolate_;
  const engine::scoped_refptr<engine::SingleThreadTaskRunner> network_;
  v8::Global<v8::Function> body_function_;
  engine::ipc::Receiver<engine::ChunkedDataPipeGetter> receiver_;
  engine::ipc::PendingRemote<engine::ChunkedDataPipeGetter> getter_;
  std::optional<engine::ipc::ReplyCallback<engine::ChunkedDataPipeSizeReply>>
      size_reply_;
  engine::scoped_refptr<PipeWriter> writer_;
  std::optional<ScriptPromiseBase> write_promise_;
  uint64_t total_bytes_ = 0;
  engine::WeakPtrFactory<JsUploadBodyPipe> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_API_JS_UPLOAD_BODY_PIPE_H_

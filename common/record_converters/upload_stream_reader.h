// The script object that reads a request body's stream element: script hands
// it a buffer, it fills the buffer from the stream's data pipe and settles a
// promise with the byte count (0 at the end of the stream).
#ifndef VORNELLE_COMMON_RECORD_CONVERTERS_UPLOAD_STREAM_READER_H_
#define VORNELLE_COMMON_RECORD_CONVERTERS_UPLOAD_STREAM_READER_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/script_promise_base.h"
#include "engine/base/ref_counted.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_type_info.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/ipc/data_pipe.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/remote.h"
#include "engine/net/chunked_data_pipe_getter.h"
#include "engine/net/net_errors.h"
#include "engine/net/upload_body.h"
#include "v8.h"

namespace vornelle {

struct ArrayBufferViewArgument;

// The rejection text of a read that a later read replaced while it waited.
inline constexpr char kUploadReadSupersededText[] =
    "The read was replaced by a later read of the same stream";

// Script sees one method, read(view) -> Promise<number>. The first read takes
// the stream's getter out of the body (the element becomes an empty byte run),
// asks it for the total size and hands it the producer end of a new data
// pipe. Reads then copy what the pipe holds into the start of the view; one
// that finds the pipe empty waits (the watcher wakes it). The end of the
// stream is known from the size report: once every byte of the reported size
// has been read, reads resolve with 0; a stream that ends short of its size,
// runs past it, or whose getter goes away before reporting it, fails with the
// network error text of ERR_FAILED.
//
// At most one read waits at a time: a read made while another waits rejects
// the waiting one with kUploadReadSupersededText and takes its place. The
// view's memory is looked up at every copy (script may detach the buffer while
// the read waits: that read then rejects with ERR_FAILED and takes nothing,
// leaving the bytes in the pipe for the next read).
//
// Ownership: the wrapper owns the reader; the reader holds a reference on the
// body. Threading: the isolate's thread, which must have an IO message pump;
// the getter's replies, its disconnection and the watcher arrive there and are
// dropped once the reader is gone.
class UploadStreamReader : public engine::BindingWrappable {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {
      "UploadStreamReader"};

  // What Read() returns while the read waits.
  static constexpr int kReadPending = -1;

  // The reader of the stream element at `element_index` of `body`, and its
  // wrapper; empty when no wrapper can be made.
  static v8::MaybeLocal<v8::Object> Create(
      v8::Isolate* isolate,
      engine::scoped_refptr<engine::UploadBody> body,
      size_t element_index);

  // Copies into `view`: the count (>= 0), kReadPending (the view is kept as
  // the pending buffer) or a negative network error code.
  int Read(v8::Local<v8::ArrayBufferView> view);

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override;

 protected:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

 private:
  UploadStreamReader(v8::Isolate* isolate,
                     engine::scoped_refptr<engine::UploadBody> body,
                     size_t element_index);
  ~UploadStreamReader() override;

  // The script method.
  v8::Local<v8::Promise> ReadFromScript(v8::Isolate* isolate,
                                        ArrayBufferViewArgument view);

  // First read: takes the getter and starts the stream.
  void StartStream();
  void OnSizeReply(
      engine::ipc::CallResult<engine::ChunkedDataPipeSizeReply> result);
  void OnSizeReported(int32_t status, uint64_t size);
  void OnDisconnected();
  void OnWatcherReady();
  void KeepPendingBuffer(v8::Local<v8::ArrayBufferView> view);
  // Stops the stream for good: no more watching, pipe or getter.
  void ShutDownStream();
  // Settles the waiting read's promise with `result` (< 0: rejects with the
  // error's text).
  void SettlePendingRead(int result);
  static void Settle(ScriptPromiseBase promise, int result);

  v8::Isolate* const isolate_;
  int status_ = engine::kNetOk;
  const engine::scoped_refptr<engine::UploadBody> body_;
  const size_t element_index_;
  bool getter_taken_ = false;
  engine::ipc::Remote<engine::ChunkedDataPipeGetter> getter_;
  engine::ipc::DataPipeConsumer consumer_;
  engine::ipc::DataPipeWatcher watcher_;
  bool watching_ = false;
  uint64_t total_size_ = 0;
  bool size_known_ = false;
  uint64_t bytes_read_ = 0;
  bool complete_ = false;
  // The view of the waiting read; its memory is never remembered, only the
  // view.
  v8::Global<v8::ArrayBufferView> pending_buffer_;
  std::optional<ScriptPromiseBase> pending_promise_;
  engine::WeakPtrFactory<UploadStreamReader> weak_factory_{this};
};

}  // namespace vornelle

#endif  // VORNELLE_COMMON_RECORD_CONVERTERS_UPLOAD_STREAM_READER_H_

// The streamed request body: the getter's side, the script members and the
// writer on the Network thread.
#include "browser/api/js_upload_body_pipe.h"

#include <utility>
#include <vector>

#include "browser/api/member_function_template.h"
#include "common/script_arguments.h"
#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/ipc/data_pipe.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/net/net_errors.h"
#include "node.h"

namespace vornelle {

// Writes one chunk at a time into the service's pipe, waiting for room, and
// reports each write's result to the body pipe. Created on the UI thread;
// its state is the Network thread's, where the last reference is dropped
// (Close() posts one).
class JsUploadBodyPipe::PipeWriter
    : public engine::RefCountedThreadSafe<PipeWriter> {
 public:
  // Must run on the UI thread: ui_ is taken from the current thread, and the results are posted
  // there, where the weak pointer may be tested.
  PipeWriter(engine::scoped_refptr<engine::SingleThreadTaskRunner> network,
             engine::WeakPtr<JsUploadBodyPipe> pipe)
      : network_(std::move(network)),
        ui_(engine::SingleThreadTaskRunner::GetCurrentDefault()),
        pipe_(std::move(pipe)) {}

  // Open(), Write() and Close() post to one runner, so they take effect in the order of the calls.
  // Each task holds a reference, which keeps the writer alive after the body pipe has dropped its
  // own.
  void Open(engine::ipc::DataPipeProducer producer) {
    network_->PostTask(FROM_HERE, engine::BindOnce(&PipeWriter::OpenOnNetwork,
                                                   engine::WrapRefCounted(this),
                                                   std::move(producer)));
  }
  void Write(std::vector<uint8_t> bytes) {
    network_->PostTask(FROM_HERE, engine::BindOnce(&PipeWriter::WriteOnNetwork,
                                                   engine::WrapRefCounted(this),
                                                   std::move(bytes)));
  }
  // Closes the pipe once the write under way (if any) has finished.
  void Close() {
    network_->PostTask(FROM_HERE,
                       engine::BindOnce(&PipeWriter::CloseOnNetwork,
                                        engine::WrapRefCounted(this)));
  }

 private:
  friend class engine::RefCountedThreadSafe<PipeWriter>;
  ~PipeWriter() = default;

  void OpenOnNetwork(engine::ipc::DataPipeProducer producer) {
    watcher_.reset();
    producer_ = std::move(producer);
  }

  void WriteOnNetwork(std::vector<uint8_t> bytes) {
    // There is a single buffer and offset, so a second write before Complete() would overwrite the
    // first. JsUploadBodyPipe::Write() prevents that by refusing a chunk while a promise is open.
    pending_ = std::move(bytes);
    offset_ = 0;
    writing_ = true;
    Pump();
  }

  // Writes from offset_ until the chunk is out, and is also the watcher's callback. If 100 bytes
  // meet room for 60, offset_ becomes 60, the next try must wait, and the callback later goes on
  // from byte 60. An empty chunk skips the loop and completes at once.
  void Pump() {
    while (offset_ < pending_.size()) {
      size_t written = 0;
      engine::ipc::DataPipeResult result =
          producer_.is_valid()
              ? producer_.Write(
                    std::span<const uint8_t>(pending_).subspan(offset_),
                    &written)
              : engine::ipc::DataPipeResult::kPeerClosed;
      if (result == engine::ipc::DataPipeResult::kOk) {
        offset_ += written;
        continue;
      }
      if (result == engine::ipc::DataPipeResult::kShouldWait) {
        // The watcher is made on the first wait and armed again on later ones. writing_ stays true
        // across the return, so a Close() in between is put off.
        if (!watcher_) {
          watcher_ = std::make_unique<engine::ipc::DataPipeWatcher>();
          if (!watcher_->Watch(producer_, engine::BindRepeating(
                                              &PipeWriter::Pump,
                                              engine::WrapRefCounted(this)))) {
            Complete(engine::kNetErrorFailed);
            return;
          }
        } else {
          watcher_->Arm();
        }
        return;
      }
      Complete(engine::kNetErrorFailed);
      return;
    }
    Complete(engine::kNetOk);
  }

  void Complete(int result) {
    writing_ = false;
    pending_.clear();
    // The result is posted before a delayed close is carried out. If the body pipe is gone by
    // then, the weak pointer drops the task.
    ui_->PostTask(
        FROM_HERE,
        engine::BindOnce(&JsUploadBodyPipe::OnWriteComplete, pipe_, result));
    if (close_after_write_)
      CloseOnNetwork();
  }

  void CloseOnNetwork() {
    if (writing_) {
      // Closing now would cut off the rest of the chunk; Complete() calls back here once the write
      // has ended, with success or failure.
      close_after_write_ = true;
      return;
    }
    // The watcher's callback holds a reference to this writer.
    watcher_.reset();
    producer_.Close();
  }

  const engine::scoped_refptr<engine::SingleThreadTaskRunner> network_;
  const engine::scoped_refptr<engine::SingleThreadTaskRunner> ui_;
  const engine::WeakPtr<JsUploadBodyPipe> pipe_;
  // Network thread.
  engine::ipc::DataPipeProducer producer_;
  std::unique_ptr<engine::ipc::DataPipeWatcher> watcher_;
  std::vector<uint8_t> pending_;
  size_t offset_ = 0;
  bool writing_ = false;
  bool close_after_write_ = false;
};

JsUploadBodyPipe::JsUploadBodyPipe(
    v8::Isolate* isolate,
    v8::Local<v8::Function> body_function,
    engine::scoped_refptr<engine::SingleThreadTaskRunner> network)
    : isolate_(isolate),
      network_(std::move(network)),
      body_function_(isolate, body_function) {
  // Makes both ends at once: the receiver stays here and the remote waits in getter_ until
  // TakeGetter() moves it out. The handlers hold weak pointers, so a message after deletion
  // reaches nothing.
  getter_ = receiver_.BindNewPipeAndPassRemote();
  engine::WeakPtr<JsUploadBodyPipe> weak = weak_factory_.GetWeakPtr();
  receiver_.On<engine::ChunkedDataPipeGetSize>(
      engine::BindRepeating(&JsUploadBodyPipe::OnGetSize, weak));
  receiver_.On<engine::ChunkedDataPipeStartReading>(
      engine::BindRepeating(&JsUploadBodyPipe::OnStartReading, weak));
}

JsUploadBodyPipe::~JsUploadBodyPipe() {
  weak_factory_.InvalidateWeakPtrs();
  body_function_.Reset();
  // The writer can outlive this object. Close() lets a write under way finish on the Network
  // thread, and its result then finds no object.
  if (writer_)
    writer_->Close();
  receiver_.reset();
}

engine::ipc::PendingRemote<engine::ChunkedDataPipeGetter>
JsUploadBodyPipe::TakeGetter() {
  return std::move(getter_);
}

engine::BindingTemplateBuilder JsUploadBodyPipe::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  const char* type_name = kBindingTypeInfo.type_name;
  engine::BindingTemplateBuilder builder(isolate, type_name);
  builder
      .SetValue("write", CreateMemberFunctionTemplate(
                             isolate, &JsUploadBodyPipe::Write, type_name))
      .SetValue("done", CreateMemberFunctionTemplate(
                            isolate, &JsUploadBodyPipe::Done, type_name));
  return builder;
}

void JsUploadBodyPipe::OnGetSize(
    engine::ChunkedDataPipeGetSizeParams params,
    engine::ipc::ReplyCallback<engine::ChunkedDataPipeSizeReply> reply) {
  // The answer is held back until Done(), because the length of a streamed body is not known
  // earlier. While it is held, it also marks the body as open for Write().
  size_reply_ = std::move(reply);
}

void JsUploadBodyPipe::OnStartReading(
    engine::ChunkedDataPipeStartReadingParams params) {
  // Done() and TearDown() empty the function, so an empty one means that the body has ended and
  // cannot be produced again.
  if (body_function_.IsEmpty()) {
    LOG(ERROR) << "The request body was asked for again after it had ended";
    params.producer.Close();
    return;
  }
  if (writer_)
    writer_->Close();
  writer_ =
      engine::MakeRefCounted<PipeWriter>(network_, weak_factory_.GetWeakPtr());
  // Opened before the function is called, so a write() made inside that call finds a writer and
  // its task runs after the one that hands over the pipe.
  writer_->Open(std::move(params.producer));

  v8::HandleScope handle_scope(isolate_);
  v8::Local<v8::Object> wrapper;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper))
    return;
  v8::Local<v8::Context> context;
  if (!wrapper->GetCreationContext().ToLocal(&context))
    return;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Function> function = body_function_.Get(isolate_);
  v8::Local<v8::Value> argument = wrapper;
  // Through Node, so that its tick queue and the microtasks run after.
  (void)node::MakeCallback(isolate_, wrapper, function, 1, &argument, {0, 0});
}

v8::Local<v8::Promise> JsUploadBodyPipe::Write(ScriptArguments* arguments) {
  ScriptPromiseBase promise(isolate_);
  // The handle is taken first because the promise object itself is moved into write_promise_
  // below. Wrong use rejects this promise instead of throwing.
  v8::Local<v8::Promise> handle = promise.GetHandle();
  v8::Local<v8::Value> chunk = arguments->PeekNext();
  if (chunk.IsEmpty() || !chunk->IsArrayBufferView()) {
    promise.RejectWithErrorMessage(
        "The first argument (chunk) must be an ArrayBuffer view");
    return handle;
  }
  if (write_promise_) {
    promise.RejectWithErrorMessage(
        "A write is under way: wait for its promise first");
    return handle;
  }
  // Both halves are needed: the service must have asked for the size and have started reading.
  // After Done() or TearDown() both are gone, so later writes end here.
  if (!size_reply_ || !writer_) {
    promise.RejectWithErrorMessage("The body is not being read now");
    return handle;
  }
  v8::Local<v8::ArrayBufferView> view = chunk.As<v8::ArrayBufferView>();
  // The bytes are copied because the write happens on another thread, while script stays free to
  // change its view.
  std::vector<uint8_t> bytes(view->ByteLength());
  if (!bytes.empty())
    view->CopyContents(bytes.data(), bytes.size());
  total_bytes_ += bytes.size();
  write_promise_.emplace(std::move(promise));
  writer_->Write(std::move(bytes));
  return handle;
}

void JsUploadBodyPipe::OnWriteComplete(int result) {
  if (!write_promise_)
    return;
  ScriptPromiseBase promise = std::move(*write_promise_);
  // Cleared before the promise is settled, since a set write_promise_ means "busy": a continuation
  // that writes the next chunk would otherwise be refused.
  write_promise_.reset();
  v8::HandleScope handle_scope(isolate_);
  if (result == engine::kNetOk) {
    promise.ResolveWithUndefined();
    return;
  }
  promise.RejectWithErrorMessage("Writing the body failed: " +
                                 engine::NetErrorToString(result));
  // A failed write ends the whole body; the service gets no size for it, and further writes are
  // refused.
  TearDown();
}

void JsUploadBodyPipe::Done() {
  // Does nothing before the size was asked for, and nothing on a second call, since the reply is
  // used up by the first.
  if (!size_reply_)
    return;
  engine::ipc::ReplyCallback<engine::ChunkedDataPipeSizeReply> reply =
      std::move(*size_reply_);
  size_reply_.reset();
  // The size is the sum of the accepted chunks: writes of 100 and 50 bytes report 150.
  std::move(reply).Run(
      engine::ChunkedDataPipeSizeReply{.status = 0, .size = total_bytes_});
  body_function_.Reset();
  if (writer_) {
    // A chunk still being written is finished first; the writer closes its pipe after that.
    writer_->Close();
    writer_ = nullptr;
  }
}

void JsUploadBodyPipe::TearDown() {
  body_function_.Reset();
  if (writer_) {
    writer_->Close();
    writer_ = nullptr;
  }
  size_reply_.reset();
  receiver_.reset();
}

}  // namespace vornelle

// Reading a request body's stream from script.
#include "common/record_converters/upload_stream_reader.h"

#include <algorithm>
#include <limits>
#include <span>
#include <tuple>
#include <utility>

#include "common/promise_settle_scope.h"
#include "engine/base/bind.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/net/net_errors.h"

namespace vornelle {

// The argument of read(): any typed array or data view.
struct ArrayBufferViewArgument {
  v8::Local<v8::ArrayBufferView> view;
};

}  // namespace vornelle

namespace engine {

template <>
struct BindingConverter<vornelle::ArrayBufferViewArgument> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         vornelle::ArrayBufferViewArgument* out) {
    if (!value->IsArrayBufferView())
      return false;
    out->view = value.As<v8::ArrayBufferView>();
    return true;
  }
};

}  // namespace engine

namespace vornelle {

namespace {

// What the stream's pipe holds before the getter must wait for the reader.
constexpr size_t kStreamPipeCapacity = 64 * 1024;

// The memory of `view` as it is now, at most `limit` bytes; std::nullopt when
// its buffer has been detached.
std::optional<std::span<uint8_t>> CurrentViewBytes(
    v8::Local<v8::ArrayBufferView> view,
    size_t limit) {
  v8::Local<v8::ArrayBuffer> buffer = view->Buffer();
  if (buffer->WasDetached())
    return std::nullopt;
  auto* base = static_cast<uint8_t*>(buffer->Data());
  const size_t offset = view->ByteOffset();
  const size_t length = view->ByteLength();
  const size_t buffer_length = buffer->ByteLength();
  if (!base || offset > buffer_length || length > buffer_length - offset)
    return std::span<uint8_t>();
  return std::span<uint8_t>(base + offset, std::min(length, limit));
}

// The getter's status as this reader keeps it: 0 or an error code below -1
// (-1 would read as "pending", a positive value as a byte count).
int SanitizedStatus(int32_t status) {
  return status == engine::kNetOk || status < UploadStreamReader::kReadPending
             ? status
             : engine::kNetErrorFailed;
}

}  // namespace

// static
v8::MaybeLocal<v8::Object> UploadStreamReader::Create(
    v8::Isolate* isolate,
    engine::scoped_refptr<engine::UploadBody> body,
    size_t element_index) {
  auto* reader =
      new UploadStreamReader(isolate, std::move(body), element_index);
  // Without a wrapper the kit has deleted the reader.
  return reader->GetWrapper(isolate);
}

UploadStreamReader::UploadStreamReader(
    v8::Isolate* isolate,
    engine::scoped_refptr<engine::UploadBody> body,
    size_t element_index)
    : isolate_(isolate),
      body_(std::move(body)),
      element_index_(element_index) {}

// Members go in reverse order: the pending promise, the pending buffer, the
// watcher, the consumer, the getter, then the body.
UploadStreamReader::~UploadStreamReader() = default;

const engine::BindingTypeInfo* UploadStreamReader::GetTypeInfo() const {
  return &kBindingTypeInfo;
}

engine::BindingTemplateBuilder UploadStreamReader::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  engine::BindingTemplateBuilder builder(isolate, kBindingTypeInfo.type_name);
  builder.SetMethod("read", &UploadStreamReader::ReadFromScript);
  return builder;
}

v8::Local<v8::Promise> UploadStreamReader::ReadFromScript(
    v8::Isolate* isolate,
    ArrayBufferViewArgument argument) {
  ScriptPromiseBase promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetHandle();
  const int result = Read(argument.view);
  // The read that waited is taken out before anything settles: settling runs
  // script, which may read again.
  std::optional<ScriptPromiseBase> superseded = std::move(pending_promise_);
  pending_promise_.reset();
  if (result == kReadPending) {
    pending_promise_.emplace(std::move(promise));
  } else {
    if (superseded)
      pending_buffer_.Reset();  // the superseded read's view
    Settle(std::move(promise), result);
  }
  if (superseded)
    std::ignore = superseded->RejectWithErrorMessage(kUploadReadSupersededText);
  return handle;
}

int UploadStreamReader::Read(v8::Local<v8::ArrayBufferView> view) {
  if (!getter_taken_)
    StartStream();
  if (status_ != engine::kNetOk)
    return status_;
  if (!consumer_.is_valid() && !size_known_) {
    // The pipe ended before the size came: its report decides.
    KeepPendingBuffer(view);
    return kReadPending;
  }
  if (size_known_ && bytes_read_ == total_size_) {
    complete_ = true;
    return 0;
  }
  if (!watching_) {
    watching_ = watcher_.Watch(
        consumer_, engine::BindRepeating(&UploadStreamReader::OnWatcherReady,
                                         weak_factory_.GetWeakPtr()));
    if (!watching_) {
      // A read that waited could never be woken.
      ShutDownStream();
      status_ = engine::kNetErrorFailed;
      return status_;
    }
  }
  size_t limit = std::numeric_limits<int>::max();  // the count must fit
  if (size_known_)
    limit = std::min<uint64_t>(limit, total_size_ - bytes_read_);
  // Looked up now: the buffer may have moved or gone since an earlier read.
  std::optional<std::span<uint8_t>> target = CurrentViewBytes(view, limit);
  if (!target)
    return engine::kNetErrorFailed;  // this read fails; the stream goes on
  size_t count = 0;
  switch (consumer_.Read(*target, &count)) {
    case engine::ipc::DataPipeResult::kOk:
      bytes_read_ += count;
      if (size_known_ && bytes_read_ == total_size_)
        complete_ = true;
      return static_cast<int>(count);
    case engine::ipc::DataPipeResult::kShouldWait:
      watcher_.Arm();
      KeepPendingBuffer(view);
      return kReadPending;
    case engine::ipc::DataPipeResult::kPeerClosed:
      break;
  }
  if (size_known_)
    return engine::kNetErrorFailed;  // the pipe ended short of the size
  KeepPendingBuffer(view);
  watcher_.Cancel();
  watching_ = false;
  consumer_.Close();
  return kReadPending;
}

void UploadStreamReader::StartStream() {
  getter_taken_ = true;
  engine::ipc::PendingRemote<engine::ChunkedDataPipeGetter> getter =
      body_->TakeChunkedDataPipeGetter(element_index_);
  if (!getter.is_valid()) {
    // Not a stream, or another reader took it.
    status_ = engine::kNetErrorFailed;
    return;
  }
  getter_.Bind(std::move(getter));
  getter_.set_disconnect_handler(engine::BindOnce(
      &UploadStreamReader::OnDisconnected, weak_factory_.GetWeakPtr()));
  getter_.Call<engine::ChunkedDataPipeGetSize>(
      {}, engine::BindOnce(&UploadStreamReader::OnSizeReply,
                           weak_factory_.GetWeakPtr()));
  std::optional<engine::ipc::DataPipe> pipe =
      engine::ipc::CreateDataPipe(kStreamPipeCapacity);
  if (!pipe) {
    status_ = engine::kNetErrorInsufficientResources;
    return;
  }
  getter_.Send<engine::ChunkedDataPipeStartReading>(
      {std::move(pipe->producer)});
  consumer_ = std::move(pipe->consumer);
  status_ = engine::kNetOk;
}

void UploadStreamReader::OnSizeReply(
    engine::ipc::CallResult<engine::ChunkedDataPipeSizeReply> result) {
  if (!result.ok()) {
    // The getter went, or dropped the question: no size will come.
    OnDisconnected();
    return;
  }
  OnSizeReported(result.reply.status, result.reply.size);
}

void UploadStreamReader::OnSizeReported(int32_t status, uint64_t size) {
  status_ = SanitizedStatus(status);
  const bool read_pending = pending_promise_.has_value();
  if (status_ == engine::kNetOk) {
    total_size_ = size;
    size_known_ = true;
    if (size == bytes_read_) {
      if (read_pending)
        complete_ = true;
    } else if (size < bytes_read_ || (read_pending && !consumer_.is_valid())) {
      // Either more came than the getter says, or the pipe ended short of
      // the size.
      status_ = engine::kNetErrorFailed;
    }
  }
  // A failed stream is over whether or not a read waits.
  if (status_ != engine::kNetOk || (read_pending && complete_)) {
    ShutDownStream();
    if (read_pending)
      SettlePendingRead(status_);
  }
}

void UploadStreamReader::OnDisconnected() {
  // Once the size is known the pipe alone tells the rest.
  if (size_known_)
    return;
  if (status_ == engine::kNetOk)
    status_ = engine::kNetErrorFailed;
  ShutDownStream();
  SettlePendingRead(engine::kNetErrorFailed);
}

void UploadStreamReader::OnWatcherReady() {
  // The watcher also wakes after a read that found data at once.
  if (pending_buffer_.IsEmpty())
    return;
  v8::HandleScope handle_scope(isolate_);
  v8::Local<v8::ArrayBufferView> view = pending_buffer_.Get(isolate_);
  pending_buffer_.Reset();
  const int result = Read(view);
  if (result != kReadPending)
    SettlePendingRead(result);
}

void UploadStreamReader::KeepPendingBuffer(
    v8::Local<v8::ArrayBufferView> view) {
  pending_buffer_.Reset(isolate_, view);
}

void UploadStreamReader::ShutDownStream() {
  watcher_.Cancel();
  watching_ = false;
  consumer_.Close();
  pending_buffer_.Reset();
  getter_.reset();
}

void UploadStreamReader::SettlePendingRead(int result) {
  if (!pending_promise_)
    return;
  ScriptPromiseBase promise = std::move(*pending_promise_);
  pending_promise_.reset();
  pending_buffer_.Reset();
  // Settling runs script; the wrapper (and so this reader) stays alive while
  // it does.
  v8::HandleScope handle_scope(isolate_);
  v8::Local<v8::Object> wrapper;
  std::ignore = GetExistingWrapper(isolate_).ToLocal(&wrapper);
  Settle(std::move(promise), result);
}

// static
void UploadStreamReader::Settle(ScriptPromiseBase promise, int result) {
  if (result < 0) {
    std::ignore =
        promise.RejectWithErrorMessage(engine::NetErrorToString(result));
    return;
  }
  PromiseSettleScope scope(promise);
  std::ignore = promise.GetResolver()->Resolve(
      scope.context(), v8::Integer::New(promise.isolate(), result));
}

}  // namespace vornelle

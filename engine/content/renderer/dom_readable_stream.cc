// ReadableStream, its readers and controllers. A stream's native state
// (queue, pending reads, pull state) hangs off its wrapper; script values
// that might point back at the stream (the source, the controller, the
// reader's stream) are kept in private properties so that the collector
// sees them.
//
// A stream made by script asks its source for more with `pull` while its
// queue is below the high-water mark (or a read waits), one pull at a time.
// A byte stream keeps its queue as native bytes; a BYOB read fills the
// caller's buffer (moved into the read, as a transfer does) from the queue
// or, when the queue is empty, through the controller's byobRequest.
#include "engine/content/renderer/dom_readable_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/binding_type_info.h"
#include "engine/content/renderer/dom_binding_helpers.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// Implements script's streams and the engine's own native ones on one native record per stream.
// Chunks arrive through a controller, the native enqueue calls or, for a teed branch, reads of the
// parent; they go to a whole-stream read, to a waiting read or into the queue. Reads and the
// controllers' enqueue end by checking whether the source should be pulled again, which closes the
// loop. Code that touches the queues must keep queue_total in step, and code that changes the
// first pull-into must raise request_generation. Settling a promise may run script, so shared
// lists are updated before that.
const BindingTypeInfo kStreamInfo = {"ReadableStream"};
const BindingTypeInfo kReaderInfo = {"ReadableStreamDefaultReader"};
const BindingTypeInfo kByobReaderInfo = {"ReadableStreamBYOBReader"};
const BindingTypeInfo kControllerInfo = {"ReadableStreamDefaultController"};
const BindingTypeInfo kByteControllerInfo = {"ReadableByteStreamController"};
const BindingTypeInfo kRequestInfo = {"ReadableStreamBYOBRequest"};

// kClosed is set as soon as the stream is closed, while chunks may still be queued. Code that
// needs the real end therefore tests the queue as well as the state.
enum class StreamState { kReadable, kClosed, kErrored };

// The typed-array kind of a BYOB read's view, so that the result is a view
// of the same kind.
enum class ViewKind {
  kInt8,
  kUint8,
  kUint8Clamped,
  kInt16,
  kUint16,
  kInt32,
  kUint32,
  kFloat32,
  kFloat64,
  kBigInt64,
  kBigUint64,
  kDataView,
};

// One BYOB read waiting for bytes (or, with `auto_allocated`, a buffer the
// stream made for a default read of a byte stream).
struct PullInto {
  // For a BYOB read this is a new ArrayBuffer over the caller's backing store; for an automatic
  // one it is a fresh buffer of the stream's auto_allocate bytes.
  v8::Global<v8::ArrayBuffer> buffer;
  // The start of the region inside the buffer. `filled` counts from here: with offset 8, length 16
  // and 4 bytes filled, the next byte goes to position 12 and there is room for 12 more.
  size_t byte_offset = 0;
  size_t byte_length = 0;
  size_t filled = 0;
  // A read is not fulfilled with data until `filled` reaches this size, since a typed array cannot
  // show part of an element. It stays 1 for byte views and DataView.
  size_t element_size = 1;
  ViewKind kind = ViewKind::kUint8;
  bool auto_allocated = false;
  // Left empty for an automatically allocated buffer: its reader waits in the stream's `reads`
  // instead, so code that settles this promise has to test for that first.
  v8::Global<v8::Promise::Resolver> read;
};

// A chunk in a default stream's queue. Its size is stored with it so that Read subtracts exactly
// what Enqueue added, without asking script's size function a second time.
struct Queued {
  v8::Global<v8::Value> chunk;
  double size = 1;
};

struct StreamNative {
  StreamState state = StreamState::kReadable;
  // A byte stream (type "bytes"): its queue is `bytes_queue`.
  bool bytes = false;
  // The queue of a default stream, oldest chunk first. It stays empty in a byte stream, so
  // QueueEmpty picks the queue by the stream's kind.
  std::deque<Queued> queue;
  std::deque<std::string> bytes_queue;
  // The sum of the queued sizes, or the number of bytes in `bytes_queue`. It is adjusted by hand
  // wherever a chunk enters or leaves; DesiredSize and FillFromQueue rely on it, so a missed
  // update would change both the pulling and the amounts copied.
  double queue_total = 0;
  // One chunk by default. The constructor uses 0 for a byte stream, which then pulls only while a
  // read waits unless script asks for more.
  double high_water_mark = 1;
  // The size of the buffer that a waiting default read of a byte stream offers to the source; 0
  // turns this off.
  size_t auto_allocate = 0;
  // Default reads that found nothing to take, oldest first. A read is added only when the queue is
  // empty and a chunk is queued only when no read waits, so a default stream does not hold both at
  // once.
  std::deque<v8::Global<v8::Promise::Resolver>> reads;
  // Requests for bytes in the order they were made. Only the front one is filled or offered as
  // byobRequest; the others wait until it is popped.
  std::deque<PullInto> pull_intos;
  // Changes whenever the first pull-into changes: a byobRequest made for
  // another one no longer answers.
  uint64_t request_generation = 0;
  v8::Global<v8::Value> error;
  // Set by a reader, by tee() and by ReadAllOfReadableStream. Only ReleaseLock clears it, so after
  // the last two the stream stays locked for good.
  bool locked = false;
  bool byob_reader = false;
  // Set by the first read or cancel and never cleared, which lets native callers tell whether a
  // body was already touched.
  bool disturbed = false;
  // The source's pull: on demand, one at a time.
  bool started = true;
  // True from just before the source's pull is called until what it returned has settled.
  bool pulling = false;
  // Remembers that more was wanted during a running pull. It is a flag and not a count, so several
  // wishes lead to a single further pull, made only if the stream still wants data by then.
  bool pull_again = false;
  // The current reader's `closed`.
  v8::Global<v8::Promise::Resolver> closed;
  // Set while ReadAllOfReadableStream reads: chunks are gathered here and
  // the promise settles when the stream ends.
  v8::Global<v8::Promise::Resolver> read_all;
  std::string gathered;
  // The byte limit for `gathered`. Gather never lets the text grow past it, which is why it can
  // subtract the two without wrapping around.
  size_t max_gathered = 0;
  // tee(): the two branches read from this stream, one read at a time.
  v8::Global<v8::Object> branches[2];
  // A cancelled branch gets no more chunks from TeeChunk. The parent itself is cancelled only when
  // both entries are true.
  bool branch_cancelled[2] = {false, false};
  v8::Global<v8::Value> branch_reasons[2];
  // True while a read of the parent made for the branches is under way, so that two hungry
  // branches share one read instead of taking alternate chunks.
  bool tee_reading = false;
  bool tee_read_again = false;
  // A branch: the stream it was teed from and which of the two it is.
  v8::Global<v8::Object> tee_parent;
  int branch_index = 0;
  v8::Global<v8::Object> wrapper;
};

struct ReaderNative {
  // Set once by ReleaseLock. The reader's private link to its stream stays in place, so this flag
  // is what makes later calls treat the reader as having no stream.
  bool released = false;
  v8::Global<v8::Object> wrapper;
};

// A controller or byobRequest: it names its stream, which a private
// property keeps alive as long as the object lives.
struct PartNative {
  StreamNative* stream = nullptr;
  // For a byobRequest, the stream's request_generation at the time it was made. Controllers leave
  // it at 0 and do not compare it.
  uint64_t generation = 0;
  v8::Global<v8::Object> wrapper;
};

// Ties a native record to its script object and hands over ownership: from here on the record is
// deleted when the collector drops the object, so the caller must not delete it. Field 0 holds the
// type tag that NativeOf compares, field 1 the record.
template <typename T>
void Attach(v8::Isolate* isolate,
            v8::Local<v8::Object> object,
            const BindingTypeInfo* info,
            T* native) {
  object->SetAlignedPointerInInternalField(0,
                                           const_cast<BindingTypeInfo*>(info));
  object->SetAlignedPointerInInternalField(1, native);
  native->wrapper.Reset(isolate, object);
  native->wrapper.SetWeak(
      native,
      [](const v8::WeakCallbackInfo<T>& data) {
        // V8 requires the weak handle to be reset inside this callback, so that happens before the
        // record holding the handle is deleted.
        T* dead = data.GetParameter();
        dead->wrapper.Reset();
        delete dead;
      },
      v8::WeakCallbackType::kParameter);
}

// Gives the native record only when the tag in field 0 is the very `info` asked for, and null
// otherwise. An empty handle is accepted too: Error, for one, looks up the branches of streams
// that were never teed.
template <typename T>
T* NativeOf(v8::Local<v8::Value> value, const BindingTypeInfo* info) {
  if (value.IsEmpty() || !value->IsObject())
    return nullptr;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  // The field count is checked first because a plain script object has no internal fields to read.
  if (object->InternalFieldCount() < 2 ||
      object->GetAlignedPointerFromInternalField(0) != info) {
    return nullptr;
  }
  return static_cast<T*>(object->GetAlignedPointerFromInternalField(1));
}

StreamNative* StreamOf(v8::Local<v8::Value> value) {
  return NativeOf<StreamNative>(value, &kStreamInfo);
}
// Both reader kinds use the same native type under different tags, so a caller that does not care
// about the kind tries one tag and then the other.
ReaderNative* ReaderOf(v8::Local<v8::Value> value) {
  ReaderNative* reader = NativeOf<ReaderNative>(value, &kReaderInfo);
  return reader ? reader : NativeOf<ReaderNative>(value, &kByobReaderInfo);
}

// ForApi looks the key up by name in the isolate's registry, so the same name gives the same key
// on each call. The names used for setting and for getting must therefore match to the letter.
v8::Local<v8::Private> PrivateKey(v8::Isolate* isolate, const char* name) {
  return v8::Private::ForApi(isolate, ToV8(isolate, name));
}

void SetPrivate(v8::Local<v8::Object> object,
                const char* name,
                v8::Local<v8::Value> value) {
  v8::Isolate* isolate = object->GetIsolate();
  object
      ->SetPrivate(isolate->GetCurrentContext(), PrivateKey(isolate, name),
                   value)
      .FromMaybe(false);
}

// A property that was never set, or a failed lookup, comes back as undefined. Callers can thus
// test the kind of the value directly, with IsFunction or IsObject.
v8::Local<v8::Value> GetPrivate(v8::Local<v8::Object> object,
                                const char* name) {
  v8::Isolate* isolate = object->GetIsolate();
  v8::Local<v8::Value> value;
  if (!object
           ->GetPrivate(isolate->GetCurrentContext(), PrivateKey(isolate, name))
           .ToLocal(&value)) {
    return v8::Undefined(isolate);
  }
  return value;
}

v8::Local<v8::Object> ReadResult(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 bool done) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  result->Set(context, ToV8(isolate, "value"), value).FromMaybe(false);
  result->Set(context, ToV8(isolate, "done"), v8::Boolean::New(isolate, done))
      .FromMaybe(false);
  return result;
}

// A promise that is already rejected, or resolved with `value`. Resolving with another promise
// makes this one follow it, so "settled" holds at once only for plain values.
v8::Local<v8::Promise> Settled(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               bool reject) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Promise::Resolver> resolver =
      v8::Promise::Resolver::New(context).ToLocalChecked();
  if (reject)
    resolver->Reject(context, value).FromMaybe(false);
  else
    resolver->Resolve(context, value).FromMaybe(false);
  return resolver->GetPromise();
}

v8::Local<v8::Value> TypeErrorOf(v8::Isolate* isolate, const char* message) {
  return v8::Exception::TypeError(ToV8(isolate, message));
}

void ThrowRangeError(v8::Isolate* isolate, const char* message) {
  isolate->ThrowException(v8::Exception::RangeError(ToV8(isolate, message)));
}

// Runs `then` or `failed` (each given the settled value, with `data` as
// the function's data) once `value` (a promise, or any value) settles.
void WhenSettled(v8::Isolate* isolate,
                 v8::Local<v8::Value> value,
                 v8::FunctionCallback then,
                 v8::FunctionCallback failed,
                 v8::Local<v8::Value> data) {
  // The two functions get `data` as their only link back to the stream. Passing the wrapper there,
  // and not a native pointer, lets the collector see the reference while the promise is pending.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Function> on_then, on_failed;
  if (!v8::Function::New(context, then, data).ToLocal(&on_then) ||
      !v8::Function::New(context, failed, data).ToLocal(&on_failed)) {
    return;
  }
  // Wrapping the value in a promise of our own treats a plain value, a promise and an object with
  // a `then` alike, so a source's callback may return any of them.
  v8::Local<v8::Promise> promise = Settled(isolate, value, false);
  v8::Local<v8::Promise> chained;
  // Nobody else sees the chained promise, so it is marked as handled; otherwise an exception out
  // of a callback would be reported as an unhandled rejection.
  if (promise->Then(context, on_then, on_failed).ToLocal(&chained))
    chained->MarkAsHandled();
}

v8::Local<v8::Value> ArgumentOf(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  return info.Length() > 0 ? info[0]
                           : v8::Undefined(info.GetIsolate()).As<v8::Value>();
}

// ---------------------------------------------------- bytes and views

// The bytes of a chunk; false for a chunk that is not an ArrayBuffer or a
// view.
bool ChunkBytes(v8::Local<v8::Value> chunk, std::string_view* bytes) {
  // The result points into the chunk's own memory and does not copy it. It must be used or copied
  // before script can run again and change or detach the buffer.
  if (chunk->IsArrayBufferView()) {
    v8::Local<v8::ArrayBufferView> view = chunk.As<v8::ArrayBufferView>();
    *bytes = std::string_view(
        static_cast<const char*>(view->Buffer()->GetBackingStore()->Data()) +
            view->ByteOffset(),
        view->ByteLength());
    return true;
  }
  if (chunk->IsArrayBuffer()) {
    std::shared_ptr<v8::BackingStore> store =
        chunk.As<v8::ArrayBuffer>()->GetBackingStore();
    *bytes = std::string_view(static_cast<const char*>(store->Data()),
                              store->ByteLength());
    return true;
  }
  return false;
}

char* BufferData(v8::Local<v8::ArrayBuffer> buffer) {
  return static_cast<char*>(buffer->GetBackingStore()->Data());
}

v8::Local<v8::Uint8Array> BytesChunk(v8::Isolate* isolate,
                                     std::string_view bytes) {
  v8::Local<v8::ArrayBuffer> buffer =
      v8::ArrayBuffer::New(isolate, bytes.size());
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty())
    std::memcpy(BufferData(buffer), bytes.data(), bytes.size());
  return v8::Uint8Array::New(buffer, 0, bytes.size());
}

// Walks a table of V8's type tests until one matches. A view that matches no row is treated as a
// DataView with elements of one byte, so a read into it can end at any byte.
ViewKind KindOf(v8::Local<v8::ArrayBufferView> view, size_t* element_size) {
  struct Row {
    bool (v8::Value::*is)() const;
    ViewKind kind;
    size_t size;
  };
  static const Row kRows[] = {
      {&v8::Value::IsInt8Array, ViewKind::kInt8, 1},
      {&v8::Value::IsUint8Array, ViewKind::kUint8, 1},
      {&v8::Value::IsUint8ClampedArray, ViewKind::kUint8Clamped, 1},
      {&v8::Value::IsInt16Array, ViewKind::kInt16, 2},
      {&v8::Value::IsUint16Array, ViewKind::kUint16, 2},
      {&v8::Value::IsInt32Array, ViewKind::kInt32, 4},
      {&v8::Value::IsUint32Array, ViewKind::kUint32, 4},
      {&v8::Value::IsFloat32Array, ViewKind::kFloat32, 4},
      {&v8::Value::IsFloat64Array, ViewKind::kFloat64, 8},
      {&v8::Value::IsBigInt64Array, ViewKind::kBigInt64, 8},
      {&v8::Value::IsBigUint64Array, ViewKind::kBigUint64, 8},
  };
  for (const Row& row : kRows) {
    if (((*view)->*row.is)()) {
      *element_size = row.size;
      return row.kind;
    }
  }
  *element_size = 1;
  return ViewKind::kDataView;
}

// A view of `kind` over `length` bytes of `buffer` from `offset`.
v8::Local<v8::Value> MakeView(v8::Local<v8::ArrayBuffer> buffer,
                              ViewKind kind,
                              size_t offset,
                              size_t bytes,
                              size_t element_size) {
  // Typed arrays are sized in elements and a DataView in bytes: 8 bytes make an Int32Array of 2
  // but a DataView of 8. The offset comes from the caller's own view, so it is already a multiple
  // of the element size.
  const size_t count = bytes / element_size;
  switch (kind) {
    case ViewKind::kInt8:
      return v8::Int8Array::New(buffer, offset, count);
    case ViewKind::kUint8:
      return v8::Uint8Array::New(buffer, offset, count);
    case ViewKind::kUint8Clamped:
      return v8::Uint8ClampedArray::New(buffer, offset, count);
    case ViewKind::kInt16:
      return v8::Int16Array::New(buffer, offset, count);
    case ViewKind::kUint16:
      return v8::Uint16Array::New(buffer, offset, count);
    case ViewKind::kInt32:
      return v8::Int32Array::New(buffer, offset, count);
    case ViewKind::kUint32:
      return v8::Uint32Array::New(buffer, offset, count);
    case ViewKind::kFloat32:
      return v8::Float32Array::New(buffer, offset, count);
    case ViewKind::kFloat64:
      return v8::Float64Array::New(buffer, offset, count);
    case ViewKind::kBigInt64:
      return v8::BigInt64Array::New(buffer, offset, count);
    case ViewKind::kBigUint64:
      return v8::BigUint64Array::New(buffer, offset, count);
    case ViewKind::kDataView:
      return v8::DataView::New(buffer, offset, bytes);
  }
  return v8::Uint8Array::New(buffer, offset, bytes);
}

// The shift turns bytes into whole MiB for the message: a limit of 67108864 reads as 64, and a
// fraction of a MiB is dropped.
v8::Local<v8::Value> TooLargeError(v8::Isolate* isolate, size_t limit) {
  return v8::Exception::TypeError(
      ToV8(isolate, "The body is larger than the renderer's limit of " +
                        std::to_string(limit >> 20) + " MiB."));
}

// ---------------------------------------------------- stream operations

void Error(v8::Isolate* isolate,
           StreamNative* stream,
           v8::Local<v8::Value> error);
void CallPullIfNeeded(v8::Isolate* isolate, StreamNative* stream);

// How much more the queue would like to hold. It goes to zero or below once the queue is full: a
// mark of 1 with three chunks of size 1 queued gives -2, and no pull is made on that account.
double DesiredSize(const StreamNative* stream) {
  return stream->high_water_mark - stream->queue_total;
}

bool QueueEmpty(const StreamNative* stream) {
  return stream->bytes ? stream->bytes_queue.empty() : stream->queue.empty();
}

// Settles a whole-stream read that is under way.
void FinishReadAll(v8::Isolate* isolate,
                   StreamNative* stream,
                   v8::Local<v8::Value> error) {
  if (stream->read_all.IsEmpty())
    return;
  v8::Local<v8::Promise::Resolver> resolver = stream->read_all.Get(isolate);
  // The handle is cleared before the promise is settled, which marks the read as over: a second
  // call returns at the top. An empty `error` means the stream ended normally.
  stream->read_all.Reset();
  std::string bytes = std::move(stream->gathered);
  stream->gathered.clear();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!error.IsEmpty()) {
    resolver->Reject(context, error).FromMaybe(false);
    return;
  }
  // The gathered bytes are copied into a buffer of their exact size; a stream that ended without
  // data resolves with an empty ArrayBuffer.
  v8::Local<v8::ArrayBuffer> buffer =
      v8::ArrayBuffer::New(isolate, bytes.size());
  if (!bytes.empty())
    std::memcpy(BufferData(buffer), bytes.data(), bytes.size());
  resolver->Resolve(context, buffer).FromMaybe(false);
}

// Adds `bytes` to a whole-stream read; false (the stream errored) when they
// pass its limit.
bool Gather(v8::Isolate* isolate,
            StreamNative* stream,
            std::string_view bytes) {
  // Compares with the room left instead of adding the sizes, so a huge chunk cannot overflow the
  // sum. With a limit of 10 and 7 bytes gathered, 3 more are taken and 4 fail the stream.
  if (bytes.size() > stream->max_gathered - stream->gathered.size()) {
    // Error settles the whole-stream read through FinishReadAll, so a caller that gets false has
    // nothing left to reject.
    Error(isolate, stream, TooLargeError(isolate, stream->max_gathered));
    return false;
  }
  stream->gathered.append(bytes);
  return true;
}

// There is no `closed` to resolve before a first reader or after a release. Resolving it twice
// does no harm, as a settled promise ignores further calls, so several end paths may come through
// here.
void ResolveClosed(v8::Isolate* isolate, StreamNative* stream) {
  if (!stream->closed.IsEmpty()) {
    stream->closed.Get(isolate)
        ->Resolve(isolate->GetCurrentContext(), v8::Undefined(isolate))
        .FromMaybe(false);
  }
}

// Rejects with `error` every read waiting on `stream`: the default reader's
// and the BYOB reader's (whose requests the controller can no longer answer).
void RejectWaitingReads(v8::Isolate* isolate,
                        StreamNative* stream,
                        v8::Local<v8::Value> error) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Both lists are taken off the stream before their promises are settled, so anything that runs
  // meanwhile finds no read that is already being dealt with.
  std::deque<v8::Global<v8::Promise::Resolver>> reads =
      std::move(stream->reads);
  stream->reads.clear();
  for (auto& read : reads)
    read.Get(isolate)->Reject(context, error).FromMaybe(false);
  std::deque<PullInto> pull_intos = std::move(stream->pull_intos);
  stream->pull_intos.clear();
  // Makes a byobRequest still held by script go stale, since the pull-into it was made for is
  // gone.
  ++stream->request_generation;
  for (auto& pull : pull_intos) {
    // An automatic buffer has no promise of its own; its read was rejected with the list above.
    if (!pull.read.IsEmpty())
      pull.read.Get(isolate)->Reject(context, error).FromMaybe(false);
  }
}

// The end of a closed stream whose queue was read: reads still waiting end
// with `done`, the reader's `closed` resolves.
void FinishClose(v8::Isolate* isolate, StreamNative* stream) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Resolving with an object looks up its `then`, and script can define that on Object.prototype.
  // The list is therefore emptied first, so that script running from there cannot meet a read
  // about to be resolved.
  std::deque<v8::Global<v8::Promise::Resolver>> reads =
      std::move(stream->reads);
  stream->reads.clear();
  for (auto& read : reads) {
    read.Get(isolate)
        ->Resolve(context, ReadResult(isolate, v8::Undefined(isolate), true))
        .FromMaybe(false);
  }
  ResolveClosed(isolate, stream);
}

// ---- byte streams

// Fulfils the first pull-into (it has at least one element): its read gets
// a view of what was filled; bytes past the last whole element go back to
// the queue's front.
void CommitFirstPullInto(v8::Isolate* isolate,
                         StreamNative* stream,
                         bool done) {
  // The entry is moved out and popped before anything is resolved, for the same reason as in
  // FinishClose. A pointer or reference to the front entry no longer holds after this call.
  PullInto pull = std::move(stream->pull_intos.front());
  stream->pull_intos.pop_front();
  ++stream->request_generation;
  v8::Local<v8::ArrayBuffer> buffer = pull.buffer.Get(isolate);
  // With 4-byte elements and 6 bytes filled, 4 go to the read and the last 2 return to the front
  // of the queue. They came before whatever is queued, so appending them at the back would break
  // the byte order.
  const size_t whole = pull.filled - pull.filled % pull.element_size;
  if (whole < pull.filled) {
    std::string rest(BufferData(buffer) + pull.byte_offset + whole,
                     pull.filled - whole);
    stream->queue_total += rest.size();
    stream->bytes_queue.push_front(std::move(rest));
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (pull.auto_allocated) {
    // The buffer was made on behalf of a default read. If none waits any more, there is nobody to
    // give it to.
    if (stream->reads.empty())
      return;
    // The oldest default read gets the part that was filled as a Uint8Array, whatever the size of
    // the buffer behind it.
    v8::Local<v8::Promise::Resolver> read = stream->reads.front().Get(isolate);
    stream->reads.pop_front();
    read->Resolve(context, ReadResult(isolate,
                                      v8::Uint8Array::New(
                                          buffer, pull.byte_offset, whole),
                                      false))
        .FromMaybe(false);
    return;
  }
  // The result is built over the read's own buffer with the kind of view the caller passed in, so
  // no bytes are copied here.
  pull.read.Get(isolate)
      ->Resolve(context,
                ReadResult(isolate,
                           MakeView(buffer, pull.kind, pull.byte_offset, whole,
                                    pull.element_size),
                           done))
      .FromMaybe(false);
}

// Moves queued bytes into `pull`; whether it now holds a whole element.
bool FillFromQueue(v8::Isolate* isolate, StreamNative* stream, PullInto* pull) {
  // Takes as many bytes as end on an element boundary, or else all there are. With 4-byte
  // elements, 1 byte filled and 6 queued, the end would be 7, rounded down to 4, so 3 are taken.
  // With only 2 queued the rounded end is 0, so both are taken and the read waits with 3.
  const size_t room = pull->byte_length - pull->filled;
  const size_t available =
      std::min(room, static_cast<size_t>(stream->queue_total));
  const size_t end = pull->filled + available;
  const size_t aligned = end - end % pull->element_size;
  size_t take = aligned > pull->filled ? aligned - pull->filled : available;
  char* data = BufferData(pull->buffer.Get(isolate)) + pull->byte_offset;
  // Copies across as many queued pieces as needed. A piece used up is popped and one used in part
  // loses its front, so the next read goes on at the right byte; queue_total falls by the same
  // amount each round.
  while (take > 0 && !stream->bytes_queue.empty()) {
    std::string& front = stream->bytes_queue.front();
    const size_t part = std::min(take, front.size());
    std::memcpy(data + pull->filled, front.data(), part);
    pull->filled += part;
    take -= part;
    stream->queue_total -= part;
    if (part == front.size())
      stream->bytes_queue.pop_front();
    else
      front.erase(0, part);
  }
  // False means that the queue was emptied into the pull-into without completing an element. The
  // bytes stay there, and later ones are added behind them.
  return pull->filled >= pull->element_size;
}

// Gives queued bytes to the reads waiting: BYOB reads are filled, default
// reads take whole chunks.
void ServeBytesReads(v8::Isolate* isolate, StreamNative* stream) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The reference is fetched again each round because both branches below pop the front entry.
  while (!stream->pull_intos.empty() && stream->queue_total > 0) {
    PullInto& first = stream->pull_intos.front();
    if (first.auto_allocated) {
      // The chunk goes to the default read as it is.
      stream->pull_intos.pop_front();
      // Dropping the automatic buffer makes its byobRequest stale. The loop after this one then
      // hands the queued chunk over without a copy through that buffer.
      ++stream->request_generation;
      continue;
    }
    // The queue is used up at this point, so the read stays first in line and waits for more
    // bytes.
    if (!FillFromQueue(isolate, stream, &first))
      break;
    CommitFirstPullInto(isolate, stream, false);
  }
  // Each default read gets one queued piece whole, whatever its size; pieces are neither joined
  // nor split.
  while (!stream->reads.empty() && !stream->bytes_queue.empty()) {
    std::string chunk = std::move(stream->bytes_queue.front());
    stream->bytes_queue.pop_front();
    stream->queue_total -= chunk.size();
    v8::Local<v8::Promise::Resolver> read = stream->reads.front().Get(isolate);
    stream->reads.pop_front();
    read->Resolve(context,
                  ReadResult(isolate, BytesChunk(isolate, chunk), false))
        .FromMaybe(false);
  }
  if (stream->state == StreamState::kClosed && stream->bytes_queue.empty())
    FinishClose(isolate, stream);
}

void EnqueueBytes(v8::Isolate* isolate,
                  StreamNative* stream,
                  std::string_view bytes) {
  if (stream->state != StreamState::kReadable)
    return;
  // While a whole-stream read is under way the bytes bypass the queue, so queue_total stays 0 and
  // no ordinary read is involved.
  if (!stream->read_all.IsEmpty()) {
    Gather(isolate, stream, bytes);
    return;
  }
  // An empty piece in the queue would make it look non-empty while queue_total is 0, and a read
  // would get a chunk without data.
  if (bytes.empty())
    return;
  // The bytes are copied into the queue before any read is served, because `bytes` may point into
  // memory owned by script.
  stream->bytes_queue.emplace_back(bytes);
  stream->queue_total += bytes.size();
  ServeBytesReads(isolate, stream);
}

// ---- default streams

void Enqueue(v8::Isolate* isolate,
             StreamNative* stream,
             v8::Local<v8::Value> chunk,
             double size = 1) {
  if (stream->state != StreamState::kReadable)
    return;
  // A byte stream keeps only bytes: anything but an ArrayBuffer or a view is dropped here without
  // an error. The byte controller refuses such a chunk with a TypeError before it gets this far.
  if (stream->bytes) {
    std::string_view bytes;
    if (ChunkBytes(chunk, &bytes))
      EnqueueBytes(isolate, stream, bytes);
    return;
  }
  std::string_view bytes;
  if (!stream->read_all.IsEmpty()) {
    // A whole-stream read can only join bytes, so another kind of chunk, a string for example,
    // fails the stream and with it the read.
    if (!ChunkBytes(chunk, &bytes)) {
      Error(isolate, stream,
            v8::Exception::TypeError(ToV8(
                isolate, "The body stream gave a chunk that is not bytes.")));
      return;
    }
    Gather(isolate, stream, bytes);
    return;
  }
  // With no read waiting the chunk is queued and its size counted. Otherwise it goes straight to
  // the oldest read and never touches queue_total.
  if (stream->reads.empty()) {
    stream->queue.push_back({v8::Global<v8::Value>(isolate, chunk), size});
    stream->queue_total += size;
    return;
  }
  v8::Local<v8::Promise::Resolver> read = stream->reads.front().Get(isolate);
  stream->reads.pop_front();
  read->Resolve(isolate->GetCurrentContext(), ReadResult(isolate, chunk, false))
      .FromMaybe(false);
}

// Ends the stream as closed; what is queued can still be read.
void Close(v8::Isolate* isolate, StreamNative* stream) {
  if (stream->state != StreamState::kReadable)
    return;
  // The state changes before any promise is settled, so a repeated Close or a late Enqueue returns
  // at its first test.
  stream->state = StreamState::kClosed;
  // The empty handle stands for "no error": the read resolves with what was gathered.
  FinishReadAll(isolate, stream, {});
  if (!QueueEmpty(stream))
    return;  // `closed` settles once the queue is read.
  FinishClose(isolate, stream);
}

void Error(v8::Isolate* isolate,
           StreamNative* stream,
           v8::Local<v8::Value> error) {
  if (stream->state != StreamState::kReadable)
    return;
  // As in Close, the state is set first. Only the first error of a readable stream counts, and
  // later ones return at the top.
  stream->state = StreamState::kErrored;
  stream->error.Reset(isolate, error);
  // Unlike a close, an error throws away what is queued, so reads after it see the error and not
  // the remaining chunks.
  stream->queue.clear();
  stream->bytes_queue.clear();
  stream->queue_total = 0;
  // An error of a teed stream reaches its branches at once. For a stream without branches the
  // handles are empty and StreamOf gives null.
  for (int i = 0; i < 2; ++i) {
    if (StreamNative* branch = StreamOf(stream->branches[i].Get(isolate)))
      Error(isolate, branch, error);
  }
  FinishReadAll(isolate, stream, error);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  RejectWaitingReads(isolate, stream, error);
  if (!stream->closed.IsEmpty()) {
    v8::Local<v8::Promise::Resolver> closed = stream->closed.Get(isolate);
    // Marked as handled before the rejection, so a page that never looks at `closed` gets no
    // report of an unhandled rejection.
    closed->GetPromise()->MarkAsHandled();
    closed->Reject(context, error).FromMaybe(false);
  }
}

// A read through the default reader.
v8::Local<v8::Promise> Read(v8::Isolate* isolate, StreamNative* stream) {
  stream->disturbed = true;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // A queued piece is handed out whole. The result is built before the checks below, as these may
  // resolve `closed` and call the source's pull.
  if (stream->bytes && !stream->bytes_queue.empty()) {
    std::string chunk = std::move(stream->bytes_queue.front());
    stream->bytes_queue.pop_front();
    stream->queue_total -= chunk.size();
    v8::Local<v8::Promise> read = Settled(
        isolate, ReadResult(isolate, BytesChunk(isolate, chunk), false), false);
    // The last piece of a closed stream has now been taken, so this is the moment at which
    // `closed` resolves.
    if (stream->state == StreamState::kClosed && stream->bytes_queue.empty())
      FinishClose(isolate, stream);
    // Taking a chunk made room, which may bring the queue below its mark and call for another
    // pull.
    CallPullIfNeeded(isolate, stream);
    return read;
  }
  if (!stream->bytes && !stream->queue.empty()) {
    v8::Local<v8::Value> chunk = stream->queue.front().chunk.Get(isolate);
    stream->queue_total -= stream->queue.front().size;
    stream->queue.pop_front();
    if (stream->queue.empty())
      stream->queue_total = 0;  // No rounding left behind.
    v8::Local<v8::Promise> read =
        Settled(isolate, ReadResult(isolate, chunk, false), false);
    // No read can be waiting while the queue held a chunk, so resolving `closed` is enough here.
    if (stream->queue.empty() && stream->state == StreamState::kClosed)
      ResolveClosed(isolate, stream);
    CallPullIfNeeded(isolate, stream);
    return read;
  }
  // Tested only after the queues, so a closed stream first gives out what is left and ends with
  // `done` after that.
  if (stream->state == StreamState::kClosed)
    return Settled(isolate, ReadResult(isolate, v8::Undefined(isolate), true),
                   false);
  if (stream->state == StreamState::kErrored)
    return Settled(isolate, stream->error.Get(isolate), true);
  v8::Local<v8::Promise::Resolver> resolver =
      v8::Promise::Resolver::New(context).ToLocalChecked();
  // The read is listed before the pull further down, because a source may enqueue from inside pull
  // and must find it there.
  stream->reads.emplace_back(isolate, resolver);
  // Offers the source a buffer through byobRequest even though the reader passed none. The front
  // entry is new, so the generation is raised with it.
  if (stream->bytes && stream->auto_allocate > 0 &&
      stream->pull_intos.empty()) {
    PullInto pull;
    pull.buffer.Reset(isolate,
                      v8::ArrayBuffer::New(isolate, stream->auto_allocate));
    pull.byte_length = stream->auto_allocate;
    pull.auto_allocated = true;
    stream->pull_intos.push_back(std::move(pull));
    ++stream->request_generation;
  }
  CallPullIfNeeded(isolate, stream);
  return resolver->GetPromise();
}

// A read through the BYOB reader into `view`, whose buffer moves into the
// read (the caller's view is left detached, the result views the same
// memory).
v8::Local<v8::Promise> ReadInto(v8::Isolate* isolate,
                                StreamNative* stream,
                                v8::Local<v8::Value> view_value) {
  if (!view_value->IsArrayBufferView()) {
    return Settled(isolate,
                   TypeErrorOf(isolate, "read: the argument is not a view."),
                   true);
  }
  v8::Local<v8::ArrayBufferView> view = view_value.As<v8::ArrayBufferView>();
  v8::Local<v8::ArrayBuffer> given = view->Buffer();
  // A detached buffer also has length 0, so a view that was already passed to an earlier read is
  // refused here.
  if (view->ByteLength() == 0 || given->ByteLength() == 0) {
    return Settled(isolate,
                   TypeErrorOf(isolate, "read: the view has no bytes."), true);
  }
  // A buffer that cannot be detached could still be written through the caller's view while the
  // read owns it, so it is refused.
  if (!given->IsDetachable()) {
    return Settled(isolate,
                   TypeErrorOf(isolate, "read: the view's buffer cannot move."),
                   true);
  }
  // The refusals up to this point come before the detach, so the caller keeps a usable view when
  // its read is turned down.
  if (stream->state == StreamState::kErrored)
    return Settled(isolate, stream->error.Get(isolate), true);
  stream->disturbed = true;
  PullInto pull;
  pull.kind = KindOf(view, &pull.element_size);
  pull.byte_offset = view->ByteOffset();
  pull.byte_length = view->ByteLength();
  // The backing store must be taken before Detach, which leaves the old buffer without memory. The
  // new ArrayBuffer then shares the same store, so nothing is copied.
  std::shared_ptr<v8::BackingStore> store = given->GetBackingStore();
  given->Detach();
  v8::Local<v8::ArrayBuffer> moved = v8::ArrayBuffer::New(isolate, store);
  pull.buffer.Reset(isolate, moved);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Promise::Resolver> resolver =
      v8::Promise::Resolver::New(context).ToLocalChecked();
  pull.read.Reset(isolate, resolver);
  // Earlier reads are served first. The front entry does not change, so the generation stays as it
  // is and a byobRequest in use remains valid.
  if (!stream->pull_intos.empty()) {
    stream->pull_intos.push_back(std::move(pull));
    return resolver->GetPromise();
  }
  if (stream->queue_total > 0) {
    stream->pull_intos.push_back(std::move(pull));
    ++stream->request_generation;
    // Enough bytes were queued to answer at once. If they were also the last ones of a closed
    // stream, its end is settled right after.
    if (FillFromQueue(isolate, stream, &stream->pull_intos.front())) {
      CommitFirstPullInto(isolate, stream, false);
      if (stream->state == StreamState::kClosed && stream->bytes_queue.empty())
        FinishClose(isolate, stream);
      CallPullIfNeeded(isolate, stream);
      return resolver->GetPromise();
    }
    if (stream->state == StreamState::kClosed) {
      // Too few bytes are left for one element: the stream fails, and
      // this read with it.
      stream->state = StreamState::kReadable;
      // Reached, for example, with 3 bytes left for a Uint32Array. Error acts on a readable stream
      // only, which is why the state was switched back just before; this read is already in
      // pull_intos and is rejected along with the others.
      Error(isolate, stream,
            TypeErrorOf(isolate, "The stream closed within an element."));
      return resolver->GetPromise();
    }
    // The queue held less than one element. The read keeps those bytes and the source is asked for
    // the rest.
    CallPullIfNeeded(isolate, stream);
    return resolver->GetPromise();
  }
  if (stream->state == StreamState::kClosed) {
    // The buffer was detached from the caller's view, so an empty view over it is given back with
    // `done`, and the caller can get its memory again.
    resolver
        ->Resolve(context,
                  ReadResult(isolate,
                             MakeView(moved, pull.kind, pull.byte_offset, 0,
                                      pull.element_size),
                             true))
        .FromMaybe(false);
    return resolver->GetPromise();
  }
  stream->pull_intos.push_back(std::move(pull));
  ++stream->request_generation;
  CallPullIfNeeded(isolate, stream);
  return resolver->GetPromise();
}

void TeePull(v8::Isolate* isolate, StreamNative* parent);
v8::Local<v8::Promise> Cancel(v8::Isolate* isolate,
                              v8::Local<v8::Object> wrapper,
                              StreamNative* stream,
                              v8::Local<v8::Value> reason);

// Nothing is pulled before the source's start has settled or once the stream has closed or failed.
// A waiting read asks for data even when the queue is at its mark, as with a byte stream whose
// mark is 0; without one, the room in the queue decides.
bool ShouldPull(const StreamNative* stream) {
  if (!stream->started || stream->state != StreamState::kReadable)
    return false;
  if (stream->locked &&
      (!stream->reads.empty() || !stream->pull_intos.empty() ||
       !stream->read_all.IsEmpty())) {
    return true;
  }
  return DesiredSize(stream) > 0;
}

// Runs when the source's pull has settled without an error. Only a wish noted meanwhile leads to
// another pull, and that call checks again whether the stream still wants one.
void PullSettled(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  StreamNative* stream = StreamOf(info.Data());
  if (!stream)
    return;
  stream->pulling = false;
  if (stream->pull_again) {
    stream->pull_again = false;
    CallPullIfNeeded(isolate, stream);
  }
}

// Serves both for the source's start and for its pull: a rejection of either fails the stream with
// the same reason.
void SourceFailed(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (StreamNative* stream = StreamOf(info.Data()))
    Error(info.GetIsolate(), stream, ArgumentOf(info));
}

// Asks the source for more when the stream wants it: never two pulls at
// once (a want meanwhile pulls again after).
void CallPullIfNeeded(v8::Isolate* isolate, StreamNative* stream) {
  if (!ShouldPull(stream))
    return;
  v8::Local<v8::Object> wrapper = stream->wrapper.Get(isolate);
  if (wrapper.IsEmpty())
    return;
  // A branch has no source of its own; what it wants is read from its parent. If the parent is
  // gone, there is nothing to ask.
  if (!stream->tee_parent.IsEmpty()) {
    if (StreamNative* parent = StreamOf(stream->tee_parent.Get(isolate)))
      TeePull(isolate, parent);
    return;
  }
  v8::Local<v8::Value> pull = GetPrivate(wrapper, "stream.pull");
  // Streams fed natively and sources without a pull method stop here and simply wait for chunks to
  // be enqueued.
  if (!pull->IsFunction())
    return;
  if (stream->pulling) {
    stream->pull_again = true;
    return;
  }
  // Set before the call, since pull often enqueues at once and so comes back into this function.
  // That inner call sees the flag, notes pull_again and returns, and PullSettled makes the next
  // pull, so pulls follow each other instead of nesting.
  stream->pulling = true;
  v8::Local<v8::Value> source = GetPrivate(wrapper, "stream.source");
  v8::Local<v8::Value> controller = GetPrivate(wrapper, "stream.controller");
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> result;
  if (!pull.As<v8::Function>()
           ->Call(isolate->GetCurrentContext(), source, 1, &controller)
           .ToLocal(&result)) {
    v8::Local<v8::Value> thrown = try_catch.Exception();
    // The exception is taken out and cleared before Error runs, because from here on it is the
    // stream's stored error and not a pending throw.
    try_catch.Reset();
    stream->pulling = false;
    if (!thrown.IsEmpty())
      Error(isolate, stream, thrown);
    return;
  }
  WhenSettled(isolate, result, PullSettled, SourceFailed, wrapper);
}

// ---- tee(): two branches fed by reads of their parent

void TeeChunk(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  StreamNative* parent = StreamOf(info.Data());
  if (!parent)
    return;
  // Cleared before the branches are served, because enqueueing and the pulls below may start the
  // next read of the parent.
  parent->tee_reading = false;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> result = ArgumentOf(info);
  v8::Local<v8::Value> done, value;
  if (!result->IsObject() ||
      !result.As<v8::Object>()
           ->Get(context, ToV8(isolate, "done"))
           .ToLocal(&done) ||
      !result.As<v8::Object>()
           ->Get(context, ToV8(isolate, "value"))
           .ToLocal(&value)) {
    return;
  }
  // A cancelled or collected branch is passed over. Default branches receive the very same chunk
  // object, while byte branches each copy its bytes.
  for (int i = 0; i < 2; ++i) {
    StreamNative* branch = StreamOf(parent->branches[i].Get(isolate));
    if (!branch || parent->branch_cancelled[i])
      continue;
    if (done->BooleanValue(isolate))
      Close(isolate, branch);
    else
      Enqueue(isolate, branch, value);
  }
  // A branch that still wants more reads on.
  parent->tee_read_again = false;
  // Asks each branch again, as a read may have used up the chunk at once. If both want more, the
  // first starts the read and TeePull ignores the second.
  if (!done->BooleanValue(isolate)) {
    for (int i = 0; i < 2; ++i) {
      if (StreamNative* branch = StreamOf(parent->branches[i].Get(isolate)))
        CallPullIfNeeded(isolate, branch);
    }
  }
}

// The parent's read was rejected, and both branches fail with that reason. Where Error already
// reached a branch through its parent, this second call does nothing.
void TeeFailed(const v8::FunctionCallbackInfo<v8::Value>& info) {
  StreamNative* parent = StreamOf(info.Data());
  if (!parent)
    return;
  parent->tee_reading = false;
  for (int i = 0; i < 2; ++i) {
    if (StreamNative* branch =
            StreamOf(parent->branches[i].Get(info.GetIsolate()))) {
      Error(info.GetIsolate(), branch, ArgumentOf(info));
    }
  }
}

// One read of the parent feeds both branches. A branch that asks while a read is under way need
// not start another, as TeeChunk asks both again when it is done.
void TeePull(v8::Isolate* isolate, StreamNative* parent) {
  if (parent->tee_reading) {
    parent->tee_read_again = true;
    return;
  }
  parent->tee_reading = true;
  v8::Local<v8::Promise> read = Read(isolate, parent);
  WhenSettled(isolate, read, TeeChunk, TeeFailed, parent->wrapper.Get(isolate));
}

// A branch's cancel: the parent is cancelled once both branches are, with
// both reasons.
v8::Local<v8::Promise> CancelBranch(v8::Isolate* isolate,
                                    StreamNative* branch,
                                    v8::Local<v8::Value> reason) {
  v8::Local<v8::Object> parent_object = branch->tee_parent.Get(isolate);
  StreamNative* parent = StreamOf(parent_object);
  if (!parent)
    return Settled(isolate, v8::Undefined(isolate), false);
  const int index = branch->branch_index;
  parent->branch_cancelled[index] = true;
  // The reason is kept because the first branch to be cancelled does not reach the source; the
  // pair is passed on when the second one follows.
  parent->branch_reasons[index].Reset(isolate, reason);
  // The promise of the first cancel resolves at once and does not wait for the other branch.
  if (!parent->branch_cancelled[1 - index])
    return Settled(isolate, v8::Undefined(isolate), false);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> reasons = v8::Array::New(isolate, 2);
  // The order is that of the branches, not of the cancels: cancelling the second with "b" and then
  // the first with "a" gives ["a", "b"].
  for (uint32_t i = 0; i < 2; ++i) {
    reasons->Set(context, i, parent->branch_reasons[i].Get(isolate))
        .FromMaybe(false);
  }
  return Cancel(isolate, parent_object, parent, reasons);
}

// Drops what is queued, closes the stream and tells the source.
v8::Local<v8::Promise> Cancel(v8::Isolate* isolate,
                              v8::Local<v8::Object> wrapper,
                              StreamNative* stream,
                              v8::Local<v8::Value> reason) {
  stream->disturbed = true;
  // A failed stream rejects with its stored error and one already at its end resolves; in neither
  // case is the source told.
  if (stream->state == StreamState::kErrored)
    return Settled(isolate, stream->error.Get(isolate), true);
  if (stream->state == StreamState::kClosed && QueueEmpty(stream))
    return Settled(isolate, v8::Undefined(isolate), false);
  stream->queue.clear();
  stream->bytes_queue.clear();
  stream->queue_total = 0;
  // A closed stream may still have had chunks queued. Close acts on readable streams only, so the
  // state goes back for a moment, and with the queue empty Close also settles the waiting reads
  // and `closed`.
  stream->state = StreamState::kReadable;
  Close(isolate, stream);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // BYOB reads waiting end with `done` and nothing filled.
  std::deque<PullInto> pull_intos = std::move(stream->pull_intos);
  stream->pull_intos.clear();
  // A byobRequest the source still holds becomes stale, so a late respond throws instead of
  // writing into a read that has ended.
  ++stream->request_generation;
  for (auto& pull : pull_intos) {
    if (pull.read.IsEmpty())
      continue;
    pull.read.Get(isolate)
        ->Resolve(context, ReadResult(isolate, v8::Undefined(isolate), true))
        .FromMaybe(false);
  }
  // A branch has no source, so its cancel is passed on towards the parent.
  if (!stream->tee_parent.IsEmpty())
    return CancelBranch(isolate, stream, reason);
  v8::Local<v8::Value> source = GetPrivate(wrapper, "stream.source");
  if (!source->IsObject())
    return Settled(isolate, v8::Undefined(isolate), false);
  // Looking up `cancel` may run a getter and calling it runs script. What either throws becomes
  // the rejection of the returned promise and is not thrown at the caller.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> cancel;
  if (!source.As<v8::Object>()
           ->Get(context, ToV8(isolate, "cancel"))
           .ToLocal(&cancel)) {
    v8::Local<v8::Value> thrown = try_catch.Exception();
    return Settled(isolate, thrown, true);
  }
  if (!cancel->IsFunction())
    return Settled(isolate, v8::Undefined(isolate), false);
  v8::Local<v8::Value> result;
  if (!cancel.As<v8::Function>()
           ->Call(context, source, 1, &reason)
           .ToLocal(&result)) {
    v8::Local<v8::Value> thrown = try_catch.Exception();
    return Settled(isolate, thrown, true);
  }
  // What the source's cancel returned settles the promise (a promise is
  // followed).
  return Settled(isolate, result, false)
      ->Then(context, v8::Function::New(
                          context,
                          [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                            // Replaces whatever the source returned, so a successful cancel
                            // resolves with undefined.
                            info.GetReturnValue().SetUndefined();
                          })
                          .ToLocalChecked())
      .ToLocalChecked();
}

// ------------------------------------------------------------ templates

// Set while an object is made natively: the constructor then only makes
// the object.
thread_local bool constructing_internally = false;

// Only the addresses of these constants matter: each is the key under which its template is kept
// per isolate. The shared value 0 is never looked at.
const char kStreamTemplateKey = 0;
const char kReaderTemplateKey = 0;
const char kByobReaderTemplateKey = 0;
const char kControllerTemplateKey = 0;
const char kByteControllerTemplateKey = 0;
const char kRequestTemplateKey = 0;

// Empty until BuildTemplate has stored the template for this isolate, so NewInstance fails if it
// is called before the members were added.
v8::Local<v8::FunctionTemplate> TemplateOf(v8::Isolate* isolate,
                                           const char* key) {
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  return data ? data->GetFunctionTemplate(key)
              : v8::Local<v8::FunctionTemplate>();
}

v8::MaybeLocal<v8::Object> NewInstance(v8::Isolate* isolate, const char* key) {
  v8::Local<v8::FunctionTemplate> made_from = TemplateOf(isolate, key);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Function> constructor;
  if (made_from.IsEmpty() ||
      !made_from->GetFunction(context).ToLocal(&constructor)) {
    return {};
  }
  // The constructors throw or expect arguments when script calls them. The flag makes them return
  // at once, and it covers the single NewInstance call only, so it does not leak into script's own
  // `new`.
  constructing_internally = true;
  v8::MaybeLocal<v8::Object> made = constructor->NewInstance(context);
  constructing_internally = false;
  return made;
}

// A stream without a source or controller: a default stream with a mark of 1 that counts as
// started. Native callers and tee() fill it directly.
v8::MaybeLocal<v8::Object> NewStream(v8::Isolate* isolate) {
  v8::Local<v8::Object> object;
  if (!NewInstance(isolate, &kStreamTemplateKey).ToLocal(&object))
    return {};
  Attach(isolate, object, &kStreamInfo, new StreamNative());
  return object;
}

StreamNative* ThisStream(Holder holder, Args* a) {
  StreamNative* stream = StreamOf(holder);
  if (!stream)
    a->ThrowTypeError("Illegal invocation: not a ReadableStream.");
  return stream;
}

// The reader's stream; null (with a rejected promise returned, or a
// TypeError thrown when `reject` is off) once the lock was released.
StreamNative* StreamOfReader(Holder holder,
                             Args* a,
                             v8::Local<v8::Object>* stream_object,
                             bool reject = true) {
  ReaderNative* reader = ReaderOf(holder);
  if (!reader) {
    a->ThrowTypeError("Illegal invocation: not a ReadableStream reader.");
    return nullptr;
  }
  v8::Local<v8::Value> stream = GetPrivate(holder, "reader.stream");
  // A released reader counts as having no stream although the private link is still there.
  StreamNative* native = reader->released ? nullptr : StreamOf(stream);
  if (!native) {
    if (reject) {
      a->SetReturnValue(Settled(
          a->isolate(),
          TypeErrorOf(a->isolate(), "The reader's lock was released."), true));
    }
    return nullptr;
  }
  *stream_object = stream.As<v8::Object>();
  return native;
}

// Locks the stream to a new reader, made by `object` (a reader the
// constructor is making) or else here.
v8::MaybeLocal<v8::Object> AcquireReader(v8::Isolate* isolate,
                                         v8::Local<v8::Object> stream_object,
                                         StreamNative* stream,
                                         bool byob,
                                         v8::Local<v8::Object> object = {}) {
  // Checked here for getReader, the reader constructors and values() alike, after their options
  // were read, because a getter in those options may itself have locked the stream.
  if (stream->locked) {
    ThrowTypeError(isolate, "The ReadableStream is locked to a reader.");
    return {};
  }
  if (byob && !stream->bytes) {
    ThrowTypeError(isolate,
                   "A BYOB reader needs a byte stream (type 'bytes').");
    return {};
  }
  // The constructors pass in the object being made; getReader and values() leave it empty and get
  // a new one.
  if (object.IsEmpty() && !NewInstance(isolate, byob ? &kByobReaderTemplateKey
                                                     : &kReaderTemplateKey)
                               .ToLocal(&object)) {
    return {};
  }
  auto* reader = new ReaderNative();
  Attach(isolate, object, byob ? &kByobReaderInfo : &kReaderInfo, reader);
  SetPrivate(object, "reader.stream", stream_object);
  stream->locked = true;
  stream->byob_reader = byob;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Promise::Resolver> closed =
      v8::Promise::Resolver::New(context).ToLocalChecked();
  // A stream that already ended or failed settles `closed` right away. One that is closed with
  // chunks still queued keeps it pending until the queue has been read.
  if (stream->state == StreamState::kClosed && QueueEmpty(stream)) {
    closed->Resolve(context, v8::Undefined(isolate)).FromMaybe(false);
  } else if (stream->state == StreamState::kErrored) {
    closed->GetPromise()->MarkAsHandled();
    closed->Reject(context, stream->error.Get(isolate)).FromMaybe(false);
  }
  // The stream needs the resolver to settle the promise later, the reader's property gives script
  // the promise itself.
  stream->closed.Reset(isolate, closed);
  SetPrivate(object, "reader.closed", closed->GetPromise());
  return object;
}

void ReleaseLock(v8::Isolate* isolate,
                 Holder reader_object,
                 StreamNative* stream) {
  ReaderNative* reader = ReaderOf(reader_object);
  if (!reader || reader->released)
    return;
  // Marked before the waiting reads are rejected, so the reader already counts as released while
  // they are dealt with.
  reader->released = true;
  stream->locked = false;
  stream->byob_reader = false;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> error =
      TypeErrorOf(isolate, "The reader's lock was released.");
  RejectWaitingReads(isolate, stream, error);
  if (!stream->closed.IsEmpty()) {
    v8::Local<v8::Promise::Resolver> closed = stream->closed.Get(isolate);
    closed->GetPromise()->MarkAsHandled();
    closed->Reject(context, error).FromMaybe(false);
    // With the handle gone, a later close or error of the stream does not touch this reader's
    // promise; the next reader brings its own.
    stream->closed.Reset();
  }
}

// ---- controllers

PartNative* PartOf(Holder holder, const BindingTypeInfo* info, Args* a) {
  PartNative* part = NativeOf<PartNative>(holder, info);
  if (!part)
    a->ThrowTypeError(std::string("Illegal invocation: not a ") +
                      info->type_name + ".");
  return part;
}

// The stream of a controller (either kind).
StreamNative* ControlledStream(Holder holder, Args* a) {
  // Both controller kinds share members such as close and error, so each tag is tried before the
  // call is refused.
  PartNative* part = NativeOf<PartNative>(holder, &kControllerInfo);
  if (!part)
    part = NativeOf<PartNative>(holder, &kByteControllerInfo);
  if (!part) {
    a->ThrowTypeError("Illegal invocation: not a stream controller.");
    return nullptr;
  }
  return part->stream;
}

// Null for a failed stream and 0 for a closed one, so a source can tell them from a readable
// stream, where the number is the room left and may be negative.
void ReturnDesiredSize(Holder h, Args* a) {
  StreamNative* stream = ControlledStream(h, a);
  if (!stream)
    return;
  if (stream->state == StreamState::kErrored)
    a->SetReturnValue(v8::Null(a->isolate()));
  else if (stream->state == StreamState::kClosed)
    a->Return(0.0);
  else
    a->Return(DesiredSize(stream));
}

void ControllerClose(Holder h, Args* a) {
  StreamNative* stream = ControlledStream(h, a);
  if (!stream)
    return;
  if (stream->state != StreamState::kReadable) {
    a->ThrowTypeError("The ReadableStream is closed or errored.");
    return;
  }
  v8::Isolate* isolate = a->isolate();
  // A Uint32Array read that has received 3 bytes cannot be completed by closing: 3 % 4 is not 0.
  // The stream fails, and the same error is thrown at the source that called close.
  if (stream->bytes && !stream->pull_intos.empty() &&
      stream->pull_intos.front().filled %
              stream->pull_intos.front().element_size !=
          0) {
    v8::Local<v8::Value> error =
        TypeErrorOf(isolate, "The stream closed within an element.");
    Error(isolate, stream, error);
    isolate->ThrowException(error);
    return;
  }
  Close(isolate, stream);
  // BYOB reads, on the other hand, stay listed after the close until the source answers with
  // respond(0), which gives their buffers back.
  if (stream->bytes && stream->bytes_queue.empty()) {
    // A pull-into the stream made for a default read ends with it.
    while (!stream->pull_intos.empty() &&
           stream->pull_intos.front().auto_allocated) {
      stream->pull_intos.pop_front();
      ++stream->request_generation;
    }
  }
}

void ControllerError(Holder h, Args* a) {
  if (StreamNative* stream = ControlledStream(h, a))
    Error(a->isolate(), stream, a->PeekNext());
}

void DefaultEnqueue(Holder h, Args* a) {
  StreamNative* stream = ControlledStream(h, a);
  if (!stream)
    return;
  v8::Isolate* isolate = a->isolate();
  if (stream->state != StreamState::kReadable) {
    a->ThrowTypeError("The ReadableStream is closed.");
    return;
  }
  v8::Local<v8::Value> chunk = a->PeekNext();
  double size = 1;
  v8::Local<v8::Object> wrapper = stream->wrapper.Get(isolate);
  v8::Local<v8::Value> size_function = GetPrivate(wrapper, "stream.size");
  // A chunk that goes straight to a waiting read is never queued, so its size is not asked for.
  if (size_function->IsFunction() && stream->reads.empty()) {
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> result;
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    if (!size_function.As<v8::Function>()
             ->Call(context, v8::Undefined(isolate), 1, &chunk)
             .ToLocal(&result) ||
        !result->NumberValue(context).To(&size)) {
      v8::Local<v8::Value> thrown = try_catch.Exception();
      // An exception from the size function, or from turning its result into a number, fails the
      // stream and is also thrown again for the caller of enqueue.
      Error(isolate, stream, thrown);
      try_catch.ReThrow();
      return;
    }
  }
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // along with negative sizes. Such a value would spoil queue_total for good.
  if (!(size >= 0) || std::isinf(size)) {
    v8::Local<v8::Value> error = v8::Exception::RangeError(
        ToV8(isolate,
             "The chunk's size is not a finite, non-negative "
             "number."));
    Error(isolate, stream, error);
    isolate->ThrowException(error);
    return;
  }
  // The size function may have closed or failed the stream meanwhile; Enqueue tests the state
  // again and then drops the chunk.
  Enqueue(isolate, stream, chunk, size);
  CallPullIfNeeded(isolate, stream);
}

void ByteEnqueue(Holder h, Args* a) {
  StreamNative* stream = ControlledStream(h, a);
  if (!stream)
    return;
  v8::Isolate* isolate = a->isolate();
  v8::Local<v8::Value> chunk = a->PeekNext();
  if (!chunk->IsArrayBufferView()) {
    a->ThrowTypeError("enqueue: the chunk is not an ArrayBuffer view.");
    return;
  }
  if (chunk.As<v8::ArrayBufferView>()->ByteLength() == 0) {
    a->ThrowTypeError("enqueue: the chunk has no bytes.");
    return;
  }
  if (stream->state != StreamState::kReadable) {
    a->ThrowTypeError("The ReadableStream is closed.");
    return;
  }
  std::string_view bytes;
  // The result needs no test, as the chunk is known to be a view by now. EnqueueBytes copies the
  // bytes out.
  ChunkBytes(chunk, &bytes);
  EnqueueBytes(isolate, stream, bytes);
  CallPullIfNeeded(isolate, stream);
}

v8::Local<v8::Value> CurrentRequest(v8::Isolate* isolate,
                                    Holder controller,
                                    StreamNative* stream) {
  // No request exists while no read offers a buffer, so a source has to be ready for null and use
  // enqueue instead.
  if (stream->pull_intos.empty() || stream->state == StreamState::kErrored)
    return v8::Null(isolate);
  v8::Local<v8::Value> kept = GetPrivate(controller, "controller.request");
  if (PartNative* part = NativeOf<PartNative>(kept, &kRequestInfo)) {
    // As long as the first pull-into stays the same, script gets the same request object on each
    // access; a changed generation calls for a new one.
    if (part->generation == stream->request_generation)
      return kept;
  }
  v8::Local<v8::Object> request;
  if (!NewInstance(isolate, &kRequestTemplateKey).ToLocal(&request))
    return v8::Null(isolate);
  auto* part = new PartNative();
  part->stream = stream;
  part->generation = stream->request_generation;
  Attach(isolate, request, &kRequestInfo, part);
  // The native part holds a plain pointer to the stream, so the request needs this property to
  // keep the stream's wrapper, and with it the record, alive.
  SetPrivate(request, "part.stream", stream->wrapper.Get(isolate));
  SetPrivate(controller, "controller.request", request);
  return request;
}

// The first pull-into when `holder` is the byobRequest made for it; else
// null with a TypeError thrown.
PullInto* AnsweredPullInto(Holder holder, Args* a, StreamNative** stream) {
  PartNative* part = PartOf(holder, &kRequestInfo, a);
  if (!part)
    return nullptr;
  *stream = part->stream;
  // A request answers one pull-into only. After an answer, a cancel or a release the generation
  // has moved on, and a kept request is refused even if another read is now first in line.
  if (part->stream->pull_intos.empty() ||
      part->generation != part->stream->request_generation) {
    a->ThrowTypeError("This byobRequest was already answered.");
    return nullptr;
  }
  return &part->stream->pull_intos.front();
}

// byobRequest.respond(n): n bytes were written into the request's view (0
// once the stream closed).
void Respond(Args* a, StreamNative* stream, PullInto* pull, double written) {
  v8::Isolate* isolate = a->isolate();
  // After a close, the source has to answer with 0 to give the waiting buffers back.
  if (stream->state == StreamState::kClosed) {
    if (written != 0) {
      a->ThrowTypeError("respond: a closed stream takes no more bytes.");
      return;
    }
    // One respond(0) ends the whole list. Automatic buffers are just dropped, since their default
    // reads are finished by FinishClose, and BYOB reads get an empty view of their buffer with
    // `done`.
    while (!stream->pull_intos.empty()) {
      if (stream->pull_intos.front().auto_allocated) {
        stream->pull_intos.pop_front();
        ++stream->request_generation;
        continue;
      }
      CommitFirstPullInto(isolate, stream, true);
    }
    FinishClose(isolate, stream);
    return;
  }
  // With 16 bytes of room and 6 filled, whole numbers from 1 to 10 are accepted. The negated test
  // also refuses NaN, and the comparison with floor refuses 2.5.
  if (!(written > 0) || written > pull->byte_length - pull->filled ||
      written != std::floor(written)) {
    ThrowRangeError(isolate,
                    "respond: the byte count is outside the request's view.");
    return;
  }
  pull->filled += static_cast<size_t>(written);
  // With less than one element filled the read stays first in line, and its request remains valid
  // with a view that starts further on.
  if (pull->filled >= pull->element_size)
    CommitFirstPullInto(isolate, stream, false);
  // Bytes beyond the last whole element went back to the queue and may serve the next read, so
  // that is tried before the source is asked for more.
  ServeBytesReads(isolate, stream);
  CallPullIfNeeded(isolate, stream);
}

// clang-format off
const DomMemberRow kDefaultControllerRows[] = {
    {"desiredSize", nullptr, ReturnDesiredSize, nullptr},
    {"enqueue", DefaultEnqueue, nullptr, nullptr},
    {"close", ControllerClose, nullptr, nullptr},
    {"error", ControllerError, nullptr, nullptr},
};

const DomMemberRow kByteControllerRows[] = {
    {"desiredSize", nullptr, ReturnDesiredSize, nullptr},
    {"byobRequest", nullptr, [](Holder h, Args* a) {
       if (StreamNative* stream = ControlledStream(h, a))
         a->SetReturnValue(CurrentRequest(a->isolate(), h, stream)); },
     nullptr},
    {"enqueue", ByteEnqueue, nullptr, nullptr},
    {"close", ControllerClose, nullptr, nullptr},
    {"error", ControllerError, nullptr, nullptr},
};

const DomMemberRow kRequestRows[] = {
    {"view", nullptr, [](Holder h, Args* a) {
       PartNative* part = PartOf(h, &kRequestInfo, a);
       if (!part)
         return;
       StreamNative* stream = part->stream;
       // A stale request shows no view, so script cannot reach the buffer of a later read through
       // it.
       if (stream->pull_intos.empty() ||
           part->generation != stream->request_generation) {
         a->SetReturnValue(v8::Null(a->isolate()));
         return;
       }
       // The view covers just the part not yet filled. It is a Uint8Array whatever kind the reader
       // asked for, so the source counts in bytes.
       const PullInto& pull = stream->pull_intos.front();
       a->SetReturnValue(v8::Uint8Array::New(
           pull.buffer.Get(a->isolate()), pull.byte_offset + pull.filled,
           pull.byte_length - pull.filled)); }, nullptr},
    {"respond", [](Holder h, Args* a) {
       StreamNative* stream = nullptr;
       PullInto* pull = AnsweredPullInto(h, a, &stream);
       double written = 0;
       if (pull && NextNumber(a, &written))
         Respond(a, stream, pull, written); }, nullptr, nullptr},
    {"respondWithNewView", [](Holder h, Args* a) {
       StreamNative* stream = nullptr;
       PullInto* pull = AnsweredPullInto(h, a, &stream);
       if (!pull)
         return;
       v8::Local<v8::Value> value = a->PeekNext();
       if (!value->IsArrayBufferView()) {
         a->ThrowTypeError("respondWithNewView: the argument is not a view.");
         return;
       }
       v8::Local<v8::ArrayBufferView> view = value.As<v8::ArrayBufferView>();
       // The new view must start exactly where the request's view starts, counted from the
       // beginning of the buffer, and may be shorter but not longer.
       if (view->ByteOffset() != pull->byte_offset + pull->filled ||
           view->ByteLength() > pull->byte_length - pull->filled) {
         ThrowRangeError(a->isolate(),
                         "respondWithNewView: the view is not the request's "
                         "region.");
         return;
       }
       // Bytes written into another buffer are copied into the read's.
       char* into = BufferData(pull->buffer.Get(a->isolate()));
       const char* from = BufferData(view->Buffer());
       // Equal data pointers mean the source wrote into the read's own buffer and the bytes are in
       // place already. Otherwise they are copied between equal offsets, which the test above has
       // tied to the request's region.
       if (from != into && view->ByteLength() > 0) {
         std::memmove(into + view->ByteOffset(), from + view->ByteOffset(),
                      view->ByteLength());
       }
       Respond(a, stream, pull, static_cast<double>(view->ByteLength())); },
     nullptr, nullptr},
};
// clang-format on

v8::MaybeLocal<v8::Object> NewController(v8::Isolate* isolate,
                                         v8::Local<v8::Object> stream_object,
                                         StreamNative* stream) {
  v8::Local<v8::Object> controller;
  if (!NewInstance(isolate, stream->bytes ? &kByteControllerTemplateKey
                                          : &kControllerTemplateKey)
           .ToLocal(&controller)) {
    return {};
  }
  auto* part = new PartNative();
  part->stream = stream;
  Attach(isolate, controller,
         stream->bytes ? &kByteControllerInfo : &kControllerInfo, part);
  // The two objects refer to each other: the controller keeps its stream alive, and the stream
  // finds the controller to pass to pull. As private properties they form a cycle that the
  // collector can see and free.
  SetPrivate(controller, "part.stream", stream_object);
  SetPrivate(stream_object, "stream.controller", controller);
  return controller;
}

// Until this runs ShouldPull holds back, so the source's first pull comes after its start has
// settled.
void StartSettled(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (StreamNative* stream = StreamOf(info.Data())) {
    stream->started = true;
    CallPullIfNeeded(info.GetIsolate(), stream);
  }
}

// Reads `name` of `object` as an optional function into `out`; false with
// an exception pending when it is neither.
bool OptionalFunction(v8::Isolate* isolate,
                      v8::Local<v8::Object> object,
                      const char* name,
                      v8::Local<v8::Value>* out) {
  if (!object->Get(isolate->GetCurrentContext(), ToV8(isolate, name))
           .ToLocal(out)) {
    return false;
  }
  // Undefined means the member is absent. Null and other values are refused, so callers only have
  // to tell undefined from a function.
  if (!(*out)->IsUndefined() && !(*out)->IsFunction()) {
    ThrowTypeError(isolate, std::string("Failed to construct "
                                        "'ReadableStream': ") +
                                name + " is not a function.");
    return false;
  }
  return true;
}

void StreamConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (constructing_internally)
    return;
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate, "ReadableStream must be called with new.");
    return;
  }
  v8::Local<v8::Value> source = ArgumentOf(info);
  if (!source->IsUndefined() && !source->IsNull() && !source->IsObject()) {
    ThrowTypeError(isolate,
                   "Failed to construct 'ReadableStream': the source is not "
                   "an object.");
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The queuing strategy: highWaterMark and size.
  v8::Local<v8::Value> strategy =
      info.Length() > 1 ? info[1] : v8::Undefined(isolate).As<v8::Value>();
  v8::Local<v8::Value> high_water_mark = v8::Undefined(isolate);
  v8::Local<v8::Value> size = v8::Undefined(isolate);
  // The strategy is read in full before the source, and all of it before any native state exists,
  // so a getter that throws leaves nothing behind.
  if (strategy->IsObject()) {
    if (!strategy.As<v8::Object>()
             ->Get(context, ToV8(isolate, "highWaterMark"))
             .ToLocal(&high_water_mark) ||
        !OptionalFunction(isolate, strategy.As<v8::Object>(), "size", &size)) {
      return;
    }
  } else if (!strategy->IsNullOrUndefined()) {
    ThrowTypeError(isolate,
                   "Failed to construct 'ReadableStream': the strategy is not "
                   "an object.");
    return;
  }
  v8::Local<v8::Value> start, pull, cancel, type, auto_allocate;
  bool bytes = false;
  if (source->IsObject()) {
    v8::Local<v8::Object> object = source.As<v8::Object>();
    // The members are read in alphabetical order, as Web IDL does for dictionaries; script can
    // observe the order through getters. One that throws ends the list and its exception stays
    // pending.
    if (!object->Get(context, ToV8(isolate, "autoAllocateChunkSize"))
             .ToLocal(&auto_allocate) ||
        !OptionalFunction(isolate, object, "cancel", &cancel) ||
        !OptionalFunction(isolate, object, "pull", &pull) ||
        !OptionalFunction(isolate, object, "start", &start) ||
        !object->Get(context, ToV8(isolate, "type")).ToLocal(&type)) {
      return;
    }
    if (!type->IsUndefined()) {
      std::string kind;
      if (!ConvertToUtf8(isolate, type, &kind))
        return;
      if (kind != "bytes") {
        ThrowTypeError(isolate,
                       "Failed to construct 'ReadableStream': type must be "
                       "'bytes'.");
        return;
      }
      bytes = true;
    }
  }
  // Until Attach below, nothing but this function owns the record, hence the delete on each
  // failing path. A new check placed before Attach needs one as well.
  auto* stream = new StreamNative();
  stream->bytes = bytes;
  stream->high_water_mark = bytes ? 0 : 1;
  if (!high_water_mark->IsUndefined()) {
    double value = 0;
    if (!high_water_mark->NumberValue(context).To(&value)) {
      delete stream;
      return;
    }
    // NaN and negative marks are refused, while Infinity passes and means that the source is
    // pulled without limit.
    if (!(value >= 0)) {
      delete stream;
      ThrowRangeError(isolate,
                      "Failed to construct 'ReadableStream': highWaterMark "
                      "must be a non-negative number.");
      return;
    }
    stream->high_water_mark = value;
  }
  if (bytes) {
    // The queue of a byte stream is measured in bytes, so a size function would have no use and is
    // refused.
    if (!size->IsUndefined()) {
      delete stream;
      ThrowRangeError(isolate,
                      "Failed to construct 'ReadableStream': a byte stream "
                      "takes no size().");
      return;
    }
    if (!auto_allocate->IsUndefined()) {
      double value = 0;
      if (!auto_allocate->NumberValue(context).To(&value)) {
        delete stream;
        return;
      }
      // Accepts 1 up to 2 to the power of 30. NaN and values below 1 fail the negated test, and a
      // fraction is cut off by the cast, so 1.5 gives 1.
      if (!(value >= 1) || value > double(1u << 30)) {
        delete stream;
        ThrowTypeError(isolate,
                       "Failed to construct 'ReadableStream': "
                       "autoAllocateChunkSize must be a positive integer.");
        return;
      }
      stream->auto_allocate = static_cast<size_t>(value);
    }
  }
  v8::Local<v8::Object> self = info.This();
  // From here the wrapper owns the record, so the returns below must not delete it.
  Attach(isolate, self, &kStreamInfo, stream);
  v8::Local<v8::Object> controller;
  if (!NewController(isolate, self, stream).ToLocal(&controller))
    return;
  if (size->IsFunction())
    SetPrivate(self, "stream.size", size);
  // Without a source there is nothing to start or pull; the stream keeps its default of counting
  // as started.
  if (!source->IsObject())
    return;
  SetPrivate(self, "stream.source", source);
  if (pull->IsFunction())
    SetPrivate(self, "stream.pull", pull);
  // Set before script's start runs: chunks enqueued from inside start are queued, but they do not
  // trigger a pull yet.
  stream->started = false;
  v8::Local<v8::Value> started = v8::Undefined(isolate);
  if (start->IsFunction()) {
    v8::Local<v8::Value> argument = controller;
    v8::TryCatch try_catch(isolate);
    if (!start.As<v8::Function>()
             ->Call(context, source, 1, &argument)
             .ToLocal(&started)) {
      // A start that throws fails the construction.
      try_catch.ReThrow();
      return;
    }
  }
  // Also done when there is no start method. The plain undefined still settles in a microtask, so
  // the first pull never happens inside the constructor.
  WhenSettled(isolate, started, StartSettled, SourceFailed, self);
}

// for await...of and values(): an iterator over a reader of the stream.
// The lock is released when the stream ends or errors; `return` (a loop
// left early) cancels the stream unless preventCancel was asked for.
void IteratorStep(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Passes the read's result through unchanged and releases the lock once it says `done`, so a
  // stream that was iterated to its end is not left locked.
  v8::Local<v8::Object> reader = info.Data().As<v8::Object>();
  StreamNative* stream = StreamOf(GetPrivate(reader, "reader.stream"));
  v8::Local<v8::Value> result = ArgumentOf(info);
  if (stream && result->IsObject()) {
    v8::Local<v8::Value> done;
    if (result.As<v8::Object>()
            ->Get(info.GetIsolate()->GetCurrentContext(),
                  ToV8(info.GetIsolate(), "done"))
            .ToLocal(&done) &&
        done->BooleanValue(info.GetIsolate())) {
      ReleaseLock(info.GetIsolate(), reader, stream);
    }
  }
  info.GetReturnValue().Set(result);
}

void IteratorFailed(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Object> reader = info.Data().As<v8::Object>();
  if (StreamNative* stream = StreamOf(GetPrivate(reader, "reader.stream")))
    ReleaseLock(info.GetIsolate(), reader, stream);
  // The reason is thrown again so that the promise given to the loop rejects, not just the inner
  // read.
  info.GetIsolate()->ThrowException(ArgumentOf(info));
}

void IteratorNext(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Object> reader = info.Data().As<v8::Object>();
  StreamNative* stream = StreamOf(GetPrivate(reader, "reader.stream"));
  ReaderNative* native = ReaderOf(reader);
  // After the end, an error or `return` the lock is gone, and further calls answer `done` without
  // touching the stream, which may have a new reader by now.
  if (!stream || !native || native->released) {
    info.GetReturnValue().Set(Settled(
        isolate, ReadResult(isolate, v8::Undefined(isolate), true), false));
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Function> step, failed;
  v8::Local<v8::Promise> next;
  if (!v8::Function::New(context, IteratorStep, reader).ToLocal(&step) ||
      !v8::Function::New(context, IteratorFailed, reader).ToLocal(&failed) ||
      !Read(isolate, stream)->Then(context, step, failed).ToLocal(&next)) {
    return;
  }
  info.GetReturnValue().Set(next);
}

void IteratorReturn(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Object> reader = info.Data().As<v8::Object>();
  v8::Local<v8::Value> stream_value = GetPrivate(reader, "reader.stream");
  StreamNative* stream = StreamOf(stream_value);
  ReaderNative* native = ReaderOf(reader);
  v8::Local<v8::Value> value = ArgumentOf(info);
  v8::Local<v8::Value> cancelled = v8::Undefined(isolate);
  // The cancel has to come before the release, while this iterator still holds the stream. A
  // second `return` finds the reader released and skips both.
  if (stream && native && !native->released) {
    if (!GetPrivate(reader, "reader.preventCancel")->IsTrue()) {
      cancelled = Cancel(isolate, stream_value.As<v8::Object>(), stream, value);
      cancelled.As<v8::Promise>()->MarkAsHandled();
    }
    ReleaseLock(isolate, reader, stream);
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Promise> ended;
  v8::Local<v8::Value> result = ReadResult(isolate, value, true);
  v8::Local<v8::Function> give_result;
  // The final {value, done: true} travels as the function's data and is given out once the cancel
  // has settled. If the cancel fails, `ended` rejects with its reason instead.
  if (!v8::Function::New(
           context,
           [](const v8::FunctionCallbackInfo<v8::Value>& i) {
             i.GetReturnValue().Set(i.Data());
           },
           result)
           .ToLocal(&give_result) ||
      !Settled(isolate, cancelled, false)
           ->Then(context, give_result)
           .ToLocal(&ended)) {
    return;
  }
  info.GetReturnValue().Set(ended);
}

void StreamValues(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Args a(info);
  Holder holder = a.GetHolder();
  StreamNative* stream = ThisStream(holder, &a);
  if (!stream)
    return;
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  bool prevent_cancel = false;
  v8::Local<v8::Value> options = ArgumentOf(info);
  // Options are read before the reader is acquired, so a getter that throws leaves the stream
  // unlocked.
  if (options->IsObject()) {
    v8::Local<v8::Value> value;
    if (!options.As<v8::Object>()
             ->Get(context, ToV8(isolate, "preventCancel"))
             .ToLocal(&value)) {
      return;
    }
    prevent_cancel = value->BooleanValue(isolate);
  }
  v8::Local<v8::Object> reader;
  if (!AcquireReader(isolate, holder, stream, false).ToLocal(&reader))
    return;
  // Kept on the reader because the `return` function gets only the reader as its data.
  SetPrivate(reader, "reader.preventCancel",
             v8::Boolean::New(isolate, prevent_cancel));
  v8::Local<v8::Object> iterator = v8::Object::New(isolate);
  v8::Local<v8::Function> next, done, self;
  if (!v8::Function::New(context, IteratorNext, reader).ToLocal(&next) ||
      !v8::Function::New(context, IteratorReturn, reader).ToLocal(&done) ||
      !v8::Function::New(context,
                         [](const v8::FunctionCallbackInfo<v8::Value>& i) {
                           // An async iterator is expected to return itself here, which lets the
                           // result of values() be used directly in for await.
                           i.GetReturnValue().Set(i.This());
                         })
           .ToLocal(&self)) {
    return;
  }
  iterator->Set(context, ToV8(isolate, "next"), next).FromMaybe(false);
  iterator->Set(context, ToV8(isolate, "return"), done).FromMaybe(false);
  iterator->Set(context, v8::Symbol::GetAsyncIterator(isolate), self)
      .FromMaybe(false);
  info.GetReturnValue().Set(iterator);
}

// Two branches with every chunk of the unlocked `stream`, which stays
// locked; the stream is read as the branches want more.
bool TeeInto(v8::Isolate* isolate,
             Holder h,
             StreamNative* stream,
             v8::Local<v8::Object> (&branches)[2]) {
  for (int i = 0; i < 2; ++i) {
    if (!NewStream(isolate).ToLocal(&branches[i]))
      return false;
    StreamNative* branch = StreamOf(branches[i]);
    // Branches are of the parent's kind and have its usual default mark: a default branch wants
    // one chunk straight away, a byte branch waits for its first read.
    branch->bytes = stream->bytes;
    branch->high_water_mark = stream->bytes ? 0 : 1;
    // The branch keeps its parent (a private property); neither handle
    // keeps the other stream alive.
    branch->tee_parent.Reset(isolate, h);
    branch->tee_parent.SetWeak();
    branch->branch_index = i;
    SetPrivate(branches[i], "stream.parent", h);
  }
  // Locked only after both branches exist, so a failure above leaves the stream usable. No reader
  // object is made; TeePull reads the parent directly.
  stream->locked = true;
  for (int i = 0; i < 2; ++i) {
    stream->branches[i].Reset(isolate, branches[i]);
    stream->branches[i].SetWeak();
  }
  // The parent will not fail a second time, so an error from before the tee has to be passed on
  // here. A parent already closed needs no such step, as the first read answers `done` and
  // TeeChunk closes the branches.
  if (stream->state == StreamState::kErrored) {
    for (v8::Local<v8::Object> branch : branches)
      Error(isolate, StreamOf(branch), stream->error.Get(isolate));
  }
  for (v8::Local<v8::Object> branch : branches)
    CallPullIfNeeded(isolate, StreamOf(branch));
  return true;
}

// tee(): [branch, branch].
void StreamTee(Holder h, Args* a) {
  StreamNative* stream = ThisStream(h, a);
  if (!stream)
    return;
  v8::Isolate* isolate = a->isolate();
  if (stream->locked) {
    a->ThrowTypeError("The ReadableStream is locked to a reader.");
    return;
  }
  v8::Local<v8::Object> branches[2];
  if (!TeeInto(isolate, h, stream, branches))
    return;
  v8::Local<v8::Array> pair = v8::Array::New(isolate, 2);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  for (uint32_t i = 0; i < 2; ++i)
    pair->Set(context, i, branches[i]).FromMaybe(false);
  a->SetReturnValue(pair);
}

// getReader() and getReader({mode: "byob"}).
void StreamGetReader(Holder h, Args* a) {
  StreamNative* stream = ThisStream(h, a);
  if (!stream)
    return;
  v8::Isolate* isolate = a->isolate();
  bool byob = false;
  v8::Local<v8::Value> options = a->PeekNext();
  // Conversion of `mode` can run script, and AcquireReader looks at the lock only afterwards.
  if (options->IsObject()) {
    v8::Local<v8::Value> mode;
    if (!options.As<v8::Object>()
             ->Get(isolate->GetCurrentContext(), ToV8(isolate, "mode"))
             .ToLocal(&mode)) {
      return;
    }
    if (!mode->IsUndefined()) {
      std::string text;
      if (!ConvertToUtf8(isolate, mode, &text))
        return;
      if (text != "byob") {
        a->ThrowTypeError("getReader: mode must be 'byob'.");
        return;
      }
      byob = true;
    }
  } else if (!options->IsNullOrUndefined()) {
    a->ThrowTypeError("getReader: the options are not an object.");
    return;
  }
  v8::Local<v8::Object> reader;
  if (AcquireReader(isolate, h, stream, byob).ToLocal(&reader))
    a->SetReturnValue(reader);
}

void ReaderCancel(Holder h, Args* a) {
  v8::Local<v8::Object> stream_object;
  if (StreamNative* stream = StreamOfReader(h, a, &stream_object)) {
    a->SetReturnValue(
        Cancel(a->isolate(), stream_object, stream, a->PeekNext()));
  }
}

// With `reject` off, a second release finds no stream and does nothing.
void ReaderReleaseLock(Holder h, Args* a) {
  v8::Local<v8::Object> stream_object;
  if (StreamNative* stream = StreamOfReader(h, a, &stream_object, false))
    ReleaseLock(a->isolate(), h, stream);
}

// The promise is kept on the reader itself, so it can be read even after the lock was released.
void ReaderClosed(Holder h, Args* a) {
  if (!ReaderOf(h)) {
    a->ThrowTypeError("Illegal invocation: not a ReadableStream reader.");
    return;
  }
  a->SetReturnValue(GetPrivate(h, "reader.closed"));
}

// clang-format off
const DomMemberRow kStreamRows[] = {
    {"locked", nullptr, [](Holder h, Args* a) {
       if (StreamNative* s = ThisStream(h, a)) a->Return(s->locked); }, nullptr},
    {"getReader", StreamGetReader, nullptr, nullptr},
    {"tee", StreamTee, nullptr, nullptr},
    {"cancel", [](Holder h, Args* a) {
       StreamNative* stream = ThisStream(h, a);
       if (!stream)
         return;
       // Cancelling a locked stream is left to its reader. As cancel returns a promise, the
       // refusal is a rejection and not a throw.
       if (stream->locked) {
         a->SetReturnValue(Settled(a->isolate(),
             TypeErrorOf(a->isolate(),
                         "The ReadableStream is locked to a reader."), true));
         return;
       }
       a->SetReturnValue(Cancel(a->isolate(), h, stream, a->PeekNext())); },
     nullptr, nullptr},
};

const DomMemberRow kReaderRows[] = {
    {"read", [](Holder h, Args* a) {
       v8::Local<v8::Object> stream_object;
       if (StreamNative* stream = StreamOfReader(h, a, &stream_object))
         a->SetReturnValue(Read(a->isolate(), stream)); }, nullptr, nullptr},
    {"cancel", ReaderCancel, nullptr, nullptr},
    {"releaseLock", ReaderReleaseLock, nullptr, nullptr},
    {"closed", nullptr, ReaderClosed, nullptr},
};

const DomMemberRow kByobReaderRows[] = {
    {"read", [](Holder h, Args* a) {
       v8::Local<v8::Object> stream_object;
       if (StreamNative* stream = StreamOfReader(h, a, &stream_object))
         a->SetReturnValue(ReadInto(a->isolate(), stream, a->PeekNext())); },
     nullptr, nullptr},
    {"cancel", ReaderCancel, nullptr, nullptr},
    {"releaseLock", ReaderReleaseLock, nullptr, nullptr},
    {"closed", nullptr, ReaderClosed, nullptr},
};
// clang-format on

// new ReadableStreamDefaultReader(stream) and new
// ReadableStreamBYOBReader(stream): the same as getReader.
void ConstructReader(const v8::FunctionCallbackInfo<v8::Value>& info,
                     bool byob) {
  // AcquireReader's own call of NewInstance comes through here, and it attaches the native part
  // itself afterwards.
  if (constructing_internally)
    return;
  v8::Isolate* isolate = info.GetIsolate();
  const char* name =
      byob ? "ReadableStreamBYOBReader" : "ReadableStreamDefaultReader";
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate, std::string(name) + " must be called with new.");
    return;
  }
  StreamNative* stream = StreamOf(ArgumentOf(info));
  if (!stream) {
    ThrowTypeError(isolate, std::string("Failed to construct '") + name +
                                "': the argument is not a ReadableStream.");
    return;
  }
  // Passing the object under construction makes this the same path as getReader, with the same
  // checks. When they fail, the exception is already pending.
  AcquireReader(isolate, info[0].As<v8::Object>(), stream, byob, info.This())
      .IsEmpty();
}

// Controllers and byobRequests come from the stream alone, so script's own `new` is refused and
// only native creation passes.
void NotConstructible(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (constructing_internally)
    return;
  ThrowTypeError(info.GetIsolate(), "Illegal constructor.");
}

v8::Local<v8::FunctionTemplate> BuildTemplate(v8::Isolate* isolate,
                                              const char* key,
                                              const char* name,
                                              v8::FunctionCallback constructor,
                                              const DomMemberRow* rows,
                                              size_t count) {
  // The template is built once per isolate and then reused, so the wrappers made natively and the
  // constructors seen by script share one prototype definition.
  v8::Local<v8::FunctionTemplate> made = TemplateOf(isolate, key);
  if (!made.IsEmpty())
    return made;
  made = v8::FunctionTemplate::New(isolate, constructor);
  made->SetClassName(ToV8(isolate, name));
  // Two fields, as Attach writes the type tag and the native record and NativeOf refuses objects
  // with fewer.
  made->InstanceTemplate()->SetInternalFieldCount(2);
  ApplyMemberRows(isolate, made->PrototypeTemplate(), name, rows, count);
  made->PrototypeTemplate()->Set(
      v8::Symbol::GetToStringTag(isolate), ToV8(isolate, name),
      static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontEnum));
  if (BindingPerIsolateData* data = BindingPerIsolateData::From(isolate))
    data->SetFunctionTemplate(key, made);
  return made;
}

}  // namespace

void AddReadableStreamMembers(v8::Isolate* isolate,
                              v8::Local<v8::ObjectTemplate> global) {
  v8::Local<v8::FunctionTemplate> stream =
      BuildTemplate(isolate, &kStreamTemplateKey, "ReadableStream",
                    StreamConstruct, kStreamRows, std::size(kStreamRows));
  // One template serves both names, so `values` and the async iterator are the same function in a
  // context.
  v8::Local<v8::FunctionTemplate> values =
      v8::FunctionTemplate::New(isolate, StreamValues);
  stream->PrototypeTemplate()->Set(v8::Symbol::GetAsyncIterator(isolate),
                                   values, v8::DontEnum);
  stream->PrototypeTemplate()->Set(ToV8(isolate, "values"), values,
                                   v8::DontEnum);
  struct Interface {
    const char* key;
    const char* name;
    v8::FunctionCallback constructor;
    const DomMemberRow* rows;
    size_t count;
  };
  const Interface interfaces[] = {
      {&kReaderTemplateKey, "ReadableStreamDefaultReader",
       [](const v8::FunctionCallbackInfo<v8::Value>& info) {
         ConstructReader(info, false);
       },
       kReaderRows, std::size(kReaderRows)},
      {&kByobReaderTemplateKey, "ReadableStreamBYOBReader",
       [](const v8::FunctionCallbackInfo<v8::Value>& info) {
         ConstructReader(info, true);
       },
       kByobReaderRows, std::size(kByobReaderRows)},
      {&kControllerTemplateKey, "ReadableStreamDefaultController",
       NotConstructible, kDefaultControllerRows,
       std::size(kDefaultControllerRows)},
      {&kByteControllerTemplateKey, "ReadableByteStreamController",
       NotConstructible, kByteControllerRows, std::size(kByteControllerRows)},
      {&kRequestTemplateKey, "ReadableStreamBYOBRequest", NotConstructible,
       kRequestRows, std::size(kRequestRows)},
  };
  global->Set(ToV8(isolate, "ReadableStream"), stream, v8::DontEnum);
  for (const Interface& row : interfaces) {
    global->Set(ToV8(isolate, row.name),
                BuildTemplate(isolate, row.key, row.name, row.constructor,
                              row.rows, row.count),
                v8::DontEnum);
  }
}

// The caller fills such a stream with EnqueueReadableStreamBytes and ends it with
// CloseReadableStream or ErrorReadableStream. It has no source, so nothing is ever pulled.
v8::MaybeLocal<v8::Object> NewFedReadableStream(v8::Isolate* isolate) {
  return NewStream(isolate);
}

// Copies the bytes into a new Uint8Array, so the caller's memory is free to go afterwards. Once
// the stream is closed or failed, Enqueue drops them.
void EnqueueReadableStreamBytes(v8::Local<v8::Object> stream,
                                std::string_view bytes) {
  v8::Isolate* isolate = stream->GetIsolate();
  if (StreamNative* native = StreamOf(stream))
    Enqueue(isolate, native, BytesChunk(isolate, bytes));
}

void CloseReadableStream(v8::Local<v8::Object> stream) {
  if (StreamNative* native = StreamOf(stream))
    Close(stream->GetIsolate(), native);
}

void ErrorReadableStream(v8::Local<v8::Object> stream,
                         v8::Local<v8::Value> error) {
  if (StreamNative* native = StreamOf(stream))
    Error(stream->GetIsolate(), native, error);
}

bool IsReadableStreamOpen(v8::Local<v8::Object> stream) {
  StreamNative* native = StreamOf(stream);
  return native && native->state == StreamState::kReadable;
}

bool IsReadableStream(v8::Local<v8::Value> value) {
  return StreamOf(value) != nullptr;
}

v8::Local<v8::Promise> ReadAllOfReadableStream(v8::Local<v8::Object> stream,
                                               size_t max_bytes) {
  v8::Isolate* isolate = stream->GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Promise::Resolver> resolver =
      v8::Promise::Resolver::New(context).ToLocalChecked();
  StreamNative* native = StreamOf(stream);
  // A stream in use gives a rejected promise and is left untouched.
  if (!native || native->locked) {
    resolver
        ->Reject(context, TypeErrorOf(isolate, "The body stream is locked."))
        .FromMaybe(false);
    return resolver->GetPromise();
  }
  native->locked = true;
  native->disturbed = true;
  // From here on Enqueue and EnqueueBytes send chunks to Gather instead of the queue, and
  // ShouldPull keeps asking the source until the stream ends.
  native->read_all.Reset(isolate, resolver);
  native->max_gathered = max_bytes;
  // Needed again below: a stream that was closed with chunks queued must finish as closed once
  // these are gathered.
  const StreamState was = native->state;
  // What is queued is gathered first; an error meanwhile must reach the
  // read, so the stream counts as readable until then.
  native->state = StreamState::kReadable;
  // The queues are moved out and the total cleared together, so the stream's own bookkeeping stays
  // consistent while the old chunks are joined.
  std::deque<Queued> queued = std::move(native->queue);
  std::deque<std::string> queued_bytes = std::move(native->bytes_queue);
  native->queue.clear();
  native->bytes_queue.clear();
  native->queue_total = 0;
  for (std::string& bytes : queued_bytes) {
    // Gather has already failed the stream and rejected this promise, so the stored state is
    // deliberately not put back.
    if (!Gather(isolate, native, bytes))
      return resolver->GetPromise();
  }
  for (auto& chunk : queued) {
    std::string_view bytes;
    if (!ChunkBytes(chunk.chunk.Get(isolate), &bytes)) {
      Error(isolate, native,
            TypeErrorOf(isolate,
                        "The body stream gave a chunk that is not bytes."));
      return resolver->GetPromise();
    }
    if (!Gather(isolate, native, bytes))
      return resolver->GetPromise();
  }
  // A stream that had ended settles the read now, with its bytes or its error. One still open
  // pulls for more, and Close or Error settles the read later.
  native->state = was;
  if (native->state == StreamState::kClosed)
    FinishReadAll(isolate, native, {});
  else if (native->state == StreamState::kErrored)
    FinishReadAll(isolate, native, native->error.Get(isolate));
  else
    CallPullIfNeeded(isolate, native);
  return resolver->GetPromise();
}

// The native form of tee(): a stream that is not one or is locked gives false with no exception
// thrown.
bool SplitReadableStream(v8::Local<v8::Object> stream,
                         v8::Local<v8::Object>* first,
                         v8::Local<v8::Object>* second) {
  StreamNative* native = StreamOf(stream);
  if (!native || native->locked)
    return false;
  v8::Local<v8::Object> branches[2];
  if (!TeeInto(stream->GetIsolate(), stream, native, branches))
    return false;
  *first = branches[0];
  *second = branches[1];
  return true;
}

v8::MaybeLocal<v8::Object> NewBytesReadableStream(v8::Isolate* isolate,
                                                  std::string_view bytes) {
  v8::Local<v8::Object> object;
  if (!NewStream(isolate).ToLocal(&object))
    return {};
  StreamNative* stream = StreamOf(object);
  // Cuts the bytes into pieces of at most kReadableStreamChunkBytes: twice that size plus 5 bytes
  // makes two full chunks and one of 5. Empty input skips the loop, and the stream is closed from
  // the start.
  for (size_t at = 0; at < bytes.size(); at += kReadableStreamChunkBytes) {
    const size_t size = std::min(kReadableStreamChunkBytes, bytes.size() - at);
    Enqueue(isolate, stream, BytesChunk(isolate, bytes.substr(at, size)));
  }
  // The chunks stay readable after the close, and the end shows once they have been read.
  Close(isolate, stream);
  return object;
}

bool IsReadableStreamDisturbed(v8::Local<v8::Value> value) {
  StreamNative* stream = StreamOf(value);
  return stream && stream->disturbed;
}

bool IsReadableStreamLocked(v8::Local<v8::Value> value) {
  StreamNative* stream = StreamOf(value);
  return stream && stream->locked;
}

// Goes straight to Cancel and, unlike script's cancel(), does not look at the lock, so it also
// ends a stream that has a reader.
void CancelReadableStream(v8::Local<v8::Value> value) {
  StreamNative* stream = StreamOf(value);
  if (!stream)
    return;
  v8::Isolate* isolate = value.As<v8::Object>()->GetIsolate();
  Cancel(isolate, value.As<v8::Object>(), stream, v8::Undefined(isolate));
}

}  // namespace engine

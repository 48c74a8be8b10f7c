// ReadableStream and its default reader. A stream's native state (queue,
// pending reads, the reader's closed promise) hangs off its wrapper; script
// values that might point back at the stream (the source, the reader's
// stream) are kept in private properties so that the collector sees them.
#include "engine/content/renderer/dom_readable_stream.h"

#include <algorithm>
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

const BindingTypeInfo kStreamInfo = {"ReadableStream"};
const BindingTypeInfo kReaderInfo = {"ReadableStreamDefaultReader"};

enum class StreamState { kReadable, kClosed, kErrored };

struct StreamNative {
  StreamState state = StreamState::kReadable;
  std::deque<v8::Global<v8::Value>> queue;
  std::deque<v8::Global<v8::Promise::Resolver>> reads;
  v8::Global<v8::Value> error;
  bool locked = false;
  bool disturbed = false;
  // The current reader's `closed`.
  v8::Global<v8::Promise::Resolver> closed;
  // Set while ReadAllOfReadableStream reads: chunks are gathered here and
  // the promise settles when the stream ends.
  v8::Global<v8::Promise::Resolver> read_all;
  std::string gathered;
  size_t max_gathered = 0;
  // Streams made by TeeReadableStream: they get what this one gets.
  std::vector<v8::Global<v8::Object>> tees;
  v8::Global<v8::Object> wrapper;
};

struct ReaderNative {
  bool released = false;
  v8::Global<v8::Object> wrapper;
};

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
        T* dead = data.GetParameter();
        dead->wrapper.Reset();
        delete dead;
      },
      v8::WeakCallbackType::kParameter);
}

template <typename T>
T* NativeOf(v8::Local<v8::Value> value, const BindingTypeInfo* info) {
  if (value.IsEmpty() || !value->IsObject())
    return nullptr;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  if (object->InternalFieldCount() < 2 ||
      object->GetAlignedPointerFromInternalField(0) != info) {
    return nullptr;
  }
  return static_cast<T*>(object->GetAlignedPointerFromInternalField(1));
}

StreamNative* StreamOf(v8::Local<v8::Value> value) {
  return NativeOf<StreamNative>(value, &kStreamInfo);
}
ReaderNative* ReaderOf(v8::Local<v8::Value> value) {
  return NativeOf<ReaderNative>(value, &kReaderInfo);
}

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

// ---------------------------------------------------- stream operations

void Error(v8::Isolate* isolate,
           StreamNative* stream,
           v8::Local<v8::Value> error);

// The bytes of a chunk; false for a chunk that is not an ArrayBuffer or a
// view.
bool ChunkBytes(v8::Local<v8::Value> chunk, std::string_view* bytes) {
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

v8::Local<v8::Uint8Array> BytesChunk(v8::Isolate* isolate,
                                     std::string_view bytes) {
  v8::Local<v8::ArrayBuffer> buffer =
      v8::ArrayBuffer::New(isolate, bytes.size());
  if (!bytes.empty()) {
    std::copy(bytes.begin(), bytes.end(),
              static_cast<char*>(buffer->GetBackingStore()->Data()));
  }
  return v8::Uint8Array::New(buffer, 0, bytes.size());
}

v8::Local<v8::Value> TooLargeError(v8::Isolate* isolate, size_t limit) {
  return v8::Exception::TypeError(
      ToV8(isolate, "The body is larger than the renderer's limit of " +
                        std::to_string(limit >> 20) + " MiB."));
}

// Settles a whole-stream read that is under way.
void FinishReadAll(v8::Isolate* isolate,
                   StreamNative* stream,
                   v8::Local<v8::Value> error) {
  if (stream->read_all.IsEmpty())
    return;
  v8::Local<v8::Promise::Resolver> resolver = stream->read_all.Get(isolate);
  stream->read_all.Reset();
  std::string bytes = std::move(stream->gathered);
  stream->gathered.clear();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!error.IsEmpty()) {
    resolver->Reject(context, error).FromMaybe(false);
    return;
  }
  v8::Local<v8::ArrayBuffer> buffer =
      v8::ArrayBuffer::New(isolate, bytes.size());
  if (!bytes.empty()) {
    std::copy(bytes.begin(), bytes.end(),
              static_cast<char*>(buffer->GetBackingStore()->Data()));
  }
  resolver->Resolve(context, buffer).FromMaybe(false);
}

void Enqueue(v8::Isolate* isolate,
             StreamNative* stream,
             v8::Local<v8::Value> chunk) {
  if (stream->state != StreamState::kReadable)
    return;
  for (auto& tee : stream->tees) {
    std::string_view bytes;
    StreamNative* other = StreamOf(tee.Get(isolate));
    if (other && ChunkBytes(chunk, &bytes))
      Enqueue(isolate, other, BytesChunk(isolate, bytes));
  }
  if (!stream->read_all.IsEmpty()) {
    std::string_view bytes;
    if (!ChunkBytes(chunk, &bytes)) {
      Error(isolate, stream,
            v8::Exception::TypeError(ToV8(
                isolate, "The body stream gave a chunk that is not bytes.")));
      return;
    }
    if (bytes.size() > stream->max_gathered - stream->gathered.size()) {
      Error(isolate, stream, TooLargeError(isolate, stream->max_gathered));
      return;
    }
    stream->gathered.append(bytes);
    return;
  }
  if (stream->reads.empty()) {
    stream->queue.emplace_back(isolate, chunk);
    return;
  }
  v8::Local<v8::Promise::Resolver> read = stream->reads.front().Get(isolate);
  stream->reads.pop_front();
  read->Resolve(isolate->GetCurrentContext(), ReadResult(isolate, chunk, false))
      .FromMaybe(false);
}

// Ends the stream as closed: reads still waiting end with `done`.
void Close(v8::Isolate* isolate, StreamNative* stream) {
  if (stream->state != StreamState::kReadable)
    return;
  stream->state = StreamState::kClosed;
  for (auto& tee : stream->tees) {
    if (StreamNative* other = StreamOf(tee.Get(isolate)))
      Close(isolate, other);
  }
  stream->tees.clear();
  FinishReadAll(isolate, stream, {});
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!stream->queue.empty())
    return;  // `closed` settles once the queue is read.
  for (auto& read : stream->reads) {
    read.Get(isolate)
        ->Resolve(context, ReadResult(isolate, v8::Undefined(isolate), true))
        .FromMaybe(false);
  }
  stream->reads.clear();
  if (!stream->closed.IsEmpty()) {
    stream->closed.Get(isolate)
        ->Resolve(context, v8::Undefined(isolate))
        .FromMaybe(false);
  }
}

void Error(v8::Isolate* isolate,
           StreamNative* stream,
           v8::Local<v8::Value> error) {
  if (stream->state != StreamState::kReadable)
    return;
  stream->state = StreamState::kErrored;
  stream->error.Reset(isolate, error);
  stream->queue.clear();
  for (auto& tee : stream->tees) {
    if (StreamNative* other = StreamOf(tee.Get(isolate)))
      Error(isolate, other, error);
  }
  stream->tees.clear();
  FinishReadAll(isolate, stream, error);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  for (auto& read : stream->reads)
    read.Get(isolate)->Reject(context, error).FromMaybe(false);
  stream->reads.clear();
  if (!stream->closed.IsEmpty()) {
    v8::Local<v8::Promise::Resolver> closed = stream->closed.Get(isolate);
    closed->GetPromise()->MarkAsHandled();
    closed->Reject(context, error).FromMaybe(false);
  }
}

v8::Local<v8::Promise> Read(v8::Isolate* isolate, StreamNative* stream) {
  stream->disturbed = true;
  if (!stream->queue.empty()) {
    v8::Local<v8::Value> chunk = stream->queue.front().Get(isolate);
    stream->queue.pop_front();
    v8::Local<v8::Promise> read =
        Settled(isolate, ReadResult(isolate, chunk, false), false);
    if (stream->queue.empty() && stream->state == StreamState::kClosed &&
        !stream->closed.IsEmpty()) {
      stream->closed.Get(isolate)
          ->Resolve(isolate->GetCurrentContext(), v8::Undefined(isolate))
          .FromMaybe(false);
    }
    return read;
  }
  if (stream->state == StreamState::kClosed)
    return Settled(isolate, ReadResult(isolate, v8::Undefined(isolate), true),
                   false);
  if (stream->state == StreamState::kErrored)
    return Settled(isolate, stream->error.Get(isolate), true);
  v8::Local<v8::Promise::Resolver> resolver =
      v8::Promise::Resolver::New(isolate->GetCurrentContext()).ToLocalChecked();
  stream->reads.emplace_back(isolate, resolver);
  return resolver->GetPromise();
}

// Drops what is queued, closes the stream and tells the source.
v8::Local<v8::Promise> Cancel(v8::Isolate* isolate,
                              v8::Local<v8::Object> wrapper,
                              StreamNative* stream,
                              v8::Local<v8::Value> reason) {
  stream->disturbed = true;
  if (stream->state == StreamState::kErrored)
    return Settled(isolate, stream->error.Get(isolate), true);
  if (stream->state == StreamState::kClosed && stream->queue.empty())
    return Settled(isolate, v8::Undefined(isolate), false);
  stream->queue.clear();
  stream->state = StreamState::kReadable;
  Close(isolate, stream);
  v8::Local<v8::Value> source = GetPrivate(wrapper, "stream.source");
  if (!source->IsObject())
    return Settled(isolate, v8::Undefined(isolate), false);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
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
                            info.GetReturnValue().SetUndefined();
                          })
                          .ToLocalChecked())
      .ToLocalChecked();
}

// ------------------------------------------------------------ templates

// Set while a stream or reader is made natively: the constructor then only
// makes the object.
thread_local bool constructing_internally = false;

const char kStreamTemplateKey = 0;
const char kReaderTemplateKey = 0;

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
  constructing_internally = true;
  v8::MaybeLocal<v8::Object> made = constructor->NewInstance(context);
  constructing_internally = false;
  return made;
}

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
    a->ThrowTypeError("Illegal invocation: not a ReadableStreamDefaultReader.");
    return nullptr;
  }
  v8::Local<v8::Value> stream = GetPrivate(holder, "reader.stream");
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

v8::MaybeLocal<v8::Object> AcquireReader(v8::Isolate* isolate,
                                         v8::Local<v8::Object> stream_object,
                                         StreamNative* stream) {
  if (stream->locked) {
    ThrowTypeError(isolate, "The ReadableStream is locked to a reader.");
    return {};
  }
  v8::Local<v8::Object> object;
  if (!NewInstance(isolate, &kReaderTemplateKey).ToLocal(&object))
    return {};
  auto* reader = new ReaderNative();
  Attach(isolate, object, &kReaderInfo, reader);
  SetPrivate(object, "reader.stream", stream_object);
  stream->locked = true;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Promise::Resolver> closed =
      v8::Promise::Resolver::New(context).ToLocalChecked();
  if (stream->state == StreamState::kClosed && stream->queue.empty()) {
    closed->Resolve(context, v8::Undefined(isolate)).FromMaybe(false);
  } else if (stream->state == StreamState::kErrored) {
    closed->GetPromise()->MarkAsHandled();
    closed->Reject(context, stream->error.Get(isolate)).FromMaybe(false);
  }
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
  reader->released = true;
  stream->locked = false;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> error =
      TypeErrorOf(isolate, "The reader's lock was released.");
  for (auto& read : stream->reads)
    read.Get(isolate)->Reject(context, error).FromMaybe(false);
  stream->reads.clear();
  if (!stream->closed.IsEmpty()) {
    v8::Local<v8::Promise::Resolver> closed = stream->closed.Get(isolate);
    closed->GetPromise()->MarkAsHandled();
    closed->Reject(context, error).FromMaybe(false);
    stream->closed.Reset();
  }
}

// The controller given to a source's start: enqueue, close and error, each
// holding the stream as its data.
void ControllerCall(const v8::FunctionCallbackInfo<v8::Value>& info, int what) {
  v8::Isolate* isolate = info.GetIsolate();
  StreamNative* stream = StreamOf(info.Data());
  if (!stream)
    return;
  if (what != 2 && stream->state != StreamState::kReadable) {
    ThrowTypeError(isolate, "The ReadableStream is closed.");
    return;
  }
  v8::Local<v8::Value> argument =
      info.Length() > 0 ? info[0] : v8::Undefined(isolate).As<v8::Value>();
  if (what == 0)
    Enqueue(isolate, stream, argument);
  else if (what == 1)
    Close(isolate, stream);
  else
    Error(isolate, stream, argument);
}

v8::Local<v8::Object> NewController(v8::Isolate* isolate,
                                    v8::Local<v8::Object> stream_object) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> controller = v8::Object::New(isolate);
  const std::pair<const char*, v8::FunctionCallback> calls[] = {
      {"enqueue",
       [](const v8::FunctionCallbackInfo<v8::Value>& i) {
         ControllerCall(i, 0);
       }},
      {"close",
       [](const v8::FunctionCallbackInfo<v8::Value>& i) {
         ControllerCall(i, 1);
       }},
      {"error",
       [](const v8::FunctionCallbackInfo<v8::Value>& i) {
         ControllerCall(i, 2);
       }},
  };
  for (const auto& [name, call] : calls) {
    v8::Local<v8::Function> function;
    if (v8::Function::New(context, call, stream_object).ToLocal(&function))
      controller->Set(context, ToV8(isolate, name), function).FromMaybe(false);
  }
  return controller;
}

void StreamConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (constructing_internally)
    return;
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate, "ReadableStream must be called with new.");
    return;
  }
  v8::Local<v8::Value> source =
      info.Length() > 0 ? info[0] : v8::Undefined(isolate).As<v8::Value>();
  if (!source->IsUndefined() && !source->IsNull() && !source->IsObject()) {
    ThrowTypeError(isolate,
                   "Failed to construct 'ReadableStream': the source is not "
                   "an object.");
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> start;
  if (source->IsObject()) {
    v8::Local<v8::Object> object = source.As<v8::Object>();
    v8::Local<v8::Value> type;
    if (!object->Get(context, ToV8(isolate, "type")).ToLocal(&type) ||
        !object->Get(context, ToV8(isolate, "start")).ToLocal(&start)) {
      return;
    }
    if (!type->IsUndefined()) {
      isolate->ThrowException(v8::Exception::RangeError(
          ToV8(isolate,
               "Failed to construct 'ReadableStream': byte streams are not "
               "supported.")));
      return;
    }
    if (!start->IsUndefined() && !start->IsFunction()) {
      ThrowTypeError(isolate,
                     "Failed to construct 'ReadableStream': start is not a "
                     "function.");
      return;
    }
  }
  v8::Local<v8::Object> self = info.This();
  auto* stream = new StreamNative();
  Attach(isolate, self, &kStreamInfo, stream);
  if (!source->IsObject())
    return;
  SetPrivate(self, "stream.source", source);
  if (start.IsEmpty() || !start->IsFunction())
    return;
  v8::Local<v8::Value> controller = NewController(isolate, self);
  v8::TryCatch try_catch(isolate);
  if (start.As<v8::Function>()
          ->Call(context, source, 1, &controller)
          .IsEmpty()) {
    // A start that throws fails the construction.
    try_catch.ReThrow();
  }
}

// clang-format off
const DomMemberRow kStreamRows[] = {
    {"locked", nullptr, [](Holder h, Args* a) {
       if (StreamNative* s = ThisStream(h, a)) a->Return(s->locked); }, nullptr},
    {"getReader", [](Holder h, Args* a) {
       StreamNative* stream = ThisStream(h, a);
       if (!stream)
         return;
       v8::Local<v8::Value> options = a->PeekNext();
       if (options->IsObject()) {
         v8::Local<v8::Value> mode;
         if (!options.As<v8::Object>()
                  ->Get(a->isolate()->GetCurrentContext(),
                        ToV8(a->isolate(), "mode"))
                  .ToLocal(&mode)) {
           return;
         }
         if (!mode->IsUndefined()) {
           a->isolate()->ThrowException(v8::Exception::RangeError(ToV8(
               a->isolate(), "getReader: only the default reader is offered.")));
           return;
         }
       }
       v8::Local<v8::Object> reader;
       if (AcquireReader(a->isolate(), h, stream).ToLocal(&reader))
         a->SetReturnValue(reader); }, nullptr, nullptr},
    {"cancel", [](Holder h, Args* a) {
       StreamNative* stream = ThisStream(h, a);
       if (!stream)
         return;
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
    {"cancel", [](Holder h, Args* a) {
       v8::Local<v8::Object> stream_object;
       if (StreamNative* stream = StreamOfReader(h, a, &stream_object)) {
         a->SetReturnValue(
             Cancel(a->isolate(), stream_object, stream, a->PeekNext()));
       } }, nullptr, nullptr},
    {"releaseLock", [](Holder h, Args* a) {
       v8::Local<v8::Object> stream_object;
       if (StreamNative* stream = StreamOfReader(h, a, &stream_object, false))
         ReleaseLock(a->isolate(), h, stream); }, nullptr, nullptr},
    {"closed", nullptr, [](Holder h, Args* a) {
       if (!ReaderOf(h)) {
         a->ThrowTypeError(
             "Illegal invocation: not a ReadableStreamDefaultReader.");
         return;
       }
       a->SetReturnValue(GetPrivate(h, "reader.closed")); }, nullptr},
};
// clang-format on

// for await...of: an iterator over a reader of the stream; the lock is
// released when the stream ends, and `return` (a loop left early) cancels.
void IteratorNext(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Object> reader = info.Data().As<v8::Object>();
  v8::Local<v8::Value> stream_value = GetPrivate(reader, "reader.stream");
  StreamNative* stream = StreamOf(stream_value);
  ReaderNative* native = ReaderOf(reader);
  if (!stream || !native || native->released) {
    info.GetReturnValue().Set(Settled(
        isolate, ReadResult(isolate, v8::Undefined(isolate), true), false));
    return;
  }
  v8::Local<v8::Promise> read = Read(isolate, stream);
  if (stream->state != StreamState::kReadable && stream->queue.empty() &&
      read->State() != v8::Promise::kPending) {
    // The last chunk or the end was read: the stream is free again.
    ReleaseLock(isolate, reader, stream);
  }
  info.GetReturnValue().Set(read);
}

void IteratorReturn(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Object> reader = info.Data().As<v8::Object>();
  v8::Local<v8::Value> stream_value = GetPrivate(reader, "reader.stream");
  StreamNative* stream = StreamOf(stream_value);
  ReaderNative* native = ReaderOf(reader);
  v8::Local<v8::Value> value =
      info.Length() > 0 ? info[0] : v8::Undefined(isolate).As<v8::Value>();
  if (stream && native && !native->released) {
    Cancel(isolate, stream_value.As<v8::Object>(), stream, value);
    ReleaseLock(isolate, reader, stream);
  }
  info.GetReturnValue().Set(
      Settled(isolate, ReadResult(isolate, value, true), false));
}

void StreamAsyncIterator(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Args a(info);
  Holder holder = a.GetHolder();
  StreamNative* stream = ThisStream(holder, &a);
  if (!stream)
    return;
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Object> reader;
  if (!AcquireReader(isolate, holder, stream).ToLocal(&reader))
    return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> iterator = v8::Object::New(isolate);
  v8::Local<v8::Function> next, done;
  if (!v8::Function::New(context, IteratorNext, reader).ToLocal(&next) ||
      !v8::Function::New(context, IteratorReturn, reader).ToLocal(&done)) {
    return;
  }
  iterator->Set(context, ToV8(isolate, "next"), next).FromMaybe(false);
  iterator->Set(context, ToV8(isolate, "return"), done).FromMaybe(false);
  info.GetReturnValue().Set(iterator);
}

void ReaderConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (constructing_internally)
    return;
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate,
                   "ReadableStreamDefaultReader must be called with new.");
    return;
  }
  ThrowTypeError(isolate,
                 "Failed to construct 'ReadableStreamDefaultReader': use "
                 "stream.getReader().");
}

v8::Local<v8::FunctionTemplate> BuildTemplate(v8::Isolate* isolate,
                                              const char* key,
                                              const char* name,
                                              v8::FunctionCallback constructor,
                                              const DomMemberRow* rows,
                                              size_t count) {
  v8::Local<v8::FunctionTemplate> made = TemplateOf(isolate, key);
  if (!made.IsEmpty())
    return made;
  made = v8::FunctionTemplate::New(isolate, constructor);
  made->SetClassName(ToV8(isolate, name));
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
  stream->PrototypeTemplate()->Set(
      v8::Symbol::GetAsyncIterator(isolate),
      v8::FunctionTemplate::New(isolate, StreamAsyncIterator), v8::DontEnum);
  v8::Local<v8::FunctionTemplate> reader =
      BuildTemplate(isolate, &kReaderTemplateKey, "ReadableStreamDefaultReader",
                    ReaderConstruct, kReaderRows, std::size(kReaderRows));
  global->Set(ToV8(isolate, "ReadableStream"), stream, v8::DontEnum);
  global->Set(ToV8(isolate, "ReadableStreamDefaultReader"), reader,
              v8::DontEnum);
}

v8::MaybeLocal<v8::Object> NewFedReadableStream(v8::Isolate* isolate) {
  return NewStream(isolate);
}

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
  if (!native || native->locked) {
    resolver
        ->Reject(context, TypeErrorOf(isolate, "The body stream is locked."))
        .FromMaybe(false);
    return resolver->GetPromise();
  }
  native->locked = true;
  native->disturbed = true;
  native->read_all.Reset(isolate, resolver);
  native->max_gathered = max_bytes;
  std::deque<v8::Global<v8::Value>> queued = std::move(native->queue);
  native->queue.clear();
  for (auto& chunk : queued) {
    std::string_view bytes;
    if (!ChunkBytes(chunk.Get(isolate), &bytes)) {
      const StreamState was = native->state;
      native->state = StreamState::kReadable;
      Error(isolate, native,
            TypeErrorOf(isolate,
                        "The body stream gave a chunk that is not bytes."));
      if (was == StreamState::kErrored)
        native->state = was;
      return resolver->GetPromise();
    }
    if (bytes.size() > max_bytes - native->gathered.size()) {
      native->state = StreamState::kReadable;
      Error(isolate, native, TooLargeError(isolate, max_bytes));
      return resolver->GetPromise();
    }
    native->gathered.append(bytes);
  }
  if (native->state == StreamState::kClosed)
    FinishReadAll(isolate, native, {});
  else if (native->state == StreamState::kErrored)
    FinishReadAll(isolate, native, native->error.Get(isolate));
  return resolver->GetPromise();
}

v8::MaybeLocal<v8::Object> TeeReadableStream(v8::Local<v8::Object> stream) {
  v8::Isolate* isolate = stream->GetIsolate();
  StreamNative* native = StreamOf(stream);
  v8::Local<v8::Object> copy;
  if (!native || !NewStream(isolate).ToLocal(&copy))
    return {};
  StreamNative* other = StreamOf(copy);
  for (auto& chunk : native->queue) {
    std::string_view bytes;
    if (ChunkBytes(chunk.Get(isolate), &bytes))
      Enqueue(isolate, other, BytesChunk(isolate, bytes));
  }
  if (native->state == StreamState::kClosed)
    Close(isolate, other);
  else if (native->state == StreamState::kErrored)
    Error(isolate, other, native->error.Get(isolate));
  else
    native->tees.emplace_back(isolate, copy);
  return copy;
}

v8::MaybeLocal<v8::Object> NewBytesReadableStream(v8::Isolate* isolate,
                                                  std::string_view bytes) {
  v8::Local<v8::Object> object;
  if (!NewStream(isolate).ToLocal(&object))
    return {};
  StreamNative* stream = StreamOf(object);
  for (size_t at = 0; at < bytes.size(); at += kReadableStreamChunkBytes) {
    const size_t size = std::min(kReadableStreamChunkBytes, bytes.size() - at);
    Enqueue(isolate, stream, BytesChunk(isolate, bytes.substr(at, size)));
  }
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

void CancelReadableStream(v8::Local<v8::Value> value) {
  StreamNative* stream = StreamOf(value);
  if (!stream)
    return;
  v8::Isolate* isolate = value.As<v8::Object>()->GetIsolate();
  Cancel(isolate, value.As<v8::Object>(), stream, v8::Undefined(isolate));
}

}  // namespace engine

// ReadableStream for page contexts: the stream of a Response's or Blob's
// bytes, and streams script makes from an underlying source (`start`,
// `pull`, `cancel`, type "bytes") with a queuing strategy
// (`highWaterMark`, `size`).
//
// Members: ReadableStream `locked`, `getReader({mode})`, `cancel(reason)`,
// `tee()`, `values({preventCancel})` and async iteration; the default and
// BYOB readers (`read`, `releaseLock`, `cancel`, `closed`; made by
// getReader or their constructors); the default and byte controllers
// (`enqueue`, `close`, `error`, `desiredSize`, `byobRequest`) and the
// BYOB request (`view`, `respond`, `respondWithNewView`). There is no
// WritableStream, so no pipeTo/pipeThrough.
//
// Ownership: each stream's state belongs to its script object and goes
// with it; readers, controllers and requests keep their stream alive
// through a private property.
// Threading: the renderer main thread, with a context entered.
#ifndef ENGINE_CONTENT_RENDERER_DOM_READABLE_STREAM_H_
#define ENGINE_CONTENT_RENDERER_DOM_READABLE_STREAM_H_

#include <cstddef>
#include <string_view>

#include "v8.h"

namespace engine {

// The bytes per chunk of a stream made from bytes.
inline constexpr size_t kReadableStreamChunkBytes = 64 * 1024;

// Adds ReadableStream and ReadableStreamDefaultReader to a window's global
// template.
void AddReadableStreamMembers(v8::Isolate* isolate,
                              v8::Local<v8::ObjectTemplate> global);

// A new stream of the current context that yields `bytes` as Uint8Arrays of
// at most kReadableStreamChunkBytes each, then closes (an empty stream
// closes at once).
v8::MaybeLocal<v8::Object> NewBytesReadableStream(v8::Isolate* isolate,
                                                  std::string_view bytes);

// A new open stream of the current context that native code feeds with the
// calls below (a fetched body as it arrives).
v8::MaybeLocal<v8::Object> NewFedReadableStream(v8::Isolate* isolate);
// Adds `bytes` as one Uint8Array chunk; ignored once the stream ended.
void EnqueueReadableStreamBytes(v8::Local<v8::Object> stream,
                                std::string_view bytes);
void CloseReadableStream(v8::Local<v8::Object> stream);
void ErrorReadableStream(v8::Local<v8::Object> stream,
                         v8::Local<v8::Value> error);
// Whether the stream still takes chunks (it was not closed, errored or
// cancelled).
bool IsReadableStreamOpen(v8::Local<v8::Object> stream);

// Reads the whole stream through a lock of its own: a promise for an
// ArrayBuffer of its bytes, rejected with the stream's error, or with a
// TypeError when a chunk is not bytes or the bytes pass `max_bytes` (the
// stream then errors too). The stream must not be locked.
v8::Local<v8::Promise> ReadAllOfReadableStream(v8::Local<v8::Object> stream,
                                               size_t max_bytes);

bool IsReadableStream(v8::Local<v8::Value> value);

// Tees the unlocked `stream` as tee() does: two new streams with every
// chunk, close or error of it, which stays locked and is read as they want
// more. False (nothing changed) when it is locked or not a stream.
bool SplitReadableStream(v8::Local<v8::Object> stream,
                         v8::Local<v8::Object>* first,
                         v8::Local<v8::Object>* second);

// Whether `value` is a stream that was read from or cancelled.
bool IsReadableStreamDisturbed(v8::Local<v8::Value> value);
// Whether `value` is a stream with a reader.
bool IsReadableStreamLocked(v8::Local<v8::Value> value);
// Cancels the stream `value` (when it is one) for a body read another way:
// what it still held is dropped.
void CancelReadableStream(v8::Local<v8::Value> value);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_READABLE_STREAM_H_

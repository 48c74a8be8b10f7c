// FileReader: a Blob's (or File's) bytes as text, an ArrayBuffer, a data:
// URL or a binary string, with the read's events fired from tasks. A read
// starts in a task of its own: "loadstart", then the bytes are taken (those
// of a file the user chose are read through the main process), "progress"
// with the whole size, and "load" or "error", then "loadend". abort() ends
// a read in progress at once with "abort" and "loadend"; the read's later
// tasks see it was replaced and do nothing.
#include "engine/content/renderer/dom_file_reader.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "engine/base/base64.h"
#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/binding_type_info.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_bindings.h"
#include "engine/content/renderer/dom_data.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_fetch.h"
#include "engine/content/renderer/dom_lazy_globals.h"
#include "engine/content/renderer/dom_page_requests.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/text_decoder.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// Identified by address: Construct stores a pointer to this object in internal field 0 and
// ReaderOf compares against it, so it has to stay one object that outlives the readers.
const BindingTypeInfo kReaderInfo = {"FileReader"};
// Its address is the key of the cached template in the per-isolate data; the value is never read.
const char kReaderTemplateKey = 0;

// Script sees these numbers: readyState returns them as integers, and the EMPTY, LOADING and DONE
// constants are numbered by position in kStates, so both lists must keep the same order.
enum ReadyState { kEmpty = 0, kLoading = 1, kDone = 2 };
enum class ReadAs { kText, kArrayBuffer, kDataUrl, kBinaryString };

constexpr const char* kEventTypes[] = {"loadstart", "progress", "load",
                                       "error",     "abort",    "loadend"};

// Native half of a reader, allocated in Construct and deleted once its wrapper is collected. The
// result and error are kept on the wrapper instead: a strong handle to them from here would hold
// on to objects the collector could otherwise free.
struct ReaderNative {
  ReadyState state = kEmpty;
  // Counts reads; a task of an earlier read finds it changed and stops.
  uint64_t read_number = 0;
  // Made weak in Construct, so it does not keep the reader alive; it exists to carry the callback
  // that deletes this struct.
  v8::Global<v8::Object> wrapper;
};

// Null for anything but a FileReader. The field count is tested first because reading an internal
// field an object does not have is a fatal error in V8.
ReaderNative* ReaderOf(v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsObject())
    return nullptr;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  if (object->InternalFieldCount() < 2 ||
      object->GetAlignedPointerFromInternalField(0) != &kReaderInfo) {
    return nullptr;
  }
  return static_cast<ReaderNative*>(
      object->GetAlignedPointerFromInternalField(1));
}

// On null an exception is already pending, so callers return at once without touching the reader.
ReaderNative* ThisReader(Holder holder, Args* a) {
  ReaderNative* reader = ReaderOf(holder);
  if (!reader)
    a->ThrowTypeError("Illegal invocation: not a FileReader.");
  return reader;
}

// ForApi returns the same private symbol for the same name across the isolate, which is how Keep
// and Kept meet on one slot that script cannot see.
v8::Local<v8::Private> Key(v8::Isolate* isolate, const char* name) {
  return v8::Private::ForApi(isolate, ToV8(isolate, name));
}

void Keep(Holder holder, const char* name, v8::Local<v8::Value> value) {
  v8::Isolate* isolate = holder->GetIsolate();
  holder->SetPrivate(isolate->GetCurrentContext(), Key(isolate, name), value)
      .FromMaybe(false);
}

// A slot that was never written reads as undefined and is turned into null, so a new reader's
// result and error are null before the first read.
v8::Local<v8::Value> Kept(Holder holder, const char* name) {
  v8::Isolate* isolate = holder->GetIsolate();
  v8::Local<v8::Value> value;
  if (!holder->GetPrivate(isolate->GetCurrentContext(), Key(isolate, name))
           .ToLocal(&value) ||
      value->IsUndefined()) {
    return v8::Null(isolate);
  }
  return value;
}

// Fires `type` at the reader: a ProgressEvent's counts ride on the event.
void Fire(DomScriptContext* script_context,
          Holder target,
          const char* type,
          double loaded,
          double total) {
  // The caller provides an open handle scope and an entered context: RunRead sets up both, and
  // Abort runs inside a script callback that has them.
  v8::Isolate* isolate = script_context->isolate();
  v8::Local<v8::Context> context = script_context->context();
  scoped_refptr<DomEvent> event =
      DomEvent::Create(type, DomEventInterface::kEvent, /*bubbles=*/false,
                       /*cancelable=*/false, /*trusted=*/true);
  v8::Local<v8::Object> wrapper = script_context->WrapEvent(event.get());
  // Own, read-only properties keep one handler from changing the counts or the target that the
  // next handler sees.
  const auto read_only =
      static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete);
  wrapper
      ->DefineOwnProperty(context, ToV8(isolate, "loaded"),
                          v8::Number::New(isolate, loaded), read_only)
      .FromMaybe(false);
  wrapper
      ->DefineOwnProperty(context, ToV8(isolate, "total"),
                          v8::Number::New(isolate, total), read_only)
      .FromMaybe(false);
  wrapper
      ->DefineOwnProperty(context, ToV8(isolate, "lengthComputable"),
                          v8::Boolean::New(isolate, true), read_only)
      .FromMaybe(false);
  // Pages read `event.target.result`: the reader is the event's target.
  for (const char* name : {"target", "currentTarget", "srcElement"}) {
    wrapper->DefineOwnProperty(context, ToV8(isolate, name), target, read_only)
        .FromMaybe(false);
  }
  // Page handlers run before this returns and may abort the reader or start another read, so
  // callers compare read number and state again before going on.
  FirePageEvent(script_context, target, event.get(), wrapper);
}

// The read's result in script; empty when it is too large for the engine.
v8::MaybeLocal<v8::Value> ResultOf(v8::Isolate* isolate,
                                   ReadAs kind,
                                   const std::string& bytes,
                                   const std::string& type,
                                   const std::string& encoding) {
  switch (kind) {
    case ReadAs::kText: {
      const std::string text = DecodeTextToUtf8(bytes, encoding);
      // V8 gives no string when the text exceeds its maximum length; the empty handle is what
      // RunRead reports as a failed read.
      return v8::String::NewFromUtf8(isolate, text.data(),
                                     v8::NewStringType::kNormal,
                                     static_cast<int>(text.size()))
          .FromMaybe(v8::Local<v8::String>());
    }
    case ReadAs::kArrayBuffer: {
      // The store is sized once and handed over to the ArrayBuffer, which then owns the memory. An
      // empty blob gives a buffer of length 0 and skips the copy.
      std::unique_ptr<v8::BackingStore> store =
          v8::ArrayBuffer::NewBackingStore(isolate, bytes.size());
      if (!bytes.empty())
        std::copy(bytes.begin(), bytes.end(),
                  static_cast<char*>(store->Data()));
      return v8::ArrayBuffer::New(isolate, std::move(store));
    }
    case ReadAs::kDataUrl: {
      // The two bytes "Hi" of type text/plain become "data:text/plain;base64,SGk=". Base64 writes
      // 4 characters for each 3 bytes, so the URL is about a third longer than the blob.
      const std::string url =
          "data:" +
          (type.empty() ? std::string("application/octet-stream") : type) +
          ";base64," +
          Base64Encode(std::span<const uint8_t>(
              reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      return v8::String::NewFromOneByte(
                 isolate, reinterpret_cast<const uint8_t*>(url.data()),
                 v8::NewStringType::kNormal, static_cast<int>(url.size()))
          .FromMaybe(v8::Local<v8::String>());
    }
    case ReadAs::kBinaryString:
      // No decoding takes place: each byte becomes one code unit from 0 to 255, so byte 0xE9 reads
      // as U+00E9 and the string's length equals the byte count.
      return v8::String::NewFromOneByte(
                 isolate, reinterpret_cast<const uint8_t*>(bytes.data()),
                 v8::NewStringType::kNormal, static_cast<int>(bytes.size()))
          .FromMaybe(v8::Local<v8::String>());
  }
  return {};
}

// What a read task needs: the reader (kept alive by it), the blob and how
// to give its bytes.
struct ReadTask {
  // Weak because the posted task can outlive the page's requests; RunRead then ends without firing
  // anything.
  WeakPtr<DomPageRequests> owner;
  // Strong, so a reader that script no longer refers to still gets its events.
  v8::Global<v8::Object> reader;
  // Holds the blob itself, not its bytes; they are taken when the task runs.
  v8::Global<v8::Value> blob;
  uint64_t read_number = 0;
  ReadAs kind = ReadAs::kText;
  std::string encoding;
};

// Whether the read of `task` is still the reader's current one.
bool StillReading(v8::Isolate* isolate,
                  const ReadTask& task,
                  ReaderNative** native) {
  *native = ReaderOf(task.reader.Get(isolate));
  // The state alone is not enough. Start a read (number 1), abort it (2) and start another (3):
  // the first task finds the reader loading again, but 1 differs from 3 and it stops.
  return *native && (*native)->read_number == task.read_number &&
         (*native)->state == kLoading;
}

// Carries one read from "loadstart" to "loadend" in a single task. Script can run at each event,
// so the reader is checked again after each one before its state or result is touched.
void RunRead(std::unique_ptr<ReadTask> task) {
  DomScriptContext* script_context =
      task->owner ? task->owner->context() : nullptr;
  if (!script_context)
    return;
  v8::Isolate* isolate = script_context->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = script_context->context();
  v8::Context::Scope context_scope(context);
  Holder reader = task->reader.Get(isolate);
  ReaderNative* native = nullptr;
  if (!StillReading(isolate, *task, &native))
    return;
  Fire(script_context, reader, "loadstart", 0, 0);
  // Runs promise reactions queued by the "loadstart" handlers now, so that an abort() made in one
  // of them is also seen by the check below.
  isolate->PerformMicrotaskCheckpoint();
  if (!StillReading(isolate, *task, &native))
    return;  // aborted, or another read started, in a handler
  std::string bytes, type;
  bool read_failed = false;
  v8::Local<v8::Value> result;
  {
    // Catches what a failed read or conversion throws: there is no calling script to receive it,
    // and the page learns of the failure through the "error" event.
    v8::TryCatch try_catch(isolate);
    if (!DomBlobContents(isolate, task->blob.Get(isolate), &bytes, &type,
                         &read_failed)) {
      // DomBlobContents leaves the flag unset when the value is not a blob; that case is reported
      // as a failed read too.
      read_failed = true;
    } else if (!ResultOf(isolate, task->kind, bytes, type, task->encoding)
                    .ToLocal(&result)) {
      read_failed = true;
    }
  }
  const double size = static_cast<double>(bytes.size());
  if (read_failed) {
    // Set before "error" fires, so a handler sees readyState 2 and may start a new read, which
    // StartRead refuses while the state is kLoading.
    native->state = kDone;
    v8::Local<v8::Object> error;
    if (NewDomException(context, "NotReadableError",
                        "The file could not be read.")
            .ToLocal(&error)) {
      Keep(reader, "reader.error", error);
    }
    Fire(script_context, reader, "error", 0, 0);
    // Skips "loadend" if an "error" handler began another read, since that read fires its own.
    if (native->read_number == task->read_number && native->state != kLoading)
      Fire(script_context, reader, "loadend", 0, 0);
    isolate->PerformMicrotaskCheckpoint();
    return;
  }
  // The bytes come in one piece, so a 5-byte blob reports 5 of 5 here. The result is still null
  // during this event.
  Fire(script_context, reader, "progress", size, size);
  isolate->PerformMicrotaskCheckpoint();
  // An abort() in a "progress" handler has already cleared the result; going on would put it back
  // and fire "load" after "abort".
  if (!StillReading(isolate, *task, &native))
    return;
  // State and result are both in place before "load" fires, because its handlers read them.
  native->state = kDone;
  Keep(reader, "reader.result", result);
  Fire(script_context, reader, "load", size, size);
  // A handler of "load" may have started another read: its own loadend
  // comes with it.
  if (native->read_number == task->read_number && native->state != kLoading)
    Fire(script_context, reader, "loadend", size, size);
  isolate->PerformMicrotaskCheckpoint();
}

// readAsText(blob, encoding), readAsArrayBuffer(blob), readAsDataURL(blob)
// and readAsBinaryString(blob).
template <ReadAs kKind>
void StartRead(Holder h, Args* a) {
  ReaderNative* native = ThisReader(h, a);
  if (!native)
    return;
  v8::Isolate* isolate = a->isolate();
  DomScriptContext* script_context =
      DomScriptContext::From(isolate->GetCurrentContext());
  v8::Local<v8::Value> blob = a->PeekNext();
  // Serves as a type test: nullopt means neither Blob nor File, while a Blob held in memory gives
  // an empty path and passes.
  if (a->Length() < 1 || !DomFilePathOf(isolate, blob)) {
    a->ThrowTypeError("FileReader: the argument is not a Blob.");
    return;
  }
  std::string encoding;
  // Converting the label can run page script, which might start a read on this same reader; the
  // state check comes afterwards and catches that.
  if (kKind == ReadAs::kText && a->Length() > 1) {
    a->Skip();
    v8::Local<v8::Value> label = a->PeekNext();
    if (!label->IsUndefined() && !ConvertToUtf8(isolate, label, &encoding))
      return;
  }
  // The read in progress is left as it was; only this call throws.
  if (native->state == kLoading) {
    v8::Local<v8::Object> error;
    if (NewDomException(isolate->GetCurrentContext(), "InvalidStateError",
                        "FileReader: a read is already in progress.")
            .ToLocal(&error)) {
      isolate->ThrowException(error);
    }
    return;
  }
  if (!script_context)
    return;
  // Changes during the call, so readyState is 1 as soon as it returns, although "loadstart" waits
  // for the task.
  native->state = kLoading;
  ++native->read_number;
  // Drops the previous read's outcome, so script does not take an old result or error for the new
  // read's.
  Keep(h, "reader.result", v8::Null(isolate));
  Keep(h, "reader.error", v8::Null(isolate));
  auto task = std::make_unique<ReadTask>();
  task->owner = script_context->page_requests()->GetWeakPtr();
  task->reader.Reset(isolate, h);
  task->blob.Reset(isolate, blob);
  task->read_number = native->read_number;
  task->kind = kKind;
  task->encoding = std::move(encoding);
  // Posting lets script attach its handlers after the readAs call and still receive "loadstart".
  // The callback owns the ReadTask and its handles.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(&RunRead, std::move(task)));
}

void Abort(Holder h, Args* a) {
  ReaderNative* native = ThisReader(h, a);
  if (!native)
    return;
  v8::Isolate* isolate = a->isolate();
  // With no read in progress abort() only clears the result: no events fire, and the error stays.
  if (native->state != kLoading) {
    Keep(h, "reader.result", v8::Null(isolate));
    return;
  }
  native->state = kDone;
  // Makes the posted task stale, so its next StillReading check fails.
  ++native->read_number;
  Keep(h, "reader.result", v8::Null(isolate));
  DomScriptContext* script_context =
      DomScriptContext::From(isolate->GetCurrentContext());
  if (!script_context)
    return;
  // Taken after the increment. If read 1 is aborted the number is 2; a handler that starts a new
  // read makes it 3, and this abort's "loadend" is left out.
  const uint64_t aborted = native->read_number;
  Fire(script_context, h, "abort", 0, 0);
  // A handler of "abort" may have started another read.
  if (native->read_number == aborted && native->state != kLoading)
    Fire(script_context, h, "loadend", 0, 0);
}

void Construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // Without `new`, the receiver is not an instance of the template and lacks the two internal
  // fields written below.
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate,
                   "Failed to construct 'FileReader': Please use the 'new' "
                   "operator.");
    return;
  }
  v8::Local<v8::Object> self = info.This();
  auto* native = new ReaderNative();
  self->SetAlignedPointerInInternalField(
      0, const_cast<BindingTypeInfo*>(&kReaderInfo));
  self->SetAlignedPointerInInternalField(1, native);
  native->wrapper.Reset(isolate, self);
  // The callback must reset the handle before it returns, as V8 requires, and may not use the
  // wrapper, which is already dead; it gets the native struct as its parameter instead.
  native->wrapper.SetWeak(
      native,
      [](const v8::WeakCallbackInfo<ReaderNative>& data) {
        ReaderNative* dead = data.GetParameter();
        dead->wrapper.Reset();
        delete dead;
      },
      v8::WeakCallbackType::kParameter);
  MarkPageEventTarget(isolate->GetCurrentContext(), self);
}

// clang-format off
const DomMemberRow kReaderRows[] = {
    {"readAsText", &StartRead<ReadAs::kText>, nullptr, nullptr},
    {"readAsArrayBuffer", &StartRead<ReadAs::kArrayBuffer>, nullptr, nullptr},
    {"readAsDataURL", &StartRead<ReadAs::kDataUrl>, nullptr, nullptr},
    {"readAsBinaryString", &StartRead<ReadAs::kBinaryString>, nullptr,
     nullptr},
    {"abort", &Abort, nullptr, nullptr},
    {"readyState", nullptr, [](Holder h, Args* a) {
       if (ReaderNative* r = ThisReader(h, a)) a->Return(int(r->state)); },
     nullptr},
    {"result", nullptr, [](Holder h, Args* a) {
       if (ThisReader(h, a)) a->SetReturnValue(Kept(h, "reader.result")); },
     nullptr},
    {"error", nullptr, [](Holder h, Args* a) {
       if (ThisReader(h, a)) a->SetReturnValue(Kept(h, "reader.error")); },
     nullptr},
};
// clang-format on

}  // namespace

// Builds the interface template once per isolate and reuses it for later global templates; without
// per-isolate data it is built anew on each call.
void AddFileReaderMembers(v8::Isolate* isolate,
                          v8::Local<v8::ObjectTemplate> global) {
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  v8::Local<v8::FunctionTemplate> reader =
      data ? data->GetFunctionTemplate(&kReaderTemplateKey)
           : v8::Local<v8::FunctionTemplate>();
  if (reader.IsEmpty()) {
    reader = v8::FunctionTemplate::New(isolate, Construct);
    reader->SetClassName(ToV8(isolate, "FileReader"));
    // Field 0 holds the type tag and field 1 the ReaderNative; Construct and ReaderOf rely on this
    // count.
    reader->InstanceTemplate()->SetInternalFieldCount(2);
    v8::Local<v8::ObjectTemplate> prototype = reader->PrototypeTemplate();
    ApplyMemberRows(isolate, prototype, "FileReader", kReaderRows);
    AddEventTargetRows(isolate, prototype);
    for (const char* type : kEventTypes)
      AddPageEventHandlerProperty(isolate, prototype, type);
    const char* kStates[] = {"EMPTY", "LOADING", "DONE"};
    // The constants go on both the constructor and the prototype, so FileReader.DONE and
    // reader.DONE are both 2.
    for (int i = 0; i < 3; ++i) {
      reader->Set(ToV8(isolate, kStates[i]), v8::Integer::New(isolate, i),
                  v8::ReadOnly);
      prototype->Set(ToV8(isolate, kStates[i]), v8::Integer::New(isolate, i),
                     v8::ReadOnly);
    }
    if (data)
      data->SetFunctionTemplate(&kReaderTemplateKey, reader);
  }
  SetLazyGlobalInterface(isolate, global, "FileReader", reader);
}

}  // namespace engine

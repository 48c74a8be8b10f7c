// fetch, Headers, Response, AbortController, AbortSignal, Blob and File.
#include "engine/content/renderer/dom_fetch.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/string_util.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_type_info.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/request_header_rules.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/interfaces/frame_file_host.h"
#include "engine/content/renderer/cors.h"
#include "engine/content/renderer/dom_lazy_globals.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_blob_url_store.h"
#include "engine/content/renderer/dom_readable_stream.h"
#include "engine/content/renderer/dom_request_common.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_window_client.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/net/http_token.h"
#include "engine/net/mime_util.h"
#include "engine/net/net_errors.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// ------------------------------------------------------- native objects

// Field 0 of every object made here; its address tells them from others.
const BindingTypeInfo kFetchObjectInfo = {"FetchObject"};

// Gives script the fetch API with its Headers, Request, Response, Blob, File, FormData and abort
// objects, and runs the loads behind it. Script objects carry a native struct in their internal
// fields, which members look up and check before use. FetchCall turns its arguments into a request
// for DomFetchLoads, which reads object URLs itself or calls the loader, after a preflight where
// one is needed. Once the CORS check has passed, FetchDone settles the promise with a Response
// whose stream is fed from the pipe. Loads are found by id, so a late callback for a removed load
// does nothing.
enum class Kind {
  kHeaders,
  kResponse,
  kRequest,
  kBlob,
  kSignal,
  kController,
  kFormData,
  kFileList
};

// Base of the native half of a script object. The destructor is virtual because the weak callback
// in Attach deletes through this type, and `kind` is const so that NativeOf can rely on it for its
// downcast.
struct NativeObject {
  explicit NativeObject(Kind kind) : kind(kind) {}
  virtual ~NativeObject() = default;
  const Kind kind;
  // Weak once Attach has run, so the native half does not keep its script object alive.
  // BodyStreamOf goes through it to reach the private body property.
  v8::Global<v8::Object> wrapper;
};

// What changes a Headers object accepts: kNone takes valid headers, kRequest drops forbidden
// request names without an error, and kImmutable throws. CheckHeader applies it to append, set and
// fills.
enum class HeadersGuard { kNone, kRequest, kImmutable };

struct HeadersObject : NativeObject {
  HeadersObject() : NativeObject(Kind::kHeaders) {}
  // Lower-case names, in the order they were added.
  std::vector<std::pair<std::string, std::string>> list;
  HeadersGuard guard = HeadersGuard::kNone;
};

// Native half of a Response. The body is in one of two places: in `body` when it is known whole,
// or, with `streamed` set, in a stream kept as a private property of the script object. The
// defaults are those of a Response that script constructs.
struct ResponseObject : NativeObject {
  ResponseObject() : NativeObject(Kind::kResponse) {}
  // The body arrives in the stream `body` hands out (a fetch still
  // loading), not in `body` here.
  bool streamed = false;
  int status = 200;
  std::string status_text;
  std::string url;
  std::string type = "default";
  bool redirected = false;
  std::string body;
  bool body_used = false;
  // No body at all (body is null), not an empty one.
  bool null_body = false;
  // A strong handle, so the Headers object lives as long as the Response and the `headers` getter
  // returns the same object each time.
  v8::Global<v8::Object> headers;
};

// Native half of both Blob and File, which share one kind, so BlobOf accepts either; the two are
// told apart by their function template. A nonempty `file_path` marks content that is still in a
// file, and BlobSize and LoadBlobBytes then ignore `bytes`.
struct BlobObject : NativeObject {
  BlobObject() : NativeObject(Kind::kBlob) {}
  std::string bytes;
  std::string type;
  // Files only.
  std::string name;
  // Milliseconds since the Unix epoch when taken from the clock; a lastModified given by script is
  // kept as the number it converts to.
  double last_modified = 0;
  // A chosen file (or a slice of one) keeps no bytes: they stay in the
  // file, `file_size` of them from `file_offset`, read through the main
  // process when script asks for them.
  std::string file_path;
  uint64_t file_offset = 0;
  uint64_t file_size = 0;
};

// Answers without reading a chosen file, so `size` and slice() need no trip to the main process. A
// slice reports its own length because its file_size was set to that.
uint64_t BlobSize(const BlobObject* blob) {
  return blob->file_path.empty() ? blob->bytes.size() : blob->file_size;
}

// The blob's bytes; a chosen file's are read now. False with a TypeError
// thrown when the file cannot be read or is over the renderer's limit.
bool LoadBlobBytes(v8::Isolate* isolate,
                   const BlobObject* blob,
                   std::string* bytes) {
  if (blob->file_path.empty()) {
    *bytes = blob->bytes;
    return true;
  }
  // Checked before the read, so an oversized file is refused without its bytes being brought into
  // the renderer. The limit is on this blob's part, so a smaller slice of a larger file can still
  // be read.
  if (blob->file_size > kMaxChosenFileReadBytes) {
    ThrowTypeError(isolate,
                   "File: larger than the renderer's limit of 64 MiB for "
                   "reading a chosen file.");
    return false;
  }
  DomScriptContext* dom = DomScriptContext::From(isolate->GetCurrentContext());
  DomWindowClient* client = dom ? dom->window_client() : nullptr;
  // Offset and size are those of the blob, so a slice asks for its own range. Having no script
  // context or no window client counts as a failed read and throws the same way.
  if (!client || !client->ReadChosenFile(blob->file_path, blob->file_offset,
                                         blob->file_size, bytes)) {
    ThrowTypeError(isolate, "File: \"" + blob->name + "\" could not be read.");
    return false;
  }
  // A file that shrank since it was chosen reads as what is left of it.
  return true;
}

// Native half of an AbortSignal. `aborted` goes from false to true once, in Abort, which sets
// `reason` along with it, so an empty `reason` means not aborted.
struct SignalObject : NativeObject {
  SignalObject() : NativeObject(Kind::kSignal) {}
  bool aborted = false;
  v8::Global<v8::Value> reason;
  v8::Global<v8::Value> onabort;
  // In the order they were added and without duplicates. The event type is not stored because
  // addEventListener keeps listeners for "abort" only.
  std::vector<v8::Global<v8::Function>> listeners;
};

// What a Request holds: fetch starts from it, then applies its own init.
struct RequestObject : NativeObject {
  RequestObject() : NativeObject(Kind::kRequest) {}
  std::string url;
  std::string method = "GET";
  std::string credentials = "same-origin";
  std::string mode = "cors";
  std::string body;
  // Tells an empty body from none: a Request given the body "" has a body, so the constructor
  // refuses it for GET.
  bool has_body = false;
  bool body_used = false;
  v8::Global<v8::Object> headers;
  // Empty when no signal was given or when the init passed null; the `signal` getter then answers
  // null.
  v8::Global<v8::Object> signal;
};

struct FormDataObject : NativeObject {
  FormDataObject() : NativeObject(Kind::kFormData) {}
  struct Entry {
    std::string name;
    // A string entry's value, or a file entry's file.
    std::string value;
    // Empty for a string entry, and that is the test for which of the two an entry is. The handle
    // is strong, so the File outlives script's own references to it.
    v8::Global<v8::Object> file;
  };
  // In insertion order with repeated names allowed; getAll, the iterators and the multipart body
  // follow this order.
  std::vector<Entry> entries;
};

// A file input's list of chosen files (the File objects it holds).
struct FileListObject : NativeObject {
  FileListObject() : NativeObject(Kind::kFileList) {}
  std::vector<v8::Global<v8::Object>> files;
};

// Native half of an AbortController. It holds nothing but a strong handle to its signal, which
// carries the aborted flag and the listeners.
struct ControllerObject : NativeObject {
  ControllerObject() : NativeObject(Kind::kController) {}
  v8::Global<v8::Object> signal;
};

// Binds a native object to its script object and gives its lifetime to the garbage collector: from
// here on nothing else may delete `native`. Field 0 marks the object as one of these and field 1
// points to the native half, which is the layout NativeOf checks.
void Attach(v8::Isolate* isolate,
            v8::Local<v8::Object> object,
            NativeObject* native) {
  object->SetAlignedPointerInInternalField(
      0, const_cast<BindingTypeInfo*>(&kFetchObjectInfo));
  object->SetAlignedPointerInInternalField(1, native);
  native->wrapper.Reset(isolate, object);
  // The callback gets the native object itself as its parameter. V8 requires the handle to be
  // reset in this callback, and the handle is a member of the object being deleted, so Reset has
  // to come before delete.
  native->wrapper.SetWeak(
      native,
      [](const v8::WeakCallbackInfo<NativeObject>& info) {
        NativeObject* dead = info.GetParameter();
        dead->wrapper.Reset();
        delete dead;
      },
      v8::WeakCallbackType::kParameter);
}

// Finds the native half of a script value, or null when the value is something else. The type tag
// in field 0 and then the kind must both match before the cast, so T and `kind` have to be passed
// as a matching pair, as the helpers below do.
template <typename T>
T* NativeOf(v8::Local<v8::Value> value, Kind kind) {
  if (!value->IsObject())
    return nullptr;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  // The field count is tested first because reading an internal field that an object does not have
  // is an error in V8.
  if (object->InternalFieldCount() < 2 ||
      object->GetAlignedPointerFromInternalField(0) != &kFetchObjectInfo) {
    return nullptr;
  }
  auto* native =
      static_cast<NativeObject*>(object->GetAlignedPointerFromInternalField(1));
  return native && native->kind == kind ? static_cast<T*>(native) : nullptr;
}

HeadersObject* HeadersOf(v8::Local<v8::Value> v) {
  return NativeOf<HeadersObject>(v, Kind::kHeaders);
}
ResponseObject* ResponseOf(v8::Local<v8::Value> v) {
  return NativeOf<ResponseObject>(v, Kind::kResponse);
}
BlobObject* BlobOf(v8::Local<v8::Value> v) {
  return NativeOf<BlobObject>(v, Kind::kBlob);
}
SignalObject* SignalOf(v8::Local<v8::Value> v) {
  return NativeOf<SignalObject>(v, Kind::kSignal);
}
RequestObject* RequestOf(v8::Local<v8::Value> v) {
  return NativeOf<RequestObject>(v, Kind::kRequest);
}
FormDataObject* FormDataOf(v8::Local<v8::Value> v) {
  return NativeOf<FormDataObject>(v, Kind::kFormData);
}
ControllerObject* ControllerOf(v8::Local<v8::Value> v) {
  return NativeOf<ControllerObject>(v, Kind::kController);
}

// The interfaces' templates, made once per isolate.
enum Interface {
  kHeaders,
  kResponse,
  kBlob,
  // Has a template of its own but no Kind of its own: the native half of a File is a BlobObject.
  kFile,
  kSignal,
  kController,
  kFormData,
  kRequest,
  kFileList,
  // Has to stay last: it is the size of the key table, which the values above index.
  kInterfaceCount
};

// Keys of the interfaces' templates in the isolate's binding data, made
// once per isolate so that every window's constructors come from the same
// templates.
const char kTemplateKeys[kInterfaceCount] = {};

// Looks a template up by the address of its slot in kTemplateKeys, not by what the slot holds. The
// result is empty when the isolate has no binding data or MakeInterface has not run for the
// interface, so callers test for that.
v8::Local<v8::FunctionTemplate> TemplateOf(v8::Isolate* isolate,
                                           Interface which) {
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  return data ? data->GetFunctionTemplate(&kTemplateKeys[which])
              : v8::Local<v8::FunctionTemplate>();
}

// Set while NewObject runs a constructor: it then only makes the object.
thread_local bool constructing_internally = false;

// A fresh object of `which` in the current context, its constructor's own
// work skipped.
v8::MaybeLocal<v8::Object> NewObject(v8::Isolate* isolate,
                                     Interface which,
                                     NativeObject* native) {
  // Takes ownership on entry, so `native` is freed on the early returns. A caller must not delete
  // it after this call, whether or not the call worked.
  std::unique_ptr<NativeObject> owned(native);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::FunctionTemplate> made_from = TemplateOf(isolate, which);
  v8::Local<v8::Function> constructor;
  if (made_from.IsEmpty() ||
      !made_from->GetFunction(context).ToLocal(&constructor)) {
    return {};
  }
  // The interface constructors test this flag and return before they make a native half of their
  // own; those of FileList and AbortSignal throw without it. It is cleared right after the call,
  // so a later `new` from script runs in full.
  constructing_internally = true;
  v8::MaybeLocal<v8::Object> made =
      constructor->NewInstance(context, 0, nullptr);
  constructing_internally = false;
  v8::Local<v8::Object> object;
  if (!made.ToLocal(&object))
    return {};
  // release() passes the native object on to Attach, after which the collector frees it.
  Attach(isolate, object, owned.release());
  return object;
}

v8::Local<v8::Value> AbortError(v8::Isolate* isolate) {
  return MakeNamedError(isolate, "AbortError", 20,
                        "The operation was aborted.");
}

// Reads a property and gives an empty handle when the read threw, for instance in a getter. An
// absent property is undefined, not empty, so callers test IsEmpty to stop with the exception
// pending and IsUndefined to keep a default.
v8::Local<v8::Value> Get(v8::Local<v8::Object> object, const char* name) {
  v8::Isolate* isolate = object->GetIsolate();
  v8::Local<v8::Value> value;
  if (!object->Get(isolate->GetCurrentContext(), ToV8(isolate, name))
           .ToLocal(&value)) {
    return {};
  }
  return value;
}

// Wraps a value that is already known, so a method that promises a result can answer at once.
// Reactions still run later, as microtasks.
v8::Local<v8::Promise> Resolved(v8::Isolate* isolate,
                                v8::Local<v8::Value> value) {
  v8::Local<v8::Promise::Resolver> resolver =
      v8::Promise::Resolver::New(isolate->GetCurrentContext()).ToLocalChecked();
  resolver->Resolve(isolate->GetCurrentContext(), value).FromMaybe(false);
  return resolver->GetPromise();
}

v8::Local<v8::Promise> Rejected(v8::Isolate* isolate,
                                v8::Local<v8::Value> reason) {
  v8::Local<v8::Promise::Resolver> resolver =
      v8::Promise::Resolver::New(isolate->GetCurrentContext()).ToLocalChecked();
  resolver->Reject(isolate->GetCurrentContext(), reason).FromMaybe(false);
  return resolver->GetPromise();
}

// For bad arguments to a promise-returning method: the caller gets the TypeError through the
// promise and not as a throw.
v8::Local<v8::Promise> RejectedType(v8::Isolate* isolate,
                                    std::string_view message) {
  return Rejected(isolate, v8::Exception::TypeError(ToV8(isolate, message)));
}

// Drops one leading UTF-8 byte order mark before decoding. JSON bodies come through here too, and
// the parser would reject the mark. The bytes EF BB BF 68 69 give "hi".
v8::Local<v8::String> Utf8Text(v8::Isolate* isolate, std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    bytes.remove_prefix(3);
  return ToV8(isolate, bytes);
}

// Bytes of a body or blob part: a Blob, an ArrayBuffer or view, else its
// string. `content_type` gets the type the body implies ("" for bytes).
// False with an exception thrown.
bool MultipartBody(v8::Isolate* isolate,
                   const FormDataObject* form,
                   std::string* bytes,
                   std::string* content_type);

// Tries the special types first and the string conversion last, since that one takes whatever is
// left and would accept the objects before it as well. `content_type` may be null, as it is for
// blob parts, hence the test before each write to it.
bool BodyBytes(v8::Isolate* isolate,
               v8::Local<v8::Value> value,
               std::string* bytes,
               std::string* content_type) {
  if (FormDataObject* form = FormDataOf(value)) {
    std::string type;
    if (!MultipartBody(isolate, form, bytes, &type))
      return false;
    if (content_type)
      *content_type = type;
    return true;
  }
  // URLSearchParams bodies go as a form, urlencoded (their string).
  if (value->IsObject() && !value->IsArrayBuffer() &&
      !value->IsArrayBufferView()) {
    // The object is recognised by the name of its constructor. Its string form is already the
    // encoded form, so the plain conversion gives the body.
    v8::String::Utf8Value name(isolate,
                               value.As<v8::Object>()->GetConstructorName());
    if (*name && std::string_view(*name) == "URLSearchParams") {
      if (!ConvertToUtf8(isolate, value, bytes))
        return false;
      if (content_type)
        *content_type = "application/x-www-form-urlencoded;charset=UTF-8";
      return true;
    }
  }
  if (BlobObject* blob = BlobOf(value)) {
    if (!LoadBlobBytes(isolate, blob, bytes))
      return false;
    // An untyped blob gives an empty string here, and the callers then add no content-type header.
    if (content_type)
      *content_type = blob->type;
    return true;
  }
  if (value->IsArrayBuffer()) {
    auto store = value.As<v8::ArrayBuffer>()->GetBackingStore();
    // The bytes are copied, so later writes by script do not change the body. Here and for views
    // `content_type` is not written and keeps what the caller put in it.
    bytes->assign(static_cast<const char*>(store->Data()), store->ByteLength());
    return true;
  }
  if (value->IsArrayBufferView()) {
    v8::Local<v8::ArrayBufferView> view = value.As<v8::ArrayBufferView>();
    // A view may cover just part of its buffer, and CopyContents takes that part: a Uint8Array of
    // 4 bytes at offset 8 gives 4 bytes.
    bytes->resize(view->ByteLength());
    view->CopyContents(bytes->data(), bytes->size());
    return true;
  }
  if (!ConvertToUtf8(isolate, value, bytes))
    return false;
  if (content_type)
    *content_type = "text/plain;charset=UTF-8";
  return true;
}

// ------------------------------------------------------------- Headers

bool HeaderIndex(const HeadersObject* headers,
                 const std::string& name,
                 size_t* index) {
  // Compares exactly, so `name` must already be lower case like the names in the list. The first
  // match wins, and `*index` is left alone when there is none.
  for (size_t i = 0; i < headers->list.size(); ++i) {
    if (headers->list[i].first == name) {
      *index = i;
      return true;
    }
  }
  return false;
}

// Checks a name and value for a change of `headers`; false with a
// TypeError thrown, or with `*skip` for a name the guard drops silently.
bool CheckHeader(v8::Isolate* isolate,
                 HeadersObject* headers,
                 const std::string& name,
                 std::string* value,
                 bool* skip) {
  *skip = false;
  // Comes before the name and value are looked at, so an immutable Headers refuses even an invalid
  // pair with this message.
  if (headers->guard == HeadersGuard::kImmutable) {
    ThrowTypeError(isolate, "Headers: these headers cannot be changed.");
    return false;
  }
  *value = std::string(TrimString(*value, " \t\r\n", TRIM_ALL));
  // The value has been trimmed in place by now: a line break at either end is gone, while one in
  // the middle is left for IsValidHeaderValue to judge.
  if (!IsValidHeaderName(name)) {
    ThrowTypeError(isolate,
                   "Headers: '" + name + "' is not a valid header name.");
    return false;
  }
  if (!IsValidHeaderValue(*value)) {
    ThrowTypeError(isolate,
                   "Headers: the value of '" + name + "' is not valid.");
    return false;
  }
  // Comes last, so a forbidden name with an invalid value still throws and only a valid pair is
  // dropped without a sign.
  if (headers->guard == HeadersGuard::kRequest &&
      IsForbiddenRequestHeaderName(name))
    *skip = true;
  return true;
}

// Adds one header by way of CheckHeader and lower-cases the name, which keeps the rule of the
// list. `value` is a copy because the check trims it in place. A dropped name still returns true,
// as false stands for a pending exception. Repeated names stay separate entries until Combined
// joins them.
bool AppendHeader(v8::Isolate* isolate,
                  HeadersObject* headers,
                  const std::string& name,
                  std::string value) {
  bool skip = false;
  if (!CheckHeader(isolate, headers, name, &value, &skip))
    return false;
  if (!skip)
    headers->list.emplace_back(ToLowerASCII(name), std::move(value));
  return true;
}

// Fills `headers` from a Headers object, a sequence of pairs or a record.
bool FillHeaders(v8::Isolate* isolate,
                 HeadersObject* headers,
                 v8::Local<v8::Value> init) {
  if (init.IsEmpty() || init->IsUndefined())
    return true;
  if (HeadersObject* other = HeadersOf(init)) {
    // Goes through AppendHeader, so the guard of the target counts and not that of the source:
    // forbidden names in an unguarded Headers are dropped when it fills the headers of a request.
    for (const auto& [name, value] : other->list) {
      if (!AppendHeader(isolate, headers, name, value))
        return false;
    }
    return true;
  }
  if (!init->IsObject()) {
    ThrowTypeError(isolate, "Headers: the init must be an object.");
    return false;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (init->IsArray()) {
    v8::Local<v8::Array> pairs = init.As<v8::Array>();
    // The length is read again on each turn, because reading or converting an element can run
    // script that changes the array.
    for (uint32_t i = 0; i < pairs->Length(); ++i) {
      v8::Local<v8::Value> pair;
      if (!pairs->Get(context, i).ToLocal(&pair))
        return false;
      // A pair must have exactly two elements, so [["a", "1", "2"]] throws. Pairs ahead of the bad
      // one have been added by then.
      if (!pair->IsArray() || pair.As<v8::Array>()->Length() != 2) {
        ThrowTypeError(isolate,
                       "Headers: each pair must have a name and a value.");
        return false;
      }
      v8::Local<v8::Value> name, value;
      std::string name_text, value_text;
      // The chain stops at the first step that fails and leaves its exception pending, so nothing
      // is appended from a pair that could not be read or converted.
      if (!pair.As<v8::Array>()->Get(context, 0).ToLocal(&name) ||
          !pair.As<v8::Array>()->Get(context, 1).ToLocal(&value) ||
          !ConvertToUtf8(isolate, name, &name_text) ||
          !ConvertToUtf8(isolate, value, &value_text) ||
          !AppendHeader(isolate, headers, name_text, value_text)) {
        return false;
      }
    }
    return true;
  }
  // An object that is neither a Headers nor an array is read as a record: its own property names
  // are the header names, and the values are converted to strings.
  v8::Local<v8::Object> record = init.As<v8::Object>();
  v8::Local<v8::Array> names;
  if (!record->GetOwnPropertyNames(context).ToLocal(&names))
    return false;
  for (uint32_t i = 0; i < names->Length(); ++i) {
    v8::Local<v8::Value> name, value;
    std::string name_text, value_text;
    if (!names->Get(context, i).ToLocal(&name) ||
        !record->Get(context, name).ToLocal(&value) ||
        !ConvertToUtf8(isolate, name, &name_text) ||
        !ConvertToUtf8(isolate, value, &value_text) ||
        !AppendHeader(isolate, headers, name_text, value_text)) {
      return false;
    }
  }
  return true;
}

// Names sorted, values of one name combined with ", ".
std::vector<std::pair<std::string, std::string>> Combined(
    const HeadersObject* headers) {
  // Works on a copy, so the list keeps its separate entries. From accept: a, x-b: 1, accept: b it
  // makes (accept, "a, b") and (x-b, "1").
  std::vector<std::pair<std::string, std::string>> combined;
  for (const auto& [name, value] : headers->list) {
    // The init-capture is needed because `name` is a structured binding, which a C++17 lambda
    // cannot capture in the plain form.
    auto it =
        std::find_if(combined.begin(), combined.end(),
                     [&name = name](const auto& pair) { return pair.first == name; });
    if (it == combined.end())
      combined.emplace_back(name, value);
    else
      it->second += ", " + value;
  }
  // Sorting comes after joining, so the values of one name stay in the order they were added.
  std::stable_sort(
      combined.begin(), combined.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  return combined;
}

// Resolves the receiver of a member call, since script can call a member on some other object.
// Null means that the TypeError is pending and the caller has to return at once. ThisBlob,
// ThisFormData and the similar helpers work the same way.
HeadersObject* ThisHeaders(Holder holder, Args* args) {
  HeadersObject* headers = HeadersOf(holder);
  if (!headers)
    ThrowTypeError(args->isolate(),
                   "Illegal invocation: not a Headers object.");
  return headers;
}

void HeadersConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate, "Headers must be called with new.");
    return;
  }
  // NewObject attaches a native half of its own once the constructor returns; making one here as
  // well would leave two for one script object.
  if (constructing_internally)
    return;
  auto* headers = new HeadersObject();
  // Attached before the fill: when a bad init throws, the native half already has an owner that
  // will free it.
  Attach(isolate, info.This(), headers);
  FillHeaders(isolate, headers, info[0]);
}

// Iteration: an array iterator over a snapshot.
void ReturnIterator(Args* args, HeadersObject* headers, int what) {
  // `what` picks the part of each pair, as the member rows pass it: 0 gives entries, 1 keys and 2
  // values. Names come out sorted and joined because the pairs are taken from Combined.
  v8::Isolate* isolate = args->isolate();
  DomValuePairs pairs;
  for (const auto& [name, value] : Combined(headers))
    pairs.emplace_back(ToV8(isolate, name), ToV8(isolate, value));
  ReturnPairIterator(args, pairs, what);
}

// clang-format off
const DomMemberRow kHeadersMembers[] = {
    {"append", [](Holder h, Args* a) {
       HeadersObject* headers = ThisHeaders(h, a);
       std::string name, value;
       v8::Local<v8::Value> value_arg;
       if (headers && NextString(a, &name) && a->GetNext(&value_arg) &&
           ConvertToUtf8(a->isolate(), value_arg, &value)) {
         // The result is not looked at, since a failure has already left its exception pending.
         AppendHeader(a->isolate(), headers, name, value);
       } }, nullptr, nullptr},
    {"set", [](Holder h, Args* a) {
       HeadersObject* headers = ThisHeaders(h, a);
       std::string name, value;
       v8::Local<v8::Value> value_arg;
       bool skip = false;
       // `skip` ends the call without an error, so setting a forbidden name on the headers of a
       // request does nothing.
       if (!headers || !NextString(a, &name) || !a->GetNext(&value_arg) ||
           !ConvertToUtf8(a->isolate(), value_arg, &value) ||
           !CheckHeader(a->isolate(), headers, name, &value, &skip) || skip) {
         return;
       }
       // The list holds lower-case names, so the search has to use the lower-case form of what
       // script passed.
       const std::string lower = ToLowerASCII(name);
       auto& list = headers->list;
       auto first = std::find_if(list.begin(), list.end(),
                                 [&](const auto& p) { return p.first == lower; });
       if (first == list.end()) {
         list.emplace_back(lower, value);
         return;
       }
       // The first entry takes the new value in place and later ones of that name are removed.
       // With a: 1, b: 2, a: 3 in the list, set("a", "9") leaves a: 9, b: 2.
       first->second = value;
       list.erase(std::remove_if(first + 1, list.end(),
                                 [&](const auto& p) { return p.first == lower; }),
                  list.end()); }, nullptr, nullptr},
    {"delete", [](Holder h, Args* a) {
       HeadersObject* headers = ThisHeaders(h, a);
       std::string name;
       if (!headers || !NextString(a, &name))
         return;
       if (headers->guard == HeadersGuard::kImmutable) {
         ThrowTypeError(a->isolate(), "Headers: these headers cannot be changed.");
         return;
       }
       const std::string lower = ToLowerASCII(name);
       auto& list = headers->list;
       list.erase(std::remove_if(list.begin(), list.end(),
                                 [&](const auto& p) { return p.first == lower; }),
                  list.end()); }, nullptr, nullptr},
    {"get", [](Holder h, Args* a) {
       HeadersObject* headers = ThisHeaders(h, a);
       std::string name;
       if (!headers || !NextString(a, &name))
         return;
       const std::string lower = ToLowerASCII(name);
       // Searches the joined form, so a name that was added twice comes back as one string with
       // both values and not as its first value.
       for (const auto& [n, value] : Combined(headers)) {
         if (n == lower) {
           a->SetReturnValue(ToV8(a->isolate(), value));
           return;
         }
       }
       a->SetReturnValue(v8::Null(a->isolate())); }, nullptr, nullptr},
    {"has", [](Holder h, Args* a) {
       HeadersObject* headers = ThisHeaders(h, a);
       std::string name;
       size_t index = 0;
       if (headers && NextString(a, &name))
         a->Return(HeaderIndex(headers, ToLowerASCII(name), &index)); }, nullptr, nullptr},
    {"forEach", [](Holder h, Args* a) {
       HeadersObject* headers = ThisHeaders(h, a);
       v8::Local<v8::Value> callback;
       if (!headers)
         return;
       if (!a->GetNext(&callback) || !callback->IsFunction()) {
         ThrowTypeError(a->isolate(), "Headers.forEach: the callback must be a function.");
         return;
       }
       v8::Local<v8::Value> this_arg = v8::Undefined(a->isolate());
       // The optional second argument is fetched only when it was given; otherwise the callback
       // runs with an undefined `this`.
       if (a->next() < a->Length())
         a->GetNext(&this_arg);
       v8::Local<v8::Context> context = a->isolate()->GetCurrentContext();
       // Walks a joined copy, so a callback that changes the headers does not disturb the loop. An
       // empty result means that the callback threw: the loop ends and the exception goes on to
       // the caller.
       for (const auto& [name, value] : Combined(headers)) {
         v8::Local<v8::Value> argv[] = {ToV8(a->isolate(), value),
                                        ToV8(a->isolate(), name), h};
         if (callback.As<v8::Function>()->Call(context, this_arg, 3, argv).IsEmpty())
           return;
       } }, nullptr, nullptr},
    {"entries", [](Holder h, Args* a) {
       if (HeadersObject* headers = ThisHeaders(h, a)) ReturnIterator(a, headers, 0); },
     nullptr, nullptr},
    {"keys", [](Holder h, Args* a) {
       if (HeadersObject* headers = ThisHeaders(h, a)) ReturnIterator(a, headers, 1); },
     nullptr, nullptr},
    {"values", [](Holder h, Args* a) {
       if (HeadersObject* headers = ThisHeaders(h, a)) ReturnIterator(a, headers, 2); },
     nullptr, nullptr},
};
// clang-format on

v8::MaybeLocal<v8::Object> NewHeaders(
    v8::Isolate* isolate,
    std::vector<std::pair<std::string, std::string>> list,
    HeadersGuard guard) {
  // The list goes in without CheckHeader, which is how an immutable Headers gets its content in
  // the first place. The names must therefore be lower case already: FetchDone has them from
  // FilterShownHeaders, and clone() from another Headers.
  auto* headers = new HeadersObject();
  headers->list = std::move(list);
  headers->guard = guard;
  return NewObject(isolate, kHeaders, headers);
}

// ---------------------------------------------------------------- Blob

v8::MaybeLocal<v8::Object> NewBlob(v8::Isolate* isolate,
                                   std::string bytes,
                                   std::string type) {
  auto* blob = new BlobObject();
  blob->bytes = std::move(bytes);
  blob->type = std::move(type);
  return NewObject(isolate, kBlob, blob);
}

// A type is kept only when it is printable ASCII, in lower case.
std::string BlobType(v8::Isolate* isolate, v8::Local<v8::Value> options) {
  if (!options->IsObject())
    return std::string();
  v8::Local<v8::Value> type = Get(options.As<v8::Object>(), "type");
  std::string text;
  if (type.IsEmpty() || type->IsUndefined() ||
      !ConvertToUtf8(isolate, type, &text)) {
    return std::string();
  }
  for (char c : text) {
    // Whether char is signed or not, a byte of 0x80 or more fails one of the two tests. One bad
    // character drops the whole type; it is not cut out.
    if (c < 0x20 || c > 0x7E)
      return std::string();
  }
  return ToLowerASCII(text);
}

// Joins the parts; false with an exception thrown.
bool BlobParts(v8::Isolate* isolate,
               v8::Local<v8::Value> parts,
               std::string* bytes) {
  if (parts->IsUndefined())
    return true;
  if (!parts->IsArray()) {
    ThrowTypeError(isolate, "Blob: the parts must be an array.");
    return false;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> array = parts.As<v8::Array>();
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> part;
    std::string part_bytes;
    // The null pointer says that the type of a part is not wanted: parts give bytes only, and the
    // type of the blob comes from the options.
    if (!array->Get(context, i).ToLocal(&part) ||
        !BodyBytes(isolate, part, &part_bytes, nullptr)) {
      return false;
    }
    // Tested before the append, so the joined bytes stay within the limit. Of two parts of 200 MiB
    // each, the second one fails.
    if (bytes->size() + part_bytes.size() > kMaxFetchBodyBytes) {
      ThrowTypeError(isolate,
                     "Blob: larger than the renderer's limit of 256 MiB.");
      return false;
    }
    bytes->append(part_bytes);
  }
  return true;
}

void BlobConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate, "Blob must be called with new.");
    return;
  }
  if (constructing_internally)
    return;
  auto* blob = new BlobObject();
  // As in HeadersConstruct, ownership passes on first because reading the parts can throw.
  Attach(isolate, info.This(), blob);
  if (info.Length() == 0)
    return;
  if (!BlobParts(isolate, info[0], &blob->bytes))
    return;
  // V8 gives undefined for an argument that was not passed, and BlobType takes that as no options.
  blob->type = BlobType(isolate, info[1]);
}

void FileConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate, "File must be called with new.");
    return;
  }
  if (constructing_internally)
    return;
  auto* file = new BlobObject();
  Attach(isolate, info.This(), file);
  if (info.Length() < 2) {
    ThrowTypeError(isolate, "File: the parts and a name are needed.");
    return;
  }
  if (!BlobParts(isolate, info[0], &file->bytes) ||
      !ConvertToUtf8(isolate, info[1], &file->name)) {
    return;
  }
  file->type = BlobType(isolate, info[2]);
  // The default is the current wall-clock time. It has to come from system_clock, since
  // steady_clock does not count from the Unix epoch.
  file->last_modified = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::system_clock::now().time_since_epoch())
          .count());
  if (info[2]->IsObject()) {
    v8::Local<v8::Value> modified =
        Get(info[2].As<v8::Object>(), "lastModified");
    double value = 0;
    if (!modified.IsEmpty() && !modified->IsUndefined() &&
        modified->NumberValue(isolate->GetCurrentContext()).To(&value)) {
      file->last_modified = value;
    }
  }
}

// A promise-returning read: a failure rejects with the TypeError instead of
// throwing it.
bool LoadBlobBytesOrReject(Args* args,
                           const BlobObject* blob,
                           std::string* bytes) {
  v8::Isolate* isolate = args->isolate();
  // Holds the TypeError of LoadBlobBytes back, so that it becomes the reason of the rejected
  // promise and does not propagate as a throw as well.
  v8::TryCatch try_catch(isolate);
  if (LoadBlobBytes(isolate, blob, bytes))
    return true;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Promise::Resolver> resolver;
  if (try_catch.HasCaught() &&
      v8::Promise::Resolver::New(context).ToLocal(&resolver) &&
      resolver->Reject(context, try_catch.Exception()).IsJust()) {
    args->SetReturnValue(resolver->GetPromise());
  }
  return false;
}

BlobObject* ThisBlob(Holder holder, Args* args) {
  BlobObject* blob = BlobOf(holder);
  if (!blob)
    ThrowTypeError(args->isolate(), "Illegal invocation: not a Blob.");
  return blob;
}

// A slice position: negative counts from the end, clamped to [0, size].
size_t SlicePosition(v8::Isolate* isolate,
                     v8::Local<v8::Value> value,
                     size_t size,
                     size_t fallback) {
  // With a size of 10, -3 gives 7, -20 gives 0, 4.8 gives 4 and 25 gives 10. An absent argument
  // gives `fallback`, which slice() sets to 0 for the start and to the size for the end.
  double position = 0;
  // The last test is true only for NaN, which counts as 0. It must not get as far as the cast
  // below, where converting it would be undefined.
  if (value.IsEmpty() || value->IsUndefined() ||
      !value->NumberValue(isolate->GetCurrentContext()).To(&position) ||
      position != position) {
    return value.IsEmpty() || value->IsUndefined() ? fallback : 0;
  }
  if (position < 0)
    position = std::max(0.0, double(size) + position);
  // Clamped while still a double, because casting a value that size_t cannot hold is undefined.
  return static_cast<size_t>(std::min(position, double(size)));
}

// clang-format off
const DomMemberRow kBlobMembers[] = {
    {"size", nullptr, [](Holder h, Args* a) {
       if (BlobObject* b = ThisBlob(h, a)) a->Return(double(BlobSize(b))); },
     nullptr},
    {"type", nullptr, [](Holder h, Args* a) {
       if (BlobObject* b = ThisBlob(h, a)) a->Return(b->type); }, nullptr},
    {"slice", [](Holder h, Args* a) {
       BlobObject* blob = ThisBlob(h, a);
       if (!blob)
         return;
       std::vector<v8::Local<v8::Value>> rest = a->GetRemaining();
       // Gives an empty handle past the last argument, which SlicePosition and the test of the
       // type both treat as not given.
       auto at = [&](size_t i) {
         return i < rest.size() ? rest[i] : v8::Local<v8::Value>();
       };
       const size_t size = size_t(BlobSize(blob));
       const size_t start = SlicePosition(a->isolate(), at(0), size, 0);
       // The end is kept from falling before the start, so end - start cannot wrap around.
       // slice(6, 2) on 10 bytes gives 6 for both, an empty blob.
       const size_t end =
           std::max(start, SlicePosition(a->isolate(), at(1), size, size));
       std::string type;
       if (at(2).IsEmpty() || at(2)->IsUndefined() ||
           !ConvertToUtf8(a->isolate(), at(2), &type)) {
         type.clear();
       }
       v8::Local<v8::Object> made;
       if (!blob->file_path.empty()) {
         // A slice of a chosen file stays in the file.
         auto* part = new BlobObject();
         part->type = ToLowerASCII(type);
         // Lets LoadBlobBytes name the file in its error message. Script sees no name, since the
         // result is made as a Blob and not as a File.
         part->name = blob->name;
         part->file_path = blob->file_path;
         // Offsets add up, so a slice of a slice still points into the original file: slice(10,
         // 30) of a 50-byte part that begins at 100 begins at 110 and holds 20 bytes. Nothing is
         // read here.
         part->file_offset = blob->file_offset + start;
         part->file_size = end - start;
         if (NewObject(a->isolate(), kBlob, part).ToLocal(&made))
           a->SetReturnValue(made);
         return;
       }
       // substr copies the bytes, so the new blob does not depend on the one it was cut from.
       if (NewBlob(a->isolate(), blob->bytes.substr(start, end - start),
                   ToLowerASCII(type))
               .ToLocal(&made)) {
         a->SetReturnValue(made);
       } }, nullptr, nullptr},
    {"text", [](Holder h, Args* a) {
       BlobObject* b = ThisBlob(h, a);
       std::string bytes;
       // When the read fails, the helper has already set a rejected promise as the return value,
       // and nothing is left to do here.
       if (b && LoadBlobBytesOrReject(a, b, &bytes))
         a->SetReturnValue(Resolved(a->isolate(), Utf8Text(a->isolate(), bytes))); },
     nullptr, nullptr},
    {"arrayBuffer", [](Holder h, Args* a) {
       BlobObject* b = ThisBlob(h, a);
       std::string bytes;
       if (b && LoadBlobBytesOrReject(a, b, &bytes)) {
         a->SetReturnValue(Resolved(
             a->isolate(), BytesToArrayBuffer(a->isolate(), bytes)));
       } }, nullptr, nullptr},
    {"stream", [](Holder h, Args* a) {
       v8::Local<v8::Object> stream;
       if (BlobObject* b = ThisBlob(h, a);
           b && NewBytesReadableStream(a->isolate(), b->bytes).ToLocal(&stream))
         a->SetReturnValue(stream); }, nullptr, nullptr},
};
// clang-format on

// clang-format off
const DomMemberRow kFileMembers[] = {
    {"name", nullptr, [](Holder h, Args* a) {
       if (BlobObject* b = ThisBlob(h, a)) a->Return(b->name); }, nullptr},
    {"lastModified", nullptr, [](Holder h, Args* a) {
       if (BlobObject* b = ThisBlob(h, a)) a->Return(b->last_modified); },
     nullptr},
};
// clang-format on

// ------------------------------------------------------------ FileList

FileListObject* FileListOf(v8::Local<v8::Value> v) {
  return NativeOf<FileListObject>(v, Kind::kFileList);
}

void FileListConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Script cannot make a FileList itself. The flag lets the call from NewObject through, which
  // then attaches the list.
  if (!constructing_internally)
    ThrowTypeError(info.GetIsolate(), "Illegal constructor.");
}

FileListObject* ThisFileList(Holder holder, Args* args) {
  FileListObject* list = FileListOf(holder);
  if (!list)
    ThrowTypeError(args->isolate(), "Illegal invocation: not a FileList.");
  return list;
}

// list[index]: the file there, nothing past the end.
void FileListIndexed(uint32_t index,
                     const v8::PropertyCallbackInfo<v8::Value>& info) {
  FileListObject* list = FileListOf(info.This());
  // With no return value set, V8 takes the index as not handled and goes on with the ordinary
  // lookup, which normally ends in undefined.
  if (list && index < list->files.size())
    info.GetReturnValue().Set(list->files[index].Get(info.GetIsolate()));
}

// The files as an array (what the list's iterator walks).
v8::Local<v8::Array> FileListArray(v8::Isolate* isolate,
                                   const FileListObject* list) {
  std::vector<v8::Local<v8::Value>> files;
  for (const v8::Global<v8::Object>& file : list->files)
    files.push_back(file.Get(isolate));
  return v8::Array::New(isolate, files.data(), files.size());
}

// clang-format off
const DomMemberRow kFileListMembers[] = {
    {"length", nullptr, [](Holder h, Args* a) {
       if (FileListObject* l = ThisFileList(h, a))
         a->Return(uint32_t(l->files.size())); }, nullptr},
    {"item", [](Holder h, Args* a) {
       FileListObject* list = ThisFileList(h, a);
       if (!list)
         return;
       std::vector<v8::Local<v8::Value>> rest = a->GetRemaining();
       uint32_t index = 0;
       // The conversion is unsigned, so item(-1) asks for 4294967295 and lands past the end. The
       // answer there is null, where list[index] gives undefined.
       if (rest.empty() ||
           !rest[0]->Uint32Value(a->isolate()->GetCurrentContext()).To(&index) ||
           index >= list->files.size()) {
         a->SetReturnValue(v8::Null(a->isolate()));
         return;
       }
       a->SetReturnValue(list->files[index].Get(a->isolate())); },
     nullptr, nullptr},
};
// clang-format on

// ------------------------------------------------------------ FormData

// A name or file name inside a multipart header's quotes.
std::string EscapeFormName(const std::string& name) {
  // A quote would end the quoted name and a line break would begin a new header line, so these
  // three characters are written as percent codes: a"b becomes a%22b. A percent sign itself passes
  // unchanged.
  std::string escaped;
  for (char c : name) {
    if (c == '"')
      escaped += "%22";
    else if (c == '\r')
      escaped += "%0D";
    else if (c == '\n')
      escaped += "%0A";
    else
      escaped += c;
  }
  return escaped;
}

std::string NewBoundary() {
  // The counter goes up on each call, so two boundaries differ even when the random draw repeats.
  static uint64_t sequence = 0;
  return "----VornelleFormBoundary" + std::to_string(std::random_device()()) +
         std::to_string(++sequence);
}

std::string FileTypeFromName(const std::string& name) {
  // Only what follows the last dot counts, so "a.tar.gz" is looked up as "gz". A name without a
  // dot, a name that ends in one and an unknown extension all give an empty type.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size())
    return std::string();
  return ToLowerASCII(
      GetMimeTypeFromExtension(name.substr(dot + 1)).value_or(std::string()));
}

v8::MaybeLocal<v8::Object> NewChosenFile(v8::Isolate* isolate,
                                         const std::string& path,
                                         uint64_t size,
                                         double last_modified) {
  auto* file = new BlobObject();
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the name.
  // "/tmp/a.txt" gives "a.txt".
  file->name = path.substr(path.rfind('/') + 1);
  file->type = FileTypeFromName(file->name);
  file->last_modified = last_modified;
  // The path is what marks the content as still in the file. The offset keeps its default of 0
  // because this File covers the file from its start.
  file->file_path = path;
  file->file_size = size;
  return NewObject(isolate, kFile, file);
}

bool MultipartBody(v8::Isolate* isolate,
                   const FormDataObject* form,
                   std::string* bytes,
                   std::string* content_type) {
  // Writes one part per entry, in order, each led by the boundary; the last boundary has two more
  // dashes, which end the body. The boundary is made up here and returned inside `content_type`,
  // so the bytes are only readable together with that header.
  std::string boundary = NewBoundary();
  bytes->clear();
  for (const FormDataObject::Entry& entry : form->entries) {
    *bytes += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
              EscapeFormName(entry.name) + "\"";
    // The empty line ends the part's header, and the value runs up to the next boundary. A string
    // part names no content type.
    if (entry.file.IsEmpty()) {
      *bytes += "\r\n\r\n" + entry.value + "\r\n";
      continue;
    }
    const BlobObject* file = BlobOf(entry.file.Get(isolate));
    std::string file_bytes;
    // A chosen file is read at this point and not when it was appended, so the body holds what the
    // file contains now. The TypeError of a failed read is left pending for the caller.
    if (file && !LoadBlobBytes(isolate, file, &file_bytes))
      return false;
    // Tested before the append, so the buffer does not grow for a file that will not fit.
    if (bytes->size() + file_bytes.size() > kMaxFetchBodyBytes) {
      ThrowTypeError(isolate,
                     "FormData: larger than the renderer's limit of 256 MiB.");
      return false;
    }
    *bytes += "; filename=\"" + EscapeFormName(file ? file->name : "") +
              "\"\r\nContent-Type: " +
              (file && !file->type.empty() ? file->type
                                           : "application/octet-stream") +
              "\r\n\r\n" + file_bytes + "\r\n";
  }
  *bytes += "--" + boundary + "--\r\n";
  *content_type = "multipart/form-data; boundary=" + boundary;
  return true;
}

FormDataObject* ThisFormData(Holder holder, Args* args) {
  FormDataObject* form = FormDataOf(holder);
  if (!form)
    ThrowTypeError(args->isolate(), "Illegal invocation: not a FormData.");
  return form;
}

void FormDataConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate, "FormData must be called with new.");
    return;
  }
  if (constructing_internally)
    return;
  Attach(isolate, info.This(), new FormDataObject());
  if (info.Length() > 0 && !info[0]->IsUndefined())
    ThrowTypeError(isolate, "FormData: only an empty FormData can be made.");
}

// The entry of append/set: a string, or a Blob kept as a File (named by the
// third argument, else its own name, else "blob").
bool MakeEntry(Args* args, FormDataObject::Entry* entry) {
  // Fills `entry` and does not touch the form, so a call that fails leaves the entries as they
  // were. Append and set differ only in what they do with the result.
  v8::Isolate* isolate = args->isolate();
  std::vector<v8::Local<v8::Value>> argv = args->GetRemaining();
  if (argv.size() < 2) {
    args->ThrowTypeError("FormData: a name and a value are needed.");
    return false;
  }
  if (!ConvertToUtf8(isolate, argv[0], &entry->name))
    return false;
  BlobObject* blob = BlobOf(argv[1]);
  // A value that is not a Blob is stored as its string form, so a number is kept as text.
  if (!blob)
    return ConvertToUtf8(isolate, argv[1], &entry->value);
  std::string name = blob->name.empty() ? "blob" : blob->name;
  if (argv.size() > 2 && !argv[2]->IsUndefined() &&
      !ConvertToUtf8(isolate, argv[2], &name)) {
    return false;
  }
  v8::Local<v8::Object> file = argv[1].As<v8::Object>();
  // A Blob, or a File under another name, becomes a new File.
  v8::Local<v8::FunctionTemplate> file_template = TemplateOf(isolate, kFile);
  // The template has to be asked because a File and a Blob have the same native kind.
  const bool is_file =
      !file_template.IsEmpty() && file_template->HasInstance(file);
  // A File that keeps its name is stored as the very object script passed, so get() returns that
  // object. Passing "b.txt" as the third argument for a file called a.txt makes a new File and
  // leaves the name of the original alone.
  if (!is_file || name != blob->name) {
    auto* made = new BlobObject();
    // Bytes and file position are copied together, so the new File works for either form of blob,
    // and a chosen file is not read here.
    made->bytes = blob->bytes;
    made->file_path = blob->file_path;
    made->file_offset = blob->file_offset;
    made->file_size = blob->file_size;
    made->type = blob->type;
    made->name = name;
    // A renamed File keeps its time. A plain Blob has none to keep, so it gets the current one.
    made->last_modified =
        is_file ? blob->last_modified
                : static_cast<double>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count());
    if (!NewObject(isolate, kFile, made).ToLocal(&file))
      return false;
  }
  entry->file.Reset(isolate, file);
  return true;
}

v8::Local<v8::Value> EntryValue(v8::Isolate* isolate,
                                const FormDataObject::Entry& entry) {
  if (entry.file.IsEmpty())
    return ToV8(isolate, entry.value);
  return entry.file.Get(isolate);
}

void ReturnFormIterator(Args* args, FormDataObject* form, int what) {
  // Unlike the iterators of Headers, these keep insertion order and leave repeated names apart.
  // `what` has the same meaning as in ReturnIterator.
  v8::Isolate* isolate = args->isolate();
  DomValuePairs pairs;
  for (const FormDataObject::Entry& entry : form->entries)
    pairs.emplace_back(ToV8(isolate, entry.name), EntryValue(isolate, entry));
  ReturnPairIterator(args, pairs, what);
}

// clang-format off
const DomMemberRow kFormDataMembers[] = {
    {"append", [](Holder h, Args* a) {
       FormDataObject* form = ThisFormData(h, a);
       FormDataObject::Entry entry;
       if (form && MakeEntry(a, &entry))
         form->entries.push_back(std::move(entry)); }, nullptr, nullptr},
    {"set", [](Holder h, Args* a) {
       FormDataObject* form = ThisFormData(h, a);
       FormDataObject::Entry entry;
       if (!form || !MakeEntry(a, &entry))
         return;
       auto& entries = form->entries;
       auto first = std::find_if(entries.begin(), entries.end(),
                                 [&](const auto& e) { return e.name == entry.name; });
       if (first == entries.end()) {
         entries.push_back(std::move(entry));
         return;
       }
       // Copied out because the next line moves `entry` away, and the erase below still needs the
       // name.
       const std::string name = entry.name;
       *first = std::move(entry);
       // Starts after the replaced entry, so the new value keeps the position of the first old one
       // and only later entries of that name go.
       entries.erase(std::remove_if(first + 1, entries.end(),
                                    [&](const auto& e) { return e.name == name; }),
                     entries.end()); }, nullptr, nullptr},
    {"get", [](Holder h, Args* a) {
       FormDataObject* form = ThisFormData(h, a);
       std::string name;
       if (!form || !NextString(a, &name))
         return;
       for (const auto& entry : form->entries) {
         if (entry.name == name) {
           a->SetReturnValue(EntryValue(a->isolate(), entry));
           return;
         }
       }
       a->SetReturnValue(v8::Null(a->isolate())); }, nullptr, nullptr},
    {"getAll", [](Holder h, Args* a) {
       FormDataObject* form = ThisFormData(h, a);
       std::string name;
       if (!form || !NextString(a, &name))
         return;
       v8::Local<v8::Context> context = a->isolate()->GetCurrentContext();
       // Stays empty for an unknown name, where get() answers null.
       v8::Local<v8::Array> all = v8::Array::New(a->isolate());
       uint32_t index = 0;
       for (const auto& entry : form->entries) {
         if (entry.name == name)
           all->Set(context, index++, EntryValue(a->isolate(), entry)).FromMaybe(false);
       }
       a->SetReturnValue(all); }, nullptr, nullptr},
    {"has", [](Holder h, Args* a) {
       FormDataObject* form = ThisFormData(h, a);
       std::string name;
       if (!form || !NextString(a, &name))
         return;
       a->Return(std::any_of(form->entries.begin(), form->entries.end(),
                             [&](const auto& e) { return e.name == name; })); },
     nullptr, nullptr},
    {"delete", [](Holder h, Args* a) {
       FormDataObject* form = ThisFormData(h, a);
       std::string name;
       if (!form || !NextString(a, &name))
         return;
       auto& entries = form->entries;
       entries.erase(std::remove_if(entries.begin(), entries.end(),
                                    [&](const auto& e) { return e.name == name; }),
                     entries.end()); }, nullptr, nullptr},
    {"forEach", [](Holder h, Args* a) {
       FormDataObject* form = ThisFormData(h, a);
       v8::Local<v8::Value> callback;
       if (!form)
         return;
       if (!a->GetNext(&callback) || !callback->IsFunction()) {
         ThrowTypeError(a->isolate(), "FormData.forEach: the callback must be a function.");
         return;
       }
       v8::Local<v8::Context> context = a->isolate()->GetCurrentContext();
       // The callback may append to the form or delete from it, which would invalidate iterators
       // into `entries`, so the loop walks this copy. Its handles also keep the files of deleted
       // entries alive until the end.
       std::vector<std::pair<std::string, v8::Local<v8::Value>>> snapshot;
       for (const auto& entry : form->entries)
         snapshot.emplace_back(entry.name, EntryValue(a->isolate(), entry));
       for (const auto& [name, value] : snapshot) {
         v8::Local<v8::Value> argv[] = {value, ToV8(a->isolate(), name), h};
         if (callback.As<v8::Function>()
                 ->Call(context, v8::Undefined(a->isolate()), 3, argv)
                 .IsEmpty()) {
           return;
         }
       } }, nullptr, nullptr},
    {"entries", [](Holder h, Args* a) {
       if (FormDataObject* f = ThisFormData(h, a)) ReturnFormIterator(a, f, 0); },
     nullptr, nullptr},
    {"keys", [](Holder h, Args* a) {
       if (FormDataObject* f = ThisFormData(h, a)) ReturnFormIterator(a, f, 1); },
     nullptr, nullptr},
    {"values", [](Holder h, Args* a) {
       if (FormDataObject* f = ThisFormData(h, a)) ReturnFormIterator(a, f, 2); },
     nullptr, nullptr},
};
// clang-format on

// ------------------------------------------------------------ Response

ResponseObject* ThisResponse(Holder holder, Args* args) {
  ResponseObject* response = ResponseOf(holder);
  if (!response)
    ThrowTypeError(args->isolate(), "Illegal invocation: not a Response.");
  return response;
}

// The stream `body` handed out for a Response or Request (an object with its
// `wrapper`), or undefined.
template <typename BodyOwner>
v8::Local<v8::Value> BodyStreamOf(v8::Isolate* isolate, BodyOwner* owner) {
  v8::Local<v8::Value> stream;
  // The stream is a private property of the script object, out of script's sight. The collector
  // follows it from there, so the native half has no handle to look after. Code that stores or
  // replaces the stream must use the same property name.
  v8::Local<v8::Object> wrapper = owner->wrapper.Get(isolate);
  if (wrapper.IsEmpty() ||
      !wrapper
           ->GetPrivate(isolate->GetCurrentContext(),
                        v8::Private::ForApi(isolate, ToV8(isolate, "body")))
           .ToLocal(&stream)) {
    return v8::Undefined(isolate);
  }
  return stream;
}

// The stream `body` of a Response or Request that has a body: the one handed
// out before, else a new stream of its bytes (cancelled when they were used),
// kept on `holder` for the next read.
template <typename BodyOwner>
void ReturnStoredBodyStream(Holder holder, Args* args, BodyOwner* owner) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> stream = BodyStreamOf(isolate, owner);
  // A value that is not an object means that no stream has been stored yet.
  if (stream->IsObject()) {
    args->SetReturnValue(stream);
    return;
  }
  v8::Local<v8::Object> made;
  // A body that was already read gives an empty stream, cancelled below, so script gets a stream
  // with nothing left in it and not a second copy of the bytes.
  if (!NewBytesReadableStream(isolate,
                              owner->body_used ? std::string() : owner->body)
           .ToLocal(&made)) {
    return;
  }
  if (owner->body_used)
    CancelReadableStream(made);
  // Stored so that the next read of `body` finds this stream and returns the same object.
  holder
      ->SetPrivate(isolate->GetCurrentContext(),
                   v8::Private::ForApi(isolate, ToV8(isolate, "body")), made)
      .FromMaybe(false);
  args->SetReturnValue(made);
}

bool BodyUsed(v8::Isolate* isolate, ResponseObject* response) {
  // A body is used up in one of two ways: text() and its like set the flag, while reading through
  // the stream leaves its mark on the stream alone, so both are asked.
  return response->body_used ||
         IsReadableStreamDisturbed(BodyStreamOf(isolate, response));
}

// The response's body as a stream of its bytes, the same object each time;
// null for an opaque response.
void ReturnBodyStream(Holder holder, Args* args, ResponseObject* response) {
  v8::Isolate* isolate = args->isolate();
  if (response->type == "opaque" || response->null_body) {
    args->SetReturnValue(v8::Null(isolate));
    return;
  }
  ReturnStoredBodyStream(holder, args, response);
}

bool TakeBody(Args* args, ResponseObject* response, std::string* body) {
  v8::Local<v8::Value> stream = BodyStreamOf(args->isolate(), response);
  // A locked stream has a reader that may take the bytes at some later time, so it blocks this way
  // of reading even while `bodyUsed` is still false.
  if (BodyUsed(args->isolate(), response) || IsReadableStreamLocked(stream)) {
    args->SetReturnValue(
        RejectedType(args->isolate(), "Response: the body was already read."));
    return false;
  }
  // The stream handed out ends: its bytes were read this way.
  CancelReadableStream(stream);
  // Set before the caller converts the bytes, so a body that does not parse as JSON counts as read
  // too.
  response->body_used = true;
  *body = std::move(response->body);
  // The value of a moved-from string is unspecified; clear() makes it empty.
  response->body.clear();
  return true;
}

enum class BodyAs { kText, kJson, kArrayBuffer, kBlob };

// The body bytes as `kind` asks (a Blob typed `type`); empty with an
// exception thrown when JSON does not parse.
v8::MaybeLocal<v8::Value> ConvertBody(v8::Isolate* isolate,
                                      BodyAs kind,
                                      std::string bytes,
                                      std::string type) {
  // Text and JSON go through Utf8Text and lose a byte order mark, while the array buffer and the
  // blob keep the bytes as they came.
  switch (kind) {
    case BodyAs::kText:
      return Utf8Text(isolate, bytes);
    case BodyAs::kJson:
      return v8::JSON::Parse(isolate->GetCurrentContext(),
                             Utf8Text(isolate, bytes));
    case BodyAs::kArrayBuffer:
      return BytesToArrayBuffer(isolate, bytes);
    case BodyAs::kBlob: {
      v8::Local<v8::Object> blob;
      if (!NewBlob(isolate, std::move(bytes), std::move(type)).ToLocal(&blob))
        return {};
      return blob;
    }
  }
  return {};
}

std::string ResponseContentType(v8::Isolate* isolate,
                                ResponseObject* response) {
  std::string type;
  if (HeadersObject* headers = HeadersOf(response->headers.Get(isolate))) {
    // Names in the list are lower case, so a plain comparison is enough, and Combined leaves at
    // most one entry for the name.
    for (const auto& [name, value] : Combined(headers)) {
      if (name == "content-type")
        type = ToLowerASCII(value);
    }
  }
  return type;
}

// Then-step of a streamed body read whole: the data holds the kind and the
// Blob type.
void ConvertGatheredBody(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // ReadBodyAs packs this array: element 0 is the BodyAs value as an integer, element 1 the type
  // for a Blob. The order has to match there and here.
  v8::Local<v8::Array> data = info.Data().As<v8::Array>();
  v8::Local<v8::Value> kind_value, type_value;
  if (!data->Get(context, 0).ToLocal(&kind_value) ||
      !data->Get(context, 1).ToLocal(&type_value) || info.Length() < 1 ||
      !info[0]->IsArrayBuffer()) {
    return;
  }
  std::shared_ptr<v8::BackingStore> store =
      info[0].As<v8::ArrayBuffer>()->GetBackingStore();
  std::string bytes(static_cast<const char*>(store->Data()),
                    store->ByteLength());
  v8::Local<v8::Value> converted;
  // When JSON does not parse, the exception stays pending. Thrown inside a then-step, it rejects
  // the promise that ReadBodyAs returned.
  if (ConvertBody(isolate,
                  static_cast<BodyAs>(kind_value.As<v8::Int32>()->Value()),
                  std::move(bytes), ToUtf8(isolate, type_value))
          .ToLocal(&converted)) {
    info.GetReturnValue().Set(converted);
  }
}

// text(), json(), arrayBuffer() and blob(): a promise for the body read
// once; a streamed body is read to its end first.
void ReadBodyAs(Holder holder, Args* args, BodyAs kind) {
  ResponseObject* response = ThisResponse(holder, args);
  if (!response)
    return;
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Worked out for blob() alone, as the other kinds make no use of a type.
  const std::string type =
      kind == BodyAs::kBlob ? ResponseContentType(isolate, response) : "";
  if (response->streamed) {
    v8::Local<v8::Value> stream = BodyStreamOf(isolate, response);
    if (BodyUsed(isolate, response) || IsReadableStreamLocked(stream) ||
        !stream->IsObject()) {
      args->SetReturnValue(
          RejectedType(isolate, "Response: the body was already read."));
      return;
    }
    // Set at once although the bytes arrive later, so a second text() made before the first has
    // finished is refused.
    response->body_used = true;
    v8::Local<v8::Array> data = v8::Array::New(isolate, 2);
    data->Set(context, 0, v8::Integer::New(isolate, int(kind)))
        .FromMaybe(false);
    data->Set(context, 1, ToV8(isolate, type)).FromMaybe(false);
    v8::Local<v8::Function> convert;
    v8::Local<v8::Promise> converted;
    // The stream is gathered into one array buffer, up to the body limit, which
    // ConvertGatheredBody receives. With no handler for failure, a stream that errors passes its
    // reason on to the returned promise.
    if (!v8::Function::New(context, ConvertGatheredBody, data)
             .ToLocal(&convert) ||
        !ReadAllOfReadableStream(stream.As<v8::Object>(), kMaxFetchBodyBytes)
             ->Then(context, convert)
             .ToLocal(&converted)) {
      return;
    }
    args->SetReturnValue(converted);
    return;
  }
  std::string body;
  if (!TakeBody(args, response, &body))
    return;
  // JSON parsing can throw. The exception is taken out before Reset drops it and is then handed to
  // script as a rejection.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> converted;
  if (ConvertBody(isolate, kind, std::move(body), type).ToLocal(&converted)) {
    args->SetReturnValue(Resolved(isolate, converted));
    return;
  }
  if (!try_catch.HasCaught())
    return;
  v8::Local<v8::Value> error = try_catch.Exception();
  try_catch.Reset();
  args->SetReturnValue(Rejected(isolate, error));
}

void ResponseConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate, "Response must be called with new.");
    return;
  }
  if (constructing_internally)
    return;
  auto* response = new ResponseObject();
  Attach(isolate, info.This(), response);
  // new Response() and new Response(null) have no body and answer null for `body`; new
  // Response("") has an empty one and hands out a stream for it.
  response->null_body = info[0]->IsNullOrUndefined();
  auto* headers = new HeadersObject();
  v8::Local<v8::Object> headers_object;
  if (!NewObject(isolate, kHeaders, headers).ToLocal(&headers_object))
    return;
  // From here on the strong handle keeps the Headers object alive, and with it the raw `headers`
  // pointer used below.
  response->headers.Reset(isolate, headers_object);
  v8::Local<v8::Value> init = info[1];
  if (init->IsObject()) {
    v8::Local<v8::Object> options = init.As<v8::Object>();
    v8::Local<v8::Value> status = Get(options, "status");
    if (!status.IsEmpty() && !status->IsUndefined()) {
      double value = 0;
      if (!status->NumberValue(isolate->GetCurrentContext()).To(&value))
        return;
      // Written as a negated range so that NaN fails it before int(value) is evaluated, which
      // would be undefined for NaN. 200.5 is within the range but differs from int(200.5), which
      // is 200, and is refused by the second test.
      if (!(value >= 200 && value <= 599) || value != int(value)) {
        isolate->ThrowException(v8::Exception::RangeError(
            ToV8(isolate, "Response: the status must be 200 to 599.")));
        return;
      }
      response->status = int(value);
    }
    v8::Local<v8::Value> text = Get(options, "statusText");
    if (!text.IsEmpty() && !text->IsUndefined() &&
        !ConvertToUtf8(isolate, text, &response->status_text)) {
      return;
    }
    v8::Local<v8::Value> init_headers = Get(options, "headers");
    // Empty means that reading the property threw. Undefined is passed on, and FillHeaders takes
    // it as no headers.
    if (init_headers.IsEmpty() ||
        !FillHeaders(isolate, headers, init_headers)) {
      return;
    }
  }
  // Tested ahead of BodyBytes, which does not know streams and would send the string form of the
  // object.
  if (IsReadableStream(info[0])) {
    // The body is read from the stream when script asks for it.
    if (IsReadableStreamLocked(info[0]) || IsReadableStreamDisturbed(info[0])) {
      ThrowTypeError(isolate,
                     "Response: the body stream is locked or was read.");
      return;
    }
    // From now on the reading methods go to the stream, so it is stored under the private name
    // that BodyStreamOf looks for.
    response->streamed = true;
    info.This()
        ->SetPrivate(isolate->GetCurrentContext(),
                     v8::Private::ForApi(isolate, ToV8(isolate, "body")),
                     info[0])
        .FromMaybe(false);
  } else if (!info[0]->IsNullOrUndefined()) {
    std::string content_type;
    if (!BodyBytes(isolate, info[0], &response->body, &content_type))
      return;
    size_t index = 0;
    // A content-type from the init wins over the one the body implies, which is why the init's
    // headers are filled in first. new Response("x") without headers gets
    // text/plain;charset=UTF-8.
    if (!content_type.empty() && !HeaderIndex(headers, "content-type", &index))
      headers->list.emplace_back("content-type", content_type);
  }
}

// clang-format off
const DomMemberRow kResponseMembers[] = {
    {"status", nullptr, [](Holder h, Args* a) {
       if (ResponseObject* r = ThisResponse(h, a)) a->Return(r->status); }, nullptr},
    {"ok", nullptr, [](Holder h, Args* a) {
       if (ResponseObject* r = ThisResponse(h, a))
         a->Return(r->status >= 200 && r->status <= 299); }, nullptr},
    {"statusText", nullptr, [](Holder h, Args* a) {
       if (ResponseObject* r = ThisResponse(h, a)) a->Return(r->status_text); },
     nullptr},
    {"url", nullptr, [](Holder h, Args* a) {
       if (ResponseObject* r = ThisResponse(h, a)) a->Return(r->url); }, nullptr},
    {"type", nullptr, [](Holder h, Args* a) {
       if (ResponseObject* r = ThisResponse(h, a)) a->Return(r->type); }, nullptr},
    {"redirected", nullptr, [](Holder h, Args* a) {
       if (ResponseObject* r = ThisResponse(h, a)) a->Return(r->redirected); },
     nullptr},
    {"bodyUsed", nullptr, [](Holder h, Args* a) {
       if (ResponseObject* r = ThisResponse(h, a))
         a->Return(BodyUsed(a->isolate(), r)); },
     nullptr},
    {"body", nullptr, [](Holder h, Args* a) {
       if (ResponseObject* r = ThisResponse(h, a)) ReturnBodyStream(h, a, r); },
     nullptr},
    {"headers", nullptr, [](Holder h, Args* a) {
       if (ResponseObject* r = ThisResponse(h, a))
         a->SetReturnValue(r->headers.Get(a->isolate())); }, nullptr},
    {"text", [](Holder h, Args* a) { ReadBodyAs(h, a, BodyAs::kText); },
     nullptr, nullptr},
    {"json", [](Holder h, Args* a) { ReadBodyAs(h, a, BodyAs::kJson); },
     nullptr, nullptr},
    {"arrayBuffer", [](Holder h, Args* a) {
       ReadBodyAs(h, a, BodyAs::kArrayBuffer); }, nullptr, nullptr},
    {"blob", [](Holder h, Args* a) { ReadBodyAs(h, a, BodyAs::kBlob); },
     nullptr, nullptr},
    {"clone", [](Holder h, Args* a) {
       ResponseObject* r = ThisResponse(h, a);
       if (!r)
         return;
       // A clone has to be made before the body is read: once it is used or has a reader, its
       // bytes can no longer be shared out.
       if (BodyUsed(a->isolate(), r) ||
           IsReadableStreamLocked(BodyStreamOf(a->isolate(), r))) {
         ThrowTypeError(a->isolate(), "Response: the body was already read.");
         return;
       }
       HeadersObject* headers = HeadersOf(r->headers.Get(a->isolate()));
       v8::Local<v8::Object> headers_copy, copy;
       // The clone gets a Headers of its own with the same guard, so a change to one does not show
       // in the other and the copy for a fetched response stays immutable.
       if (!headers ||
           !NewHeaders(a->isolate(), headers->list, headers->guard)
                .ToLocal(&headers_copy)) {
         return;
       }
       // Owned by hand until NewObject takes it over: the early return below has to delete it, and
       // nothing after NewObject may.
       auto* clone = new ResponseObject();
       clone->status = r->status;
       clone->status_text = r->status_text;
       clone->url = r->url;
       clone->type = r->type;
       clone->redirected = r->redirected;
       clone->body = r->body;
       clone->null_body = r->null_body;
       clone->headers.Reset(a->isolate(), headers_copy);
       v8::Local<v8::Object> stream_copy;
       if (r->streamed) {
         // The body is teed: this response reads one branch, the clone the
         // other.
         v8::Local<v8::Value> stream = BodyStreamOf(a->isolate(), r);
         v8::Local<v8::Object> kept;
         if (!stream->IsObject() ||
             !SplitReadableStream(stream.As<v8::Object>(), &kept,
                                  &stream_copy)) {
           delete clone;
           return;
         }
         // The stream that was split cannot be read any more, so this response needs its branch in
         // the old one's place.
         h->SetPrivate(a->isolate()->GetCurrentContext(),
                       v8::Private::ForApi(a->isolate(),
                                           ToV8(a->isolate(), "body")),
                       kept)
             .FromMaybe(false);
         clone->streamed = true;
       }
       if (NewObject(a->isolate(), kResponse, clone).ToLocal(&copy)) {
         // The property lives on the script object, so it can be set only once NewObject has made
         // that.
         if (!stream_copy.IsEmpty()) {
           copy->SetPrivate(a->isolate()->GetCurrentContext(),
                            v8::Private::ForApi(a->isolate(),
                                                ToV8(a->isolate(), "body")),
                            stream_copy)
               .FromMaybe(false);
         }
         a->SetReturnValue(copy);
       } }, nullptr, nullptr},
};
// clang-format on

// ------------------------------------------------ AbortController/Signal

SignalObject* ThisSignal(Holder holder, Args* args) {
  SignalObject* signal = SignalOf(holder);
  if (!signal)
    ThrowTypeError(args->isolate(), "Illegal invocation: not an AbortSignal.");
  return signal;
}

void SignalConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Signals come only from AbortController.
  if (!constructing_internally)
    ThrowTypeError(info.GetIsolate(), "Illegal constructor");
}

void Abort(v8::Isolate* isolate,
           v8::Local<v8::Object> signal_object,
           v8::Local<v8::Value> reason) {
  SignalObject* signal = SignalOf(signal_object);
  // A second abort does nothing, so the first reason stays. As the flag is set before listeners
  // run, an abort() made from inside a listener returns here too.
  if (!signal || signal->aborted)
    return;
  signal->aborted = true;
  // There has to be a reason, since AbortLoadsOf rejects with it and throwIfAborted throws it.
  if (reason.IsEmpty() || reason->IsUndefined())
    reason = AbortError(isolate);
  signal->reason.Reset(isolate, reason);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Loads are stopped and their promises rejected before the listeners are called, so a listener
  // finds its fetch already ended.
  if (DomScriptContext* dom = DomScriptContext::From(context))
    dom->fetch_loads()->AbortLoadsOf(signal_object, reason);
  // Listeners get an event-like object naming the signal.
  v8::Local<v8::Object> event = v8::Object::New(isolate);
  event
      ->CreateDataProperty(context, ToV8(isolate, "type"),
                           ToV8(isolate, "abort"))
      .FromMaybe(false);
  event->CreateDataProperty(context, ToV8(isolate, "target"), signal_object)
      .FromMaybe(false);
  // The functions are collected before the first call, so a listener that adds or removes others
  // does not change this round. onabort goes first, then the listeners in the order they were
  // added.
  std::vector<v8::Local<v8::Function>> callbacks;
  if (!signal->onabort.IsEmpty()) {
    v8::Local<v8::Value> handler = signal->onabort.Get(isolate);
    if (handler->IsFunction())
      callbacks.push_back(handler.As<v8::Function>());
  }
  for (const auto& listener : signal->listeners)
    callbacks.push_back(listener.Get(isolate));
  for (v8::Local<v8::Function> callback : callbacks) {
    // Each call has a TryCatch of its own: a listener that throws is reported, and the next one
    // still runs.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> argv[] = {event};
    if (callback->Call(context, signal_object, 1, argv).IsEmpty() &&
        try_catch.HasCaught()) {
      if (DomScriptContext* dom = DomScriptContext::From(context))
        dom->ReportException(try_catch.Exception());
    }
  }
}

// clang-format off
const DomMemberRow kSignalMembers[] = {
    {"aborted", nullptr, [](Holder h, Args* a) {
       if (SignalObject* s = ThisSignal(h, a)) a->Return(s->aborted); }, nullptr},
    {"reason", nullptr, [](Holder h, Args* a) {
       if (SignalObject* s = ThisSignal(h, a)) {
         if (s->reason.IsEmpty())
           a->SetReturnValue(v8::Undefined(a->isolate()));
         else
           a->SetReturnValue(s->reason.Get(a->isolate()));
       } }, nullptr},
    {"onabort", nullptr,
     [](Holder h, Args* a) {
       if (SignalObject* s = ThisSignal(h, a)) {
         if (s->onabort.IsEmpty())
           a->SetReturnValue(v8::Null(a->isolate()));
         else
           a->SetReturnValue(s->onabort.Get(a->isolate()));
       } },
     [](Holder h, Args* a) {
       SignalObject* s = ThisSignal(h, a);
       v8::Local<v8::Value> handler;
       if (!s || !a->GetNext(&handler))
         return;
       // Anything but a function clears the handler, so onabort = null removes it.
       if (handler->IsFunction())
         s->onabort.Reset(a->isolate(), handler);
       else
         s->onabort.Reset(); }},
    {"addEventListener", [](Holder h, Args* a) {
       SignalObject* s = ThisSignal(h, a);
       std::string type;
       v8::Local<v8::Value> callback;
       if (!s || !NextString(a, &type) || !a->GetNext(&callback))
         return;
       // Other event types are ignored without an error, as a signal sends nothing but "abort".
       if (type != "abort" || !callback->IsFunction())
         return;
       // Adding the same function twice keeps it once, so it is called once per abort.
       for (const auto& listener : s->listeners) {
         if (listener.Get(a->isolate())->StrictEquals(callback))
           return;
       }
       s->listeners.emplace_back(a->isolate(), callback.As<v8::Function>()); },
     nullptr, nullptr},
    {"removeEventListener", [](Holder h, Args* a) {
       SignalObject* s = ThisSignal(h, a);
       std::string type;
       v8::Local<v8::Value> callback;
       if (!s || !NextString(a, &type) || !a->GetNext(&callback))
         return;
       auto& list = s->listeners;
       list.erase(std::remove_if(list.begin(), list.end(),
                                 [&](const v8::Global<v8::Function>& l) {
                                   return l.Get(a->isolate())->StrictEquals(callback);
                                 }),
                  list.end()); }, nullptr, nullptr},
    {"throwIfAborted", [](Holder h, Args* a) {
       SignalObject* s = ThisSignal(h, a);
       if (s && s->aborted)
         a->isolate()->ThrowException(s->reason.Get(a->isolate())); },
     nullptr, nullptr},
};
// clang-format on

void ControllerConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate, "AbortController must be called with new.");
    return;
  }
  if (constructing_internally)
    return;
  auto* controller = new ControllerObject();
  Attach(isolate, info.This(), controller);
  v8::Local<v8::Object> signal;
  // The signal is made along with the controller and not replaced later, so the `signal` getter
  // returns one object from start to end.
  if (NewObject(isolate, kSignal, new SignalObject()).ToLocal(&signal))
    controller->signal.Reset(isolate, signal);
}

ControllerObject* ThisController(Holder holder, Args* args) {
  ControllerObject* controller = ControllerOf(holder);
  if (!controller)
    ThrowTypeError(args->isolate(),
                   "Illegal invocation: not an AbortController.");
  return controller;
}

// clang-format off
const DomMemberRow kControllerMembers[] = {
    {"signal", nullptr, [](Holder h, Args* a) {
       if (ControllerObject* c = ThisController(h, a))
         a->SetReturnValue(c->signal.Get(a->isolate())); }, nullptr},
    {"abort", [](Holder h, Args* a) {
       ControllerObject* c = ThisController(h, a);
       if (!c)
         return;
       v8::Local<v8::Value> reason;
       // abort() without an argument passes undefined, which Abort replaces with an AbortError.
       if (a->next() >= a->Length() || !a->GetNext(&reason))
         reason = v8::Undefined(a->isolate());
       Abort(a->isolate(), c->signal.Get(a->isolate()), reason); },
     nullptr, nullptr},
};
// clang-format on

// ------------------------------------------------------------- Request

void FetchCall(Holder, Args* args);

RequestObject* ThisRequest(Holder holder, Args* args) {
  RequestObject* request = RequestOf(holder);
  if (!request)
    ThrowTypeError(args->isolate(), "Illegal invocation: not a Request.");
  return request;
}


// Whether the body can no longer be read: it was, or the stream handed out
// for it was read or has a reader.
bool RequestBodyTaken(v8::Isolate* isolate, RequestObject* request) {
  v8::Local<v8::Value> stream = BodyStreamOf(isolate, request);
  return request->body_used || IsReadableStreamDisturbed(stream) ||
         IsReadableStreamLocked(stream);
}

// Marks the body read another way: the stream handed out ends.
void TakeRequestBody(v8::Isolate* isolate, RequestObject* request) {
  CancelReadableStream(BodyStreamOf(isolate, request));
  // A request without a body stays unused, so it can be given to fetch again; one that had a body
  // is used up.
  request->body_used = request->has_body;
}

// `body`: null without a body, else a stream of its bytes (the same
// object each time).
void ReturnRequestBodyStream(Holder holder,
                             Args* args,
                             RequestObject* request) {
  v8::Isolate* isolate = args->isolate();
  if (!request->has_body) {
    args->SetReturnValue(v8::Null(isolate));
    return;
  }
  ReturnStoredBodyStream(holder, args, request);
}

// An init object for fetch with what `request` holds: fetch(request, init)
// applies `init` over it.
v8::Local<v8::Object> InitOfRequest(v8::Isolate* isolate,
                                    RequestObject* request) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> init = v8::Object::New(isolate);
  auto set = [&](const char* name, v8::Local<v8::Value> value) {
    init->CreateDataProperty(context, ToV8(isolate, name), value)
        .FromMaybe(false);
  };
  set("method", ToV8(isolate, request->method));
  set("credentials", ToV8(isolate, request->credentials));
  set("mode", ToV8(isolate, request->mode));
  if (!request->headers.IsEmpty())
    set("headers", request->headers.Get(isolate));
  if (!request->signal.IsEmpty())
    set("signal", request->signal.Get(isolate));
  v8::Local<v8::Object> body;
  // The body travels as a blob with no type, so BodyBytes implies no content type for it. The type
  // worked out when the Request was made is already among its headers.
  if (request->has_body &&
      NewBlob(isolate, request->body, std::string()).ToLocal(&body)) {
    set("body", body);
  }
  return init;
}

// Set while clone() makes its copy: the original keeps its body.
thread_local bool cloning_request = false;

// new Request(input, init): checked as fetch checks them; the URL is
// resolved against the document's base. A request made from another takes
// its body (unless the init gives one), and the other's body is then used.
void RequestConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate, "Request must be called with new.");
    return;
  }
  if (constructing_internally)
    return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  auto* request = new RequestObject();
  Attach(isolate, info.This(), request);
  if (info.Length() == 0) {
    ThrowTypeError(isolate, "Request: a URL is needed.");
    return;
  }
  RequestObject* from = RequestOf(info[0]);
  // Decided here but carried out at the very end, so the other request keeps its body when a later
  // check throws.
  bool takes_body_of_from = from && from->has_body && !cloning_request;
  std::string input;
  if (from) {
    // Applies to a clone as well, since clone() comes through this constructor: a request whose
    // body was read cannot be cloned.
    if (RequestBodyTaken(isolate, from)) {
      ThrowTypeError(isolate, "Request: the body was already read.");
      return;
    }
    request->url = from->url;
    request->method = from->method;
    request->credentials = from->credentials;
    request->mode = from->mode;
    request->body = from->body;
    request->has_body = from->has_body;
    // The signal is shared and not copied, so aborting it stops fetches made from either request.
    if (!from->signal.IsEmpty())
      request->signal.Reset(isolate, from->signal.Get(isolate));
  } else {
    if (!ConvertToUtf8(isolate, info[0], &input))
      return;
    CanonicalUrl url = ResolveRequestUrl(FetchEnvironmentOf(context), input);
    if (!url.is_valid()) {
      ThrowTypeError(isolate, "Request: '" + input + "' is not a valid URL.");
      return;
    }
    // The resolved form is kept, so a later change of the document's base does not move the
    // request.
    request->url = url.spec();
  }
  auto* headers = new HeadersObject();
  // Set before the fill, so forbidden names are dropped from the init as well as from later append
  // and set calls.
  headers->guard = HeadersGuard::kRequest;
  v8::Local<v8::Object> headers_object;
  if (!NewObject(isolate, kHeaders, headers).ToLocal(&headers_object))
    return;
  request->headers.Reset(isolate, headers_object);
  v8::Local<v8::Value> init_headers;
  // These are only a starting point: headers in the init replace them as a whole and are not
  // merged with them.
  if (from && !from->headers.IsEmpty())
    init_headers = from->headers.Get(isolate);
  v8::Local<v8::Value> init = info[1];
  if (init->IsObject()) {
    v8::Local<v8::Object> options = init.As<v8::Object>();
    // An absent option is undefined and leaves `out` as it is, either at its default or at the
    // value taken from the other request. False means that an exception is pending.
    auto text_option = [&](const char* name, std::string* out) {
      v8::Local<v8::Value> value = Get(options, name);
      return !value.IsEmpty() &&
             (value->IsUndefined() || ConvertToUtf8(isolate, value, out));
    };
    if (!text_option("method", &request->method) ||
        !text_option("credentials", &request->credentials) ||
        !text_option("mode", &request->mode)) {
      return;
    }
    request->method = NormalizeRequestMethod(std::move(request->method));
    // A method name follows the same token syntax as a header name, so the header check serves for
    // both. It is applied to the normalized method, the form that is stored.
    if (!IsValidHeaderName(request->method) ||
        IsForbiddenRequestMethod(request->method)) {
      ThrowTypeError(isolate, "Request: '" + request->method +
                                  "' is not an allowed method.");
      return;
    }
    if (!IsRequestCredentials(request->credentials)) {
      ThrowTypeError(
          isolate,
          "Request: credentials must be omit, same-origin or include.");
      return;
    }
    if (!IsRequestMode(request->mode)) {
      ThrowTypeError(isolate,
                     "Request: mode must be cors, no-cors or same-origin.");
      return;
    }
    v8::Local<v8::Value> given_headers = Get(options, "headers");
    if (given_headers.IsEmpty())
      return;
    if (!given_headers->IsUndefined())
      init_headers = given_headers;
    v8::Local<v8::Value> signal = Get(options, "signal");
    if (signal.IsEmpty())
      return;
    // Undefined keeps the signal of the other request, null removes it, and an AbortSignal
    // replaces it.
    if (!signal->IsUndefined()) {
      if (!signal->IsNull() && !SignalOf(signal)) {
        ThrowTypeError(isolate, "Request: signal must be an AbortSignal.");
        return;
      }
      if (signal->IsNull())
        request->signal.Reset();
      else
        request->signal.Reset(isolate, signal.As<v8::Object>());
    }
    v8::Local<v8::Value> body = Get(options, "body");
    if (body.IsEmpty())
      return;
    if (!body->IsNullOrUndefined()) {
      std::string content_type;
      if (!BodyBytes(isolate, body, &request->body, &content_type))
        return;
      // The init brought a body of its own, so the other request keeps its body and stays
      // readable.
      takes_body_of_from = false;
      if (request->body.size() > kMaxFetchBodyBytes) {
        ThrowTypeError(
            isolate,
            "Request: the body is larger than the renderer's limit of "
            "256 MiB.");
        return;
      }
      request->has_body = true;
      // Put straight into the list for now; whether it stays is settled below, when the given
      // headers are filled in.
      if (!content_type.empty())
        headers->list.emplace_back("content-type", content_type);
    }
  }
  if (!init_headers.IsEmpty()) {
    // The implied content-type steps aside while the given headers are filled in and comes back
    // only if they name none. With the body "x" and a given content-type of application/json, the
    // list ends with application/json alone.
    std::vector<std::pair<std::string, std::string>> implied =
        std::move(headers->list);
    headers->list.clear();
    if (!FillHeaders(isolate, headers, init_headers))
      return;
    size_t index = 0;
    for (auto& header : implied) {
      if (!HeaderIndex(headers, header.first, &index))
        headers->list.push_back(std::move(header));
    }
  }
  // Checked once the init has been applied, because method and body can come from either side: new
  // Request(post, {method: "GET"}) fails here when `post` has a body.
  if (request->has_body &&
      (request->method == "GET" || request->method == "HEAD")) {
    ThrowTypeError(isolate,
                   "Request: a GET or HEAD request cannot have a body.");
    return;
  }
  // The body moved into the new request: the other can no longer be read.
  if (takes_body_of_from)
    TakeRequestBody(isolate, from);
}

// clang-format off
const DomMemberRow kRequestMembers[] = {
    {"url", nullptr, [](Holder h, Args* a) {
       if (RequestObject* r = ThisRequest(h, a)) a->Return(r->url); }, nullptr},
    {"method", nullptr, [](Holder h, Args* a) {
       if (RequestObject* r = ThisRequest(h, a)) a->Return(r->method); }, nullptr},
    {"credentials", nullptr, [](Holder h, Args* a) {
       if (RequestObject* r = ThisRequest(h, a)) a->Return(r->credentials); },
     nullptr},
    {"mode", nullptr, [](Holder h, Args* a) {
       if (RequestObject* r = ThisRequest(h, a)) a->Return(r->mode); }, nullptr},
    {"headers", nullptr, [](Holder h, Args* a) {
       if (RequestObject* r = ThisRequest(h, a))
         a->SetReturnValue(r->headers.Get(a->isolate())); }, nullptr},
    {"signal", nullptr, [](Holder h, Args* a) {
       RequestObject* r = ThisRequest(h, a);
       if (!r)
         return;
       if (r->signal.IsEmpty())
         a->SetReturnValue(v8::Null(a->isolate()));
       else
         a->SetReturnValue(r->signal.Get(a->isolate())); }, nullptr},
    {"bodyUsed", nullptr, [](Holder h, Args* a) {
       if (RequestObject* r = ThisRequest(h, a)) {
         // A stream that is locked but not yet read does not count here, although RequestBodyTaken
         // refuses such a request for text() and fetch.
         a->Return(r->body_used || IsReadableStreamDisturbed(
                                       BodyStreamOf(a->isolate(), r)));
       } },
     nullptr},
    {"body", nullptr, [](Holder h, Args* a) {
       if (RequestObject* r = ThisRequest(h, a))
         ReturnRequestBodyStream(h, a, r); },
     nullptr},
    {"text", [](Holder h, Args* a) {
       RequestObject* r = ThisRequest(h, a);
       if (!r)
         return;
       if (RequestBodyTaken(a->isolate(), r)) {
         a->SetReturnValue(
             RejectedType(a->isolate(), "Request: the body was already read."));
         return;
       }
       // Marks the body as used but leaves the bytes in place, so the next line can still read
       // them.
       TakeRequestBody(a->isolate(), r);
       a->SetReturnValue(Resolved(a->isolate(), Utf8Text(a->isolate(), r->body))); },
     nullptr, nullptr},
    {"clone", [](Holder h, Args* a) {
       RequestObject* r = ThisRequest(h, a);
       if (!r)
         return;
       v8::Isolate* isolate = a->isolate();
       v8::Local<v8::Context> context = isolate->GetCurrentContext();
       v8::Local<v8::FunctionTemplate> made_from = TemplateOf(isolate, kRequest);
       v8::Local<v8::Function> constructor;
       v8::Local<v8::Object> copy;
       v8::Local<v8::Value> argv[] = {h};
       // The copy is made by the ordinary constructor with this request as its input, so the URL,
       // headers and signal are taken over as in new Request(other). The flag is set around that
       // one call and keeps the original's body from being marked as read.
       cloning_request = true;
       const bool made =
           !made_from.IsEmpty() &&
           made_from->GetFunction(context).ToLocal(&constructor) &&
           constructor->NewInstance(context, 1, argv).ToLocal(&copy);
       cloning_request = false;
       if (made)
         a->SetReturnValue(copy); }, nullptr, nullptr},
};
// clang-format on

// --------------------------------------------------------------- fetch

// Response headers script of a document sees from another origin's cors
// response: the safelisted ones and those the server exposes.
bool IsExposedResponseHeader(const std::string& name,
                             const std::string& expose) {
  static constexpr std::string_view kSafelisted[] = {
      "cache-control", "content-language", "content-length", "content-type",
      "expires",       "last-modified",    "pragma"};
  // `name` is compared as it is and must be lower case, which is how FilterShownHeaders passes it.
  if (std::find(std::begin(kSafelisted), std::end(kSafelisted), name) !=
      std::end(kSafelisted)) {
    return true;
  }
  // Walks the items between commas. The last item runs to the end of the list, after which `start`
  // is size + 1 and the loop ends. "x-a, X-B" gives the items "x-a" and "x-b".
  size_t start = 0;
  while (start <= expose.size()) {
    size_t end = expose.find(',', start);
    if (end == std::string::npos)
      end = expose.size();
    std::string item = ToLowerASCII(std::string(
        TrimString(expose.substr(start, end - start), " \t\r\n", TRIM_ALL)));
    if (item == name || item == "*")
      return true;
    start = end + 1;
  }
  return false;
}

std::string ResponseHeaderValue(const SubresourceResponseRecord& response,
                                const std::string& name) {
  // Joins repeated headers with commas, so a list such as the allowed methods may be spread over
  // several of them. `name` has to be lower case; the header's own name is lowered for the
  // comparison.
  std::string value;
  for (const SubresourceHeaderRecord& header : response.headers) {
    if (ToLowerASCII(header.name) != name)
      continue;
    if (!value.empty())
      value += ", ";
    value += header.value;
  }
  return value;
}

// Whether a comma list (of methods or header names, ASCII case-insensitive
// unless `exact`) allows `item`; "*" allows all unless credentials went.
bool ListAllows(const std::string& list,
                const std::string& item,
                bool credentials,
                bool exact) {
  // With `exact`, "GET, PUT" allows PUT but not put; without it case does not matter. When
  // credentials were sent, "*" is an entry like the others, so the item itself has to be listed.
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos)
      end = list.size();
    std::string entry = std::string(
        TrimString(list.substr(start, end - start), " \t\r\n", TRIM_ALL));
    if ((entry == "*" && !credentials) ||
        (exact ? entry == item : ToLowerASCII(entry) == ToLowerASCII(item))) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

// Gives other callers the same conversion as fetch. For an array buffer or a view the content type
// keeps what it held before, and false leaves an exception pending.
bool DomFetchBodyFrom(v8::Isolate* isolate,
                      v8::Local<v8::Value> value,
                      DomFetchBody* body) {
  return BodyBytes(isolate, value, &body->bytes, &body->content_type);
}

v8::MaybeLocal<v8::Object> DomNewChosenFile(v8::Isolate* isolate,
                                            const std::string& path,
                                            uint64_t size,
                                            double last_modified) {
  return NewChosenFile(isolate, path, size, last_modified);
}

std::string DomFileTypeFromName(const std::string& name) {
  return FileTypeFromName(name);
}

v8::MaybeLocal<v8::Object> DomNewFileList(
    v8::Isolate* isolate,
    const std::vector<v8::Local<v8::Object>>& files) {
  auto* list = new FileListObject();
  // Strong handles to the given File objects, so list[0] is the same object on each read.
  for (v8::Local<v8::Object> file : files)
    list->files.emplace_back(isolate, file);
  return NewObject(isolate, kFileList, list);
}

std::string DomMultipartBoundary() {
  return NewBoundary();
}

std::string DomMultipartName(const std::string& name) {
  return EscapeFormName(name);
}

// False has two meanings that `read_failed` separates: when it is unset the value is no Blob and
// nothing was thrown; when it is set the bytes could not be read and the TypeError is pending.
// `type` is written on success only.
bool DomBlobContents(v8::Isolate* isolate,
                     v8::Local<v8::Value> value,
                     std::string* bytes,
                     std::string* type,
                     bool* read_failed) {
  *read_failed = false;
  BlobObject* blob = BlobOf(value);
  if (!blob)
    return false;
  if (!LoadBlobBytes(isolate, blob, bytes)) {
    *read_failed = true;
    return false;
  }
  *type = blob->type;
  return true;
}

// Has three answers: nullopt when the value is no Blob at all, an empty string for a Blob or for a
// File made from bytes, and the path for a chosen file.
std::optional<std::string> DomFilePathOf(v8::Isolate* isolate,
                                         v8::Local<v8::Value> value) {
  BlobObject* blob = BlobOf(value);
  if (!blob)
    return std::nullopt;
  // A Blob sliced from a chosen file is not that file.
  v8::Local<v8::FunctionTemplate> file_template = TemplateOf(isolate, kFile);
  if (file_template.IsEmpty() || !file_template->HasInstance(value))
    return std::string();
  return blob->file_path;
}

v8::MaybeLocal<v8::Object> DomNewBlob(v8::Isolate* isolate,
                                      std::string bytes,
                                      std::string type) {
  return NewBlob(isolate, std::move(bytes), std::move(type));
}

v8::MaybeLocal<v8::Object> DomCopyBlob(v8::Isolate* isolate,
                                       v8::Local<v8::Value> value) {
  BlobObject* source = BlobOf(value);
  if (!source)
    return {};
  v8::Local<v8::FunctionTemplate> file = TemplateOf(isolate, kFile);
  const bool is_file = !file.IsEmpty() && file->HasInstance(value);
  auto* copy = new BlobObject();
  copy->bytes = source->bytes;
  copy->type = source->type;
  copy->name = source->name;
  copy->last_modified = source->last_modified;
  return NewObject(isolate, is_file ? kFile : kBlob, copy);
}

// Judges method and headers alone; whether the request crosses origins is for the caller to test,
// as Start does. POST with safelisted headers needs no preflight, while PUT, or one header that is
// not safelisted, does.
bool FetchNeedsPreflight(const std::string& method,
                         const std::vector<SubresourceHeaderRecord>& headers) {
  if (!IsCorsSafelistedMethod(method))
    return true;
  for (const SubresourceHeaderRecord& header : headers) {
    if (!IsCorsSafelistedRequestHeader(ToLowerASCII(header.name), header.value))
      return true;
  }
  return false;
}

// Drops from `head` what script of the document may not see of the
// response's headers.
void FilterShownHeaders(const DomFetchLoads::Request& request,
                        SubresourceResponseRecord* head) {
  // Read before the loop, which moves names and values out of the list this searches.
  const std::string expose =
      ResponseHeaderValue(*head, "access-control-expose-headers");
  // The exposure rules apply to another origin's response under the CORS check. Other responses
  // lose just the cookie headers.
  const bool filter = request.cross_origin && request.check_cors;
  std::vector<SubresourceHeaderRecord> shown;
  for (SubresourceHeaderRecord& header : head->headers) {
    std::string name = ToLowerASCII(header.name);
    if (name == "set-cookie" || name == "set-cookie2")
      continue;
    if (filter && !IsExposedResponseHeader(name, expose))
      continue;
    // The name is stored in lower case, which the list of a Headers object needs; FetchDone passes
    // it on without a change.
    shown.push_back({std::move(name), std::move(header.value)});
  }
  head->headers = std::move(shown);
}

// One load, from Start until Finish, Fail, Cancel or AbortLoadsOf takes it out of loads_. The map
// holds a pointer to it, so its address does not change while other loads come and go.
struct DomFetchLoads::Load {
  std::unique_ptr<Request> request;
  // Handed back to `done` untouched. For a fetch it is the resolver of the promise, which
  // AbortLoadsOf relies on.
  v8::Global<v8::Object> owner;
  DoneFunction done = nullptr;
  v8::Global<v8::Object> signal;
  SubresourceResponseRecord head;
  // Gathers the body when there is no stream to feed. Its size is then what counts against the
  // limit; for a stream, streamed_bytes keeps that count.
  std::string body;
  ipc::DataPipeConsumer pipe;
  // Declared after the pipe it watches, so it is destroyed before the pipe when the Load goes away
  // as a whole.
  std::unique_ptr<ipc::DataPipeWatcher> watcher;
  // Set once the head was delivered to a streaming request: the body goes
  // here as it arrives.
  v8::Global<v8::Object> stream;
  size_t streamed_bytes = 0;
};

DomFetchLoads::DomFetchLoads(DomScriptContext* context) : context_(context) {}
DomFetchLoads::~DomFetchLoads() = default;

// Registers a load and sets it going. The returned id is for Cancel and SetTimeout; `done` is not
// called any more after a cancel or an abort.
int DomFetchLoads::Start(std::unique_ptr<Request> request,
                         v8::Local<v8::Object> owner,
                         DoneFunction done,
                         v8::Local<v8::Object> signal) {
  v8::Isolate* isolate = context_->isolate();
  // Ids only go up, so a late reply or timer of an ended load does not hit a newer one.
  const int id = ++last_id_;
  auto load = std::make_unique<Load>();
  load->request = std::move(request);
  load->owner.Reset(isolate, owner);
  load->done = done;
  if (!signal.IsEmpty())
    load->signal.Reset(isolate, signal);
  // Stays valid when the Load moves into the map below, because the request is on the heap and
  // only the pointers to it move.
  const Request& started = *load->request;
  // Only a cors request to another origin can need a preflight, and one that the caller exempts
  // from CORS checks goes without.
  const bool preflight =
      started.mode == "cors" && started.cross_origin && started.check_cors &&
      FetchNeedsPreflight(started.record.method, started.record.headers);
  const bool blob_url = CanonicalUrl(started.record.url).SchemeIs("blob");
  // The load must be in the map before either branch runs, since both look it up there by id.
  loads_.emplace(id, std::move(load));
  if (blob_url)
    ReadBlobUrl(id);
  else
    Send(id, preflight);
  return id;
}

void DomFetchLoads::ReadBlobUrl(int id) {
  Load* load = loads_.at(id).get();
  const Request& request = *load->request;
  // The lookup and the copy of the bytes are done now, within the call, so script that revokes the
  // URL right afterwards does not affect this load.
  DomBlobUrlEntry entry;
  const bool found = LookUpBlobUrl(context_, request.document_origin,
                                   request.record.url, &entry);
  std::string refusal;
  if (!found)
    refusal = "Failed to fetch: " + request.record.url +
              " is not an object URL of this origin.";
  else if (request.record.method != "GET")
    refusal = "Failed to fetch: object URLs are read with GET only.";
  // Fills in what a server's answer would have held. Finish delivers it whole, so a fetch of an
  // object URL gets its bytes in the Response and no fed stream.
  if (refusal.empty()) {
    SubresourceResponseRecord& head = load->head;
    head.http_status = 200;
    head.status_text = "OK";
    head.url = request.record.url;
    head.headers.push_back(
        {"content-length", std::to_string(entry.bytes->size())});
    if (!entry.type.empty())
      head.headers.push_back({"content-type", entry.type});
    load->body = *entry.bytes;
  }
  // Settles from a later task, as a load would.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(
          [](WeakPtr<DomFetchLoads> loads, int id, std::string refusal) {
            // The weak pointer covers the case that the loads object is gone when the task runs. A
            // load cancelled in between is covered by Finish and Fail, which find no entry for the
            // id.
            if (!loads)
              return;
            if (refusal.empty())
              loads->Finish(id);
            else
              loads->Fail(id, refusal);
          },
          weak_factory_.GetWeakPtr(), id, std::move(refusal)));
}

// Drops a load without telling its owner: `done` is not called, and a body stream is left as it
// is. An unknown id is ignored, so a cancel that comes after the end does nothing.
void DomFetchLoads::Cancel(int id) {
  auto it = loads_.find(id);
  if (it == loads_.end())
    return;
  std::unique_ptr<Load> load = std::move(it->second);
  loads_.erase(it);
  // The watcher goes before the pipe it watches is closed; Fail, Finish and AbortLoadsOf keep the
  // same order.
  load->watcher.reset();
  load->pipe.Close();
}

void DomFetchLoads::SetTimeout(int id, double milliseconds) {
  // The timer is not taken back when the load ends; it then finds no entry for its id and does
  // nothing. The time covers the body as well, because the entry stays until the body is complete.
  SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE,
      BindOnce(
          [](WeakPtr<DomFetchLoads> loads, int id) {
            if (loads)
              loads->Fail(id, "The request timed out.", true);
          },
          weak_factory_.GetWeakPtr(), id),
      TimeDelta::FromMillisecondsD(milliseconds));
}

void DomFetchLoads::Send(int id, bool preflight) {
  // Runs once for a request without a preflight. Otherwise it runs twice: from Start with
  // `preflight` set, then from OnPreflight without it.
  Load* load = loads_.at(id).get();
  DomWindowClient* client = context_->window_client();
  ipc::Remote<SubresourceLoaderChannel>* loader =
      client ? client->GetFetchEnvironment().loader : nullptr;
  if (!loader || !loader->is_bound()) {
    // Fails from a later task, as a load would.
    ipc::CallResult<SubresourceResponseRecord> failed;
    failed.reply.net_error = kNetErrorFailed;
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(&DomFetchLoads::OnResponse,
                            weak_factory_.GetWeakPtr(), id, std::move(failed)));
    return;
  }
  // A copy, because the stored record is needed again when the real request follows its preflight.
  SubresourceRequestRecord record = load->request->record;
  if (preflight) {
    // The preflight asks about the method and the headers, so it keeps those from the record while
    // the body is left out.
    record.preflight = true;
    record.body.clear();
    loader->Call<subresource_loader_channel::Load>(
        std::move(record),
        BindOnce(&DomFetchLoads::OnPreflight, weak_factory_.GetWeakPtr(), id));
    return;
  }
  loader->Call<subresource_loader_channel::Load>(
      std::move(record),
      BindOnce(&DomFetchLoads::OnResponse, weak_factory_.GetWeakPtr(), id));
}

void DomFetchLoads::OnPreflight(
    int id,
    ipc::CallResult<SubresourceResponseRecord> result) {
  // The load may have been cancelled or aborted while the call was on its way; its reply is then
  // dropped.
  auto it = loads_.find(id);
  if (it == loads_.end())
    return;
  Load* load = it->second.get();
  const Request& request = *load->request;
  SubresourceResponseRecord& response = result.reply;
  // result.ok() tells whether the call to the loader worked, net_error whether the request did;
  // the reply is used only when both are good.
  if (!result.ok() || response.net_error != 0) {
    Fail(id, "Failed to fetch: the preflight request failed.");
    return;
  }
  if (response.body.is_valid())
    response.body.Close();
  // The preflight goes without cookies; the check is for the request's.
  std::string refusal = CheckCorsAccess(
      request.document_url, request.document_origin, response.url,
      request.credentials_sent,
      CorsResponseHeaders{response.access_control_allow_origin,
                          response.access_control_allow_credentials});
  // From here each check runs only while `refusal` is empty, so the first reason found is the one
  // reported. An answer of 404 fails here even when its headers would allow the request.
  if (refusal.empty() &&
      (response.http_status < 200 || response.http_status > 299)) {
    refusal = "CORS refused the preflight of " + request.record.url +
              ": it answered " + std::to_string(response.http_status) + ".";
  }
  const std::string methods =
      ResponseHeaderValue(response, "access-control-allow-methods");
  const std::string& method = request.record.method;
  // Safelisted methods need no entry in the list: POST with an unusual header passes this step
  // even when the server names no methods. For PUT the list must hold "PUT" in just that case.
  if (refusal.empty() && !IsCorsSafelistedMethod(method) &&
      !ListAllows(methods, method, request.credentials_sent, true)) {
    refusal = "CORS refused " + request.record.url + ": the method " + method +
              " is not allowed.";
  }
  const std::string allowed_headers =
      ResponseHeaderValue(response, "access-control-allow-headers");
  // A header that is safelisted with its value is passed over; others must be in the server's
  // list, which is compared without regard to case.
  for (const SubresourceHeaderRecord& header : request.record.headers) {
    if (!refusal.empty())
      break;
    const std::string name = ToLowerASCII(header.name);
    if (!IsCorsSafelistedRequestHeader(name, header.value) &&
        !ListAllows(allowed_headers, name, request.credentials_sent, false)) {
      refusal = "CORS refused " + request.record.url + ": the header " + name +
                " is not allowed.";
    }
  }
  if (!refusal.empty()) {
    if (DomWindowClient* client = context_->window_client()) {
      client->AddConsoleMessage(ConsoleMessageLevel::kError, refusal, 0,
                                request.document_url);
    }
    Fail(id, "Failed to fetch: " + refusal);
    return;
  }
  Send(id, false);
}

void DomFetchLoads::OnResponse(
    int id,
    ipc::CallResult<SubresourceResponseRecord> result) {
  auto it = loads_.find(id);
  if (it == loads_.end())
    return;
  Load* load = it->second.get();
  const Request& request = *load->request;
  SubresourceResponseRecord& response = result.reply;
  if (!result.ok() || response.net_error != 0) {
    Fail(id, result.ok()
                 ? "Failed to fetch: " + NetErrorToString(response.net_error)
                 : "Failed to fetch.");
    return;
  }
  // The CORS check and the `url` of the Response work from this field, so an empty one is filled
  // with the requested URL.
  if (response.url.empty())
    response.url = request.record.url;
  // A redirect can end at another origin, so the final URL is compared as well. For a document
  // whose origin is "null" this stays false and request.cross_origin alone decides.
  const bool final_cross_origin =
      !UrlOrigin::Create(CanonicalUrl(response.url))
           .IsSameOriginWith(
               UrlOrigin::Create(CanonicalUrl(request.document_url))) &&
      request.document_origin != "null";
  // A no-cors response from another origin is hidden, whether the request was made to that origin
  // or redirected there, unless the caller set reads_opaque_body.
  const bool opaque = request.mode == "no-cors" && request.check_cors &&
                      (request.cross_origin || final_cross_origin) &&
                      !request.reads_opaque_body;
  // Runs before anything of the response is stored, so the status, headers and body of a refused
  // one do not get to `done`.
  if (request.mode == "cors" && request.check_cors) {
    std::string refusal = CheckCorsAccess(
        request.document_url, request.document_origin, response.url,
        request.credentials_sent,
        CorsResponseHeaders{response.access_control_allow_origin,
                            response.access_control_allow_credentials});
    if (!refusal.empty()) {
      if (response.body.is_valid())
        response.body.Close();
      if (DomWindowClient* client = context_->window_client()) {
        client->AddConsoleMessage(ConsoleMessageLevel::kError, refusal, 0,
                                  request.document_url);
      }
      Fail(id, "Failed to fetch: " + refusal);
      return;
    }
  }
  // The pipe is taken out first, because the next line moves the whole response into `head` and
  // the pipe would go along with it.
  load->pipe = std::move(response.body);
  load->head = std::move(response);
  if (opaque) {
    // Nothing of the response reaches script.
    load->pipe.Close();
    // FetchDone recognises an opaque response by this 0.
    load->head.http_status = 0;
    load->head.status_text.clear();
    load->head.headers.clear();
    load->head.url.clear();
    Finish(id);
    return;
  }
  // With stream_body the owner gets the head now and the body follows through a stream; otherwise
  // both wait for Finish.
  if (load->request->stream_body) {
    if (!DeliverHead(id))
      return;
    // DeliverHead ran script, so the entry is looked up afresh. Its true result says that the
    // entry is still there.
    load = loads_.at(id).get();
  }
  // Without a pipe there is no body to wait for: Finish closes the stream or delivers the outcome
  // right away.
  if (!load->pipe.is_valid()) {
    Finish(id);
    return;
  }
  load->watcher = std::make_unique<ipc::DataPipeWatcher>();
  if (!load->watcher->Watch(load->pipe,
                            BindRepeating(&DomFetchLoads::OnBodyReadable,
                                          weak_factory_.GetWeakPtr(), id))) {
    Fail(id, "Failed to fetch: the body could not be read.");
    return;
  }
  // Bytes may be in the pipe already, so the first read is made by hand. It arms the watcher if it
  // is told to wait.
  OnBodyReadable(id);
}

// Reads until the pipe has nothing more for now, then either waits for the watcher or ends the
// load. Bytes go to the stream once the head was delivered and into load->body otherwise; both
// ways are held to the same limit.
void DomFetchLoads::OnBodyReadable(int id) {
  auto it = loads_.find(id);
  if (it == loads_.end())
    return;
  Load* load = it->second.get();
  uint8_t buffer[64 * 1024];
  if (!load->stream.IsEmpty()) {
    // Each read goes to the body stream as one chunk.
    v8::Isolate* isolate = context_->isolate();
    // This can run from a task, where no V8 scopes are open: handles need the first one, and calls
    // that make objects need a current context.
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = context_->context();
    v8::Context::Scope context_scope(context);
    v8::Local<v8::Object> stream = load->stream.Get(isolate);
    for (;;) {
      if (!IsReadableStreamOpen(stream)) {
        // Script cancelled the body: nothing more is read.
        Cancel(id);
        return;
      }
      size_t read = 0;
      ipc::DataPipeResult result = load->pipe.Read(buffer, &read);
      if (result == ipc::DataPipeResult::kOk) {
        load->streamed_bytes += read;
        // Chunks are passed on and not kept, so the total is counted apart. The promise has
        // already settled with the head, so Fail puts the error on the stream.
        if (load->streamed_bytes > kMaxFetchBodyBytes) {
          Fail(id,
               "Failed to fetch: the body is larger than the renderer's "
               "limit of 256 MiB.");
          return;
        }
        EnqueueReadableStreamBytes(
            stream,
            std::string_view(reinterpret_cast<const char*>(buffer), read));
        continue;
      }
      if (result == ipc::DataPipeResult::kShouldWait) {
        // Armed before the microtasks run, because these can run script that aborts the load,
        // after which `load` must not be touched.
        load->watcher->Arm();
        // Reads waiting on the stream see the chunks now.
        isolate->PerformMicrotaskCheckpoint();
        return;
      }
      break;
    }
    Finish(id);
    return;
  }
  for (;;) {
    size_t read = 0;
    ipc::DataPipeResult result = load->pipe.Read(buffer, &read);
    if (result == ipc::DataPipeResult::kOk) {
      // Tested before the append, so the gathered body stays within the limit.
      if (load->body.size() + read > kMaxFetchBodyBytes) {
        Fail(id,
             "Failed to fetch: the body is larger than the renderer's limit "
             "of 256 MiB.");
        return;
      }
      load->body.append(reinterpret_cast<const char*>(buffer), read);
      continue;
    }
    if (result == ipc::DataPipeResult::kShouldWait) {
      load->watcher->Arm();
      return;
    }
    break;
  }
  Finish(id);
}

// Ends a load with an error. The entry leaves the map first, so a call for the same id from script
// that runs below finds nothing and `done` is not called twice. Before the head was delivered the
// owner hears through `done`; afterwards only the stream is left to carry the error.
void DomFetchLoads::Fail(int id, const std::string& message, bool timed_out) {
  auto it = loads_.find(id);
  if (it == loads_.end())
    return;
  // Keeps the Load alive until the end of this call, which `outcome` needs because it points to
  // load->request. The owner must not hold on to that pointer after `done`.
  std::unique_ptr<Load> load = std::move(it->second);
  loads_.erase(it);
  load->watcher.reset();
  load->pipe.Close();
  v8::Isolate* isolate = context_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  if (!load->stream.IsEmpty()) {
    // The promise settled with the head: the body stream fails instead.
    ErrorReadableStream(load->stream.Get(isolate),
                        v8::Exception::TypeError(ToV8(isolate, message)));
    isolate->PerformMicrotaskCheckpoint();
    return;
  }
  Outcome outcome;
  outcome.request = load->request.get();
  outcome.failed = true;
  outcome.timed_out = timed_out;
  outcome.message = message;
  load->done(isolate, load->owner.Get(isolate), outcome);
  // In a task there is no script on the stack whose end would run the microtasks, so the promise
  // reactions are run here.
  isolate->PerformMicrotaskCheckpoint();
}

// Ends a load with success. With a stream the head went out long before, and closing the stream is
// what is left to do. Otherwise head and body go to `done` together, with the headers filtered
// first.
void DomFetchLoads::Finish(int id) {
  auto it = loads_.find(id);
  if (it == loads_.end())
    return;
  std::unique_ptr<Load> load = std::move(it->second);
  loads_.erase(it);
  load->watcher.reset();
  load->pipe.Close();
  v8::Isolate* isolate = context_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  if (!load->stream.IsEmpty()) {
    CloseReadableStream(load->stream.Get(isolate));
    isolate->PerformMicrotaskCheckpoint();
    return;
  }
  Outcome outcome;
  outcome.request = load->request.get();
  outcome.head = std::move(load->head);
  outcome.body = std::move(load->body);
  FilterShownHeaders(*load->request, &outcome.head);
  load->done(isolate, load->owner.Get(isolate), outcome);
  isolate->PerformMicrotaskCheckpoint();
}

// Settles the request with its head and a stream that OnBodyReadable then feeds. False means that
// the load is gone, either because it failed here or because script run by `done` or the
// microtasks ended it, and the caller must stop.
bool DomFetchLoads::DeliverHead(int id) {
  Load* load = loads_.at(id).get();
  v8::Isolate* isolate = context_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> stream;
  if (!NewFedReadableStream(isolate).ToLocal(&stream)) {
    Fail(id, "Failed to fetch: the body stream could not be made.");
    return false;
  }
  // Set before `done` runs, so an abort or failure from then on goes to the stream and not to the
  // promise that has settled.
  load->stream.Reset(isolate, stream);
  Outcome outcome;
  outcome.request = load->request.get();
  // The head leaves the load here; Finish does not miss it, since it takes its stream branch from
  // now on.
  outcome.head = std::move(load->head);
  FilterShownHeaders(*load->request, &outcome.head);
  outcome.body_stream = stream;
  load->done(isolate, load->owner.Get(isolate), outcome);
  isolate->PerformMicrotaskCheckpoint();
  return loads_.count(id) != 0;
}

void DomFetchLoads::AbortLoadsOf(v8::Local<v8::Object> signal,
                                 v8::Local<v8::Value> reason) {
  v8::Isolate* isolate = context_->isolate();
  // The ids are collected first, because the second loop erases from the map that the first one
  // walks. One signal may have been given to several fetches, and each of them is ended.
  std::vector<int> aborted;
  for (const auto& [id, load] : loads_) {
    // Compared by object identity, so it must be the very signal object that was given to fetch.
    if (!load->signal.IsEmpty() && load->signal.Get(isolate) == signal)
      aborted.push_back(id);
  }
  v8::Local<v8::Context> context = context_->context();
  for (int id : aborted) {
    std::unique_ptr<Load> load = std::move(loads_[id]);
    loads_.erase(id);
    load->watcher.reset();
    load->pipe.Close();
    if (!load->stream.IsEmpty()) {
      // The fetch settled with the head: its body stream fails.
      ErrorReadableStream(load->stream.Get(isolate), reason);
      continue;
    }
    // Only fetches take a signal: the owner is the fetch's resolver.
    load->owner.Get(isolate)
        .As<v8::Promise::Resolver>()
        ->Reject(context, reason)
        .FromMaybe(false);
  }
}

namespace {

// Settles a fetch's promise (the load's owner) with its Response.
void FetchDone(v8::Isolate* isolate,
               v8::Local<v8::Object> owner,
               DomFetchLoads::Outcome& outcome) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Promise::Resolver> resolver = owner.As<v8::Promise::Resolver>();
  if (outcome.failed) {
    resolver
        ->Reject(context,
                 v8::Exception::TypeError(ToV8(isolate, outcome.message)))
        .FromMaybe(false);
    return;
  }
  const DomFetchLoads::Request& request = *outcome.request;
  const bool opaque = outcome.head.http_status == 0;
  std::vector<std::pair<std::string, std::string>> list;
  for (SubresourceHeaderRecord& header : outcome.head.headers)
    list.emplace_back(std::move(header.name), std::move(header.value));
  v8::Local<v8::Object> headers, made;
  auto* response = new ResponseObject();
  response->status = outcome.head.http_status;
  response->status_text = outcome.head.status_text;
  response->url = outcome.head.url;
  response->redirected = outcome.head.redirected;
  // Opaque goes before the other two. "cors" needs another origin as well as the check, so a
  // cross-origin request that was exempted from the check is "basic".
  response->type = opaque                                       ? "opaque"
                   : request.cross_origin && request.check_cors ? "cors"
                                                                : "basic";
  response->body = std::move(outcome.body);
  // Set when the head came ahead of the body; the bytes are then in the stream, and `body` above
  // stays empty.
  response->streamed = !outcome.body_stream.IsEmpty();
  // Statuses that never carry a body.
  for (int status : {101, 103, 204, 205, 304}) {
    // For a 204 the `body` getter then answers null, even though a stream came with the head.
    if (response->status == status)
      response->null_body = true;
  }
  if (!NewHeaders(isolate, std::move(list), HeadersGuard::kImmutable)
           .ToLocal(&headers)) {
    // The response has not been given to NewObject yet, so it is freed here. After the call below
    // it must not be.
    delete response;
    return;
  }
  response->headers.Reset(isolate, headers);
  if (!NewObject(isolate, kResponse, response).ToLocal(&made))
    return;
  // Has to be in place before the promise resolves, as the handlers may ask for the body at once
  // and BodyStreamOf looks for it here.
  if (!outcome.body_stream.IsEmpty()) {
    made->SetPrivate(context,
                     v8::Private::ForApi(isolate, ToV8(isolate, "body")),
                     outcome.body_stream)
        .FromMaybe(false);
  }
  resolver->Resolve(context, made).FromMaybe(false);
}

// fetch(input, init): a promise for the Response.
void FetchCall(Holder, Args* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  DomScriptContext* dom = DomScriptContext::From(context);
  std::vector<v8::Local<v8::Value>> argv = args->GetRemaining();
  if (!dom) {
    ThrowTypeError(isolate, "fetch: the window has no document.");
    return;
  }
  if (argv.empty()) {
    args->SetReturnValue(RejectedType(isolate, "fetch: a URL is needed."));
    return;
  }
  const DomFetchEnvironment environment = FetchEnvironmentOf(context);
  std::string input;
  v8::Local<v8::Value> init =
      argv.size() > 1 ? argv[1] : v8::Local<v8::Value>();
  if (RequestObject* from = RequestOf(argv[0])) {
    // The request's own values, then the init's over them.
    if (RequestBodyTaken(isolate, from)) {
      args->SetReturnValue(
          RejectedType(isolate, "fetch: the request's body was already read."));
      return;
    }
    input = from->url;
    // Turning the Request into an init object lets both kinds of input go through the same checks
    // below. The init's own properties then overwrite it one by one: with {method: "PUT"} the
    // headers and the signal are still those of the Request.
    v8::Local<v8::Object> merged = InitOfRequest(isolate, from);
    if (!init.IsEmpty() && init->IsObject()) {
      v8::Local<v8::Array> names;
      if (!init.As<v8::Object>()->GetOwnPropertyNames(context).ToLocal(&names))
        return;
      for (uint32_t i = 0; i < names->Length(); ++i) {
        v8::Local<v8::Value> name, value;
        if (!names->Get(context, i).ToLocal(&name) ||
            !init.As<v8::Object>()->Get(context, name).ToLocal(&value)) {
          return;
        }
        merged->Set(context, name, value).FromMaybe(false);
      }
    }
    // The request's body is used unless the init gives another.
    bool body_replaced = false;
    if (!init.IsEmpty() && init->IsObject()) {
      body_replaced = init.As<v8::Object>()
                          ->HasOwnProperty(context, ToV8(isolate, "body"))
                          .FromMaybe(false);
    }
    // `merged` holds its own copy of the body by now, so the Request can be marked as read without
    // losing the bytes to be sent.
    init = merged;
    if (!body_replaced)
      TakeRequestBody(isolate, from);
  } else if (!ConvertToUtf8(isolate, argv[0], &input)) {
    return;
  }
  CanonicalUrl url = ResolveRequestUrl(environment, input);
  if (!url.is_valid()) {
    args->SetReturnValue(
        RejectedType(isolate, "fetch: '" + input + "' is not a valid URL."));
    return;
  }
  auto request = std::make_unique<DomFetchLoads::Request>();
  request->record.url = url.spec();
  request->record.destination = SubresourceDestination::kFetch;
  // Makes OnResponse settle the promise with the head, so script has the Response while the body
  // is still arriving.
  request->stream_body = true;
  SetRequestDocument(environment, request.get());
  std::string credentials = "same-origin";
  auto* headers = new HeadersObject();
  headers->guard = HeadersGuard::kRequest;
  v8::Local<v8::Object> headers_holder;
  // `headers` is used as a raw pointer below; the local handle keeps its script object, and so the
  // pointer, alive for the rest of the call.
  if (!NewObject(isolate, kHeaders, headers).ToLocal(&headers_holder))
    return;
  v8::Local<v8::Object> signal;
  v8::Local<v8::Value> body;
  if (!init.IsEmpty() && init->IsObject()) {
    v8::Local<v8::Object> options = init.As<v8::Object>();
    auto text_option = [&](const char* name, std::string* out) {
      v8::Local<v8::Value> value = Get(options, name);
      if (value.IsEmpty())
        return false;
      return value->IsUndefined() || ConvertToUtf8(isolate, value, out);
    };
    std::string method = "GET";
    if (!text_option("method", &method) ||
        !text_option("credentials", &credentials) ||
        !text_option("mode", &request->mode)) {
      return;
    }
    // Normalized before the checks, so these and the test for GET and HEAD below see the form that
    // is sent.
    method = NormalizeRequestMethod(std::move(method));
    if (!IsValidHeaderName(method)) {
      args->SetReturnValue(RejectedType(
          isolate, "fetch: '" + method + "' is not a valid method."));
      return;
    }
    if (IsForbiddenRequestMethod(method)) {
      args->SetReturnValue(RejectedType(
          isolate, "fetch: the method '" + method + "' is not allowed."));
      return;
    }
    request->record.method = method;
    if (!IsRequestCredentials(credentials)) {
      args->SetReturnValue(RejectedType(
          isolate, "fetch: credentials must be omit, same-origin or include."));
      return;
    }
    if (!IsRequestMode(request->mode)) {
      args->SetReturnValue(RejectedType(
          isolate, "fetch: mode must be cors, no-cors or same-origin."));
      return;
    }
    v8::Local<v8::Value> init_headers = Get(options, "headers");
    if (init_headers.IsEmpty())
      return;
    {
      // FillHeaders throws, but a bad header is to be reported through the promise. The inner
      // block limits the TryCatch to this one call.
      v8::TryCatch try_catch(isolate);
      if (!FillHeaders(isolate, headers, init_headers)) {
        if (try_catch.HasCaught()) {
          v8::Local<v8::Value> error = try_catch.Exception();
          try_catch.Reset();
          args->SetReturnValue(Rejected(isolate, error));
        }
        return;
      }
    }
    v8::Local<v8::Value> signal_value = Get(options, "signal");
    if (signal_value.IsEmpty())
      return;
    if (!signal_value->IsNullOrUndefined()) {
      if (!SignalOf(signal_value)) {
        args->SetReturnValue(
            RejectedType(isolate, "fetch: signal must be an AbortSignal."));
        return;
      }
      signal = signal_value.As<v8::Object>();
    }
    body = Get(options, "body");
    if (body.IsEmpty())
      return;
  }
  if (!body.IsEmpty() && !body->IsNullOrUndefined()) {
    // The constructor of a Request made this test already, but the init of this call can change
    // the method: fetch(post, {method: "GET"}) is refused here when `post` has a body.
    if (request->record.method == "GET" || request->record.method == "HEAD") {
      args->SetReturnValue(RejectedType(
          isolate, "fetch: a GET or HEAD request cannot have a body."));
      return;
    }
    std::string content_type;
    v8::TryCatch try_catch(isolate);
    if (!BodyBytes(isolate, body, &request->record.body, &content_type)) {
      v8::Local<v8::Value> error = try_catch.Exception();
      try_catch.Reset();
      args->SetReturnValue(Rejected(isolate, error));
      return;
    }
    if (request->record.body.size() > kMaxFetchBodyBytes) {
      args->SetReturnValue(RejectedType(
          isolate,
          "fetch: the body is larger than the renderer's limit of 256 MiB."));
      return;
    }
    size_t index = 0;
    if (!content_type.empty() && !HeaderIndex(headers, "content-type", &index))
      headers->list.emplace_back("content-type", content_type);
  }
  // Sends one header per name, with the values of repeated names joined.
  for (const auto& [name, value] : Combined(headers))
    request->record.headers.push_back({name, value});

  v8::Local<v8::Promise::Resolver> resolver;
  if (!v8::Promise::Resolver::New(context).ToLocal(&resolver))
    return;
  // The promise is the result from here on, so the checks below reject it and return as usual.
  args->SetReturnValue(resolver->GetPromise());
  // A signal that was aborted earlier will not run Abort again, so a load started with it could
  // not be stopped by it. It is tested here, before the load starts.
  if (!signal.IsEmpty() && SignalOf(signal)->aborted) {
    resolver->Reject(context, SignalOf(signal)->reason.Get(isolate))
        .FromMaybe(false);
    return;
  }
  request->cross_origin = IsCrossOriginRequest(environment, url);
  if (request->mode == "same-origin" && request->cross_origin) {
    resolver
        ->Reject(context,
                 v8::Exception::TypeError(ToV8(
                     isolate, "fetch: mode same-origin refuses " + url.spec())))
        .FromMaybe(false);
    return;
  }
  // Start sends no preflight for this mode, so requests that would need one are refused. Method
  // and headers are asked about in two calls; the second passes GET, which is safelisted, so the
  // headers alone decide it.
  if (request->mode == "no-cors" &&
      (FetchNeedsPreflight(request->record.method, {}) ||
       FetchNeedsPreflight("GET", request->record.headers))) {
    resolver
        ->Reject(context,
                 v8::Exception::TypeError(
                     ToV8(isolate,
                          "fetch: no-cors requests use GET, HEAD or POST and "
                          "safelisted headers only.")))
        .FromMaybe(false);
    return;
  }
  request->record.mode = request->mode == "no-cors"
                             ? SubresourceRequestMode::kNoCors
                             : SubresourceRequestMode::kCors;
  request->record.credentials = RequestCredentialsRecord(credentials);
  // With "same-origin", credentials go to the document's own origin only, and "omit" makes both
  // terms false. The CORS checks use this value; in ListAllows it takes away the special meaning
  // of "*".
  request->credentials_sent =
      credentials == "include" ||
      (credentials == "same-origin" && !request->cross_origin);
  // The resolver goes in as the owner of the load: FetchDone settles it, and AbortLoadsOf rejects
  // it directly. With an empty `signal` no abort will match this load.
  dom->fetch_loads()->Start(std::move(request), resolver, &FetchDone, signal);
}

using TemplateSetup = void (*)(v8::Isolate*, v8::Local<v8::FunctionTemplate>);

// Makes the template of one interface, or returns the one this isolate already has. The member
// rows and `setup` are thus applied once, and objects from different windows come from the same
// template.
template <size_t N>
v8::Local<v8::FunctionTemplate> MakeInterface(v8::Isolate* isolate,
                                              Interface slot,
                                              const char* name,
                                              v8::FunctionCallback constructor,
                                              const DomMemberRow (&members)[N],
                                              TemplateSetup setup = nullptr) {
  v8::Local<v8::FunctionTemplate> made = TemplateOf(isolate, slot);
  if (!made.IsEmpty())
    return made;
  made = v8::FunctionTemplate::New(isolate, constructor);
  made->SetClassName(ToV8(isolate, name));
  // One field for the type tag and one for the native pointer, as Attach writes them. NativeOf
  // turns down objects with fewer.
  made->InstanceTemplate()->SetInternalFieldCount(2);
  ApplyMemberRows(isolate, made->PrototypeTemplate(), name, members);
  if (setup)
    setup(isolate, made);
  // Stored under the key that TemplateOf looks up; until then NewObject cannot make objects of
  // this interface.
  if (BindingPerIsolateData* data = BindingPerIsolateData::From(isolate))
    data->SetFunctionTemplate(&kTemplateKeys[slot], made);
  return made;
}

}  // namespace

// Puts the interfaces and fetch on the global template of a window. It can run for several
// templates of one isolate, as MakeInterface hands back what it made before.
void DomFetchLoads::AddWindowMembers(v8::Isolate* isolate,
                                     v8::Local<v8::ObjectTemplate> global) {
  AddReadableStreamMembers(isolate, global);
  auto headers = MakeInterface(
      isolate, kHeaders, "Headers", HeadersConstruct, kHeadersMembers,
      [](v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> made) {
        // Iterating a Headers object directly gives the same pairs as entries().
        made->PrototypeTemplate()->Set(
            v8::Symbol::GetIterator(isolate),
            v8::FunctionTemplate::New(
                isolate, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                  HeadersObject* h = HeadersOf(info.This());
                  if (!h) {
                    ThrowTypeError(info.GetIsolate(),
                                   "Illegal invocation: not a Headers object.");
                    return;
                  }
                  Args args(info);
                  ReturnIterator(&args, h, 0);
                }));
      });
  auto blob =
      MakeInterface(isolate, kBlob, "Blob", BlobConstruct, kBlobMembers);
  // Made after Blob, which it inherits from.
  auto file = MakeInterface(
      isolate, kFile, "File", FileConstruct, kFileMembers,
      [](v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> made) {
        // Blob has been registered by the MakeInterface call above. Were the order turned round,
        // this handle would be empty and File would lack the members of Blob.
        v8::Local<v8::FunctionTemplate> blob = TemplateOf(isolate, kBlob);
        if (!blob.IsEmpty())
          made->Inherit(blob);
      });
  const std::pair<const char*, v8::Local<v8::FunctionTemplate>> kExposed[] = {
      {"Headers", headers},
      {"Response", MakeInterface(isolate, kResponse, "Response",
                                 ResponseConstruct, kResponseMembers)},
      {"Request", MakeInterface(isolate, kRequest, "Request", RequestConstruct,
                                kRequestMembers)},
      {"Blob", blob},
      {"File", file},
      {"FileList",
       MakeInterface(
           isolate, kFileList, "FileList", FileListConstruct, kFileListMembers,
           [](v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> made) {
             // Makes list[0] go through FileListIndexed. The handler is on the instance template
             // because the indices belong to each list and not to the prototype.
             made->InstanceTemplate()->SetHandler(
                 v8::IndexedPropertyHandlerConfiguration(FileListIndexed));
             made->PrototypeTemplate()->Set(
                 v8::Symbol::GetIterator(isolate),
                 v8::FunctionTemplate::New(
                     isolate,
                     [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                       v8::Isolate* isolate = info.GetIsolate();
                       FileListObject* list = FileListOf(info.This());
                       if (!list) {
                         ThrowTypeError(isolate,
                                        "Illegal invocation: not a FileList.");
                         return;
                       }
                       v8::Local<v8::Context> context =
                           isolate->GetCurrentContext();
                       // The iterator walks a fresh array of the files and is made by calling that
                       // array's own `values`.
                       v8::Local<v8::Array> array =
                           FileListArray(isolate, list);
                       v8::Local<v8::Value> values;
                       v8::Local<v8::Value> iterator;
                       if (array->Get(context, ToV8(isolate, "values"))
                               .ToLocal(&values) &&
                           values->IsFunction() &&
                           values.As<v8::Function>()
                               ->Call(context, array, 0, nullptr)
                               .ToLocal(&iterator)) {
                         info.GetReturnValue().Set(iterator);
                       }
                     }));
           })},
      {"FormData",
       MakeInterface(
           isolate, kFormData, "FormData", FormDataConstruct, kFormDataMembers,
           [](v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> made) {
             made->PrototypeTemplate()->Set(
                 v8::Symbol::GetIterator(isolate),
                 v8::FunctionTemplate::New(
                     isolate,
                     [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                       FormDataObject* f = FormDataOf(info.This());
                       if (!f) {
                         ThrowTypeError(info.GetIsolate(),
                                        "Illegal invocation: not a FormData.");
                         return;
                       }
                       Args args(info);
                       ReturnFormIterator(&args, f, 0);
                     }));
           })},
      {"AbortSignal", MakeInterface(isolate, kSignal, "AbortSignal",
                                    SignalConstruct, kSignalMembers)},
      {"AbortController",
       MakeInterface(isolate, kController, "AbortController",
                     ControllerConstruct, kControllerMembers)},
  };
  // FileList and AbortSignal are exposed as well, although their constructors throw, so script can
  // name them, for instance with instanceof.
  for (const auto& [name, made] : kExposed)
    SetLazyGlobalInterface(isolate, global, name, made);
  BindingTemplateBuilder(isolate, "Window", global)
      .SetMethod("fetch", &FetchCall)
      .Build();
}

}  // namespace engine

// window.history: one native function per member, the member in its data;
// history states cloned with the script engine's serialiser.
#include "engine/content/renderer/dom_history.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "engine/content/common/canonical_url.h"
#include "engine/content/common/same_document_url.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_exception.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {
namespace {

// The page's history object is served by a single callback: InstallHistory tags each function it
// makes with a HistoryMember, and HistoryCallback reads the tag back to choose what to do. Reads
// and traversals go straight to the RendererFrame of the current context. A push or replace passes
// through ChangeState, which serializes the state, then settles the URL, and calls the frame only
// when both have succeeded. SerializeHistoryState and DeserializeHistoryState convert between
// script values and the bytes that the frame is given. No state is kept here between calls.
enum class HistoryMember {
  kLength,
  kState,
  kPushState,
  kReplaceState,
  kBack,
  kForward,
  kGo,
};

// Throws DataCloneError for what the serialiser cannot write; host objects
// (document nodes and events) are among them.
class StateSerializerDelegate : public v8::ValueSerializer::Delegate {
 public:
  explicit StateSerializerDelegate(v8::Isolate* isolate) : isolate_(isolate) {}
  // Utf8Value holds a null pointer when the conversion fails, so the message falls back to empty
  // text instead of building a string from null.
  void ThrowDataCloneError(v8::Local<v8::String> message) override {
    v8::String::Utf8Value text(isolate_, message);
    ThrowDomException(isolate_, DomStatus(DomExceptionCode::kDataCloneError,
                                          std::string(*text ? *text : "",
                                                      size_t(text.length()))));
  }
  // Wrappers of the document model (nodes, events) and other engine objects.
  v8::Maybe<bool> WriteHostObject(v8::Isolate* isolate,
                                  v8::Local<v8::Object> object) override {
    // The exception must be pending before Nothing is returned, since Nothing tells the serializer
    // to give up because of an exception. WriteValue then fails and SerializeHistoryState returns
    // false.
    ThrowDomException(isolate,
                      DomStatus(DomExceptionCode::kDataCloneError,
                                "An object of the document could not be "
                                "cloned."));
    return v8::Nothing<bool>();
  }

 private:
  v8::Isolate* const isolate_;
};

// pushState and replaceState: (data, unused, url).
void ChangeState(const v8::FunctionCallbackInfo<v8::Value>& info,
                 RendererFrame* frame,
                 bool replace) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const char* name = replace ? "replaceState" : "pushState";
  // The second argument is required although it is never read; only the URL may be left out. So
  // pushState(state) throws, and pushState(state, "") goes on.
  if (info.Length() < 2) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate, std::string("Failed to execute '") + name +
                          "' on 'History': 2 arguments required, but only " +
                          std::to_string(info.Length()) + " present.")));
    return;
  }
  // The state first: its getters run script, which may change the URL the
  // checks below compare with.
  std::optional<std::string> state;
  // A null state travels as an empty optional, without any bytes. Undefined is not null here, so
  // it is serialized like other values.
  if (!info[0]->IsNull()) {
    std::string bytes;
    if (!SerializeHistoryState(context, info[0], &bytes))
      return;  // DataCloneError thrown; nothing changed
    state = std::move(bytes);
  }
  CanonicalUrl current(frame->GetDocumentUrl());
  // This refuses the change even when no URL was given. It comes after serialization, so a state
  // that cannot be cloned reports DataCloneError first.
  if (frame->IsErrorDocument()) {
    ThrowDomException(isolate,
                      DomStatus(DomExceptionCode::kSecurityError,
                                std::string("Failed to execute '") + name +
                                    "' on 'History': the document is the "
                                    "error page of a failed load."));
    return;
  }
  // With the URL left out, null or undefined, the document keeps its current URL and the check
  // below is skipped.
  CanonicalUrl url = current;
  if (info.Length() > 2 && !info[2]->IsNullOrUndefined()) {
    v8::Local<v8::String> text;
    // Converting an object can run its toString(), which may throw. The exception is left pending
    // for the caller and the history stays unchanged.
    if (!info[2]->ToString(context).ToLocal(&text))
      return;
    v8::String::Utf8Value utf8(isolate, text);
    std::string target(*utf8 ? *utf8 : "", size_t(utf8.length()));
    // Relative text resolves against the frame's base URL, but the result is compared with the
    // document's own URL. The error message quotes the resolved URL, or the caller's text when
    // that did not give a valid one.
    url = frame->GetBaseUrl().Resolve(target);
    if (!CanDocumentUrlBecome(current, url)) {
      ThrowDomException(
          isolate,
          DomStatus(DomExceptionCode::kSecurityError,
                    std::string("Failed to execute '") + name +
                        "' on 'History': A history state object with URL '" +
                        (url.is_valid() ? url.spec() : target) +
                        "' cannot be created in a document with URL '" +
                        current.spec() + "'."));
      return;
    }
  }
  // Each failure above has returned by now, so the frame receives the URL and the state together
  // or is not called at all.
  frame->ChangeDocumentFromHistory(url, std::move(state), replace);
}

// The frame is looked up on each call, not stored in the function, so a function that script kept
// after its document went away returns undefined.
void HistoryCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  RendererFrame* frame = RendererFrame::FromContext(context);
  if (!frame)
    return;  // the document this history was for is gone
  // The data is the integer InstallHistory stored from the same enum, so reordering the
  // enumerators does no harm.
  const auto member =
      static_cast<HistoryMember>(info.Data()->Int32Value(context).FromMaybe(0));
  switch (member) {
    case HistoryMember::kLength:
      info.GetReturnValue().Set(frame->history_length());
      return;
    case HistoryMember::kState:
      info.GetReturnValue().Set(frame->GetHistoryState(context));
      return;
    case HistoryMember::kPushState:
      ChangeState(info, frame, /*replace=*/false);
      return;
    case HistoryMember::kReplaceState:
      ChangeState(info, frame, /*replace=*/true);
      return;
    case HistoryMember::kBack:
      frame->GoToHistoryOffset(-1);
      return;
    case HistoryMember::kForward:
      frame->GoToHistoryOffset(1);
      return;
    case HistoryMember::kGo: {
      int32_t delta = 0;
      // A missing argument leaves the delta at 0, which is still passed on. Conversion follows
      // ToInt32: "2" gives 2, 1.9 gives 1 and "abc" gives 0. If the conversion throws, nothing
      // moves.
      if (info.Length() > 0 && !info[0]->Int32Value(context).To(&delta))
        return;
      frame->GoToHistoryOffset(delta);
      return;
    }
  }
}

}  // namespace

// Writes `bytes` only on success; on failure the caller's string is untouched and the exception
// stays pending.
bool SerializeHistoryState(v8::Local<v8::Context> context,
                           v8::Local<v8::Value> value,
                           std::string* bytes) {
  v8::Isolate* isolate = context->GetIsolate();
  StateSerializerDelegate delegate(isolate);
  v8::ValueSerializer serializer(isolate, &delegate);
  // The header carries the format version, and DeserializeHistoryState has to read it before the
  // value.
  serializer.WriteHeader();
  bool written = false;
  // An empty result means that an exception was thrown, by the delegate or by a getter of the
  // value. It is treated the same as an explicit false.
  if (!serializer.WriteValue(context, value).To(&written) || !written)
    return false;
  // Release() hands the buffer to the caller. The delegate does not override the allocation hooks,
  // so the memory comes from the C allocator and must go back through free(), not delete.
  std::pair<uint8_t*, size_t> buffer = serializer.Release();
  bytes->assign(reinterpret_cast<const char*>(buffer.first), buffer.second);
  free(buffer.first);
  return true;
}

// The TryCatch swallows what the deserializer throws, so unreadable bytes give null and never
// leave an exception pending in the caller.
v8::Local<v8::Value> DeserializeHistoryState(v8::Local<v8::Context> context,
                                             const std::string& bytes) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::EscapableHandleScope scope(isolate);
  v8::TryCatch try_catch(isolate);
  v8::ValueDeserializer deserializer(
      isolate, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  bool header = false;
  v8::Local<v8::Value> value;
  if (!deserializer.ReadHeader(context).To(&header) || !header ||
      !deserializer.ReadValue(context).ToLocal(&value)) {
    return scope.Escape(v8::Local<v8::Value>(v8::Null(isolate)));
  }
  return scope.Escape(value);
}

void InstallHistory(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> history = v8::Object::New(isolate);
  // ToLocalChecked() and the Check() calls below abort the process on failure, so installation
  // either completes or does not return.
  auto function = [&](HistoryMember member) {
    return v8::Function::New(context, &HistoryCallback,
                             v8::Integer::New(isolate, int(member)))
        .ToLocalChecked();
  };
  // Only a getter is given, so an assignment to length or state is ignored in sloppy mode and
  // throws a TypeError in strict mode.
  history->SetAccessorProperty(ToV8(isolate, "length"),
                               function(HistoryMember::kLength));
  history->SetAccessorProperty(ToV8(isolate, "state"),
                               function(HistoryMember::kState));
  struct Method {
    const char* name;
    HistoryMember member;
  };
  constexpr Method kMethods[] = {
      {"pushState", HistoryMember::kPushState},
      {"replaceState", HistoryMember::kReplaceState},
      {"back", HistoryMember::kBack},
      {"forward", HistoryMember::kForward},
      {"go", HistoryMember::kGo},
  };
  for (const Method& method : kMethods) {
    // Set() makes plain writable properties on the object itself, so script can replace the
    // methods, unlike the `history` binding defined below.
    history->Set(context, ToV8(isolate, method.name), function(method.member))
        .Check();
  }
  // DefineOwnProperty is used because Set() cannot carry attributes. DontEnum is not among them,
  // so the property still shows up when the global is enumerated.
  context->Global()
      ->DefineOwnProperty(context, ToV8(isolate, "history"), history,
                          v8::PropertyAttribute(v8::ReadOnly | v8::DontDelete))
      .Check();
}

}  // namespace engine

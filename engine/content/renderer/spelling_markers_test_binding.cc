// testSpellingMarkers(element) for tests.
#include "engine/content/renderer/spelling_markers_test_binding.h"

#include <tuple>
#include <vector>

#include "engine/content/renderer/dom_node.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/editable_text_checker.h"

namespace engine {
namespace {

// Exposes a checker's markers to page script: the installer puts a native function on a context's
// global, and each call unwraps its argument to a DOM node, asks EditableTextChecker for that
// element's markers and copies them into nested V8 arrays. Nothing is kept between calls.
v8::Local<v8::String> Text(v8::Isolate* isolate, const char* text) {
  return v8::String::NewFromUtf8(isolate, text).ToLocalChecked();
}

void Markers(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomNode* node =
      info.Length() > 0 ? DomScriptContext::Unwrap(info[0]) : nullptr;
  // A missing argument and a value that unwraps to nothing both arrive here as null, so one
  // TypeError covers them and nodes that are not elements.
  if (!node || !node->IsElement()) {
    isolate->ThrowException(v8::Exception::TypeError(
        Text(isolate, "testSpellingMarkers needs an element.")));
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const std::vector<SpellingMarker> markers =
      EditableTextChecker::MarkersOf(node->AsElement());
  v8::Local<v8::Array> list =
      v8::Array::New(isolate, static_cast<int>(markers.size()));
  for (size_t i = 0; i < markers.size(); ++i) {
    v8::Local<v8::Value> pair[] = {
        v8::Integer::NewFromUnsigned(isolate, markers[i].start),
        v8::Integer::NewFromUnsigned(isolate, markers[i].length)};
    // Nothing means V8 already has an exception pending, so return without setting a result and
    // let it reach the caller.
    if (list->Set(context, static_cast<uint32_t>(i),
                  v8::Array::New(isolate, pair, 2))
            .IsNothing()) {
      return;
    }
  }
  info.GetReturnValue().Set(list);
}

}  // namespace

// Opens its own HandleScope, so callers need none for the handles made here.
void InstallSpellingMarkersTestBinding(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Function> function;
  if (!v8::Function::New(context, &Markers).ToLocal(&function))
    return;
  std::ignore = context->Global()->Set(
      context, Text(isolate, "testSpellingMarkers"), function);
}

}  // namespace engine

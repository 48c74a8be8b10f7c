// The web view manager's module.
#include "browser/api/web_view_manager_module.h"

#include <vector>

#include "browser/api/js_web_contents.h"
#include "browser/web_view_manager.h"
#include "browser/zoom_controller.h"
#include "common/api/module_function.h"
#include "common/script_arguments.h"
#include "engine/binding/binding_converter.h"

namespace vornelle {

namespace {

// The same key as the web contents' own zoom option.
constexpr char kZoomOption[] = "zoom";

// The live page behind `values[index]`, or null after throwing.
JsWebContents* PageArgument(ScriptArguments* arguments,
                            const std::vector<v8::Local<v8::Value>>& values,
                            size_t index,
                            const char* name) {
  // An index past the end counts as null, so a missing argument ends in the same TypeError as a
  // value of the wrong type.
  JsWebContents* page =
      index < values.size()
          ? JsWebContents::FromScriptValue(arguments->isolate(), values[index])
          : nullptr;
  // A wrapper whose page has gone is refused as well. The caller may therefore use web_contents()
  // on the result, but only until script runs again.
  if (!page || !page->web_contents()) {
    ThrowArgumentType(arguments, index, name, "a WebContents");
    return nullptr;
  }
  return page;
}

// Writes `id` only on success. After false an exception has been thrown, so the caller must return
// at once.
bool IdArgument(ScriptArguments* arguments,
                const std::vector<v8::Local<v8::Value>>& values,
                size_t index,
                int32_t* id) {
  // The value counts, not how it was written: 3.0 passes as 3, while 3.5, "3" and 2147483648 are
  // refused. The size test comes first to keep the index in range.
  if (index >= values.size() || !values[index]->IsInt32()) {
    ThrowArgumentType(arguments, index, "instanceId", "an integer");
    return false;
  }
  *id = values[index].As<v8::Int32>()->Value();
  return true;
}

// Checks the arguments in the order the script passed them, so the error names the first bad one.
// Nothing is recorded until every check and the zoom read have succeeded.
void AddGuest(v8::Isolate* isolate, ScriptArguments* arguments) {
  std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
  int32_t id = 0;
  if (!IdArgument(arguments, values, 0, &id))
    return;
  JsWebContents* embedder = PageArgument(arguments, values, 1, "embedder");
  if (!embedder)
    return;
  JsWebContents* guest = PageArgument(arguments, values, 2, "guest");
  if (!guest)
    return;
  // Arrays and functions are objects to V8 too, so IsObject() alone would accept them.
  if (values.size() < 4 || !values[3]->IsObject() || values[3]->IsArray() ||
      values[3]->IsFunction()) {
    ThrowArgumentType(arguments, 3, "options", "an object");
    return;
  }
  // The option is read before anything changes: its getter may throw.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> zoom;
  // An empty result means the getter threw; that exception stays pending for the caller. A missing
  // key is no failure: it yields undefined, which the number test below ignores.
  if (!values[3]
           .As<v8::Object>()
           ->Get(context, engine::InternalizedStringToScript(isolate,
                                                              kZoomOption))
           .ToLocal(&zoom)) {
    return;
  }
  // Getters run script: the pages may have gone meanwhile.
  if (!embedder->web_contents() || !guest->web_contents())
    return;
  // An embedder without a manager records nothing, yet the zoom below is still applied to the
  // guest.
  if (WebViewManager* manager =
          GetGuestManagerOfContents(embedder->web_contents())) {
    manager->AddGuest(id, embedder->web_contents(), guest->web_contents());
  }
  // Zero, negative numbers, NaN and values that are not numbers leave the guest's default zoom as
  // it was; 1.5 is passed on unchanged.
  if (zoom->IsNumber() && zoom.As<v8::Number>()->Value() > 0) {
    if (ZoomController* controller =
            ZoomController::FromWebContents(guest->web_contents())) {
      controller->SetDefaultZoomFactor(zoom.As<v8::Number>()->Value());
    }
  }
}

// Takes the embedder first and the id second, the reverse of AddGuest().
void RemoveGuest(v8::Isolate* isolate, ScriptArguments* arguments) {
  std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
  JsWebContents* embedder = PageArgument(arguments, values, 0, "embedder");
  if (!embedder)
    return;
  int32_t id = 0;
  if (!IdArgument(arguments, values, 1, &id))
    return;
  // Reading the id ran no script, so the embedder checked above still has its page and needs no
  // second test.
  if (WebViewManager* manager =
          GetGuestManagerOfContents(embedder->web_contents())) {
    manager->RemoveGuest(id);
  }
}

}  // namespace

void InitializeWebViewManagerModule(v8::Local<v8::Object> exports,
                                    v8::Local<v8::Value> module,
                                    v8::Local<v8::Context> context,
                                    void* priv) {
  v8::HandleScope scope(context->GetIsolate());
  SetModuleFunction(context, exports, "addGuest", &AddGuest);
  SetModuleFunction(context, exports, "removeGuest", &RemoveGuest);
}

}  // namespace vornelle

// Test controls of a page's suggestion popup: what it shows, and a click on
// a row through the popup widget's own input road.
#include <memory>
#include <tuple>
#include <vector>

#include "browser/api/js_web_contents.h"
#include "browser/autofill_driver.h"
#include "browser/autofill_popup.h"
#include "browser/suggestion_popup_view.h"
#include "common/api/module_function.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/base/no_destructor.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/views/root_view.h"
#include "engine/views/ui_event.h"
#include "engine/views/widget.h"

namespace vornelle {
namespace {

// Adds test functions to a module's exports that inspect a page's suggestion popup, wait for it to
// change, and click one of its rows. The inspecting and clicking functions find the popup through
// ShowingPopupOf, starting from the web contents script passes in. Waiting works through a
// process-wide list of promises: each call adds one, and the observer registered with
// AutofillPopup settles the whole list at the next change. A test should therefore ask for the
// promise before it triggers the change it waits for.
AutofillPopup* ShowingPopupOf(v8::Isolate* isolate,
                              ScriptArguments* arguments,
                              v8::Local<v8::Value> value) {
  JsWebContents* contents = JsWebContents::FromScriptValue(isolate, value);
  if (!contents) {
    // The exception is already pending when null is returned, so callers need not tell this case
    // from "no popup shows"; script sees the TypeError, not their return value.
    arguments->ThrowTypeErrorWithMessage("a web contents is needed");
    return nullptr;
  }
  AutofillDriverFactory* factory =
      AutofillDriverFactory::FromWebContents(contents->web_contents());
  return factory ? factory->ShowingPopup() : nullptr;
}

v8::Local<v8::Value> Strings(v8::Isolate* isolate,
                             const std::vector<std::u16string>& strings) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> list = v8::Array::New(isolate);
  for (uint32_t i = 0; i < strings.size(); ++i) {
    // V8 gets the UTF-8 text with its explicit length, so a NUL inside a suggestion does not cut
    // it short.
    const std::string text = engine::UTF16ToUTF8(strings[i]);
    list->Set(context, i,
              v8::String::NewFromUtf8(isolate, text.data(),
                                      v8::NewStringType::kNormal,
                                      static_cast<int>(text.size()))
                  .ToLocalChecked())
        .Check();
  }
  return list;
}

// For building plain result objects only: a failed set ends the process through Check() instead of
// reaching script as an exception.
void Set(v8::Isolate* isolate,
         v8::Local<v8::Object> object,
         const char* key,
         v8::Local<v8::Value> value) {
  object
      ->Set(isolate->GetCurrentContext(),
            v8::String::NewFromUtf8(isolate, key).ToLocalChecked(), value)
      .Check();
}

// Promises of suggestionPopupChangedForTest, settled at the next change.
std::vector<std::unique_ptr<ScriptPromiseBase>>& PendingChanges() {
  // Allocated once and never deleted, so no promise still waiting is destroyed by static
  // destructors at process exit.
  static auto* pending = new std::vector<std::unique_ptr<ScriptPromiseBase>>();
  return *pending;
}

class PendingChangeSettler : public AutofillPopup::TestObserver {
 public:
  void OnSuggestionPopupChanged() override {
    // The list is moved out before anything is resolved. If settling a promise leads script to ask
    // for another, that one joins the emptied list and waits for the next change, and the loop's
    // own vector is not altered.
    std::vector<std::unique_ptr<ScriptPromiseBase>> pending =
        std::move(PendingChanges());
    PendingChanges().clear();
    for (auto& promise : pending) {
      // The observer may be called from native code with no handle scope open, so each promise
      // gets one on its own isolate.
      v8::HandleScope scope(promise->isolate());
      // The result is dropped so that one promise that cannot be resolved does not keep the rest
      // waiting.
      std::ignore = promise->ResolveWithUndefined();
    }
  }
};

}  // namespace

void AddSuggestionPopupControlsForTest(v8::Local<v8::Context> context,
                                       v8::Local<v8::Object> exports) {
  // suggestionPopupForTest(contents): null, or {values, labels, selected
  // (-1 for none), visible, bounds: {x, y, width, height} in the window's
  // content}.
  SetModuleFunction(
      context, exports, "suggestionPopupForTest",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
        // A call without arguments passes undefined on, so values[0] is not read from an empty
        // vector.
        AutofillPopup* popup = ShowingPopupOf(
            isolate, arguments,
            values.empty() ? v8::Undefined(isolate).As<v8::Value>()
                           : values[0]);
        // Also reached after the TypeError for a wrong argument, where the null is not seen by
        // script.
        if (!popup)
          return v8::Null(isolate);
        v8::Local<v8::Object> result = v8::Object::New(isolate);
        Set(isolate, result, "values", Strings(isolate, popup->values()));
        Set(isolate, result, "labels", Strings(isolate, popup->labels()));
        // Row indices start at 0, so -1 cannot be mistaken for a selected row.
        Set(isolate, result, "selected",
            v8::Integer::New(isolate,
                             popup->view()->selected_row().value_or(-1)));
        // A popup can be present without a widget; it is then reported as not visible instead of
        // failing.
        Set(isolate, result, "visible",
            v8::Boolean::New(isolate, popup->popup_widget() &&
                                          popup->popup_widget()->IsVisible()));
        const engine::Rect rect = popup->GetRectInAnchorView();
        v8::Local<v8::Object> bounds = v8::Object::New(isolate);
        Set(isolate, bounds, "x", v8::Integer::New(isolate, rect.x()));
        Set(isolate, bounds, "y", v8::Integer::New(isolate, rect.y()));
        Set(isolate, bounds, "width", v8::Integer::New(isolate, rect.width()));
        Set(isolate, bounds, "height",
            v8::Integer::New(isolate, rect.height()));
        Set(isolate, result, "bounds", bounds);
        return result;
      });
  // suggestionPopupChangedForTest(): a promise resolved the next time a
  // popup shows, is filled or hides.
  static engine::NoDestructor<PendingChangeSettler> settler;
  // AutofillPopup keeps one observer, and this one is a static that is never destroyed. Running
  // this function again for another context registers the same object, so the contexts share one
  // list of promises.
  AutofillPopup::SetTestObserver(settler.get());
  SetModuleFunction(context, exports, "suggestionPopupChangedForTest",
                    [](v8::Isolate* isolate) -> v8::Local<v8::Value> {
                      auto promise =
                          std::make_unique<ScriptPromiseBase>(isolate);
                      // Taken before the move below, after which `promise` is null and could no
                      // longer give its handle.
                      v8::Local<v8::Promise> handle = promise->GetHandle();
                      PendingChanges().push_back(std::move(promise));
                      return handle;
                    });
  // clickSuggestionForTest(contents, index): a left click in the middle of
  // row `index`, pressed and released on the popup's widget; false when no
  // popup shows.
  SetModuleFunction(
      context, exports, "clickSuggestionForTest",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
        // Exactly two arguments are needed, and the index must be a whole 32-bit number: 1.5 or
        // the string "1" gives the TypeError.
        if (values.size() != 2 || !values[1]->IsInt32()) {
          arguments->ThrowTypeErrorWithMessage(
              "clickSuggestionForTest(contents, index) needs a row index");
          return v8::Undefined(isolate);
        }
        AutofillPopup* popup = ShowingPopupOf(isolate, arguments, values[0]);
        // Without a widget there is nothing to send the events to, so this answers false just as
        // when no popup shows.
        if (!popup || !popup->popup_widget())
          return v8::False(isolate);
        const int index = values[1].As<v8::Int32>()->Value();
        const engine::Rect row = popup->GetRowRect(index);
        // Integer division rounds the middle down: a row at x 10 with width 25 is clicked at x 10
        // + 12 = 22.
        const engine::Point point(row.x() + row.width() / 2,
                                  row.y() + row.height() / 2);
        engine::RootView* root = popup->popup_widget()->GetRootView();
        const int left = engine::kEventFlagLeftMouseButton;
        engine::UiMouseEvent press(engine::UiEventType::kMousePressed, point,
                                   left, left);
        // On release the left button is no longer held, so the first flags value is 0, while the
        // second still names it as the button that changed.
        engine::UiMouseEvent release(engine::UiEventType::kMouseReleased, point,
                                     0, left);
        // The press goes first, as in a real click, and its result alone is the answer; the
        // release is sent whatever the press returned.
        const bool pressed = root->DispatchMouseEvent(press);
        root->DispatchMouseEvent(release);
        return v8::Boolean::New(isolate, pressed);
      });
}

}  // namespace vornelle

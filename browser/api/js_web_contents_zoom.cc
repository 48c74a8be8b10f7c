// Script web contents: the zoom members and the "zoom-changed" event.
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include "browser/api/js_web_contents.h"
#include "browser/zoom_controller.h"
#include "common/event_emission.h"
#include "common/script_arguments.h"
#include "common/zoom_limits.h"
#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/zoom_level_map.h"

namespace vornelle {

namespace {

const char* ZoomModeName(ZoomMode mode) {
  switch (mode) {
    case ZoomMode::kDefault:
      return "default";
    case ZoomMode::kIsolated:
      return "isolated";
    case ZoomMode::kManual:
      return "manual";
    case ZoomMode::kDisabled:
      return "disabled";
  }
  return "default";
}

// Hears the page's zoom controller and emits each change of the level the
// page has (or of its zoom mode) on the object's wrapper, with the level it
// had before as the old level: the controller also reports levels that did
// not change (after each navigation, and to every page of a host when one
// of them changes it). Each emission runs from a task of its own (a
// listener may destroy the page while the controller still walks its
// observers). Owns itself: it goes with the controller.
class ContentsZoomEvents : public ZoomObserver {
 public:
  ContentsZoomEvents(ZoomController* controller,
                     engine::WeakPtr<JsWebContents> object)
      : controller_(controller),
        object_(std::move(object)),
        last_level_(controller->GetZoomLevel()),
        last_mode_(controller->mode()) {
    controller_->AddObserver(this);
  }

  void OnZoomChanged(const ZoomChangeEvent& event) override {
    if (engine::ZoomValuesEqual(event.new_zoom_level, last_level_) &&
        event.zoom_mode == last_mode_) {
      return;
    }
    ZoomChangeEvent change = event;
    change.old_zoom_level = last_level_;
    last_level_ = event.new_zoom_level;
    last_mode_ = event.zoom_mode;
    auto runner = engine::SingleThreadTaskRunner::GetCurrentDefault();
    if (!runner || !object_)
      return;
    runner->PostTask(FROM_HERE, engine::BindOnce(
                                    [](engine::WeakPtr<JsWebContents> object,
                                       ZoomChangeEvent event) {
                                      if (object)
                                        object->EmitZoomChanged(event);
                                    },
                                    object_, change));
  }

  void OnZoomControllerDestroyed(ZoomController* controller) override {
    controller_->RemoveObserver(this);
    delete this;
  }

 private:
  ZoomController* const controller_;
  const engine::WeakPtr<JsWebContents> object_;
  double last_level_;
  ZoomMode last_mode_;
};

// What the setters refuse: a level or factor that is not a finite number,
// and a factor below kMinZoomFactor.
bool RefuseZoomValue(ScriptArguments* arguments,
                     const char* name,
                     double* value) {
  v8::Local<v8::Value> argument = arguments->PeekNext();
  if (argument.IsEmpty() || !argument->IsNumber()) {
    ThrowArgumentType(arguments, 0, name, "a number");
    return true;
  }
  *value = argument.As<v8::Number>()->Value();
  if (!std::isfinite(*value)) {
    arguments->ThrowErrorWithMessage(kZoomValueMessage);
    return true;
  }
  return false;
}

}  // namespace

void JsWebContents::EmitZoomChanged(const ZoomChangeEvent& event) {
  if (!web_contents_)
    return;
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> details = v8::Object::New(isolate);
  auto set = [&](const char* name, v8::Local<v8::Value> value) {
    std::ignore = details->CreateDataProperty(
        context, engine::InternalizedStringToScript(isolate, name), value);
  };
  set("oldLevel", v8::Number::New(isolate, event.old_zoom_level));
  set("newLevel", v8::Number::New(isolate, event.new_zoom_level));
  set("temporary", v8::Boolean::New(isolate, event.temporary));
  set("mode", engine::InternalizedStringToScript(
                  isolate, ZoomModeName(event.zoom_mode)));
  EmitPreventableEvent(isolate, wrapper, web_contents_events::kZoomChanged,
                       v8::Local<v8::Value>(details));
}

void JsWebContents::StartZoomEvents() {
  if (ZoomController* controller =
          ZoomController::FromWebContents(web_contents_))
    new ContentsZoomEvents(controller, GetWeakPtr());
}

void JsWebContents::SetZoomLevel(ScriptArguments* arguments) {
  double level = 0;
  if (RefuseZoomValue(arguments, "level", &level))
    return;
  if (ZoomController* controller =
          ZoomController::FromWebContents(web_contents_))
    controller->SetZoomLevel(level);
}

double JsWebContents::GetZoomLevel() const {
  ZoomController* controller = ZoomController::FromWebContents(web_contents_);
  return controller ? controller->GetZoomLevel() : 0.0;
}

void JsWebContents::SetZoomFactor(ScriptArguments* arguments) {
  double factor = 0;
  if (RefuseZoomValue(arguments, "factor", &factor))
    return;
  if (factor < kMinZoomFactor) {
    arguments->ThrowErrorWithMessage(kZoomFactorMessage);
    return;
  }
  if (ZoomController* controller =
          ZoomController::FromWebContents(web_contents_))
    controller->SetZoomLevel(engine::ZoomFactorToLevel(factor));
}

double JsWebContents::GetZoomFactor() const {
  return engine::ZoomLevelToFactor(GetZoomLevel());
}

void JsWebContents::SetTemporaryZoomLevel(double level) {
  if (!std::isfinite(level))
    return;
  if (ZoomController* controller =
          ZoomController::FromWebContents(web_contents_))
    controller->SetTemporaryZoomLevel(level);
}

}  // namespace vornelle

// What a web contents shows, for script: a capture of the page (or part of
// it) as a native image, and the subscription to its painted frames.
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "browser/api/js_web_contents.h"
#include "browser/frame_subscriber.h"
#include "browser/ui/shell_window.h"
#include "common/call_script_method.h"
#include "common/converters/bounds_converters.h"
#include "common/converters/geometry_converters.h"
#include "common/native_image/native_image_object.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/views/engine_screen.h"

namespace vornelle {

namespace {

// A display scale above this makes a capture of physical pixels.
constexpr float kCaptureScaleThreshold = 1.0f;

// Settles a capture with `bitmap` (an empty image for a null one), then ends
// the capture. On the UI thread: an answer from elsewhere goes there first.
void FinishCapture(engine::scoped_refptr<engine::SingleThreadTaskRunner> ui,
                   ScriptPromiseBase promise,
                   engine::CaptureHandle handle,
                   const engine::Bitmap& bitmap) {
  if (!ui->BelongsToCurrentThread()) {
    ui->PostTask(FROM_HERE,
                 engine::BindOnce(&FinishCapture, ui, std::move(promise),
                                  std::move(handle), bitmap));
    return;
  }
  {
    PromiseSettleScope scope(promise);
    v8::Isolate* isolate = promise.isolate();
    NativeImageObject::Handle image =
        bitmap.IsNull() ? NativeImageObject::CreateEmpty(isolate)
                        : NativeImageObject::Create(
                              isolate, engine::EngineImage::FromBitmap(bitmap));
    if (image.IsEmpty())
      std::ignore = promise.RejectWithErrorMessage(kCaptureFailedMessage);
    else
      std::ignore =
          promise.GetResolver()->Resolve(scope.context(), image.wrapper);
  }
  handle.RunAndReset();
}

void ResolveWithEmptyImage(ScriptPromiseBase promise) {
  PromiseSettleScope scope(promise);
  NativeImageObject::Handle image =
      NativeImageObject::CreateEmpty(promise.isolate());
  if (image.IsEmpty())
    std::ignore = promise.RejectWithErrorMessage(kCaptureFailedMessage);
  else
    std::ignore =
        promise.GetResolver()->Resolve(scope.context(), image.wrapper);
}

void RejectWithTypeError(ScriptPromiseBase promise, const char* message) {
  PromiseSettleScope scope(promise);
  std::ignore = promise.RejectWithValue(v8::Exception::TypeError(
      v8::String::NewFromUtf8(promise.isolate(), message).ToLocalChecked()));
}

// Reads `name` of `options` (absent: false); false when it is there and not
// a boolean.
bool ReadFlag(v8::Isolate* isolate,
              v8::Local<v8::Object> options,
              const char* name,
              bool* out) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> value;
  if (!options
           ->Get(context,
                 v8::String::NewFromUtf8(isolate, name).ToLocalChecked())
           .ToLocal(&value)) {
    return false;
  }
  if (value->IsUndefined()) {
    *out = false;
    return true;
  }
  if (!value->IsBoolean())
    return false;
  *out = value.As<v8::Boolean>()->Value();
  return true;
}

// The scale of the display the page is on: its window's, else the one its
// view's bounds fall on; 1 without a screen.
float DisplayScaleOf(ShellWindow* window,
                     const engine::RenderWidgetHostView* view) {
  engine::EngineScreen* screen = engine::GetScreenInstance();
  if (!screen || screen->GetNumDisplays() == 0)
    return 1.0f;
  const engine::DisplayInfo display =
      window ? screen->GetDisplayNearestWindow(window->GetPlatformHandle())
             : screen->GetDisplayMatching(view->GetViewBounds());
  return display.device_scale_factor;
}

// Runs the script callback of a frame subscription with (image, rect).
struct FrameCallbackTarget {
  v8::Isolate* isolate;
  v8::Global<v8::Function> function;
};

void RunFrameCallback(std::shared_ptr<FrameCallbackTarget> target,
                      const engine::EngineImage& image,
                      const engine::Rect& rect) {
  v8::Isolate* isolate = target->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Function> function = target->function.Get(isolate);
  v8::Local<v8::Context> context;
  if (!function->GetCreationContext().ToLocal(&context))
    return;
  v8::Context::Scope context_scope(context);
  NativeImageObject::Handle wrapped = NativeImageObject::Create(isolate, image);
  if (wrapped.IsEmpty())
    return;
  v8::Local<v8::Value> values[] = {wrapped.wrapper,
                                   RectToScriptValue(isolate, rect)};
  CallScriptFunctionInContext(isolate, context, context->Global(), function,
                              ScriptMethodArguments{values, 2});
}

}  // namespace

v8::Local<v8::Promise> JsWebContents::CapturePage(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  ScriptPromiseBase promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetHandle();
  const int count = arguments->Length();
  std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();

  engine::Rect rect;
  if (!values.empty() && !values[0]->IsUndefined() &&
      !ScriptValueToRect(isolate, values[0], &rect)) {
    RejectWithTypeError(std::move(promise), kCaptureRectError);
    return handle;
  }
  bool stay_hidden = false;
  bool stay_awake = false;
  // Options count only as the second of exactly two arguments.
  if (count == 2 && !values[1]->IsUndefined()) {
    if (!values[1]->IsObject() ||
        !ReadFlag(isolate, values[1].As<v8::Object>(), "stayHidden",
                  &stay_hidden) ||
        !ReadFlag(isolate, values[1].As<v8::Object>(), "stayAwake",
                  &stay_awake)) {
      RejectWithTypeError(std::move(promise), kCaptureOptionsError);
      return handle;
    }
  }

  engine::RenderWidgetHostView* view =
      web_contents_ ? web_contents_->GetRenderWidgetHostView() : nullptr;
  const engine::Rect view_rect(view ? view->GetViewBounds().size()
                                    : engine::Size());
  if (!view || view_rect.IsEmpty()) {
    ResolveWithEmptyImage(std::move(promise));
    return handle;
  }
  // A rectangle is cut to the view before anything is sized from it: a part
  // outside the page has nothing to show.
  engine::Rect source = view_rect;
  if (!rect.IsEmpty()) {
    source = rect;
    source.Intersect(view_rect);
    if (source.IsEmpty()) {
      ResolveWithEmptyImage(std::move(promise));
      return handle;
    }
  }
  // Counted before the check: a capture is what lets a hidden page be
  // copied.
  engine::CaptureHandle capture = web_contents_->IncrementCapturerCount(
      source.size(), stay_hidden, stay_awake, /*is_activity=*/true);
  if (!view->CanCopySurfaceNow()) {
    capture.RunAndReset();
    PromiseSettleScope scope(promise);
    std::ignore = promise.RejectWithErrorMessage(kCaptureUnavailableMessage);
    return handle;
  }
  engine::Size size = source.size();
  const float scale = DisplayScaleOf(owner_window_.get(), view);
  if (scale > kCaptureScaleThreshold) {
    size = engine::Size(int(std::ceil(double(size.width()) * scale)),
                        int(std::ceil(double(size.height()) * scale)));
  }
  view->CopyFromSurface(
      source, size,
      engine::BindOnce(&FinishCapture,
                       engine::SingleThreadTaskRunner::GetCurrentDefault(),
                       std::move(promise), std::move(capture)));
  return handle;
}

void JsWebContents::BeginFrameSubscription(ScriptArguments* arguments) {
  // The kit's argument error names the last argument taken, or says the
  // arguments ran out.
  auto fail = [arguments] {
    arguments->engine::BindingArgumentCursor::ThrowArgumentError();
  };
  bool only_dirty = false;
  v8::Local<v8::Value> first = arguments->PeekNext();
  if (!first.IsEmpty() && !first->IsFunction() &&
      !arguments->GetNext(&only_dirty)) {
    fail();
    return;
  }
  v8::Local<v8::Function> function;
  if (!arguments->GetNext(&function)) {
    fail();
    return;
  }
  frame_subscriber_.reset();
  if (!web_contents_)
    return;
  auto target = std::make_shared<FrameCallbackTarget>();
  target->isolate = arguments->isolate();
  target->function.Reset(arguments->isolate(), function);
  frame_subscriber_ = std::make_unique<FrameSubscriber>(
      web_contents_, engine::BindRepeating(&RunFrameCallback, target),
      only_dirty);
}

void JsWebContents::EndFrameSubscription() {
  frame_subscriber_.reset();
}

}  // namespace vornelle

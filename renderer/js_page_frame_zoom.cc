// The renderer's frame object: the zoom members. A level applied here is
// shown by the page at once and reported to the main process, which makes
// it the temporary level of the page's main frame.
#include <cmath>
#include <string_view>
#include <utility>

#include "common/api/frame_utility_interface.h"
#include "common/zoom_limits.h"
#include "engine/content/common/page_zoom.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/renderer_page_view.h"
#include "engine/ipc/remote.h"
#include "renderer/js_page_frame.h"
#include "renderer/script_text.h"

namespace vornelle {
namespace {

// The frame whose page widget shows `frame`: its top frame in this
// renderer.
engine::RendererFrame* LocalRootOf(engine::RendererFrame* frame) {
  // For a subframe this gives the top frame, so zoom is read and set for the whole page. Without a
  // top frame the frame stands for itself.
  engine::RendererFrame* top = frame->top_frame();
  return top ? top : frame;
}

// For numbers outside the allowed values; an argument that is no number at all gets a TypeError
// from ReadNumber.
void ThrowZoomError(v8::Isolate* isolate, std::string_view message) {
  isolate->ThrowException(v8::Exception::Error(ScriptString(isolate, message)));
}

// A number argument at `index`, or a TypeError thrown naming `member`.
bool ReadNumber(const v8::FunctionCallbackInfo<v8::Value>& info,
                int index,
                std::string_view message,
                double* value) {
  // No conversion: "2" is refused. NaN and Infinity are numbers to V8 and pass, so the zoom
  // setters test for them separately.
  if (info.Length() <= index || !info[index]->IsNumber()) {
    ThrowTypeError(info.GetIsolate(), message);
    return false;
  }
  *value = info[index].As<v8::Number>()->Value();
  return true;
}

// The common end of applyZoomLevel and applyZoomFactor, which have both made sure that `level` is
// finite.
void ApplyLevel(v8::Isolate* isolate, JsPageFrame* self, double level) {
  engine::RendererFrame* frame =
      self->RequireLiveFrame(isolate, "applyZoomLevel");
  if (!frame)
    return;
  // A new pair for each call: the main process gets `theirs`, and the message goes out through
  // `ours`.
  auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
  frame->GetAssociatedBrowserInterface(FrameUtilityInterface::kName,
                                       std::move(theirs));
  engine::ipc::Remote<FrameUtilityInterface> utility(
      engine::ipc::PendingRemote<FrameUtilityInterface>(std::move(ours)));
  utility.Send<frame_utility::SetTemporaryZoom>({level});
  // Set on the local root, so a call from a subframe zooms the page it is shown in, not just that
  // frame.
  LocalRootOf(frame)->mutable_page_view().SetZoomLevel(level);
}

void ApplyZoomLevel(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  double level = 0;
  // The receiver is tested first and `||` stops there, so ReadNumber cannot throw on top of an
  // earlier failure.
  if (!self || !ReadNumber(info, 0, "applyZoomLevel needs a number.", &level))
    return;
  // Stops NaN and values such as 1/0 before they reach the page or the main process.
  if (!std::isfinite(level)) {
    ThrowZoomError(isolate, kZoomValueMessage);
    return;
  }
  ApplyLevel(isolate, self, level);
}

// The page widget's level; 0 without a frame (after the frame-gone Error).
bool ReadLevel(v8::Isolate* isolate, JsPageFrame* self, double* level) {
  engine::RendererFrame* frame =
      self->RequireLiveFrame(isolate, "readZoomLevel");
  // `*level` is left untouched here, and both callers then set no return value, leaving only the
  // exception.
  if (!frame)
    return false;
  *level = LocalRootOf(frame)->page_view().zoom_level();
  return true;
}

void ReadZoomLevel(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  double level = 0;
  if (self && ReadLevel(isolate, self, &level))
    info.GetReturnValue().Set(level);
}

void ApplyZoomFactor(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  double factor = 0;
  if (!self ||
      !ReadNumber(info, 0, "applyZoomFactor needs a number.", &factor)) {
    return;
  }
  // Before the frame check: a too small factor is reported as such on a
  // frame object whose frame went.
  if (!std::isfinite(factor)) {
    ThrowZoomError(isolate, kZoomValueMessage);
    return;
  }
  // NaN compares false here, so the finite test above has to stay to keep it out. A factor equal
  // to kMinZoomFactor is allowed.
  if (factor < kMinZoomFactor) {
    ThrowZoomError(isolate, kZoomFactorMessage);
    return;
  }
  // The page and the main process both work in levels, so the factor is converted once here.
  ApplyLevel(isolate, self, engine::ZoomFactorToLevel(factor));
}

void ReadZoomFactor(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  double level = 0;
  // The page keeps only the level, so the factor is worked out anew on each read, also after
  // applyZoomFactor.
  if (self && ReadLevel(isolate, self, &level))
    info.GetReturnValue().Set(engine::ZoomLevelToFactor(level));
}

void SetPinchZoomRange(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  double minimum = 0;
  double maximum = 0;
  constexpr char kUsage[] = "setPinchZoomRange needs two numbers.";
  // Evaluation stops at the first bad argument, so a call with two of them throws one error, with
  // the same text for either.
  if (!self || !ReadNumber(info, 0, kUsage, &minimum) ||
      !ReadNumber(info, 1, kUsage, &maximum)) {
    return;
  }
  engine::RendererFrame* frame =
      self->RequireLiveFrame(isolate, "setPinchZoomRange");
  if (!frame)
    return;
  // Goes only to the page in this renderer; unlike a zoom level it is not sent to the main
  // process.
  LocalRootOf(frame)->mutable_page_view().SetPageScaleLimits(
      static_cast<float>(minimum), static_cast<float>(maximum));
}

}  // namespace

void InstallPageFrameZoomMembers(v8::Isolate* isolate,
                                 v8::Local<v8::ObjectTemplate> prototype) {
  // Script names and their handlers side by side; a new zoom member needs only a row here and its
  // function.
  const struct {
    const char* name;
    v8::FunctionCallback callback;
  } kMembers[] = {
      {"applyZoomLevel", &ApplyZoomLevel},
      {"readZoomLevel", &ReadZoomLevel},
      {"applyZoomFactor", &ApplyZoomFactor},
      {"readZoomFactor", &ReadZoomFactor},
      {"setPinchZoomRange", &SetPinchZoomRange},
  };
  for (const auto& member : kMembers) {
    prototype->Set(ScriptString(isolate, member.name),
                   v8::FunctionTemplate::New(isolate, member.callback));
  }
}

}  // namespace vornelle

// Offscreen texture descriptions and their release function.
#include "common/record_converters/offscreen_texture_converter.h"

#include <atomic>
#include <string_view>
#include <utility>

#include "common/converters/geometry_converters.h"
#include "common/process_warning.h"
#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/binding_dictionary.h"
#include "node_buffer.h"

namespace vornelle {

namespace {

// Describes an offscreen frame to script as an object with textureInfo and a release function. The
// frame's releaser moves into a heap-allocated holder that the function reaches through a raw
// pointer. Calling release() destroys the releaser and so hands the texture back; the holder
// itself is freed when the function is garbage-collected. If that happens before release() was
// called, the texture is left to the producer and a single warning is issued for the process.
constexpr char kRelease[] = "release";
constexpr char kTextureInfo[] = "textureInfo";
constexpr char kPixelFormat[] = "pixelFormat";
constexpr char kCodedSize[] = "codedSize";
constexpr char kVisibleRect[] = "visibleRect";
constexpr char kContentRect[] = "contentRect";
constexpr char kTimestamp[] = "timestamp";
constexpr char kWidgetType[] = "widgetType";
constexpr char kMetadata[] = "metadata";
constexpr char kCaptureUpdateRect[] = "captureUpdateRect";
constexpr char kRegionCaptureRect[] = "regionCaptureRect";
constexpr char kSourceSize[] = "sourceSize";
constexpr char kFrameCount[] = "frameCount";
constexpr char kSharedTextureHandle[] = "sharedTextureHandle";
// The page's own widget; spelt like the frame key of media requests.
constexpr char kFrameWidget[] = "frame";
constexpr char kPopupWidget[] = "popup";

constexpr std::string_view kUnreleasedWarning =
    "An offscreen frame's shared texture was garbage-collected before its "
    "release() was called. The texture stays in use until the producer "
    "cleans up, and later frames may stall once the pool of textures runs "
    "out. Call release() as soon as the texture has been used and keep the "
    "texture object alive until then. Shown once per process run.";
constexpr std::string_view kUnreleasedWarningType =
    "OffscreenTextureNotReleased";
// Pins the length of the text; an edit that changes the length must update the number as well.
static_assert(kUnreleasedWarning.size() == 334);
static_assert(kUnreleasedWarningType.size() == 27);

// Shared by the whole process. exchange() lets just one caller see false, even if textures are
// collected on several threads.
std::atomic<bool> g_warned{false};

// Owned by the release function's weak callback. The weak handle is on the
// function, not on the description object: script may keep release() alone,
// and the holder must live while anything can still call it.
struct ReleaseHolder {
  // Null once release() has run, which is how the weak callback tells a released texture from an
  // abandoned one.
  std::unique_ptr<OffscreenFrameReleaser> releaser;
  v8::Global<v8::Function> function;
};

// The raw pointer in Data() is valid whenever this runs, because the holder is freed only after
// the function has been collected. A second call resets a null pointer and does nothing.
void Release(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* holder =
      static_cast<ReleaseHolder*>(info.Data().As<v8::External>()->Value());
  holder->releaser.reset();
}

}  // namespace

// Sits between the two unnamed namespaces because it needs external linkage yet uses g_warned from
// the first.
void ResetUnreleasedTextureWarningForTesting() {
  g_warned.store(false);
}

namespace {

void WarnUnreleased() {
  EmitProcessWarningInMainIsolate(kUnreleasedWarning, kUnreleasedWarningType);
}

// Runs after the first pass has already freed the holder, so the parameter in |data| must not be
// dereferenced here.
void WarnOnceSecondPass(const v8::WeakCallbackInfo<ReleaseHolder>& data) {
  if (g_warned.exchange(true))
    return;
  // Script must not run inside the collector: warn from a task.
  if (engine::SingleThreadTaskRunner::HasCurrentDefault()) {
    // The task runs on this same thread once the collector has returned, when emitting a warning
    // may run script.
    engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, engine::BindOnce(&WarnUnreleased));
  } else {
    // Without a task runner there is no later moment to defer to, so the text goes to the log and
    // no script is involved.
    LOG(WARNING) << kUnreleasedWarningType << ": " << kUnreleasedWarning;
  }
}

// First-pass weak callback. It takes the holder back into a unique_ptr, which frees it on return
// whether or not the texture was released.
void OnReleaseFunctionCollected(
    const v8::WeakCallbackInfo<ReleaseHolder>& data) {
  std::unique_ptr<ReleaseHolder> holder(data.GetParameter());
  // V8 requires the handle to be reset in the first pass, and other V8 calls are not allowed until
  // the second.
  holder->function.Reset();
  if (holder->releaser) {
    // Abandoned: script may still use the texture through the handle bytes
    // it copied, so the texture is left to the producer's own cleanup
    // rather than handed back behind script's back.
    (void)holder->releaser.release();
    data.SetSecondPassCallback(&WarnOnceSecondPass);
  }
}

// Absent rectangles become null instead of a missing key, so the metadata object has the same keys
// for every frame.
v8::Local<v8::Value> OptionalRect(v8::Isolate* isolate,
                                  const std::optional<engine::Rect>& rect) {
  if (!rect)
    return v8::Null(isolate);
  return RectToScriptValue(isolate, *rect);
}

}  // namespace

v8::Local<v8::Value> OffscreenTextureInfoToScriptValue(
    v8::Isolate* isolate,
    OffscreenFrameRecord record) {
  // Without a releaser, release() would have nothing to hand back, so such a record is a caller
  // error that ends the process.
  CHECK(record.releaser);
  // The two-way choices below would report any other format as "bgra" and any other widget type as
  // "frame"; these checks rule that out.
  CHECK(record.pixel_format == OffscreenFrameRecord::kPixelFormatRgba ||
        record.pixel_format == OffscreenFrameRecord::kPixelFormatBgra);
  CHECK(record.widget_type == 0 || record.widget_type == 1);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();

  // Owned locally until the weak handle is set at the end; moving the releaser in leaves the
  // record without one.
  auto holder = std::make_unique<ReleaseHolder>();
  holder->releaser = std::move(record.releaser);
  v8::Local<v8::Function> release;
  // The External stores the bare address and keeps nothing alive. The 0 is the function's reported
  // length, and kThrow makes "new release()" throw.
  CHECK(v8::Function::New(context, &Release,
                          v8::External::New(isolate, holder.get()), 0,
                          v8::ConstructorBehavior::kThrow)
            .ToLocal(&release));

  auto result = engine::BindingDictionary::CreateEmpty(isolate);
  result.Set(kRelease, release);

  auto info = engine::BindingDictionary::CreateEmpty(isolate);
  info.Set(
      kPixelFormat,
      std::string(record.pixel_format == OffscreenFrameRecord::kPixelFormatRgba
                      ? "rgba"
                      : "bgra"));
  info.Set(kCodedSize, SizeToScriptValue(isolate, record.coded_size));
  info.Set(kVisibleRect, RectToScriptValue(isolate, record.visible_rect));
  info.Set(kContentRect, RectToScriptValue(isolate, record.content_rect));
  // A script number is a double, which represents integers exactly up to 2^53; larger counts would
  // be rounded.
  info.Set(kTimestamp, static_cast<double>(record.timestamp));
  info.Set(kWidgetType,
           std::string(record.widget_type == 1 ? kPopupWidget : kFrameWidget));
  auto metadata = engine::BindingDictionary::CreateEmpty(isolate);
  metadata.Set(kCaptureUpdateRect,
               OptionalRect(isolate, record.capture_update_rect));
  metadata.Set(kRegionCaptureRect,
               OptionalRect(isolate, record.region_capture_rect));
  metadata.Set(kSourceSize,
               record.source_size
                   ? SizeToScriptValue(isolate, *record.source_size)
                   : v8::Local<v8::Value>(v8::Null(isolate)));
  metadata.Set(kFrameCount, static_cast<double>(record.frame_count));
  info.Set(kMetadata, metadata.GetHandle());
  v8::Local<v8::Object> handle;
  // Copies the eight handle bytes, since |record| is destroyed on return. The copy does not keep
  // the texture alive; the releaser does.
  CHECK(node::Buffer::Copy(
            isolate,
            reinterpret_cast<const char*>(record.texture_handle.data()),
            record.texture_handle.size())
            .ToLocal(&handle));
  info.Set(kSharedTextureHandle, handle);
  result.Set(kTextureInfo, info.GetHandle());

  // From here the holder belongs to the weak callback, which receives it as its parameter. The
  // Global must be set before SetWeak, and once weak it no longer keeps the function alive.
  ReleaseHolder* raw = holder.release();
  raw->function.Reset(isolate, release);
  raw->function.SetWeak(raw, &OnReleaseFunctionCollected,
                        v8::WeakCallbackType::kParameter);
  return result.GetHandle();
}

}  // namespace vornelle

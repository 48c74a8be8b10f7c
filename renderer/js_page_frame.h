// JsPageFrame: the renderer's script object for one render frame, given to
// the runtime's bundles by the page-frame module (exports.currentFrame):
// the frame's relations, its routing id and name, and script execution in
// its worlds (js_page_frame_scripts.cc). Every lookup makes a new object;
// nothing caches them.
//
// A JsPageFrame whose frame has gone (or that was made for a context without
// one) throws, from every member that needs the frame, an Error
// "Cannot use <member>: the frame of this object has gone."; the members
// that return a promise reject it with that message instead.
//
// Ownership: owned by its script wrapper (collected with it). Threading: the
// renderer main thread.
#ifndef RENDERER_JS_PAGE_FRAME_H_
#define RENDERER_JS_PAGE_FRAME_H_

#include <string>
#include <string_view>

#include "engine/base/weak_ptr.h"
#include "v8.h"

namespace engine {
class RendererFrame;
}

namespace vornelle {

inline constexpr char kPageFrameModuleName[] = "vornelle_page_frame";
inline constexpr char kCurrentFrameExport[] = "currentFrame";
// The frame-gone message: prefix, member name, suffix.
inline constexpr char kFrameGonePrefix[] = "Cannot use ";
inline constexpr char kFrameGoneSuffix[] =
    ": the frame of this object has gone.";

// Carries a value of one context into another (the context bridge installs
// it); an empty result with an exception pending when it cannot.
using CrossContextValueCarrier =
    v8::MaybeLocal<v8::Value> (*)(v8::Local<v8::Context> source,
                                  v8::Local<v8::Context> destination,
                                  v8::Local<v8::Value> value);
void SetCrossContextValueCarrier(CrossContextValueCarrier carrier);
CrossContextValueCarrier GetCrossContextValueCarrier();

class JsPageFrame {
 public:
  JsPageFrame(const JsPageFrame&) = delete;
  JsPageFrame& operator=(const JsPageFrame&) = delete;
  ~JsPageFrame();

  // A new object for `frame` (null: a frame object without a frame) in the
  // isolate's current context; null when `frame` is null and `or_null`.
  static v8::Local<v8::Value> Create(v8::Isolate* isolate,
                                     engine::RendererFrame* frame);
  // The object behind `value`, or null when it is none.
  static JsPageFrame* FromScript(v8::Local<v8::Value> value);
  // The object of a member's receiver; null, with the invalid-receiver
  // TypeError thrown, for anything else.
  static JsPageFrame* FromReceiver(v8::Isolate* isolate,
                                   v8::Local<v8::Value> receiver);
  // The template of the class (made once per isolate).
  static v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate);

  engine::RendererFrame* frame() const { return frame_.get(); }
  // The frame, or the frame-gone Error thrown for `member` and null.
  engine::RendererFrame* RequireLiveFrame(v8::Isolate* isolate,
                                          std::string_view member) const;
  static std::string FrameGoneMessage(std::string_view member);

  // How many live, for tests.
  static int live_count();

 private:
  explicit JsPageFrame(engine::RendererFrame* frame);
  static void WeakCallback(const v8::WeakCallbackInfo<JsPageFrame>& info);

  engine::WeakPtr<engine::RendererFrame> frame_;
  v8::Global<v8::Object> wrapper_;
};

// The spelling members (js_page_frame_spelling.cc):
// installSpellingProvider, isSpellingError and spellingSuggestions.
void InstallPageFrameSpellingMembers(v8::Isolate* isolate,
                                     v8::Local<v8::ObjectTemplate> prototype);

// The script-execution members (js_page_frame_scripts.cc), added to the
// class's prototype.
void InstallPageFrameScriptMembers(v8::Isolate* isolate,
                                   v8::Local<v8::ObjectTemplate> prototype);

// The zoom members (js_page_frame_zoom.cc): applyZoomLevel(level),
// readZoomLevel(), applyZoomFactor(factor), readZoomFactor() and
// setPinchZoomRange(minimum, maximum).
void InstallPageFrameZoomMembers(v8::Isolate* isolate,
                                 v8::Local<v8::ObjectTemplate> prototype);

// The preference and editing members (js_page_frame_editing.cc):
// readPagePreference(key), typeText(text), injectStyleText(text, options),
// retractStyleText(key), memoryCacheStats() and purgeMemoryCache().
void InstallPageFrameEditingMembers(v8::Isolate* isolate,
                                    v8::Local<v8::ObjectTemplate> prototype);

void InitializePageFrameModule(v8::Local<v8::Object> exports,
                               v8::Local<v8::Value> module,
                               v8::Local<v8::Context> context,
                               void* priv);

}  // namespace vornelle

#endif  // RENDERER_JS_PAGE_FRAME_H_

// JsWebContentsView: the script-facing view that shows one web contents
// (script class WebContentsView), a view like any other (placed, sized,
// styled, added to windows) whose engine view hosts the page: the page takes
// the view's size. It makes its web contents from page options or shows one
// given, answers the window's draggable-region questions for its page, and
// destroying the view destroys its web contents.
//
// Ownership: as JsView; the view holds its web contents' wrapper strongly
// while the contents lives. Threading: UI thread.
#ifndef BROWSER_API_JS_WEB_CONTENTS_VIEW_H_
#define BROWSER_API_JS_WEB_CONTENTS_VIEW_H_

#include <cstdint>
#include <optional>

#include "browser/api/js_view.h"
#include "browser/ui/shell_window.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/web_contents_watcher.h"

namespace engine {
class WebContents;
}  // namespace engine

namespace vornelle {

class JsWebContents;

inline constexpr char kWebContentsViewModuleName[] =
    "vornelle_web_contents_view";

// Error texts of the constructor.
inline constexpr char kViewOptionsError[] =
    "The first argument (options) must be an object";
inline constexpr char kViewPageOptionsError[] =
    "The page option must be an object";
inline constexpr char kViewContentsTypeError[] =
    "The contents option must be a WebContents";
inline constexpr char kViewContentsInUseError[] =
    "The contents option names a WebContents already shown in a window";

class JsWebContentsView : public JsView,
                          public engine::WebContentsWatcher,
                          public DraggableRegionProvider {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {
      "WebContentsView"};

  // The body of `new WebContentsView(options)`: the new view's wrapper, or
  // undefined after throwing.
  static v8::Local<v8::Value> Create(v8::Isolate* isolate,
                                     ScriptArguments* arguments);
  // The live view behind `value`, or null.
  static JsWebContentsView* FromScriptValue(v8::Isolate* isolate,
                                            v8::Local<v8::Value> value);

  static v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate);
  static engine::BindingTemplateBuilder CreateObjectTemplateBuilder(
      v8::Isolate* isolate);

  ~JsWebContentsView() override;

  // The page shown; null once its web contents ended.
  JsWebContents* contents() const { return contents_.get(); }
  v8::Local<v8::Value> GetContentsWrapper(v8::Isolate* isolate) const;

  // JsView: the view's background, and the page's.
  void SetBackgroundColor(std::optional<uint32_t> color) override;
  // The page's background (kept in the page's preferences); none gives the
  // page its kind's default.
  void SetPageBackgroundColor(std::optional<uint32_t> color);

  // Registers with `window` as its draggable-region provider (none: leaves
  // the one it had).
  void SetHostWindow(ShellWindow* window);

  // DraggableRegionProvider: the engine reports no draggable regions of
  // pages yet, so no point is the window's caption.
  int NonClientHitTest(const engine::Point& point) override;

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

 private:
  JsWebContentsView(v8::Isolate* isolate,
                    JsWebContents* contents,
                    v8::Local<v8::Object> contents_wrapper);

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

  // engine::WebContentsWatcher:
  void WebContentsDestroyed() override;

  engine::WeakPtr<JsWebContents> contents_;
  engine::WebContents* web_contents_ = nullptr;
  v8::Global<v8::Object> contents_wrapper_;
  engine::WeakPtr<ShellWindow> host_window_;
};

// Initialiser of the built-in module: createWebContentsView(options) and the
// WebContentsView class.
void InitializeWebContentsViewModule(v8::Local<v8::Object> exports,
                                     v8::Local<v8::Value> module,
                                     v8::Local<v8::Context> context,
                                     void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_JS_WEB_CONTENTS_VIEW_H_

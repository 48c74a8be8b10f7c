// JsImageView: the script-facing image view (script class ImageView), a
// view whose engine view is the toolkit's image view. It adds one member,
// setImage; everything else is the view's (JsView).
//
// Ownership and threading: as JsView.
#ifndef BROWSER_API_JS_IMAGE_VIEW_H_
#define BROWSER_API_JS_IMAGE_VIEW_H_

#include "browser/api/js_view.h"
#include "engine/image/engine_image.h"

namespace engine {
class ImageView;
}  // namespace engine

namespace vornelle {

inline constexpr char kImageViewModuleName[] = "vornelle_image_view";

class JsImageView : public JsView {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"ImageView"};

  // The body of `new ImageView()`: the new view's wrapper, or undefined
  // after throwing.
  static v8::Local<v8::Value> Create(v8::Isolate* isolate,
                                     ScriptArguments* arguments);

  static v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate);
  static engine::BindingTemplateBuilder CreateObjectTemplateBuilder(
      v8::Isolate* isolate);

  ~JsImageView() override;

  // The engine image view; null once the engine deleted it.
  engine::ImageView* image_view() const;

  // Shows `image` (the empty image shows nothing).
  void SetImage(const engine::EngineImage& image);

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

 private:
  JsImageView();

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;
};

// Initialiser of the built-in module: createImageView() and the ImageView
// class.
void InitializeImageViewModule(v8::Local<v8::Object> exports,
                               v8::Local<v8::Value> module,
                               v8::Local<v8::Context> context,
                               void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_JS_IMAGE_VIEW_H_

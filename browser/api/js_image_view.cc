// Script image views: construction, the image setter and the module that
// exports the class.
#include "browser/api/js_image_view.h"

#include <memory>
#include <string>

#include "browser/api/member_function_template.h"
#include "browser/api/script_class_export.h"
#include "common/api/module_function.h"
#include "common/event_emitter.h"
#include "common/native_image/image_converter.h"
#include "common/script_arguments.h"
#include "engine/base/check.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/image/scaled_image_set.h"
#include "engine/views/image_view.h"

namespace vornelle {

// Puts an engine image view behind a script object and lets script choose the picture it shows.
// The constructor hands a new engine::ImageView to the JsView base, and later code reaches it
// again through view(), which can be null. A setImage call from script passes three checks in the
// template callback (receiver type, live object, usable argument) before SetImage replaces the
// picture and asks for a new layout. The module offers the class in two ways, as the
// createImageView function and as the exported ImageView class.
JsImageView::JsImageView() : JsView(std::make_unique<engine::ImageView>()) {}

JsImageView::~JsImageView() = default;

// static
v8::Local<v8::Value> JsImageView::Create(v8::Isolate* isolate,
                                         ScriptArguments* arguments) {
  // Tested before anything is allocated, so this failure leaves no object behind to free.
  if (!engine::BindingPerIsolateData::From(isolate) ||
      GetEventEmitterPrototype(isolate).IsEmpty()) {
    arguments->ThrowErrorWithMessage("The image view could not be created");
    return v8::Undefined(isolate);
  }
  auto* object = new JsImageView();
  v8::Local<v8::Object> wrapper;
  // GetWrapper() deletes an object it cannot wrap.
  if (!object->GetWrapper(isolate).ToLocal(&wrapper)) {
    // `object` is already gone at this point, so it must be neither used nor deleted here.
    arguments->ThrowErrorWithMessage("The image view could not be created");
    return v8::Undefined(isolate);
  }
  return wrapper;
}

// The cast keeps a null pointer null, so a caller has to test the result before using it, as
// SetImage does.
engine::ImageView* JsImageView::image_view() const {
  // The engine view was made as an image view and is only ever that.
  return static_cast<engine::ImageView*>(view());
}

void JsImageView::SetImage(const engine::EngineImage& image) {
  engine::ImageView* target = image_view();
  if (!target)
    return;
  // A fresh image on the image's representations (none for the empty one).
  engine::ScaledImageSet representations = image.image_set();
  // The move empties only the local set; the caller's image is const and stays usable.
  target->SetImage(engine::EngineImage(std::move(representations)));
  // The view's preferred size follows the picture.
  ScheduleLayout();
}

// static
v8::Local<v8::FunctionTemplate> JsImageView::GetClassTemplate(
    v8::Isolate* isolate) {
  return GetEventEmitterClassTemplate(isolate, &kBindingTypeInfo);
}

engine::BindingTemplateBuilder JsImageView::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return CreateObjectTemplateBuilder(isolate);
}

// static
engine::BindingTemplateBuilder JsImageView::CreateObjectTemplateBuilder(
    v8::Isolate* isolate) {
  // The callback below outlives this call, so it captures the plain pointer by value; the name
  // itself is a constant with static storage.
  const char* type_name = kBindingTypeInfo.type_name;
  v8::Local<v8::FunctionTemplate> constructor = GetClassTemplate(isolate);
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  AddViewMembers(builder, constructor->InstanceTemplate(), type_name);
  builder.SetValue(
      "setImage",
      CreateMemberFunctionTemplate(
          isolate,
          [type_name](ScriptArguments* arguments) {
            v8::Isolate* isolate = arguments->isolate();
            v8::Local<v8::Value> receiver = arguments->GetThis();
            // The type is tested before unwrapping so that the two failures get different errors:
            // a foreign receiver is illegal, while a real image view without its native object is
            // reported as destroyed.
            if (!engine::IsBindingWrapperOfType(receiver, &kBindingTypeInfo)) {
              arguments->ThrowTypeErrorWithMessage(
                  std::string(kIllegalReceiverPrefix) + type_name);
              return;
            }
            JsImageView* self = nullptr;
            if (!engine::UnwrapBindingObject(isolate, receiver, &self) ||
                !self) {
              arguments->ThrowTypeErrorWithMessage(kObjectDestroyedError);
              return;
            }
            v8::Local<v8::Value> value = arguments->PeekNext();
            engine::EngineImage image;
            // The length test comes first, so setImage() with no argument throws and is not taken
            // for an explicit null.
            if (arguments->Length() < 1 || value.IsEmpty() ||
                !ScriptValueToImage(isolate, value, &image)) {
              arguments->ThrowTypeErrorWithMessage(
                  "The first argument (image) must be a NativeImage, the path "
                  "of an image file, or null");
              return;
            }
            self->SetImage(image);
          },
          type_name));
  return builder;
}

void InitializeImageViewModule(v8::Local<v8::Object> exports,
                               v8::Local<v8::Value> module,
                               v8::Local<v8::Context> context,
                               void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  // The lambda captures nothing; the isolate and arguments come in with each call.
  SetModuleFunction(context, exports, "createImageView",
                    [](v8::Isolate* isolate, ScriptArguments* arguments) {
                      return JsImageView::Create(isolate, arguments);
                    });
  ExportScriptClass<JsImageView>(isolate, context, exports, "ImageView");
}

}  // namespace vornelle

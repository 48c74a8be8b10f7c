// Lazy window members: data properties of the global template whose value
// is made on first read.
#include "engine/content/renderer/dom_lazy_globals.h"

#include <memory>
#include <vector>

#include "engine/binding/binding_per_isolate_data.h"
#include "engine/content/renderer/dom_bindings.h"

namespace engine {
namespace {

// The templates of an isolate's lazy members; a member's getter finds its
// template by index.
struct LazyInterfaceTemplates : BindingPerIsolateData::UserData {
  // Entries are only appended, so an index handed to V8 as callback data keeps naming the same
  // template.
  std::vector<v8::Eternal<v8::FunctionTemplate>> templates;

  // Finds the isolate's table, or makes it on the first call. The address of kKey identifies it;
  // the value of kKey plays no part.
  static LazyInterfaceTemplates* For(BindingPerIsolateData* data) {
    static const char kKey = 0;
    if (auto* found =
            static_cast<LazyInterfaceTemplates*>(data->GetUserData(&kKey)))
      return found;
    auto made = std::make_unique<LazyInterfaceTemplates>();
    // The raw pointer is taken before the move, which leaves `made` null; from then on the binding
    // data holds the table.
    LazyInterfaceTemplates* kept = made.get();
    data->SetUserData(&kKey, std::move(made));
    return kept;
  }

  // Reuses the index of a template already listed, so one interface put on several global
  // templates takes a single entry: new templates A and B get 0 and 1, and A again gives 0.
  int IndexOf(v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> wanted) {
    for (size_t i = 0; i < templates.size(); ++i) {
      if (templates[i].Get(isolate) == wanted)
        return static_cast<int>(i);
    }
    templates.emplace_back(isolate, wanted);
    return static_cast<int>(templates.size() - 1);
  }
};

void LazyInterfaceGetter(v8::Local<v8::Name> name,
                         const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  if (!data || !info.Data()->IsInt32())
    return;
  const std::vector<v8::Eternal<v8::FunctionTemplate>>& templates =
      LazyInterfaceTemplates::For(data)->templates;
  const int index = info.Data().As<v8::Int32>()->Value();
  if (index < 0 || static_cast<size_t>(index) >= templates.size())
    return;
  // A template has a separate function in each context, so the context must be that of the global
  // being read, not that of the reading script.
  v8::Local<v8::Context> context = LazyGlobalContext(info);
  v8::Local<v8::Function> constructor;
  if (!templates[index].Get(isolate)->GetFunction(context).ToLocal(
          &constructor)) {
    return;
  }
  // Must come before the constructor reaches script, which could otherwise get at prototypes whose
  // fields are not yet null.
  ClearPrototypeChainFields(context, constructor);
  info.GetReturnValue().Set(constructor);
}

}  // namespace

void SetLazyGlobalInterface(v8::Isolate* isolate,
                            v8::Local<v8::ObjectTemplate> global,
                            const char* name,
                            v8::Local<v8::FunctionTemplate> interface_template,
                            v8::PropertyAttribute attributes) {
  v8::Local<v8::String> key =
      v8::String::NewFromUtf8(isolate, name, v8::NewStringType::kInternalized)
          .ToLocalChecked();
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  if (!data) {
    global->Set(key, interface_template, attributes);
    return;
  }
  const int index =
      LazyInterfaceTemplates::For(data)->IndexOf(isolate, interface_template);
  // The index travels as the callback's data; made from an int, it is the Int32 that
  // LazyInterfaceGetter checks for.
  global->SetLazyDataProperty(key, &LazyInterfaceGetter,
                              v8::Integer::New(isolate, index), attributes);
}

void ClearPrototypeChainFields(v8::Local<v8::Context> context,
                               v8::Local<v8::Function> constructor) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Value> prototype;
  if (!constructor
           ->Get(context, v8::String::NewFromUtf8Literal(isolate, "prototype"))
           .ToLocal(&prototype)) {
    return;
  }
  // Interfaces inherit a few levels deep at most.
  for (int depth = 0; depth < 8 && prototype->IsObject(); ++depth) {
    // For an interface with one parent the walk visits its own prototype, the parent's and then
    // Object.prototype, whose null prototype ends the loop.
    v8::Local<v8::Object> object = prototype.As<v8::Object>();
    ClearBindingFields(object);
    prototype = object->GetPrototype();
  }
}

v8::Local<v8::Context> LazyGlobalContext(
    const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Context> context;
  if (info.Holder()->GetCreationContext().ToLocal(&context))
    return context;
  // Reached when the holder has no creation context to give; the running script's context stands
  // in.
  return info.GetIsolate()->GetCurrentContext();
}

}  // namespace engine

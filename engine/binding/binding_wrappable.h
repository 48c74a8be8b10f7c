// Base of native objects that script sees through a kit wrapper.
#ifndef ENGINE_BINDING_BINDING_WRAPPABLE_H_
#define ENGINE_BINDING_BINDING_WRAPPABLE_H_

#include "engine/binding/binding_type_info.h"
#include "v8.h"

namespace engine {

class BindingTemplateBuilder;

// The wrapper is made on the first GetWrapper() from the class's object
// template (built once per isolate by GetObjectTemplateBuilder() and cached
// under GetTypeInfo()) and reused after. It carries two internal fields: 0 the
// class's BindingTypeInfo, 1 the native object.
//
// Ownership: once wrapped, the object belongs to its wrapper. The wrapper is
// held weakly; when script drops it and it is collected, the object is deleted
// (except during script shutdown, when the at-exit cleanup owns what is left).
// An object deleted by other means first clears its wrapper's native field, so
// the wrapper then unwraps to nothing.
//
// Threading: created, wrapped and deleted on the isolate's thread.
class BindingWrappable {
 public:
  BindingWrappable(const BindingWrappable&) = delete;
  BindingWrappable& operator=(const BindingWrappable&) = delete;

  // The class's identity: a constant of the concrete class.
  virtual const BindingTypeInfo* GetTypeInfo() const = 0;

  // The wrapper, created on the first call. Empty when the isolate has no
  // binding data or the wrapper cannot be made; in that case a never-wrapped
  // object has been DELETED, since nothing would own it any more, and the
  // caller must not touch it again.
  v8::MaybeLocal<v8::Object> GetWrapper(v8::Isolate* isolate);

  // The wrapper if one exists and is alive; never creates one.
  v8::MaybeLocal<v8::Object> GetExistingWrapper(v8::Isolate* isolate) const;

 protected:
  BindingWrappable();
  virtual ~BindingWrappable();

  // Members of the class's object template; the default has none.
  virtual BindingTemplateBuilder GetObjectTemplateBuilder(v8::Isolate* isolate);

 private:
  static void FirstWeakCallback(
      const v8::WeakCallbackInfo<BindingWrappable>& info);
  static void SecondWeakCallback(
      const v8::WeakCallbackInfo<BindingWrappable>& info);

  v8::Isolate* isolate_ = nullptr;
  v8::Global<v8::Object> wrapper_;
};

}  // namespace engine

#endif  // ENGINE_BINDING_BINDING_WRAPPABLE_H_

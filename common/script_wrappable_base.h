// Base of the runtime's constructible script classes, whose wrappers have one
// internal field, and the predicates and destroy methods that go with them.
#ifndef VORNELLE_COMMON_SCRIPT_WRAPPABLE_BASE_H_
#define VORNELLE_COMMON_SCRIPT_WRAPPABLE_BASE_H_

#include <type_traits>

#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_type_info.h"
#include "v8.h"

namespace vornelle {

// A script constructor call creates the wrapper first; the native object is
// then attached to it with InitWith(). Internal field 0 of the wrapper holds
// the native object while both live; the destructor clears it, so a wrapper
// that outlives its object reads as destroyed.
//
// Ownership: once attached, the object belongs to its wrapper, which is held
// weakly: when the wrapper is collected the object is deleted (except during
// script shutdown, when the at-exit cleanup owns what is left). The destroy
// method deletes it at once.
//
// Brand: every attached object is recorded in a process-wide registry. A
// pointer read from a script object is used only after it was found there, so
// an object that merely has one internal field (made by other code) is never
// taken for one of ours.
//
// Threading: the isolate's thread.
class ScriptWrappableBase {
 public:
  // The name of the script side's post-construction hook (see InitWith()).
  static constexpr char kPostConstructionHookName[] = "_init";

  ScriptWrappableBase(const ScriptWrappableBase&) = delete;
  ScriptWrappableBase& operator=(const ScriptWrappableBase&) = delete;
  virtual ~ScriptWrappableBase();

  // The live object attached to `value`: `value` is an object with exactly one
  // internal field whose field 0 is a registered object. Null otherwise (kit
  // wrappers have two fields).
  static ScriptWrappableBase* FromScriptObject(v8::Local<v8::Value> value);

  // The same, only when the object is a `T`.
  template <typename T>
  static T* FromScriptObjectAs(v8::Local<v8::Value> value) {
    return dynamic_cast<T*>(FromScriptObject(value));
  }

  // Attaches the object to `wrapper` (a fatal error when already attached):
  // sets field 0, holds the wrapper weakly and then calls the wrapper's "_init"
  // function, own or inherited, with no arguments when there is one (its result
  // is ignored; an exception it throws stays pending for the constructor's
  // caller).
  virtual void InitWith(v8::Isolate* isolate, v8::Local<v8::Object> wrapper);

  // InitWith() with the receiver of the current constructor call. Script can
  // call a constructor as a plain function, with any receiver: unless the call
  // is a construct call on a fresh wrapper of the class's shape (one empty
  // internal field), it throws a TypeError ("Illegal constructor") and DELETES
  // this never-attached object; the caller must not touch it again. Returns
  // whether the object was attached.
  bool InitWithArgs(const v8::FunctionCallbackInfo<v8::Value>& info);

  // The wrapper, or empty before InitWith() (and after the wrapper was
  // collected).
  v8::Local<v8::Object> GetWrapper() const;
  v8::Isolate* isolate() const { return isolate_; }

 protected:
  ScriptWrappableBase();

 private:
  static void FirstWeakCallback(
      const v8::WeakCallbackInfo<ScriptWrappableBase>& info);
  static void SecondWeakCallback(
      const v8::WeakCallbackInfo<ScriptWrappableBase>& info);

  v8::Global<v8::Object> wrapper_;
  v8::Isolate* isolate_ = nullptr;
};

// True when `object` has no internal fields or its field 0 is null: not (or no
// longer) backed by a native object.
bool JsObjectIsDestroyed(v8::Local<v8::Object> object);

// True when `value` is a kit wrapper (two internal fields) of the class
// `type_info`.
bool IsWrapperOfType(v8::Local<v8::Value> value,
                     const engine::BindingTypeInfo* type_info);

// Installs the destroy method ("destroy") and the is-destroyed method
// ("isDestroyed") on the prototype template of a constructible class (call once
// per class and isolate). The is-destroyed template is made once per isolate
// and shared by every class.
// clang-format off
//   destroy(): deletes the receiver's native object when the receiver is a
//     live wrapper of this class and clears field 0; on a wrapper already
//     destroyed it does nothing; any other receiver (another class, a kit
//     wrapper, any object not made by the class) throws the 18-character
//     wrong-receiver TypeError.
//   isDestroyed(): JsObjectIsDestroyed(receiver) for an object receiver, true
//     otherwise.
// clang-format on
void MakeScriptObjectDestroyable(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> function_template);

}  // namespace vornelle

namespace engine {

// Runtime wrappers as arguments: script gives the wrapper, native code gets the
// live object of that class (brand-checked); native code gives the object,
// script gets its wrapper.
template <typename T>
struct BindingConverter<
    T*,
    std::enable_if_t<std::is_base_of_v<vornelle::ScriptWrappableBase, T>>> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         T** out) {
    T* object = vornelle::ScriptWrappableBase::FromScriptObjectAs<T>(value);
    if (!object)
      return false;
    *out = object;
    return true;
  }
  static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate* isolate, T* value) {
    if (!value || value->GetWrapper().IsEmpty())
      return v8::Null(isolate);
    return value->GetWrapper();
  }
};

}  // namespace engine

#endif  // VORNELLE_COMMON_SCRIPT_WRAPPABLE_BASE_H_

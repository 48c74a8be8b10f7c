// Keeps a native callback alive exactly as long as the script function that
// calls it.
#ifndef ENGINE_BINDING_BINDING_CALLBACK_HOLDER_H_
#define ENGINE_BINDING_BINDING_CALLBACK_HOLDER_H_

#include <functional>
#include <utility>

#include "engine/binding/binding_per_isolate_data.h"
#include "v8.h"

namespace engine {

// How a dispatcher reads its callback's parameters.
struct BindingInvokerOptions {
  // The first parameter is the receiver of the call, not a script argument.
  bool holder_is_first = false;
  // The receiver's class name for the wrong-receiver error; may be null.
  const char* holder_type_name = nullptr;
  // The function is a property accessor: its errors speak of the property.
  bool is_property_accessor = false;
};

// A function template passes its holder's External as callback data. The
// External is held weakly: when the engine collects it (the template and every
// function made from it are gone) the holder is deleted. When the isolate is
// disposed first, the holder releases the handle and deletes itself. Lives on
// the isolate's thread.
class BindingCallbackHolderBase
    : private BindingPerIsolateData::DisposeObserver {
 public:
  BindingCallbackHolderBase(const BindingCallbackHolderBase&) = delete;
  BindingCallbackHolderBase& operator=(const BindingCallbackHolderBase&) =
      delete;

  // The External, or empty once released.
  v8::Local<v8::External> GetHandle(v8::Isolate* isolate) const;

 protected:
  // The isolate must have binding data.
  explicit BindingCallbackHolderBase(v8::Isolate* isolate);
  ~BindingCallbackHolderBase() override;

 private:
  static void FirstWeakCallback(
      const v8::WeakCallbackInfo<BindingCallbackHolderBase>& info);
  static void SecondWeakCallback(
      const v8::WeakCallbackInfo<BindingCallbackHolderBase>& info);

  // BindingPerIsolateData::DisposeObserver:
  void OnIsolateWillBeDisposed() override;
  void OnIsolateDisposed() override;

  BindingPerIsolateData* per_isolate_data_;
  v8::Global<v8::External> handle_;
};

template <typename Signature>
class BindingCallbackHolder;

template <typename R, typename... Args>
class BindingCallbackHolder<R(Args...)> : public BindingCallbackHolderBase {
 public:
  BindingCallbackHolder(v8::Isolate* isolate,
                        std::function<R(Args...)> callback,
                        const BindingInvokerOptions& options)
      : BindingCallbackHolderBase(isolate),
        callback_(std::move(callback)),
        options_(options) {}

  const std::function<R(Args...)>& callback() const { return callback_; }
  const BindingInvokerOptions& options() const { return options_; }

 private:
  ~BindingCallbackHolder() override = default;

  const std::function<R(Args...)> callback_;
  const BindingInvokerOptions options_;
};

}  // namespace engine

#endif  // ENGINE_BINDING_BINDING_CALLBACK_HOLDER_H_

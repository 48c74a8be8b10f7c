// Turns native callbacks into function templates whose calls convert their
// script arguments.
#ifndef ENGINE_BINDING_BINDING_FUNCTION_TEMPLATE_H_
#define ENGINE_BINDING_BINDING_FUNCTION_TEMPLATE_H_

#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/base/check.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_callback_holder.h"
#include "engine/binding/unwrap_binding_object.h"
#include "v8.h"

namespace engine {

// The kit's wrong-receiver texts: the first is followed by the class name when
// there is one.
inline constexpr char kBindingIllegalReceiverPrefix[] =
    "Illegal invocation: the receiver is not an object of class ";
inline constexpr char kBindingIllegalReceiverText[] =
    "Illegal invocation: the receiver is not the expected object.";

// The kit's conversion error for the parameter at `index`: the wrong-receiver
// TypeError when the receiver (index 0 of a holder-first callback) failed,
// otherwise the cursor's argument error.
void ThrowBindingConversionError(BindingArgumentCursor& cursor,
                                 const BindingInvokerOptions& options,
                                 int index);

// A dispatch policy says how one layer reads a call. It provides
// clang-format off
//   using Cursor = <a BindingArgumentCursor or a class derived from it>;
//   template <typename T>
//   static bool GetReceiver(Cursor&, const BindingInvokerOptions&, T*);
//   static void ThrowConversionError(Cursor&, const BindingInvokerOptions&,
//                                    int index);
//   class CallScope { explicit CallScope(Cursor&); };  // open while the callback runs
// clang-format on
// The kit's own policy: receivers are kit wrappers of the expected class (or
// the holder object itself), errors are the kit's, and no scope is opened.
struct BindingKitDispatchPolicy {
  using Cursor = BindingArgumentCursor;

  template <typename T>
  static bool GetReceiver(Cursor& cursor,
                          const BindingInvokerOptions& options,
                          T* out) {
    if constexpr (std::is_same_v<T, v8::Local<v8::Object>>) {
      *out = cursor.GetHolder();
      return true;
    } else if constexpr (std::is_pointer_v<T> &&
                         std::is_base_of_v<BindingWrappable,
                                           std::remove_pointer_t<T>>) {
      return UnwrapBindingObject(cursor.isolate(), cursor.GetThis(), out);
    } else {
      return false;  // Not a receiver type: the callback is declared wrongly.
    }
  }

  static void ThrowConversionError(Cursor& cursor,
                                   const BindingInvokerOptions& options,
                                   int index) {
    ThrowBindingConversionError(cursor, options, index);
  }

  class CallScope {
   public:
    explicit CallScope(Cursor&) {}
  };
};

namespace internal {

template <typename Arg>
using BindingArgumentStorage = std::remove_cv_t<std::remove_reference_t<Arg>>;

template <typename T>
struct IsOptionalArgument : std::false_type {};
template <typename T>
struct IsOptionalArgument<std::optional<T>> : std::true_type {};

template <typename Policy, typename Storage>
bool ReadBindingArgument(typename Policy::Cursor& cursor,
                         const BindingInvokerOptions& options,
                         size_t index,
                         Storage* out) {
  using Cursor = typename Policy::Cursor;
  // In each instantiation the discarded branches are empty, and the check
  // takes empty branches for copies of each other.
  // NOLINTBEGIN(bugprone-branch-clone)
  if (index == 0 && options.holder_is_first) {
    return Policy::GetReceiver(cursor, options, out);
  } else if constexpr (std::is_same_v<Storage, v8::Isolate*>) {
    *out = cursor.isolate();
    return true;
  } else if constexpr (std::is_pointer_v<Storage> &&
                       std::is_base_of_v<std::remove_pointer_t<Storage>,
                                         Cursor>) {
    *out = &cursor;
    return true;
  } else if constexpr (IsOptionalArgument<Storage>::value) {
    // An optional parameter never fails: a missing argument, or one that does
    // not convert, reads as absent. A present argument is consumed either way.
    if (cursor.next() >= cursor.Length())
      return true;
    v8::Local<v8::Value> value = cursor.PeekNext();
    cursor.Skip();
    typename Storage::value_type converted;
    if (BindingConverter<typename Storage::value_type>::FromScript(
            cursor.isolate(), value, &converted)) {
      *out = std::move(converted);
    }
    return true;
  } else {
    return cursor.GetNext(out);
  }
  // NOLINTEND(bugprone-branch-clone)
}

template <typename Policy, typename R, typename... Args>
struct BindingDispatcher {
  using Holder = BindingCallbackHolder<R(Args...)>;

  static void DispatchFunction(
      const v8::FunctionCallbackInfo<v8::Value>& info) {
    typename Policy::Cursor cursor(info);
    Dispatch(cursor);
  }

  static void Dispatch(typename Policy::Cursor& cursor) {
    v8::Local<v8::Value> data = cursor.GetData();
    CHECK(data->IsExternal()) << "a native function without its holder";
    auto* holder = static_cast<Holder*>(data.As<v8::External>()->Value());
    if (holder->options().is_property_accessor)
      cursor.set_for_property();
    std::tuple<BindingArgumentStorage<Args>...> values;
    int failed_index = -1;
    if (!ReadAll(cursor, holder->options(), &values, &failed_index,
                 std::index_sequence_for<Args...>())) {
      Policy::ThrowConversionError(cursor, holder->options(), failed_index);
      return;
    }
    typename Policy::CallScope scope(cursor);
    // The holder outlives the call: its External is kept by the function
    // template, and the isolate is not disposed while script runs.
    const std::function<R(Args...)>& callback = holder->callback();
    if constexpr (std::is_void_v<R>) {
      std::apply(callback, values);
    } else {
      cursor.Return(std::apply(callback, values));
    }
  }

  template <size_t... I>
  static bool ReadAll(
      typename Policy::Cursor& cursor,
      const BindingInvokerOptions& options,
      // Unused when the callback takes no arguments.
      [[maybe_unused]] std::tuple<BindingArgumentStorage<Args>...>* values,
      [[maybe_unused]] int* failed_index,
      std::index_sequence<I...>) {
    return ((ReadBindingArgument<Policy>(cursor, options, I,
                                         &std::get<I>(*values)) ||
             (*failed_index = static_cast<int>(I), false)) &&
            ...);
  }
};

// Deduces a std::function from member functions, function pointers and lambdas.
template <typename T>
struct MemberFunctionTraits;
template <typename C, typename R, typename... Args>
struct MemberFunctionTraits<R (C::*)(Args...)> {
  using Class = C;
  using Function = std::function<R(C*, Args...)>;
};
template <typename C, typename R, typename... Args>
struct MemberFunctionTraits<R (C::*)(Args...) const> {
  using Class = C;
  using Function = std::function<R(C*, Args...)>;
};

template <typename F>
auto ToBindingFunction(F callback) {
  if constexpr (std::is_member_function_pointer_v<F>) {
    using Function = typename MemberFunctionTraits<F>::Function;
    return Function([callback](auto* self, auto&&... args) {
      return (self->*callback)(std::forward<decltype(args)>(args)...);
    });
  } else {
    return std::function(std::move(callback));
  }
}

}  // namespace internal

// A function template that calls `callback` with converted arguments,
// dispatched under `Policy`. The holder is owned by the engine from here on
// (see BindingCallbackHolderBase).
template <typename Policy, typename R, typename... Args>
v8::Local<v8::FunctionTemplate> CreateBindingFunctionTemplateWithPolicy(
    v8::Isolate* isolate,
    std::function<R(Args...)> callback,
    const BindingInvokerOptions& options,
    v8::ConstructorBehavior constructor_behavior =
        v8::ConstructorBehavior::kThrow) {
  auto* holder = new BindingCallbackHolder<R(Args...)>(
      isolate, std::move(callback), options);
  return v8::FunctionTemplate::New(
      isolate,
      &internal::BindingDispatcher<Policy, R, Args...>::DispatchFunction,
      holder->GetHandle(isolate), v8::Local<v8::Signature>(), 0,
      constructor_behavior);
}

// The kit's form, for member functions of kit-wrapped classes (the receiver
// comes first), function pointers and lambdas.
template <typename F>
v8::Local<v8::FunctionTemplate> CreateBindingFunctionTemplate(
    v8::Isolate* isolate,
    F callback,
    BindingInvokerOptions options = {}) {
  if constexpr (std::is_member_function_pointer_v<F>) {
    using Class = typename internal::MemberFunctionTraits<F>::Class;
    options.holder_is_first = true;
    if (!options.holder_type_name)
      options.holder_type_name = Class::kBindingTypeInfo.type_name;
  }
  return CreateBindingFunctionTemplateWithPolicy<BindingKitDispatchPolicy>(
      isolate, internal::ToBindingFunction(std::move(callback)), options);
}

}  // namespace engine

#endif  // ENGINE_BINDING_BINDING_FUNCTION_TEMPLATE_H_

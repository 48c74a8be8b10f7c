// BindOnce / BindRepeating: make a OnceCallback or RepeatingCallback from a
// function, a method or a lambda plus leading bound arguments.
//
//   BindOnce(&Loader::OnDone, weak_factory_.GetWeakPtr(), request_id)
//   BindRepeating(&Counter::Add, Unretained(&counter), 1)
//   BindOnce([](std::unique_ptr<Blob> blob) { ... }, std::move(blob))
//
// Receivers of methods must say how they are held: a WeakPtr (the call is
// dropped when the object is gone; such methods must return void),
// Unretained(p) (the caller guarantees p outlives the callback), Owned(p) (the
// callback owns and deletes the object), a scoped_refptr (the callback keeps a
// reference) or a std::unique_ptr. A raw pointer receiver does not compile.
// BindOnce moves its bound arguments into the call; BindRepeating passes them
// as lvalues, so a repeating callback cannot hand out a move-only bound
// argument.
#ifndef ENGINE_BASE_BIND_H_
#define ENGINE_BASE_BIND_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/base/callback.h"
#include "engine/base/callback_internal.h"
#include "engine/base/ref_counted.h"
#include "engine/base/weak_ptr.h"

namespace engine {

namespace internal {

template <typename T>
class UnretainedWrapper {
 public:
  explicit UnretainedWrapper(T* ptr) : ptr_(ptr) {}
  T* get() const { return ptr_; }

 private:
  T* ptr_;
};

template <typename T>
class OwnedWrapper {
 public:
  explicit OwnedWrapper(std::unique_ptr<T> ptr) : ptr_(std::move(ptr)) {}
  T* get() const { return ptr_.get(); }

 private:
  std::unique_ptr<T> ptr_;
};

template <typename T>
struct IsWeakPtr : std::false_type {};
template <typename T>
struct IsWeakPtr<WeakPtr<T>> : std::true_type {};

template <typename T>
struct IsOnceCallback : std::false_type {};
template <typename Sig>
struct IsOnceCallback<OnceCallback<Sig>> : std::true_type {};
template <typename T>
struct IsRepeatingCallback : std::false_type {};
template <typename Sig>
struct IsRepeatingCallback<RepeatingCallback<Sig>> : std::true_type {};

// RunType of a callable, with the receiver of a method as its first parameter.
template <typename F, typename = void>
struct FunctorTraits;

template <typename R, typename... A>
struct FunctorTraits<R (*)(A...)> {
  using RunType = R(A...);
  static constexpr bool kIsMethod = false;
};
template <typename R, typename... A>
struct FunctorTraits<R (*)(A...) noexcept> : FunctorTraits<R (*)(A...)> {};

template <typename R, typename C, typename... A>
struct FunctorTraits<R (C::*)(A...)> {
  using RunType = R(C*, A...);
  static constexpr bool kIsMethod = true;
};
template <typename R, typename C, typename... A>
struct FunctorTraits<R (C::*)(A...) const> {
  using RunType = R(const C*, A...);
  static constexpr bool kIsMethod = true;
};
template <typename R, typename C, typename... A>
struct FunctorTraits<R (C::*)(A...) noexcept> : FunctorTraits<R (C::*)(A...)> {
};
template <typename R, typename C, typename... A>
struct FunctorTraits<R (C::*)(A...) const noexcept>
    : FunctorTraits<R (C::*)(A...) const> {};

template <typename Sig>
struct FunctorTraits<OnceCallback<Sig>> {
  using RunType = Sig;
  static constexpr bool kIsMethod = false;
};
template <typename Sig>
struct FunctorTraits<RepeatingCallback<Sig>> {
  using RunType = Sig;
  static constexpr bool kIsMethod = false;
};

// Lambdas and other function objects with one non-template operator().
template <typename Method>
struct CallOperatorTraits;
template <typename R, typename C, typename... A>
struct CallOperatorTraits<R (C::*)(A...)> {
  using RunType = R(A...);
};
template <typename R, typename C, typename... A>
struct CallOperatorTraits<R (C::*)(A...) const> {
  using RunType = R(A...);
};
template <typename R, typename C, typename... A>
struct CallOperatorTraits<R (C::*)(A...) noexcept> {
  using RunType = R(A...);
};
template <typename R, typename C, typename... A>
struct CallOperatorTraits<R (C::*)(A...) const noexcept> {
  using RunType = R(A...);
};
template <typename F>
struct FunctorTraits<F, std::void_t<decltype(&F::operator())>> {
  using RunType =
      typename CallOperatorTraits<decltype(&F::operator())>::RunType;
  static constexpr bool kIsMethod = false;
};

template <typename Sig>
struct ParameterCount;
template <typename R, typename... A>
struct ParameterCount<R(A...)> : std::integral_constant<size_t, sizeof...(A)> {
};

// The run type left after binding the first N parameters.
template <size_t N, typename Sig>
struct DropParameters;
template <typename R, typename... A>
struct DropParameters<0, R(A...)> {
  using type = R(A...);
};
template <size_t N, typename R, typename First, typename... A>
requires(N > 0) struct DropParameters<N, R(First, A...)> {
  using type = typename DropParameters<N - 1, R(A...)>::type;
};

// Turns a stored bound argument into what the function receives.
template <typename T>
struct BoundArgument {
  template <typename U>
  static U&& Unwrap(U&& value) {
    return std::forward<U>(value);
  }
};
template <typename T>
struct BoundArgument<UnretainedWrapper<T>> {
  static T* Unwrap(const UnretainedWrapper<T>& wrapper) {
    return wrapper.get();
  }
};
template <typename T>
struct BoundArgument<OwnedWrapper<T>> {
  static T* Unwrap(const OwnedWrapper<T>& wrapper) { return wrapper.get(); }
};

template <typename T>
T* ReceiverPointer(const UnretainedWrapper<T>& receiver) {
  return receiver.get();
}
template <typename T>
T* ReceiverPointer(const OwnedWrapper<T>& receiver) {
  return receiver.get();
}
template <typename T>
T* ReceiverPointer(const WeakPtr<T>& receiver) {
  return receiver.get();
}
template <typename T>
T* ReceiverPointer(const scoped_refptr<T>& receiver) {
  return receiver.get();
}
template <typename T, typename D>
T* ReceiverPointer(const std::unique_ptr<T, D>& receiver) {
  return receiver.get();
}

template <typename... T>
struct FirstType {
  using type = void;
};
template <typename First, typename... Rest>
struct FirstType<First, Rest...> {
  using type = First;
};

template <bool kIsOnce,
          typename Functor,
          typename UnboundRunType,
          typename... Bound>
class BindState;

template <bool kIsOnce,
          typename Functor,
          typename R,
          typename... Args,
          typename... Bound>
class BindState<kIsOnce, Functor, R(Args...), Bound...> final
    : public CallbackInvoker<R, Args...> {
 public:
  static constexpr bool kIsMethod = FunctorTraits<Functor>::kIsMethod;
  using UnboundRunTypeForCallback = R(Args...);

  template <typename F, typename... B>
  explicit BindState(F&& functor, B&&... bound)
      : functor_(std::forward<F>(functor)), bound_(std::forward<B>(bound)...) {}

  R Run(Args&&... args) override {
    if constexpr (kIsMethod) {
      return RunMethod(std::make_index_sequence<sizeof...(Bound) - 1>(),
                       std::forward<Args>(args)...);
    } else {
      return RunFunction(std::index_sequence_for<Bound...>(),
                         std::forward<Args>(args)...);
    }
  }

  bool IsCancelled() const override {
    if constexpr (kIsMethod && IsWeakPtr<FirstBound>::value) {
      return !std::get<0>(bound_);
    } else {
      return false;
    }
  }

 private:
  using FirstBound = typename FirstType<Bound...>::type;

  template <size_t I>
  decltype(auto) Get() {
    using Stored = std::tuple_element_t<I, std::tuple<Bound...>>;
    if constexpr (kIsOnce) {
      return BoundArgument<Stored>::Unwrap(std::move(std::get<I>(bound_)));
    } else {
      return BoundArgument<Stored>::Unwrap(std::get<I>(bound_));
    }
  }

  template <size_t... I>
  R RunMethod(std::index_sequence<I...>, Args&&... args) {
    auto* receiver = ReceiverPointer(std::get<0>(bound_));
    if constexpr (IsWeakPtr<FirstBound>::value) {
      if (!receiver)
        return;  // The object is gone: the call is dropped.
    }
    return std::invoke(functor_, receiver, Get<I + 1>()...,
                       std::forward<Args>(args)...);
  }

  template <size_t... I>
  R RunFunction(std::index_sequence<I...>, Args&&... args) {
    if constexpr (IsOnceCallback<Functor>::value) {
      return std::move(functor_).Run(Get<I>()..., std::forward<Args>(args)...);
    } else if constexpr (IsRepeatingCallback<Functor>::value) {
      return functor_.Run(Get<I>()..., std::forward<Args>(args)...);
    } else if constexpr (kIsOnce) {
      return std::invoke(std::move(functor_), Get<I>()...,
                         std::forward<Args>(args)...);
    } else {
      return std::invoke(functor_, Get<I>()..., std::forward<Args>(args)...);
    }
  }

  Functor functor_;
  std::tuple<Bound...> bound_;
};

template <bool kIsOnce, typename Functor, typename... Args>
auto MakeBindState(Functor&& functor, Args&&... args) {
  using F = std::decay_t<Functor>;
  using Traits = FunctorTraits<F>;
  using RunType = typename Traits::RunType;
  static_assert(sizeof...(Args) <= ParameterCount<RunType>::value,
                "more arguments bound than the function takes");
  using UnboundRunType =
      typename DropParameters<sizeof...(Args), RunType>::type;
  if constexpr (Traits::kIsMethod) {
    static_assert(sizeof...(Args) >= 1, "a method needs its receiver bound");
    using Receiver = std::decay_t<std::tuple_element_t<0, std::tuple<Args...>>>;
    static_assert(
        !std::is_pointer_v<Receiver>,
        "say how the receiver is held: a WeakPtr, Unretained(p), Owned(p) or a "
        "scoped_refptr");
    if constexpr (IsWeakPtr<Receiver>::value) {
      static_assert(
          std::is_void_v<typename OnceCallback<RunType>::ResultType>,
          "a method bound to a WeakPtr may be dropped, so it must return void");
    }
  }
  static_assert(kIsOnce || !IsOnceCallback<F>::value,
                "a OnceCallback can only be bound into a OnceCallback");
  using State = BindState<kIsOnce, F, UnboundRunType, std::decay_t<Args>...>;
  return scoped_refptr<State>(
      new State(std::forward<Functor>(functor), std::forward<Args>(args)...));
}

template <typename Sig>
struct CallbackFor;
template <typename R, typename... A>
struct CallbackFor<R(A...)> {
  using Once = OnceCallback<R(A...)>;
  using Repeating = RepeatingCallback<R(A...)>;
  using Invoker = CallbackInvoker<R, A...>;
};

}  // namespace internal

template <typename Functor, typename... Args>
auto BindOnce(Functor&& functor, Args&&... args) {
  auto state = internal::MakeBindState<true>(std::forward<Functor>(functor),
                                             std::forward<Args>(args)...);
  using State = typename decltype(state)::element_type;
  using Types =
      internal::CallbackFor<typename State::UnboundRunTypeForCallback>;
  return typename Types::Once(
      scoped_refptr<typename Types::Invoker>(std::move(state)));
}

template <typename Functor, typename... Args>
auto BindRepeating(Functor&& functor, Args&&... args) {
  auto state = internal::MakeBindState<false>(std::forward<Functor>(functor),
                                              std::forward<Args>(args)...);
  using State = typename decltype(state)::element_type;
  using Types =
      internal::CallbackFor<typename State::UnboundRunTypeForCallback>;
  return typename Types::Repeating(
      scoped_refptr<typename Types::Invoker>(std::move(state)));
}

// The callback holds `ptr` without owning it; the caller guarantees it outlives
// every run.
template <typename T>
internal::UnretainedWrapper<T> Unretained(T* ptr) {
  return internal::UnretainedWrapper<T>(ptr);
}

// The callback owns the object and deletes it with its state (also when it
// never runs).
template <typename T>
internal::OwnedWrapper<T> Owned(T* ptr) {
  return internal::OwnedWrapper<T>(std::unique_ptr<T>(ptr));
}
template <typename T>
internal::OwnedWrapper<T> Owned(std::unique_ptr<T> ptr) {
  return internal::OwnedWrapper<T>(std::move(ptr));
}

}  // namespace engine

// DoNothing() and SplitOnceCallback() belong with binding; they live in their
// own header, which includes this one (the include guard makes the order of
// inclusion not matter).
#include "engine/base/callback_helpers.h"

#endif  // ENGINE_BASE_BIND_H_

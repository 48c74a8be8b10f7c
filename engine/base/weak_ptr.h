// Weak references: WeakPtr<T> is a pointer that becomes null when its
// WeakPtrFactory<T> is destroyed or invalidated. Posted tasks bind WeakPtrs so
// that a destroyed receiver drops them.
//
// clang-format off
//   class Loader {
//     ...
//     WeakPtrFactory<Loader> weak_factory_{this};  // last member: invalidated first
//   };
// clang-format on
//
// Threading: a WeakPtr may be copied and moved on any thread, but it must be
// dereferenced (get(), operator bool, ->) only on one sequence, the one that
// also invalidates it (DCHECK). That sequence is bound by the first dereference
// or invalidation. GetWeakPtr() may be called on any thread as long as the
// factory is not being invalidated or destroyed at the same time.
#ifndef ENGINE_BASE_WEAK_PTR_H_
#define ENGINE_BASE_WEAK_PTR_H_

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "engine/base/check.h"
#include "engine/base/ref_counted.h"
#include "engine/base/sequence_checker.h"

namespace engine {

template <typename T>
class WeakPtr;
template <typename T>
class WeakPtrFactory;

namespace internal {

// Shared between a factory and the weak pointers it gave out.
class WeakReferenceFlag : public RefCountedThreadSafe<WeakReferenceFlag> {
 public:
  WeakReferenceFlag() = default;

  bool IsValid() const {
    DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_)
        << "WeakPtr dereferenced on a sequence other than the one that owns "
           "its object";
    return valid_.load(std::memory_order_relaxed);
  }
  // May be asked from any sequence; a true answer can be stale by the time it
  // is used.
  bool MaybeValid() const { return valid_.load(std::memory_order_acquire); }
  void Invalidate() {
    DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_)
        << "WeakPtrs invalidated on a sequence other than the one they are "
           "used on";
    valid_.store(false, std::memory_order_release);
  }
  void DetachFromSequence() { sequence_checker_.DetachFromSequence(); }

 private:
  friend class RefCountedThreadSafe<WeakReferenceFlag>;
  ~WeakReferenceFlag() = default;

  std::atomic<bool> valid_{true};
  SequenceChecker sequence_checker_;
};

}  // namespace internal

template <typename T>
class WeakPtr {
 public:
  constexpr WeakPtr() = default;
  constexpr WeakPtr(std::nullptr_t) {}
  template <typename U,
            typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  WeakPtr(const WeakPtr<U>& other) : flag_(other.flag_), ptr_(other.ptr_) {}
  template <typename U,
            typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  WeakPtr(WeakPtr<U>&& other)
      : flag_(std::move(other.flag_)), ptr_(other.ptr_) {}

  // Null once the factory is gone. On the bound sequence only.
  T* get() const { return flag_ && flag_->IsValid() ? ptr_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  T& operator*() const {
    T* p = get();
    CHECK(p) << "dereferencing an invalidated WeakPtr";
    return *p;
  }
  T* operator->() const {
    T* p = get();
    CHECK(p) << "dereferencing an invalidated WeakPtr";
    return p;
  }

  // From any sequence: false means the object is certainly gone; true may be
  // stale.
  bool MaybeValid() const { return flag_ && flag_->MaybeValid(); }
  // True when this pointer was set by a factory that has since been invalidated
  // (as opposed to a WeakPtr that was null from the start). On the bound
  // sequence only.
  bool WasInvalidated() const { return flag_ && !flag_->IsValid(); }

  void reset() {
    flag_ = nullptr;
    ptr_ = nullptr;
  }

 private:
  template <typename U>
  friend class WeakPtr;
  friend class WeakPtrFactory<T>;

  WeakPtr(scoped_refptr<internal::WeakReferenceFlag> flag, T* ptr)
      : flag_(std::move(flag)), ptr_(ptr) {}

  scoped_refptr<internal::WeakReferenceFlag> flag_;
  T* ptr_ = nullptr;
};

// Hands out WeakPtrs to one object. Make it the last member of that object so
// it is destroyed (and the pointers invalidated) before the other members.
template <typename T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* ptr)
      : ptr_(ptr), flag_(MakeRefCounted<internal::WeakReferenceFlag>()) {}
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;
  ~WeakPtrFactory() { flag_->Invalidate(); }

  WeakPtr<T> GetWeakPtr() const { return WeakPtr<T>(flag_, ptr_); }

  // Nulls every WeakPtr given out so far; later GetWeakPtr() calls work again.
  void InvalidateWeakPtrs() {
    flag_->Invalidate();
    flag_ = MakeRefCounted<internal::WeakReferenceFlag>();
  }

  bool HasWeakPtrs() const { return !flag_->HasOneRef(); }

  // For an object created on one sequence and then used only on another: lets
  // the pointers bind to the sequence that uses them first. Only while no
  // WeakPtr is in use.
  void DetachFromSequence() { flag_->DetachFromSequence(); }

 private:
  T* const ptr_;
  scoped_refptr<internal::WeakReferenceFlag> flag_;
};

}  // namespace engine

#endif  // ENGINE_BASE_WEAK_PTR_H_

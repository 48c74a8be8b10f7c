// Intrusive reference counting for objects with several owners: RefCounted<T>
// (one sequence), RefCountedThreadSafe<T> (atomic count, any thread) and the
// owning pointer scoped_refptr<T>.
//
//   class Cache : public RefCountedThreadSafe<Cache> {
//    private:
//     friend class RefCountedThreadSafe<Cache>;
//     ~Cache();
//   };
//   scoped_refptr<Cache> cache = MakeRefCounted<Cache>();
//
// The count starts at zero and the first scoped_refptr takes the first
// reference; the object is deleted when the last reference goes. Keep
// destructors private so nobody deletes directly.
#ifndef ENGINE_BASE_REF_COUNTED_H_
#define ENGINE_BASE_REF_COUNTED_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <utility>

#include "engine/base/check.h"

namespace engine {

// Not thread-safe: all references must be taken and dropped on one sequence at
// a time.
template <typename T>
class RefCounted {
 public:
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  void AddRef() const { ++ref_count_; }
  void Release() const {
    DCHECK_GT(ref_count_, 0);
    if (--ref_count_ == 0)
      delete static_cast<const T*>(this);
  }
  bool HasOneRef() const { return ref_count_ == 1; }
  bool HasAtLeastOneRef() const { return ref_count_ >= 1; }

 protected:
  RefCounted() = default;
  ~RefCounted() = default;

 private:
  mutable int ref_count_ = 0;
};

// The count is atomic; the object is deleted on whichever thread drops the last
// reference.
template <typename T>
class RefCountedThreadSafe {
 public:
  RefCountedThreadSafe(const RefCountedThreadSafe&) = delete;
  RefCountedThreadSafe& operator=(const RefCountedThreadSafe&) = delete;

  void AddRef() const { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const {
    // acq_rel: every write made through other references happens before the
    // delete.
    int previous = ref_count_.fetch_sub(1, std::memory_order_acq_rel);
    DCHECK_GT(previous, 0);
    if (previous == 1)
      delete static_cast<const T*>(this);
  }
  bool HasOneRef() const {
    return ref_count_.load(std::memory_order_acquire) == 1;
  }
  bool HasAtLeastOneRef() const {
    return ref_count_.load(std::memory_order_acquire) >= 1;
  }

 protected:
  RefCountedThreadSafe() = default;
  ~RefCountedThreadSafe() = default;

 private:
  mutable std::atomic<int> ref_count_{0};
};

// Owns one reference to a T (any type with AddRef() and Release()).
template <typename T>
class scoped_refptr {
 public:
  using element_type = T;

  constexpr scoped_refptr() = default;
  constexpr scoped_refptr(std::nullptr_t) {}
  // Takes a new reference to `p`.
  scoped_refptr(T* p) : ptr_(p) {
    if (ptr_)
      ptr_->AddRef();
  }
  scoped_refptr(const scoped_refptr& other) : scoped_refptr(other.ptr_) {}
  scoped_refptr(scoped_refptr&& other) noexcept
      : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <typename U,
            typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  scoped_refptr(const scoped_refptr<U>& other) : scoped_refptr(other.get()) {}
  template <typename U,
            typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  scoped_refptr(scoped_refptr<U>&& other) noexcept : ptr_(other.release()) {}

  ~scoped_refptr() {
    if (ptr_)
      ptr_->Release();
  }

  scoped_refptr& operator=(scoped_refptr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  scoped_refptr& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  T* get() const { return ptr_; }
  T& operator*() const {
    DCHECK(ptr_);
    return *ptr_;
  }
  T* operator->() const {
    DCHECK(ptr_);
    return ptr_;
  }
  explicit operator bool() const { return ptr_ != nullptr; }

  void reset() { scoped_refptr().swap(*this); }
  void swap(scoped_refptr& other) noexcept { std::swap(ptr_, other.ptr_); }
  // Gives up the reference without releasing it; the caller now owns it.
  [[nodiscard]] T* release() { return std::exchange(ptr_, nullptr); }

  template <typename U>
  bool operator==(const scoped_refptr<U>& other) const {
    return ptr_ == other.get();
  }
  bool operator==(std::nullptr_t) const { return ptr_ == nullptr; }
  bool operator==(const T* other) const { return ptr_ == other; }

 private:
  T* ptr_ = nullptr;
};

template <typename T, typename... Args>
scoped_refptr<T> MakeRefCounted(Args&&... args) {
  return scoped_refptr<T>(new T(std::forward<Args>(args)...));
}

// Wraps a freshly allocated object: WrapRefCounted(new T(...)).
template <typename T>
scoped_refptr<T> WrapRefCounted(T* p) {
  return scoped_refptr<T>(p);
}

}  // namespace engine

template <typename T>
struct std::hash<engine::scoped_refptr<T>> {
  size_t operator()(const engine::scoped_refptr<T>& p) const {
    return std::hash<T*>()(p.get());
  }
};

#endif  // ENGINE_BASE_REF_COUNTED_H_

// ObserverList<T>: a list of non-owned observers that can be changed while it
// is being walked.
//
//   for (Observer& observer : observers_) observer.OnThingHappened();
//
// While a walk is in progress (notification), an observer added is reached by
// that same walk; an observer removed is not notified any more, and its slot is
// compacted away only when the last walk ends. Adding an observer that is
// already in the list, or a null observer, is a programming error (CHECK);
// removing one that is not there does nothing. Destroying the list during a
// walk is a programming error (CHECK).
//
// Threading: bound to the sequence that first uses it (DCHECK); observers are
// not owned and must remove themselves before they are destroyed.
#ifndef ENGINE_BASE_OBSERVER_LIST_H_
#define ENGINE_BASE_OBSERVER_LIST_H_

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/base/check.h"
#include "engine/base/sequence_checker.h"

namespace engine {

template <typename ObserverType>
class ObserverList {
 public:
  class Iterator {
   public:
    Iterator(const Iterator& other) : Iterator(other.list_, other.index_) {}
    Iterator& operator=(const Iterator&) = delete;
    ~Iterator() {
      if (list_)
        list_->EndWalk();
    }

    ObserverType& operator*() const { return *list_->observers_[index_]; }
    ObserverType* operator->() const { return list_->observers_[index_]; }
    Iterator& operator++() {
      ++index_;
      SkipRemoved();
      return *this;
    }
    // Compared only against end(); the live size is read, so late additions are
    // reached.
    bool operator!=(const Iterator&) const {
      return index_ < list_->observers_.size();
    }
    bool operator==(const Iterator& other) const { return !(*this != other); }

   private:
    friend class ObserverList;
    Iterator(ObserverList* list, size_t index) : list_(list), index_(index) {
      if (list_) {
        list_->BeginWalk();
        SkipRemoved();
      }
    }
    void SkipRemoved() {
      while (index_ < list_->observers_.size() && !list_->observers_[index_])
        ++index_;
    }

    ObserverList* list_;
    size_t index_;
  };

  ObserverList() = default;
  ObserverList(const ObserverList&) = delete;
  ObserverList& operator=(const ObserverList&) = delete;
  ~ObserverList() {
    CHECK_EQ(walks_, 0) << "ObserverList destroyed while being walked";
  }

  void AddObserver(ObserverType* observer) {
    DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
    CHECK(observer) << "null observer";
    CHECK(!HasObserver(observer)) << "observer added twice";
    observers_.push_back(observer);
  }

  void RemoveObserver(const ObserverType* observer) {
    DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end() || !observer)
      return;
    if (walks_ > 0) {
      *it = nullptr;  // Compacted when the last walk ends.
      needs_compaction_ = true;
    } else {
      observers_.erase(it);
    }
  }

  bool HasObserver(const ObserverType* observer) const {
    DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
    return observer && std::find(observers_.begin(), observers_.end(),
                                 observer) != observers_.end();
  }

  void Clear() {
    DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
    if (walks_ > 0) {
      std::fill(observers_.begin(), observers_.end(), nullptr);
      needs_compaction_ = true;
    } else {
      observers_.clear();
    }
  }

  bool empty() const {
    return std::all_of(observers_.begin(), observers_.end(),
                       [](const ObserverType* o) { return o == nullptr; });
  }

  Iterator begin() {
    DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
    return Iterator(this, 0);
  }
  Iterator end() { return Iterator(nullptr, 0); }

 private:
  void BeginWalk() { ++walks_; }
  void EndWalk() {
    if (--walks_ == 0 && needs_compaction_) {
      observers_.erase(
          std::remove(observers_.begin(), observers_.end(), nullptr),
          observers_.end());
      needs_compaction_ = false;
    }
  }

  std::vector<ObserverType*> observers_;
  int walks_ = 0;
  bool needs_compaction_ = false;
  SequenceChecker sequence_checker_;
};

}  // namespace engine

#endif  // ENGINE_BASE_OBSERVER_LIST_H_

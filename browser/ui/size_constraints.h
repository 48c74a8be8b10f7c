// SizeConstraints: the minimum and maximum size a window (or its content
// area) may take, with 0 in a maximum meaning that dimension is unbounded.
#ifndef BROWSER_UI_SIZE_CONSTRAINTS_H_
#define BROWSER_UI_SIZE_CONSTRAINTS_H_

#include "engine/geometry/size.h"

namespace vornelle {

// A plain value. Sizes never hold negative dimensions (engine::Size clamps
// them at 0), so a negative bound given here is stored as 0: no minimum, or
// an unbounded maximum.
class SizeConstraints {
 public:
  SizeConstraints() = default;
  SizeConstraints(const engine::Size& minimum, const engine::Size& maximum)
      : minimum_size_(minimum), maximum_size_(maximum) {}

  const engine::Size& GetMinimumSize() const { return minimum_size_; }
  void set_minimum_size(const engine::Size& size) { minimum_size_ = size; }
  const engine::Size& GetMaximumSize() const { return maximum_size_; }
  void set_maximum_size(const engine::Size& size) { maximum_size_ = size; }

  bool HasMinimumSize() const {
    return minimum_size_.width() > 0 || minimum_size_.height() > 0;
  }
  bool HasMaximumSize() const {
    return maximum_size_.width() > 0 || maximum_size_.height() > 0;
  }
  bool HasNoConstraints() const {
    return !HasMinimumSize() && !HasMaximumSize();
  }

  friend bool operator==(const SizeConstraints&,
                         const SizeConstraints&) = default;

 private:
  engine::Size minimum_size_;
  engine::Size maximum_size_;
};

}  // namespace vornelle

#endif  // BROWSER_UI_SIZE_CONSTRAINTS_H_

// A float size. Width and height are never negative (a negative value, and
// NaN, is stored as 0).
#ifndef ENGINE_GEOMETRY_SIZE_F_H_
#define ENGINE_GEOMETRY_SIZE_F_H_

#include <iosfwd>
#include <string>

#include "engine/geometry/size.h"

namespace engine {

class SizeF {
 public:
  constexpr SizeF() = default;
  constexpr SizeF(float width, float height)
      : width_(Clamp(width)), height_(Clamp(height)) {}
  constexpr explicit SizeF(const Size& size)
      : width_(static_cast<float>(size.width())),
        height_(static_cast<float>(size.height())) {}

  constexpr float width() const { return width_; }
  constexpr float height() const { return height_; }
  void set_width(float width) { width_ = Clamp(width); }
  void set_height(float height) { height_ = Clamp(height); }
  void SetSize(float width, float height) {
    set_width(width);
    set_height(height);
  }
  void Scale(float factor) { SetSize(width_ * factor, height_ * factor); }

  constexpr bool IsEmpty() const { return width_ == 0 || height_ == 0; }

  friend constexpr bool operator==(const SizeF&, const SizeF&) = default;

  std::string ToString() const;

 private:
  // "value > 0" is false for NaN too.
  static constexpr float Clamp(float value) { return value > 0 ? value : 0; }

  float width_ = 0;
  float height_ = 0;
};

std::ostream& operator<<(std::ostream& out, const SizeF& size);

}  // namespace engine

#endif  // ENGINE_GEOMETRY_SIZE_F_H_

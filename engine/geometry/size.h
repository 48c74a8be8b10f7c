// An integer size in pixels. Width and height are never negative: a negative
// value given to the size is stored as 0.
#ifndef ENGINE_GEOMETRY_SIZE_H_
#define ENGINE_GEOMETRY_SIZE_H_

#include <cstdint>
#include <iosfwd>
#include <string>

namespace engine {

class Size {
 public:
  constexpr Size() = default;
  constexpr Size(int width, int height)
      : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height) {}

  constexpr int width() const { return width_; }
  constexpr int height() const { return height_; }
  void set_width(int width) { width_ = width < 0 ? 0 : width; }
  void set_height(int height) { height_ = height < 0 ? 0 : height; }
  void SetSize(int width, int height) {
    set_width(width);
    set_height(height);
  }

  // width * height without overflow.
  constexpr int64_t Area64() const {
    return static_cast<int64_t>(width_) * height_;
  }
  constexpr bool IsEmpty() const { return width_ == 0 || height_ == 0; }

  friend constexpr bool operator==(const Size&, const Size&) = default;

  // "WxH", for logs and test failures.
  std::string ToString() const;

 private:
  int width_ = 0;
  int height_ = 0;
};

std::ostream& operator<<(std::ostream& out, const Size& size);

}  // namespace engine

#endif  // ENGINE_GEOMETRY_SIZE_H_

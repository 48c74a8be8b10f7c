// The colour space a display shows its pixels in.
#ifndef ENGINE_VIEWS_DISPLAY_COLOR_SPACE_H_
#define ENGINE_VIEWS_DISPLAY_COLOR_SPACE_H_

#include <cstdint>
#include <string>

namespace engine {

// A value type naming the primaries and transfer function of a display's
// output.
class DisplayColorSpace {
 public:
  enum class Primaries : uint8_t { kBt709, kDisplayP3, kBt2020 };
  enum class Transfer : uint8_t { kSrgb, kLinear, kPq };

  constexpr DisplayColorSpace() = default;
  constexpr DisplayColorSpace(Primaries primaries, Transfer transfer)
      : primaries_(primaries), transfer_(transfer) {}

  static constexpr DisplayColorSpace CreateSrgb() { return {}; }
  static constexpr DisplayColorSpace CreateDisplayP3() {
    return {Primaries::kDisplayP3, Transfer::kSrgb};
  }

  constexpr Primaries primaries() const { return primaries_; }
  constexpr Transfer transfer() const { return transfer_; }

  // A description for script and logs, such as
  // "{primaries:BT709, transfer:SRGB, matrix:RGB, range:FULL}".
  std::string ToString() const;

  friend constexpr bool operator==(const DisplayColorSpace&,
                                   const DisplayColorSpace&) = default;

 private:
  Primaries primaries_ = Primaries::kBt709;
  Transfer transfer_ = Transfer::kSrgb;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_DISPLAY_COLOR_SPACE_H_

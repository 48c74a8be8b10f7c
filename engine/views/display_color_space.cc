// Text descriptions of display colour spaces.
#include "engine/views/display_color_space.h"

namespace engine {
namespace {

// Builds the text form of a colour space by naming its primaries and transfer function inside a
// fixed pattern, where matrix and range are constant.
const char* NameOf(DisplayColorSpace::Primaries primaries) {
  switch (primaries) {
    case DisplayColorSpace::Primaries::kBt709:
      return "BT709";
    case DisplayColorSpace::Primaries::kDisplayP3:
      return "P3";
    case DisplayColorSpace::Primaries::kBt2020:
      return "BT2020";
  }
  // Reached only by a number outside the enum, for instance from a cast.
  return "INVALID";
}

const char* NameOf(DisplayColorSpace::Transfer transfer) {
  switch (transfer) {
    case DisplayColorSpace::Transfer::kSrgb:
      return "SRGB";
    case DisplayColorSpace::Transfer::kLinear:
      return "LINEAR";
    case DisplayColorSpace::Transfer::kPq:
      return "PQ";
  }
  return "INVALID";
}

}  // namespace

std::string DisplayColorSpace::ToString() const {
  // Starting from a std::string makes each + a concatenation.
  return std::string("{primaries:") + NameOf(primaries_) +
         ", transfer:" + NameOf(transfer_) + ", matrix:RGB, range:FULL}";
}

}  // namespace engine

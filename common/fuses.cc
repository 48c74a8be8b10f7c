// The fuse wire itself and its getters.
#include "common/fuses.h"

#include <cstddef>
#include <string_view>

#include "common/fuse_wire_layout.h"

namespace vornelle {
namespace {

// The wire, in read-only data. `volatile` makes every getter load its byte from the image
// instead of folding the initial value into the code, so that a byte changed in the file by
// tools/fuse is what the next process reads. `used` keeps it in every executable that links
// the getters. The default fuse values are documented in fuses.h.
[[gnu::used]] const volatile char kFuseWire[] =
    "dVornelleFuseWire:7c1e2b90a4d3:"
    "1"  // wire version
    "8"  // fuse count
    "10110001";

static_assert(sizeof(kFuseWire) == kFuseWireSize + 1, "wire and layout disagree");

bool IsFuseSet(size_t index) {
  return kFuseWire[kFuseWireFirstFuseOffset + index] == kFuseOn;
}

}  // namespace

bool IsBuildFuse0Set() {
  return IsFuseSet(0);
}
bool IsBuildFuse1Set() {
  return IsFuseSet(1);
}
bool IsBuildFuse2Set() {
  return IsFuseSet(2);
}
bool IsBuildFuse3Set() {
  return IsFuseSet(3);
}
bool IsBuildFuse4Set() {
  return IsFuseSet(4);
}
bool IsBuildFuse5Set() {
  return IsFuseSet(5);
}
bool IsBuildFuse6Set() {
  return IsFuseSet(6);
}
bool IsBuildFuse7Set() {
  return IsFuseSet(7);
}

}  // namespace vornelle

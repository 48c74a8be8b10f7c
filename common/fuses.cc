// The fuse wire itself and its getters.
#include "common/fuses.h"

#include <cstddef>
#include <string_view>

#include "common/fuse_wire_layout.h"

namespace vornelle {

// The wire, in read-only data (the default fuse values are documented in
// fuses.h). `used` keeps it in every executable that links the getters.
// External linkage on purpose: the compiler then describes it in debug
// information by its address rather than by a copy of its bytes, so the marker
// stays unique in the file.
extern const char kFuseWire[];
[[gnu::used]] const char kFuseWire[] =
    "dVornelleFuseWire:7c1e2b90a4d3:"
    "1"  // wire version
    "8"  // fuse count
    "10110001";

static_assert(sizeof(kFuseWire) == kFuseWireSize + 1,
              "wire and layout disagree");
static_assert(static_cast<size_t>(BuildFuse::kRuntimeFileScheme) + 1 ==
                  kFuseCount,
              "every fuse of the wire has a name");

namespace {

bool IsFuseSet(size_t index) {
  // The empty asm hides where the pointer came from, so the compiler cannot
  // fold the byte's initial value into the code: every call loads it from the
  // image, and a byte changed in the file by tools/fuse is what the next
  // process reads.
  const char* wire = kFuseWire;
  asm volatile("" : "+r"(wire));
  return wire[kFuseWireFirstFuseOffset + index] == kFuseOn;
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

bool IsBuildFuseSet(BuildFuse fuse) {
  switch (fuse) {
    case BuildFuse::kRunAsNode:
      return IsBuildFuse0Set();
    case BuildFuse::kNetworkContextFlag:
      return IsBuildFuse1Set();
    case BuildFuse::kNodeOptionsEnvironment:
      return IsBuildFuse2Set();
    case BuildFuse::kNodeDebugging:
      return IsBuildFuse3Set();
    case BuildFuse::kArchiveIntegrity:
      return IsBuildFuse4Set();
    case BuildFuse::kOnlyLoadAppFromVpak:
      return IsBuildFuse5Set();
    case BuildFuse::kRuntimeSnapshotFile:
      return IsBuildFuse6Set();
    case BuildFuse::kRuntimeFileScheme:
      return IsBuildFuse7Set();
  }
  // Not a fuse of this wire: nothing to read.
  return false;
}

}  // namespace vornelle

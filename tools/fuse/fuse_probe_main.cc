// Test fixture: prints what the fuse getters of this executable answer,
// "fuses=" followed by one 0 or 1 per fuse. Tests start fused copies of it.
#include <cstdio>

#include "common/fuses.h"

int main() {
  const bool fuses[] = {
      vornelle::IsBuildFuse0Set(), vornelle::IsBuildFuse1Set(),
      vornelle::IsBuildFuse2Set(), vornelle::IsBuildFuse3Set(),
      vornelle::IsBuildFuse4Set(), vornelle::IsBuildFuse5Set(),
      vornelle::IsBuildFuse6Set(), vornelle::IsBuildFuse7Set(),
  };
  std::printf("fuses=");
  for (bool on : fuses) {
    std::printf("%c", on ? '1' : '0');
  }
  std::printf("\n");
  return 0;
}

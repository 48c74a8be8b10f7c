// Test fixture: prints what the fuse getters of this executable answer,
// "fuses=" followed by one 0 or 1 per fuse. Tests start fused copies of it.
#include <cstdio>

#include "common/fuses.h"

int main() {
  using vornelle::BuildFuse;
  // In wire order, fuse 0 first.
  const BuildFuse fuses[] = {
      BuildFuse::kRunAsNode,
      BuildFuse::kNetworkContextFlag,
      BuildFuse::kNodeOptionsEnvironment,
      BuildFuse::kNodeDebugging,
      BuildFuse::kArchiveIntegrity,
      BuildFuse::kOnlyLoadAppFromVpak,
      BuildFuse::kRuntimeSnapshotFile,
      BuildFuse::kRuntimeFileScheme,
  };
  std::printf("fuses=");
  for (BuildFuse fuse : fuses) {
    std::printf("%c", vornelle::IsBuildFuseSet(fuse) ? '1' : '0');
  }
  std::printf("\n");
  return 0;
}

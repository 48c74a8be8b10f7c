// The eight build fuses: switches fixed in the executable (see
// fuse_wire_layout.h) and read here, and only here, by the rest of the runtime.
//
// Default values of a build straight out of the compiler (a development build).
// A product build flips them with tools/fuse before packaging:
// clang-format off
//   fuse 0  on   run-as-Node mode is allowed (developers and the tests use it)
//   fuse 1  off  the network-context flag (a hardening step a product opts into)
//   fuse 2  on   the Node options environment variables are honoured
//   fuse 3  on   Node's debugging arguments and debug signal handler are accepted
//   fuse 4  off  archive integrity checks (a development archive carries no integrity data)
//   fuse 5  off  the application may load from any entry of the search list, not only app.vpak
//   fuse 6  off  the engine's own snapshot file name is used
//   fuse 7  on   the runtime's archive-aware handling of the file scheme
// clang-format on
#ifndef COMMON_FUSES_H_
#define COMMON_FUSES_H_

#include <cstddef>

namespace vornelle {

// What each fuse switches, by the index of its byte in the wire. Call sites
// name the fuse they mean with IsBuildFuseSet(BuildFuse::k...); the numbered
// getters below stay as the primitive reads.
enum class BuildFuse : size_t {
  // Run-as-Node mode is allowed: the process entry honours the run-as-Node
  // environment variable, and the process-type crash key records it.
  kRunAsNode = 0,
  // The network-context flag is set in every network context's parameters.
  kNetworkContextFlag = 1,
  // The Node options environment variables are honoured; off removes them
  // and tells Node not to read its options variable.
  kNodeOptionsEnvironment = 2,
  // Node's debugging arguments are accepted and its environments may start
  // the debug signal handler.
  kNodeDebugging = 3,
  // The integrity of archive headers and files is checked.
  kArchiveIntegrity = 4,
  // The application loads only from app.vpak: the search list is cut to it.
  kOnlyLoadAppFromVpak = 5,
  // The main process reads the engine's snapshot from the runtime's own
  // snapshot file name.
  kRuntimeSnapshotFile = 6,
  // The runtime's own, archive-aware handling of the file scheme is on.
  kRuntimeFileScheme = 7,
};

// Each getter reads its byte again on every call (nothing is cached); the
// answer still never changes within a process because the runtime never writes
// the wire. Any thread.
bool IsBuildFuse0Set();
bool IsBuildFuse1Set();
bool IsBuildFuse2Set();
bool IsBuildFuse3Set();
bool IsBuildFuse4Set();
bool IsBuildFuse5Set();
bool IsBuildFuse6Set();
bool IsBuildFuse7Set();

// The getter of |fuse|. Any thread.
bool IsBuildFuseSet(BuildFuse fuse);

}  // namespace vornelle

#endif  // COMMON_FUSES_H_

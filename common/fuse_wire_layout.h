// Layout of the fuse wire: the one constant string in the executable's
// read-only data that holds the eight build fuses. The runtime only reads it
// (common/fuses.h); tools/fuse edits it in a copy of an executable after the
// build.
#ifndef COMMON_FUSE_WIRE_LAYOUT_H_
#define COMMON_FUSE_WIRE_LAYOUT_H_

#include <cstddef>
#include <string_view>

namespace vornelle {

// The wire is: marker, one version byte, one count byte, then one byte per fuse
// (fuse 0 first). Every byte of the wire is printable ASCII so that it stays
// one C string. The marker must appear exactly once in an executable; the fuse
// writer refuses a file where it does not.
inline constexpr std::string_view kFuseWireMarker =
    "dVornelleFuseWire:7c1e2b90a4d3:";
inline constexpr char kFuseWireVersion = '1';
inline constexpr size_t kFuseCount = 8;
inline constexpr char kFuseCountByte = '0' + kFuseCount;

// Offset of fuse 0 from the start of the marker.
inline constexpr size_t kFuseWireFirstFuseOffset = kFuseWireMarker.size() + 2;
inline constexpr size_t kFuseWireSize = kFuseWireFirstFuseOffset + kFuseCount;

// A fuse is on exactly when its byte is this character; any other byte means
// off.
inline constexpr char kFuseOn = '1';
inline constexpr char kFuseOff = '0';

}  // namespace vornelle

#endif  // COMMON_FUSE_WIRE_LAYOUT_H_

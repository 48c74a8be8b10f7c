// Whether archive integrity is checked in this process (build fuse 4), with a
// test override.
#ifndef COMMON_ARCHIVE_INTEGRITY_FUSE_H_
#define COMMON_ARCHIVE_INTEGRITY_FUSE_H_

#include <optional>

namespace vornelle {

// The answer of fuse 4, unless a test overrode it. Any thread.
bool IsArchiveIntegrityFuseSet();

// Replaces the fuse's answer for this process (std::nullopt restores the fuse).
// Tests only, before any archive is opened.
void SetArchiveIntegrityFuseForTesting(std::optional<bool> value);

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_INTEGRITY_FUSE_H_

// Linked into the release executable when its relative relocations are packed
// (DT_RELR). glibc's loader applies packed relocations only for a program that
// names its GLIBC_ABI_DT_RELR version, and a loader without them then refuses
// the program with a message instead of running it unrelocated. Newer linkers
// add that name themselves when they pack; lld 14 does not, and a reference
// to the version's own symbol adds it. The value is never read.
extern "C" char GLIBC_ABI_DT_RELR[];
extern "C" __attribute__((used)) void* const
    vornelle_packed_relocations_need_the_loader = GLIBC_ABI_DT_RELR;

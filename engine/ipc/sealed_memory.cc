// memfd creation, sealing, checking and mapping of SealedMemory.
#include "engine/ipc/sealed_memory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::ipc {

namespace {

// The seals that make the bytes immutable and the size fixed.
constexpr int kRequiredSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

}  // namespace

// static
ScopedFd SealedMemory::Create(std::span<const uint8_t> bytes) {
  ScopedFd fd(memfd_create("vornelle-ipc", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.is_valid())
    return ScopedFd();
  // write() rather than a mapping: F_SEAL_WRITE is refused while a writable
  // mapping exists.
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return ScopedFd();
    done += size_t(n);
  }
  if (fcntl(fd.get(), F_ADD_SEALS, kRequiredSeals | F_SEAL_SEAL) != 0)
    return ScopedFd();
  return fd;
}

// static
std::unique_ptr<SealedMemory> SealedMemory::Map(ScopedFd fd,
                                                size_t size,
                                                const char** error) {
  auto fail = [&](const char* reason) {
    *error = reason;
    return nullptr;
  };
  if (size == 0)
    return fail("empty sealed memory");
  int seals = fcntl(fd.get(), F_GET_SEALS);
  if (seals < 0)
    return fail("message memory is not a sealable memfd");
  if ((seals & kRequiredSeals) != kRequiredSeals)
    return fail("message memory is not sealed");
  struct stat info;
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size < 0 || size_t(info.st_size) != size) {
    return fail("message memory size differs from the frame's");
  }
  void* data =
      mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd.get(), 0);
  if (data == MAP_FAILED)
    return fail("message memory cannot be mapped");
  // The mapping keeps the memory; the descriptor is closed on return.
  return std::unique_ptr<SealedMemory>(
      new SealedMemory(static_cast<const uint8_t*>(data), size));
}

SealedMemory::~SealedMemory() {
  munmap(const_cast<uint8_t*>(data_), size_);
}

}  // namespace engine::ipc

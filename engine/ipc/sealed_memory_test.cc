// SealedMemory: what the receiver accepts as message memory.
#include "engine/ipc/sealed_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "gtest/gtest.h"

namespace engine::ipc {
namespace {

// Checks both sides of the sealing contract with real descriptors. One test sends patterned bytes
// through Create and Map and tries to alter them in between; the other builds descriptors by hand,
// mostly with MemfdWith, and expects Map to refuse them with a reason. The pattern repeats only
// after 256 bytes, so shifted data shows up in a comparison.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = uint8_t(i * 31 + 7);
  return bytes;
}

// Adds just the seals given, without F_SEAL_SEAL, so a case can lack exactly one of those Map
// requires; 0 leaves the memfd unsealed.
ScopedFd MemfdWith(const std::vector<uint8_t>& bytes, int seals) {
  ScopedFd fd(memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  EXPECT_TRUE(fd.is_valid());
  EXPECT_EQ(write(fd.get(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
  if (seals) {
    EXPECT_EQ(fcntl(fd.get(), F_ADD_SEALS, seals), 0);
  }
  return fd;
}

TEST(SealedMemoryTest, CreatedMemoryMapsReadOnlyWithTheSameBytes) {
  // 307203 bytes end 3 bytes into a 4096-byte page, so a size rounded to whole pages would not
  // pass.
  std::vector<uint8_t> bytes = Pattern(300 * 1024 + 3);
  ScopedFd fd = SealedMemory::Create(bytes);
  ASSERT_TRUE(fd.is_valid());
  // The sender cannot change the bytes any more.
  uint8_t x = 0;
  EXPECT_LT(pwrite(fd.get(), &x, 1, 0), 0);
  EXPECT_EQ(mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED,
                 fd.get(), 0),
            MAP_FAILED);
  const char* error = nullptr;
  std::unique_ptr<SealedMemory> memory =
      SealedMemory::Map(std::move(fd), bytes.size(), &error);
  ASSERT_TRUE(memory) << error;
  ASSERT_EQ(memory->bytes().size(), bytes.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), memory->bytes().begin()));
}

TEST(SealedMemoryTest, MemoryAPeerCouldChangeOrCutShortIsRefused) {
  std::vector<uint8_t> bytes = Pattern(8192);
  constexpr int kAll = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
  struct Case {
    const char* name;
    std::function<ScopedFd()> make;
    // Passed to Map in place of the real 8192: with all required seals set, 8193 and 8191 can fail
    // only on the size check.
    size_t claimed;
  };
  const Case cases[] = {
      {"unsealed memfd", [&] { return MemfdWith(bytes, 0); }, bytes.size()},
      {"writable memfd",
       [&] { return MemfdWith(bytes, F_SEAL_SHRINK | F_SEAL_GROW); },
       bytes.size()},
      {"shrinkable memfd",
       [&] { return MemfdWith(bytes, F_SEAL_WRITE | F_SEAL_GROW); },
       bytes.size()},
      {"size claimed larger", [&] { return MemfdWith(bytes, kAll); },
       bytes.size() + 1},
      {"size claimed smaller", [&] { return MemfdWith(bytes, kAll); },
       bytes.size() - 1},
      {"size zero", [&] { return MemfdWith(bytes, kAll); }, 0},
      {"a pipe",
       [] {
         // F_GET_SEALS fails on a pipe, so Map refuses it before it compares sizes.
         int fds[2];
         EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
         close(fds[1]);
         return ScopedFd(fds[0]);
       },
       bytes.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* error = nullptr;
    EXPECT_FALSE(SealedMemory::Map(c.make(), c.claimed, &error));
    EXPECT_NE(error, nullptr);
  }
}

}  // namespace
}  // namespace engine::ipc

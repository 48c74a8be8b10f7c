// Fuzzes the registry file reader with arbitrary bytes (the file lives in
// the user's configuration directory, where anything may write it). A file
// it accepts, written back, must read to the same hives and write the same
// text again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/check.h"
#include "engine/os/os_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<engine::OsRegistry::Hives> hives =
      engine::OsRegistry::Parse(text);
  if (!hives)
    return 0;
  std::string written = engine::OsRegistry::Serialize(*hives);
  std::optional<engine::OsRegistry::Hives> again =
      engine::OsRegistry::Parse(written);
  CHECK(again) << "a written registry file does not read back";
  CHECK_EQ(engine::OsRegistry::Serialize(*again), written);
  return 0;
}

// Fuzzes the accelerator text parser with arbitrary text (accelerators come
// from script). An accepted accelerator has a key that is no modifier and
// flags inside the accelerator mask; a refused text leaves the output alone.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/converters/accelerator_parser.h"
#include "engine/base/check.h"
#include "engine/base/logging.h"
#include "engine/content/common/event_flags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every refusal logs; the fuzzer's speed should not go to standard error.
  static const bool quiet = [] {
    engine::SetMinLogLevel(engine::LOG_FATAL);
    return true;
  }();
  (void)quiet;

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::KeyboardAccelerator accelerator;
  accelerator.source_device_id = 12345;
  if (!vornelle::ParseAcceleratorText(text, &accelerator)) {
    CHECK_EQ(accelerator.source_device_id, 12345);
    CHECK(accelerator.key_code == engine::KeyboardCode::kUnknown);
    return 0;
  }
  using engine::KeyboardCode;
  CHECK(accelerator.key_code != KeyboardCode::kUnknown);
  CHECK(accelerator.key_code != KeyboardCode::kShift);
  CHECK(accelerator.key_code != KeyboardCode::kControl);
  CHECK(accelerator.key_code != KeyboardCode::kAlt);
  CHECK(accelerator.key_code != KeyboardCode::kMetaLeft);
  CHECK(accelerator.key_code != KeyboardCode::kAltGr);
  CHECK_EQ(accelerator.modifiers & ~engine::kAcceleratorModifierMask, 0);
  CHECK_EQ(accelerator.source_device_id,
           engine::KeyboardAccelerator::kNoSourceDevice);
  // A shifted character always comes with the Shift flag.
  if (accelerator.has_shifted_character)
    CHECK(accelerator.modifiers & engine::kEventFlagShiftDown);
  return 0;
}

// Fuzz target: the form and file-chooser records a renderer sends the main
// process (FrameHostChannel.BeginNavigation with a form's method and body
// or a frame's srcdoc text, RunFileChooser), as the main process decodes
// them. Besides not crashing: a record that decodes re-encodes to bytes
// that decode to the same encoding again, and a chooser's mode is in range.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/interfaces/frame_file_chooser.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  engine::BeginNavigationRecord navigation;
  fuzz::DecodeAndCheckRoundTrip(bytes, &navigation);
  engine::FileChooserRecord chooser;
  if (fuzz::DecodeAndCheckRoundTrip(bytes, &chooser)) {
    CHECK(int(chooser.mode) >= 0 &&
          chooser.mode <= engine::FileChooserMode::kMaxValue);
  }
  return 0;
}

// Offscreen frame record.
#include "common/record_converters/offscreen_frame_record.h"

namespace vornelle {

// Defines the record's special members; moving a record moves its releaser too, so one owner at a
// time can hand the texture back.
OffscreenFrameReleaser::~OffscreenFrameReleaser() = default;

OffscreenFrameRecord::OffscreenFrameRecord() = default;
OffscreenFrameRecord::~OffscreenFrameRecord() = default;
OffscreenFrameRecord::OffscreenFrameRecord(OffscreenFrameRecord&&) noexcept =
    default;
OffscreenFrameRecord& OffscreenFrameRecord::operator=(
    OffscreenFrameRecord&&) noexcept = default;

}  // namespace vornelle

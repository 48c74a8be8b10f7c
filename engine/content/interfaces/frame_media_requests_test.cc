// What the main process accepts of a renderer's media request.
#include "engine/content/interfaces/frame_media_requests.h"

#include <string>

#include "gtest/gtest.h"

namespace engine {
namespace {

using Type = MediaStreamType;

TEST(FrameMediaRequestsTest, RecordsMustAskForTheirOwnKindWithinLimits) {
  const struct {
    Type audio;
    Type video;
    // Count and length of the ids are varied apart: 16 ids of 1024 bytes sit on both limits and
    // pass, while 17 ids of 1 byte break only the count and 1 id of 1025 bytes only the length.
    size_t ids;
    size_t id_bytes;
    bool valid;
  } kCases[] = {
      {Type::kDeviceAudioCapture, Type::kNone, 0, 0, true},
      {Type::kNone, Type::kDisplayVideoCaptureSet, 0, 0, true},
      {Type::kDesktopAudioCapture, Type::kDesktopVideoCapture, 16, 1024, true},
      {Type::kNone, Type::kNone, 0, 0, false},
      // A video type asked as audio, an audio type as video.
      {Type::kDeviceVideoCapture, Type::kNone, 0, 0, false},
      {Type::kNone, Type::kTabAudioCapture, 0, 0, false},
      {Type::kDeviceAudioCapture, Type::kNone, 17, 1, false},
      {Type::kDeviceAudioCapture, Type::kNone, 1, 1025, false},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(static_cast<int>(each.audio) * 100 +
                 static_cast<int>(each.video));
    PageMediaAccessRecord record;
    record.audio_type = each.audio;
    record.video_type = each.video;
    // The ids go into the video list even in rows that ask for audio alone, so the last two rows
    // show that the limits hold for a list whose kind is kNone.
    record.video_device_ids.assign(each.ids, std::string(each.id_bytes, 'x'));
    EXPECT_EQ(IsValidPageMediaAccessRecord(record), each.valid);
  }
}

}  // namespace
}  // namespace engine

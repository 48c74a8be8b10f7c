// DesktopMediaSourceId: what a desktop capture shows (a screen, a window or
// a page), and its text form, the device id a capture request carries.
#ifndef ENGINE_CONTENT_COMMON_DESKTOP_MEDIA_SOURCE_ID_H_
#define ENGINE_CONTENT_COMMON_DESKTOP_MEDIA_SOURCE_ID_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

struct DesktopMediaSourceId {
  enum class Kind : int32_t {
    kNone = 0,
    kScreen = 1,
    kWindow = 2,
    kWebContents = 3
  };
  // The whole screen of every monitor.
  static constexpr int64_t kFullDesktopId = -1;
  // No page (the contents ids of a screen or window source).
  static constexpr int32_t kNoContents = -2;

  Kind kind = Kind::kNone;
  // The screen's or window's id.
  int64_t id = 0;
  // The native window of a window source (0: none).
  int64_t window_id = 0;
  bool audio_share = false;
  // A page source: its renderer process and main frame routing id.
  int32_t render_process_id = kNoContents;
  int32_t main_frame_id = kNoContents;

  bool operator==(const DesktopMediaSourceId&) const = default;
};

// "screen:<id>:<window>", "window:<id>:<window>" or
// "web-contents-media-stream://<process>:<frame>", each with ":audio"
// appended when audio is shared; the empty text for kind kNone.
std::string FormatDesktopMediaSourceId(const DesktopMediaSourceId& source);
// The source a formatted id names; kind kNone for any other text.
DesktopMediaSourceId ParseDesktopMediaSourceId(std::string_view text);

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_DESKTOP_MEDIA_SOURCE_ID_H_

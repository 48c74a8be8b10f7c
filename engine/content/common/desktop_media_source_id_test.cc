// The text form of desktop capture sources.
#include "engine/content/common/desktop_media_source_id.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

using Kind = DesktopMediaSourceId::Kind;

// Checks each sample in both directions, format and parse, then a list of texts that must give
// kind kNone. A new kind of source needs a row in kCases to have its text form pinned.
TEST(DesktopMediaSourceIdTest, FormattedIdsParseBackAndOthersAreNone) {
  DesktopMediaSourceId screen;
  screen.kind = Kind::kScreen;
  screen.id = DesktopMediaSourceId::kFullDesktopId;
  DesktopMediaSourceId window;
  window.kind = Kind::kWindow;
  window.id = 5;
  window.window_id = 77;
  window.audio_share = true;
  DesktopMediaSourceId page;
  page.kind = Kind::kWebContents;
  page.render_process_id = 3;
  page.main_frame_id = 9;
  const struct {
    const DesktopMediaSourceId* source;
    const char* text;
  } kCases[] = {
      {&screen, "screen:-1:0"},
      {&window, "window:5:77:audio"},
      {&page, "web-contents-media-stream://3:9"},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(each.text);
    EXPECT_EQ(FormatDesktopMediaSourceId(*each.source), each.text);
    // Compares every field, so the ones absent from the text must keep their defaults: the screen
    // row expects both contents ids to stay kNoContents.
    EXPECT_EQ(ParseDesktopMediaSourceId(each.text), *each.source);
  }
  EXPECT_EQ(FormatDesktopMediaSourceId(DesktopMediaSourceId()), "");
  // The near misses include wrong part counts, an unknown prefix, a trailing blank and a number
  // too large for int64_t.
  for (const char* text :
       {"", ":audio", "screen", "screen:1", "screen:1:2:3", "screen:x:0",
        "tab:1:0", "screen:1:0 ", "window:99999999999999999999:0",
        "web-contents-media-stream://3", "web-contents-media-stream://3:9:1"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseDesktopMediaSourceId(text).kind, Kind::kNone);
  }
}

}  // namespace
}  // namespace engine

// The text form of desktop capture sources.
#include "engine/content/common/desktop_media_source_id.h"

#include <charconv>
#include <vector>

namespace engine {
namespace {

// Turns a DesktopMediaSourceId into its text and back. Both directions share these prefixes and
// the suffix, so changing one changes what is written and what is accepted together. Parsing takes
// off the audio suffix first, then tells page sources by their prefix and splits the remainder at
// colons. Any mismatch gives a default source, whose kind is kNone.
constexpr char kScreenPrefix[] = "screen";
constexpr char kWindowPrefix[] = "window";
constexpr char kContentsPrefix[] = "web-contents-media-stream://";
constexpr char kAudioSuffix[] = ":audio";

// Keeps empty pieces, so "a::b" gives three and the callers' count checks stay strict.
std::vector<std::string_view> SplitColons(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t colon = text.find(':', start);
    // Without a further colon, npos - start is still at least the remaining length, so substr
    // takes the rest.
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string_view::npos)
      return parts;
    start = colon + 1;
  }
}

// The number must fill the whole text: "0 " fails although from_chars has already stored 0 in
// *out. Callers therefore drop the target on false.
template <typename T>
bool ParseNumber(std::string_view text, T* out) {
  if (text.empty())
    return false;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, *out);
  return error == std::errc() && ptr == end;
}

}  // namespace

std::string FormatDesktopMediaSourceId(const DesktopMediaSourceId& source) {
  using Kind = DesktopMediaSourceId::Kind;
  std::string text;
  switch (source.kind) {
    case Kind::kNone:
      // Leaves before the suffix is added, so a kNone source gives empty text even with
      // audio_share set.
      return text;
    case Kind::kScreen:
    case Kind::kWindow:
      text = source.kind == Kind::kScreen ? kScreenPrefix : kWindowPrefix;
      text += ":" + std::to_string(source.id) + ":" +
              std::to_string(source.window_id);
      break;
    case Kind::kWebContents:
      text = kContentsPrefix + std::to_string(source.render_process_id) + ":" +
             std::to_string(source.main_frame_id);
      break;
  }
  if (source.audio_share)
    text += kAudioSuffix;
  return text;
}

DesktopMediaSourceId ParseDesktopMediaSourceId(std::string_view text) {
  using Kind = DesktopMediaSourceId::Kind;
  DesktopMediaSourceId source;
  std::string_view suffix(kAudioSuffix);
  // The suffix must go before the split, or "window:5:77:audio" would have four parts. A bare
  // ":audio" is not stripped and fails the count below.
  if (text.size() > suffix.size() &&
      text.substr(text.size() - suffix.size()) == suffix) {
    source.audio_share = true;
    text.remove_suffix(suffix.size());
  }
  std::string_view contents(kContentsPrefix);
  // This prefix holds a colon itself, so it is cut off before splitting.
  if (text.substr(0, contents.size()) == contents) {
    std::vector<std::string_view> parts =
        SplitColons(text.substr(contents.size()));
    if (parts.size() != 2 ||
        !ParseNumber(parts[0], &source.render_process_id) ||
        !ParseNumber(parts[1], &source.main_frame_id)) {
      // A fresh object, because source may already carry the audio flag or a parsed process id.
      return DesktopMediaSourceId();
    }
    source.kind = Kind::kWebContents;
    return source;
  }
  std::vector<std::string_view> parts = SplitColons(text);
  if (parts.size() != 3 || !ParseNumber(parts[1], &source.id) ||
      !ParseNumber(parts[2], &source.window_id)) {
    return DesktopMediaSourceId();
  }
  if (parts[0] == kScreenPrefix)
    source.kind = Kind::kScreen;
  else if (parts[0] == kWindowPrefix)
    source.kind = Kind::kWindow;
  else
    return DesktopMediaSourceId();
  return source;
}

}  // namespace engine

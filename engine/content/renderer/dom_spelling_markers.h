// The spelling state an editable field (a text field or an editing host)
// keeps: how often the user edited it, and the misspelled ranges its text
// checker found in the text it checked last. The markers hold only while the
// field shows that text (EditableTextChecker::MarkersOf).
//
// Ownership: held by its element (DomElement::spelling_state()). Threading:
// the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_SPELLING_MARKERS_H_
#define ENGINE_CONTENT_RENDERER_DOM_SPELLING_MARKERS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// A misspelled range, in UTF-16 code units of the field's text.
struct SpellingMarker {
  uint32_t start = 0;
  uint32_t length = 0;
  bool operator==(const SpellingMarker&) const = default;
};

struct DomSpellingState {
  // Counts the user's edits, so that a check asked before the last edit is
  // not applied.
  uint64_t edit_count = 0;
  bool checked = false;
  std::u16string checked_text;
  // In text order, without overlaps.
  std::vector<SpellingMarker> markers;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_SPELLING_MARKERS_H_

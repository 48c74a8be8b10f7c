// PageState: the bytes a renderer keeps for a document in each history entry
// (the URL it showed, the serialised history state of history.pushState and
// replaceState, the renderer's document sequence number), encoded once here
// for both ends. The main process stores the bytes with the entry and sends
// them back when the entry is shown again; it never reads them.
#ifndef ENGINE_CONTENT_INTERFACES_PAGE_STATE_H_
#define ENGINE_CONTENT_INTERFACES_PAGE_STATE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The most entries a page's history keeps (the oldest goes past it); the
// renderer counts its history.length against the same number.
inline constexpr int kMaxSessionHistoryEntries = 50;

struct PageState {
  // The entry's URL as the document last showed it.
  std::string url;
  // The script value of history.state in the serialiser's wire form; absent
  // for a null state.
  std::optional<std::string> history_state;
  // Entries of one document share it (within one renderer).
  int64_t document_sequence_number = 0;
};

// The bytes of `state` (a version number first).
std::string EncodePageState(const PageState& state);
// Nullopt for bytes that are no page state of this version (the empty bytes
// of an entry that has none among them).
std::optional<PageState> DecodePageState(std::string_view bytes);

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_PAGE_STATE_H_

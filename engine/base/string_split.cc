// Splitting at separator characters.
#include "engine/base/string_split.h"

#include "engine/base/string_util.h"

namespace engine {

// Walks the input from separator to separator and cuts out the piece between them. Trimming comes
// before the emptiness test, so a blank piece counts as empty once trimmed. The string version
// copies the views made here, so both follow the same rules.
std::vector<std::string_view> SplitStringPiece(std::string_view input,
                                               std::string_view separators,
                                               WhitespaceHandling whitespace,
                                               SplitResult result_type) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t end = input.find_first_of(separators, start);
    std::string_view piece = input.substr(start, end == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : end - start);
    if (whitespace == kTrimWhitespace)
      piece = TrimWhitespaceASCII(piece, TRIM_ALL);
    if (result_type == kSplitWantAll || !piece.empty())
      pieces.push_back(piece);
    if (end == std::string_view::npos)
      break;
    // After a final separator, start equals input.size(), which is still a valid position. The
    // next pass then yields the empty last piece: "a," gives "a" and "".
    start = end + 1;
  }
  return pieces;
}

std::vector<std::string> SplitString(std::string_view input,
                                     std::string_view separators,
                                     WhitespaceHandling whitespace,
                                     SplitResult result_type) {
  std::vector<std::string> pieces;
  for (std::string_view piece :
       SplitStringPiece(input, separators, whitespace, result_type))
    pieces.emplace_back(piece);
  return pieces;
}

}  // namespace engine

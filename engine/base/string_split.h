// Splitting a string at any of a set of separator characters.
#ifndef ENGINE_BASE_STRING_SPLIT_H_
#define ENGINE_BASE_STRING_SPLIT_H_

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum WhitespaceHandling {
  kKeepWhitespace,
  kTrimWhitespace,  // ASCII whitespace is trimmed from both ends of every piece
};

enum SplitResult {
  kSplitWantAll,  // n separators always give n + 1 pieces, empty ones included
  kSplitWantNonEmpty,  // pieces that are empty (after trimming) are dropped
};

// Splits |input| at every character that appears in |separators|. With
// kSplitWantAll an empty input gives one empty piece, as any text without a
// separator gives itself.
std::vector<std::string> SplitString(std::string_view input,
                                     std::string_view separators,
                                     WhitespaceHandling whitespace,
                                     SplitResult result_type);

// As SplitString, but the pieces are views into |input|, which must outlive
// them.
std::vector<std::string_view> SplitStringPiece(std::string_view input,
                                               std::string_view separators,
                                               WhitespaceHandling whitespace,
                                               SplitResult result_type);

}  // namespace engine

#endif  // ENGINE_BASE_STRING_SPLIT_H_

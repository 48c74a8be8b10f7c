// Wildcard matching: '*' matches any run of characters (also none), '?' exactly
// one character.
#ifndef ENGINE_BASE_PATTERN_H_
#define ENGINE_BASE_PATTERN_H_

#include <string_view>

namespace engine {

// True when the whole of |text| matches |pattern|. Both are UTF-8; '?' matches
// one code point (an ill-formed byte counts as one). Every other pattern
// character matches itself. Runs in O(|text| * |pattern|) at worst, never
// exponentially.
bool MatchPattern(std::string_view text, std::string_view pattern);

}  // namespace engine

#endif  // ENGINE_BASE_PATTERN_H_

// Fuzzes the rewrite of the Node options variable. The input's first byte says
// whether the application is packaged (its low bit), the rest is the value.
//
// What the rewrite keeps is the value's pieces (split at spaces, trimmed, empty
// ones dropped) whose options, as Node reads them, are not removed, each
// followed by one space, pieces inside double quotes going or staying with
// the argument they belong to; a packaged application keeps a part of those.
// Node, reading the result, finds no removed option in it and refuses it only
// when it refuses the value; rewriting the result again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/node_options.h"
#include "engine/base/check.h"
#include "engine/base/logging.h"

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

std::string_view KeyOf(std::string_view piece) {
  return piece.substr(0, piece.find('='));
}

// The trimmed, non-empty pieces of `value` between spaces.
std::vector<std::string_view> Pieces(std::string_view value) {
  std::vector<std::string_view> pieces;
  while (true) {
    size_t space = value.find(' ');
    std::string_view piece = value.substr(0, space);
    while (!piece.empty() && IsSpace(piece.front()))
      piece.remove_prefix(1);
    while (!piece.empty() && IsSpace(piece.back()))
      piece.remove_suffix(1);
    if (!piece.empty())
      pieces.push_back(piece);
    if (space == std::string_view::npos)
      return pieces;
    value.remove_prefix(space + 1);
  }
}

// What Node reads from an options value: the arguments, split at spaces
// outside double quotes, the quotes taken out, a backslash inside them
// escaping the next character; and whether it refuses the value (a quote left
// open, or an escape at the very end), when the arguments are those read
// before that point.
struct NodeReading {
  std::vector<std::string> arguments;
  bool refused = false;
};

NodeReading ReadAsNode(std::string_view value) {
  NodeReading reading;
  bool quoted = false;
  bool new_argument = true;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && quoted) {
      if (i + 1 == value.size()) {
        reading.refused = true;
        return reading;
      }
      c = value[++i];
    } else if (c == ' ' && !quoted) {
      new_argument = true;
      continue;
    } else if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (new_argument)
      reading.arguments.emplace_back();
    new_argument = false;
    reading.arguments.back().push_back(c);
  }
  reading.refused = quoted;
  return reading;
}

// The option an argument names, as Node matches it: the text before the
// first "=", '_' after the leading two characters read as '-'.
std::string NodeOptionName(std::string_view argument) {
  std::string name(KeyOf(argument));
  for (size_t i = 2; i < name.size(); ++i) {
    if (name[i] == '_')
      name[i] = '-';
  }
  return name;
}

// Whether Node would read `piece` (which holds no space) as a removed option.
bool NamesRemovedOption(std::string_view piece) {
  std::vector<std::string> arguments = ReadAsNode(piece).arguments;
  CHECK_LE(arguments.size(), 1u);
  return !arguments.empty() &&
         vornelle::IsRemovedNodeOptionKey(NodeOptionName(arguments[0]));
}

// Checks the form of a rewritten value and returns its pieces.
std::vector<std::string_view> CheckRewritten(std::string_view rewritten) {
  const std::string_view whole = rewritten;
  CHECK(rewritten.empty() || rewritten.back() == ' ') << rewritten;
  std::vector<std::string_view> pieces;
  while (!rewritten.empty()) {
    size_t space = rewritten.find(' ');
    std::string_view piece = rewritten.substr(0, space);
    CHECK(!piece.empty()) << "an empty piece";
    CHECK(!IsSpace(piece.front()) && !IsSpace(piece.back()))
        << "an untrimmed piece: " << piece;
    pieces.push_back(piece);
    rewritten.remove_prefix(space + 1);
  }
  for (const std::string& argument : ReadAsNode(whole).arguments)
    CHECK(!vornelle::IsRemovedNodeOptionKey(NodeOptionName(argument)))
        << "Node reads a removed option from: " << whole;
  return pieces;
}

// Whether `part` is `whole` with some elements left out.
bool IsSubsequence(const std::vector<std::string_view>& part,
                   const std::vector<std::string_view>& whole) {
  size_t next = 0;
  for (std::string_view piece : whole) {
    if (next < part.size() && part[next] == piece)
      ++next;
  }
  return next == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every dropped piece is logged as an error; that is the rewrite's business,
  // not the fuzzer's output.
  engine::SetMinLogLevel(engine::LOG_FATAL);
  if (size == 0)
    return 0;
  bool packaged = data[0] & 1;
  std::string_view value(reinterpret_cast<const char*>(data) + 1, size - 1);

  bool well_formed = !ReadAsNode(value).refused;
  std::string open = vornelle::RewriteNodeOptions(value, false);
  std::vector<std::string_view> kept = CheckRewritten(open);
  CHECK(IsSubsequence(kept, Pieces(value))) << open;
  if (well_formed)
    CHECK(!ReadAsNode(open).refused) << "the rewrite broke: " << value;
  if (value.find('"') == std::string_view::npos) {
    // Without quotes every piece is an argument of its own: exactly those that
    // name no removed option stay.
    std::vector<std::string_view> expected;
    for (std::string_view piece : Pieces(value)) {
      if (!NamesRemovedOption(piece))
        expected.push_back(piece);
    }
    CHECK(kept == expected) << "pieces kept differ for: " << value;
  }
  CHECK_EQ(vornelle::RewriteNodeOptions(open, false), open);

  if (packaged) {
    std::string rewritten = vornelle::RewriteNodeOptions(value, true);
    CHECK(IsSubsequence(CheckRewritten(rewritten), kept)) << rewritten;
    if (well_formed)
      CHECK(!ReadAsNode(rewritten).refused) << "the rewrite broke: " << value;
    CHECK_EQ(vornelle::RewriteNodeOptions(rewritten, true), rewritten);
    CHECK_EQ(vornelle::RewriteNodeOptions(rewritten, false), rewritten);
  }
  return 0;
}

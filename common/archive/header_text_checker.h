// Checks an archive's header text as JSON while it streams past in windows of
// any size, so opening an archive never holds more of the header than one
// window: the whole text must be one JSON object (strict JSON: UTF-8, no
// control characters in strings, valid escapes and surrogate pairs, numbers
// that fit a 64-bit integer or a finite double) nested at most
// kArchiveHeaderMaxDepth levels deep, followed only by white space. On the way
// it notes where each children object lies, for the header's lazy index.
// One checker reads one text, on one thread.
#ifndef COMMON_ARCHIVE_HEADER_TEXT_CHECKER_H_
#define COMMON_ARCHIVE_HEADER_TEXT_CHECKER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/archive/archive_header.h"

namespace vornelle {

class HeaderTextChecker {
 public:
  HeaderTextChecker();
  HeaderTextChecker(const HeaderTextChecker&) = delete;
  HeaderTextChecker& operator=(const HeaderTextChecker&) = delete;
  ~HeaderTextChecker();

  // Reads the next |bytes| of the text. False once the text is known to be
  // bad (later calls stay false and read nothing).
  bool Feed(std::string_view bytes);

  // Ends the text: true when everything fed was one object, as above. Called
  // once, after the last Feed.
  bool Finish();

  // Every children object (the object under the children key of the root or
  // of a node inside a children object), as offsets from the start of the
  // text, in text order. Complete once Finish returned true.
  std::vector<ArchiveHeader::Span> TakeSpans();

 private:
  enum class Expect : uint8_t;
  enum class Token : uint8_t;
  enum class Role : uint8_t;
  struct Frame;

  bool Fail();
  // One byte outside any string, number or literal.
  bool ReadStructural(uint8_t c);
  // Starts the value at the current offset whose first byte is |c|.
  bool StartValue(uint8_t c);
  // The value that just ended; what may follow it.
  void EndValue();
  bool CloseContainer(uint8_t c);
  // A decoded character of the key being read (for matching the children
  // key); code points beyond ASCII end the match.
  void MatchKey(uint32_t code_point);
  bool ReadStringByte(uint8_t c);
  bool ReadNumberByte(uint8_t c, bool* consumed);
  bool EndNumber();

  bool failed_ = false;
  bool finished_ = false;
  // Offset of the next byte fed, from the start of the text.
  uint64_t offset_ = 0;
  Expect expect_;
  Token token_;
  std::vector<Frame> frames_;
  std::vector<ArchiveHeader::Span> spans_;

  // The string being read: whether it is a key, the escape and UTF-8 state.
  bool string_is_key_ = false;
  int key_match_ = 0;
  bool key_is_children_ = false;
  // Bytes still due of a multi-byte UTF-8 character, and the range the next
  // one must lie in.
  int utf8_remaining_ = 0;
  uint8_t utf8_low_ = 0x80;
  uint8_t utf8_high_ = 0xbf;
  // Hex digits of a \u escape read so far and their value; the high
  // surrogate waiting for its low half (0 when none).
  int hex_digits_ = 0;
  uint32_t code_unit_ = 0;
  uint32_t high_surrogate_ = 0;

  // The number being read, kept whole for its range check.
  std::string number_;
  int number_state_ = 0;
  // The literal being read and how much of it matched.
  std::string_view literal_;
  size_t literal_matched_ = 0;
};

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_HEADER_TEXT_CHECKER_H_

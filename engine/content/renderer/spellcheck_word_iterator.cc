// Spell-check words of a text through ICU's word boundaries.
#include "engine/content/renderer/spellcheck_word_iterator.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>
#include <unicode/utypes.h>

#include <array>

namespace engine {
namespace {

// Longer tags are not languages anyone writes in.
constexpr size_t kMaxLanguageLength = 64;

// Underscore passes here because SetDefaultLanguage turns it into a hyphen before ICU parses the
// tag.
bool IsTagCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The apostrophes a contraction is split at.
bool IsApostrophe(uint32_t c) {
  // U+0027, the typographic U+2019 and the fullwidth U+FF07.
  return c == 0x27 || c == 0x2019 || c == 0xFF07;
}

bool IsLetter(uint32_t code_point) {
  return u_isalpha(static_cast<UChar32>(code_point)) != 0;
}

}  // namespace

// Both members are reset first and set again only after the last check, so a refused tag leaves no
// language rather than the previous one.
bool SpellcheckCharAttributes::SetDefaultLanguage(std::string_view language) {
  locale_.clear();
  script_ = -1;
  if (language.empty() || language.size() > kMaxLanguageLength)
    return false;
  std::string tag;
  for (char c : language) {
    if (!IsTagCharacter(c))
      return false;
    tag += c == '_' ? '-' : c;
  }
  std::array<char, ULOC_FULLNAME_CAPACITY> locale{};
  int32_t parsed = 0;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t locale_length = uloc_forLanguageTag(
      tag.c_str(), locale.data(), static_cast<int32_t>(locale.size()), &parsed,
      &status);
  // ICU can succeed after reading only the well-formed front of a tag, so `parsed` must cover all
  // of it. The warning is not a failure code, but the buffer would then lack the terminator the
  // next call relies on.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING ||
      locale_length <= 0 || parsed != static_cast<int32_t>(tag.size())) {
    return false;
  }
  std::array<char, ULOC_FULLNAME_CAPACITY> likely{};
  status = U_ZERO_ERROR;
  // A bare language names no script; the likely subtags supply it, as "en" becomes "en_Latn_US".
  uloc_addLikelySubtags(locale.data(), likely.data(),
                        static_cast<int32_t>(likely.size()), &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
    return false;
  std::array<char, ULOC_SCRIPT_CAPACITY> script_name{};
  status = U_ZERO_ERROR;
  const int32_t script_length =
      uloc_getScript(likely.data(), script_name.data(),
                     static_cast<int32_t>(script_name.size()), &status);
  if (U_FAILURE(status) || script_length <= 0 ||
      status == U_STRING_NOT_TERMINATED_WARNING) {
    return false;
  }
  const int32_t script =
      u_getPropertyValueEnum(UCHAR_SCRIPT, script_name.data());
  if (script < 0 || script == USCRIPT_COMMON || script == USCRIPT_INHERITED ||
      script == USCRIPT_UNKNOWN) {
    return false;
  }
  // Keeps the locale as parsed, without the added likely subtags.
  locale_.assign(locale.data(), static_cast<size_t>(locale_length));
  script_ = script;
  return true;
}

// Accepts letters, marks and decimal digits that fit the language's script.
bool SpellcheckCharAttributes::IsWordCharacter(uint32_t code_point) const {
  if (!has_language())
    return false;
  const auto c = static_cast<UChar32>(code_point);
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
      break;
    default:
      return false;
  }
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
  if (U_FAILURE(status))
    return false;
  // Digits are common and many combining marks inherited, so they pass for every language. For a
  // Latin-script language, "é" passes and a Cyrillic letter does not.
  return script == USCRIPT_COMMON || script == USCRIPT_INHERITED ||
         uscript_hasScript(c, static_cast<UScriptCode>(script_));
}

SpellcheckWordIterator::SpellcheckWordIterator() = default;

SpellcheckWordIterator::~SpellcheckWordIterator() {
  if (break_iterator_)
    ubrk_close(break_iterator_);
}

// Succeeds once per iterator; a failed call changes no member, so it can be repeated. `attributes`
// is kept as a pointer and must outlive the iterator's use.
bool SpellcheckWordIterator::Initialize(
    const SpellcheckCharAttributes* attributes,
    bool allow_contraction) {
  if (break_iterator_ || !attributes || !attributes->has_language())
    return false;
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* iterator =
      ubrk_open(UBRK_WORD, attributes->locale().c_str(), nullptr, 0, &status);
  if (U_FAILURE(status) || !iterator) {
    if (iterator)
      ubrk_close(iterator);
    return false;
  }
  attributes_ = attributes;
  allow_contraction_ = allow_contraction;
  break_iterator_ = iterator;
  return true;
}

bool SpellcheckWordIterator::SetText(std::u16string_view text) {
  if (!break_iterator_)
    return false;
  // ICU reads the caller's buffer instead of copying it, so the iterator keeps its own copy, which
  // must stay unchanged while it is walked.
  text_.assign(text);
  UErrorCode status = U_ZERO_ERROR;
  ubrk_setText(break_iterator_, text_.data(),
               static_cast<int32_t>(text_.size()), &status);
  // Equal positions make the next GetNextWord fetch the first segment.
  segment_end_ = 0;
  position_ = 0;
  segment_is_word_ = false;
  return U_SUCCESS(status);
}

// Hands out the pieces of the current ICU segment before asking for the next one. Offsets count
// UTF-16 units of the text given to SetText.
SpellcheckWordIterator::Status SpellcheckWordIterator::GetNextWord(
    std::u16string* word,
    size_t* start,
    size_t* length) {
  word->clear();
  *start = 0;
  *length = 0;
  if (!break_iterator_)
    return Status::kEnd;
  if (position_ >= segment_end_) {
    // Read before ubrk_next moves on: the old boundary is the segment's start, the new one its
    // end. The rule status read below belongs to that new boundary.
    const int32_t segment_start = ubrk_current(break_iterator_);
    const int32_t segment_end = ubrk_next(break_iterator_);
    if (segment_end == UBRK_DONE || segment_start < 0)
      return Status::kEnd;
    position_ = static_cast<size_t>(segment_start);
    segment_end_ = static_cast<size_t>(segment_end);
    // Letters, numbers, kana and ideographs; spaces and punctuation come as
    // the "none" statuses.
    segment_is_word_ =
        ubrk_getRuleStatus(break_iterator_) >= UBRK_WORD_NONE_LIMIT;
  }
  return NextPiece(word, start, length);
}

// Without contractions, "don't" comes out as "don" (word), "'" (skip) and "t" (word). `start` and
// `length` are filled in for skipped pieces too.
SpellcheckWordIterator::Status SpellcheckWordIterator::NextPiece(
    std::u16string* word,
    size_t* start,
    size_t* length) {
  *start = position_;
  size_t end = segment_end_;
  if (segment_is_word_ && !allow_contraction_) {
    if (IsApostrophe(text_[position_])) {
      // A leading apostrophe is a piece of its own; otherwise the piece would be empty and
      // `position_` would never advance.
      end = position_ + 1;
    } else {
      for (size_t i = position_; i < segment_end_; ++i) {
        if (IsApostrophe(text_[i])) {
          end = i;
          break;
        }
      }
    }
  }
  *length = end - position_;
  position_ = end;
  if (!segment_is_word_ || !IsCheckableWord(*start, end))
    return Status::kSkip;
  word->assign(text_, *start, *length);
  return Status::kWord;
}

// One unfit character refuses the whole piece, and at least one letter is required: "2024" is
// skipped, "mp3" is a word in English.
bool SpellcheckWordIterator::IsCheckableWord(size_t start, size_t end) const {
  bool has_letter = false;
  size_t i = start;
  while (i < end) {
    UChar32 c;
    // Advances `i` by one or two units. An unpaired surrogate comes back as itself and is refused
    // below.
    U16_NEXT(text_.data(), i, end, c);
    if (IsApostrophe(uint32_t(c)) && allow_contraction_)
      continue;
    if (U_IS_SURROGATE(c) || !attributes_->IsWordCharacter(uint32_t(c)))
      return false;
    has_letter = has_letter || IsLetter(uint32_t(c));
  }
  return has_letter;
}

// Restarts the iterator on `text`, dropping any walk in progress. The result is empty when SetText
// fails, as it does before Initialize.
std::vector<std::u16string> SpellcheckWordIterator::Words(
    std::u16string_view text) {
  std::vector<std::u16string> words;
  if (!SetText(text))
    return words;
  std::u16string word;
  size_t start = 0;
  size_t length = 0;
  for (;;) {
    const Status status = GetNextWord(&word, &start, &length);
    if (status == Status::kEnd)
      break;
    if (status == Status::kWord)
      words.push_back(word);
  }
  return words;
}

}  // namespace engine

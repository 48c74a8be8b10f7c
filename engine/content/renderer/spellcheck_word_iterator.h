// Word splitting for spell checking. SpellcheckCharAttributes holds what a
// language makes of characters: its ICU locale and the script its words are
// written in. SpellcheckWordIterator walks a UTF-16 text through ICU's word
// boundaries for that locale and yields the words worth checking: runs of
// letters, digits and marks with at least one letter, all of the language's
// script, where an apostrophe between two letters stays inside the word
// ("don't", "l'homme"). Without contractions such a word comes out as its
// parts ("don", "t"). Numbers, punctuation, spaces and words of another
// script are skipped.
//
// Threading: any one thread at a time.
#ifndef ENGINE_CONTENT_RENDERER_SPELLCHECK_WORD_ITERATOR_H_
#define ENGINE_CONTENT_RENDERER_SPELLCHECK_WORD_ITERATOR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct UBreakIterator;

namespace engine {

class SpellcheckCharAttributes {
 public:
  SpellcheckCharAttributes() = default;

  // Takes a language tag ("en", "en-US", "pt_BR", "sr-Cyrl"). False, leaving
  // the attributes without a language, for one that is not well formed or
  // whose script ICU cannot tell.
  bool SetDefaultLanguage(std::string_view language);

  bool has_language() const { return script_ >= 0; }
  // The ICU locale id of the language ("en_US"); "" without one.
  const std::string& locale() const { return locale_; }
  // The ICU script code (UScriptCode) of the language's words; -1 without
  // one.
  int32_t script() const { return script_; }
  // Whether `code_point` may stand in a word of the language: a letter,
  // digit or mark of its script or of the common and inherited ones.
  bool IsWordCharacter(uint32_t code_point) const;

 private:
  std::string locale_;
  int32_t script_ = -1;
};

class SpellcheckWordIterator {
 public:
  enum class Status { kWord, kSkip, kEnd };

  SpellcheckWordIterator();
  SpellcheckWordIterator(const SpellcheckWordIterator&) = delete;
  SpellcheckWordIterator& operator=(const SpellcheckWordIterator&) = delete;
  ~SpellcheckWordIterator();

  // Makes the ICU iterator for the attributes' language (which must outlive
  // this). False when the attributes have no language or ICU cannot make
  // one; the iterator then stays uninitialised.
  bool Initialize(const SpellcheckCharAttributes* attributes,
                  bool allow_contraction);
  bool IsInitialized() const { return break_iterator_ != nullptr; }

  // Starts over on a copy of `text`. False when not initialised.
  bool SetText(std::u16string_view text);

  // The next piece of the text: a word (its text, start and length in
  // UTF-16 code units), a stretch to skip (start and length set, `word`
  // empty), or the end.
  Status GetNextWord(std::u16string* word, size_t* start, size_t* length);

  // The words of `text` in order (for splitting one word into its parts).
  std::vector<std::u16string> Words(std::u16string_view text);

 private:
  // Yields the next piece of the current ICU segment [segment_start_,
  // segment_end_), split at apostrophes when contractions are not allowed.
  Status NextPiece(std::u16string* word, size_t* start, size_t* length);
  bool IsCheckableWord(size_t start, size_t end) const;

  const SpellcheckCharAttributes* attributes_ = nullptr;
  bool allow_contraction_ = true;
  UBreakIterator* break_iterator_ = nullptr;
  std::u16string text_;
  // The ICU segment being walked, and where in it the next piece starts.
  size_t segment_end_ = 0;
  size_t position_ = 0;
  bool segment_is_word_ = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_SPELLCHECK_WORD_ITERATOR_H_

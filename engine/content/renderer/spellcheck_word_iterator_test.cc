// Which words the spell-check iterators find, where, and for which languages
// they can be made.
#include "engine/content/renderer/spellcheck_word_iterator.h"

#include <string>
#include <vector>

#include "engine/base/utf_string_conversions.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// "word@start+length" for each word, in order.
std::vector<std::string> Walk(SpellcheckWordIterator& iterator,
                              const std::u16string& text) {
  std::vector<std::string> found;
  EXPECT_TRUE(iterator.SetText(text));
  std::u16string word;
  size_t start = 0;
  size_t length = 0;
  size_t covered = 0;
  for (;;) {
    const auto status = iterator.GetNextWord(&word, &start, &length);
    if (status == SpellcheckWordIterator::Status::kEnd)
      break;
    // Words and skips follow each other without gaps or overlaps.
    EXPECT_EQ(start, covered);
    covered = start + length;
    if (status == SpellcheckWordIterator::Status::kWord) {
      EXPECT_EQ(word, text.substr(start, length));
      found.push_back(UTF16ToUTF8(word) + "@" + std::to_string(start) + "+" +
                      std::to_string(length));
    } else {
      EXPECT_TRUE(word.empty());
    }
  }
  EXPECT_EQ(covered, text.size());
  return found;
}

TEST(SpellcheckWordIteratorTest, WordsWithAndWithoutContractions) {
  struct Case {
    const char* language;
    const char16_t* text;
    std::vector<std::string> with_contractions;
    std::vector<std::string> without_contractions;
  };
  // clang-format off
  const Case kCases[] = {
      {"en-US", u"", {}, {}},
      {"en-US", u"  12, 3.5 -- !?", {}, {}},
      {"en-US", u"helo wrold", {"helo@0+4", "wrold@5+5"},
       {"helo@0+4", "wrold@5+5"}},
      {"en-US", u"don't stop", {"don't@0+5", "stop@6+4"},
       {"don@0+3", "t@4+1", "stop@6+4"}},
      // The typographic apostrophe alike; a quote around a word is no part.
      {"en", u"it\u2019s 'quoted'", {"it\u2019s@0+4", "quoted@6+6"},
       {"it@0+2", "s@3+1", "quoted@6+6"}},
      {"fr", u"l'homme na\u00EFf", {"l'homme@0+7", "na\u00EFf@8+4"},
       {"l@0+1", "homme@2+5", "na\u00EFf@8+4"}},
      // Digits stay in a word with letters; a number alone is skipped.
      {"en", u"abc123 456", {"abc123@0+6"}, {"abc123@0+6"}},
      // Hyphens and other punctuation end a word.
      {"en", u"well-known, yes.", {"well@0+4", "known@5+5", "yes@12+3"},
       {"well@0+4", "known@5+5", "yes@12+3"}},
      // Words of another script than the language's are not checked.
      {"en", u"hello \u043C\u0438\u0440 world", {"hello@0+5", "world@10+5"},
       {"hello@0+5", "world@10+5"}},
      {"ru", u"hello \u043C\u0438\u0440", {"\u043C\u0438\u0440@6+3"},
       {"\u043C\u0438\u0440@6+3"}},
      // A combining mark belongs to its letter.
      {"en", u"cafe\u0301 ok", {"cafe\u0301@0+5", "ok@6+2"},
       {"cafe\u0301@0+5", "ok@6+2"}},
      // Outside the basic plane: a Gothic letter is no Latin one.
      {"en", u"a\U00010330b cd", {"cd@5+2"}, {"cd@5+2"}},
      {"got", u"\U00010330\U00010331 x", {"\U00010330\U00010331@0+4"},
       {"\U00010330\U00010331@0+4"}},
  };
  // clang-format on
  for (const Case& test : kCases) {
    SCOPED_TRACE(std::string(test.language) + " " + UTF16ToUTF8(test.text));
    SpellcheckCharAttributes attributes;
    ASSERT_TRUE(attributes.SetDefaultLanguage(test.language));
    SpellcheckWordIterator with;
    SpellcheckWordIterator without;
    ASSERT_TRUE(with.Initialize(&attributes, /*allow_contraction=*/true));
    ASSERT_TRUE(without.Initialize(&attributes, /*allow_contraction=*/false));
    EXPECT_EQ(Walk(with, test.text), test.with_contractions);
    EXPECT_EQ(Walk(without, test.text), test.without_contractions);
  }
}

TEST(SpellcheckWordIteratorTest, LanguagesTheIteratorsCanBeMadeFor) {
  struct Case {
    const char* language;
    bool made;
    const char* locale;
  };
  // clang-format off
  const Case kCases[] = {
      {"en", true, "en"},
      {"en-US", true, "en_US"},
      {"pt_BR", true, "pt_BR"},
      {"sr-Cyrl", true, "sr_Cyrl"},
      {"", false, ""},
      {"not a language", false, ""},
      {"en-", false, ""},
      {"x\xC3\xA9", false, ""},
      // Well formed, but no language whose script anyone knows.
      {"qqq", false, ""},
      {"zxx", false, ""},
  };
  // clang-format on
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.language);
    SpellcheckCharAttributes attributes;
    EXPECT_EQ(attributes.SetDefaultLanguage(test.language), test.made);
    EXPECT_EQ(attributes.has_language(), test.made);
    EXPECT_EQ(attributes.locale(), test.locale);
    SpellcheckWordIterator iterator;
    EXPECT_EQ(iterator.Initialize(&attributes, true), test.made);
    EXPECT_EQ(iterator.IsInitialized(), test.made);
    if (!test.made) {
      // An iterator that could not be made finds nothing and never crashes.
      EXPECT_FALSE(iterator.SetText(u"words here"));
      EXPECT_TRUE(iterator.Words(u"words here").empty());
    }
  }
  // A language that failed leaves none of the one set before.
  SpellcheckCharAttributes attributes;
  ASSERT_TRUE(attributes.SetDefaultLanguage("de"));
  EXPECT_FALSE(attributes.SetDefaultLanguage("??"));
  EXPECT_FALSE(attributes.has_language());
}

TEST(SpellcheckWordIteratorTest, PartsOfOneWord) {
  SpellcheckCharAttributes attributes;
  ASSERT_TRUE(attributes.SetDefaultLanguage("en"));
  SpellcheckWordIterator parts;
  ASSERT_TRUE(parts.Initialize(&attributes, /*allow_contraction=*/false));
  EXPECT_EQ(parts.Words(u"shouldn't"),
            (std::vector<std::u16string>{u"shouldn", u"t"}));
  EXPECT_EQ(parts.Words(u"plain"), (std::vector<std::u16string>{u"plain"}));
  // The iterator starts over with each text.
  EXPECT_EQ(parts.Words(u"o'clock"),
            (std::vector<std::u16string>{u"o", u"clock"}));
}

}  // namespace
}  // namespace engine

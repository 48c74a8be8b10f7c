// The preferred languages: the desktop's globalization preferences, the
// thread's languages when those cannot be read, and the locale environment
// they start from.
#include "browser/win/preferred_languages.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/base/environment.h"
#include "engine/base/test/task_environment.h"
#include "engine/os/os_window_table.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(PreferredLanguagesTest, GlobalizationPreferencesThenTheThreadsLanguages) {
  engine::test::TaskEnvironment task_environment;
  engine::OsWindowTable table;
  engine::OsSystemInfo& info = table.system_info();
  info.set_globalization_languages(
      std::vector<std::u16string>{u"de-CH", u"fr", u"zh-Hant-TW"});
  info.set_thread_ui_languages({u"ja-JP", u"en-US"});
  EXPECT_THAT(UserLanguageList(), ElementsAre("de-CH", "fr", "zh-Hant-TW"));

  // An entry that cannot be read is skipped; the others keep their order.
  info.SetGlobalizationLanguageUnreadable(1);
  std::vector<std::u16string> read;
  EXPECT_TRUE(ReadGlobalizationLanguages(&read));
  EXPECT_THAT(read, ElementsAre(u"de-CH", u"zh-Hant-TW"));
  EXPECT_THAT(UserLanguageList(), ElementsAre("de-CH", "zh-Hant-TW"));

  // Preferences that hold nothing still answer (an empty list).
  info.set_globalization_languages(std::vector<std::u16string>{});
  EXPECT_THAT(UserLanguageList(), IsEmpty());

  // Unreachable preferences: the thread's languages.
  info.set_globalization_languages(std::nullopt);
  read.clear();
  EXPECT_FALSE(ReadGlobalizationLanguages(&read));
  EXPECT_THAT(read, IsEmpty());
  EXPECT_THAT(UserLanguageList(), ElementsAre("ja-JP", "en-US"));
  EXPECT_FALSE(ReadGlobalizationLanguages(nullptr));
}

// Sets the locale variables for its life, then puts them back.
class ScopedLocaleEnvironment {
 public:
  ScopedLocaleEnvironment() {
    for (const char* name : kNames)
      saved_.push_back(engine::ProcessEnvironment::Get(name));
  }
  ~ScopedLocaleEnvironment() {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i])
        engine::ProcessEnvironment::Set(kNames[i], *saved_[i]);
      else
        engine::ProcessEnvironment::Unset(kNames[i]);
    }
  }
  // Null unsets a variable.
  void Use(const char* language,
           const char* all,
           const char* messages,
           const char* lang) {
    const char* values[] = {language, all, messages, lang};
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (values[i])
        engine::ProcessEnvironment::Set(kNames[i], values[i]);
      else
        engine::ProcessEnvironment::Unset(kNames[i]);
    }
  }

 private:
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                           "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

TEST(PreferredLanguagesTest, LocaleEnvironment) {
  ScopedLocaleEnvironment environment;
  struct Case {
    const char* language;
    const char* all;
    const char* messages;
    const char* lang;
    std::vector<std::u16string> tags;
  } const cases[] = {
      {"fr_CA:de:fr_CA", nullptr, nullptr, "en_US.UTF-8", {u"fr-CA", u"de"}},
      {nullptr, "", "pt_BR.UTF-8@euro", "en_US", {u"pt-BR"}},
      {nullptr, "nb_NO", "pt_BR", "en_US", {u"nb-NO"}},
      // A list without a language falls back to the locale.
      {":C", nullptr, nullptr, "en_GB.UTF-8", {u"en-GB"}},
      {nullptr, nullptr, nullptr, "C.UTF-8", {}},
      {nullptr, nullptr, nullptr, "POSIX", {}},
      {nullptr, nullptr, nullptr, "de DE;x", {}},
      {nullptr, nullptr, nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.language ? c.language : "-") << " "
                                    << (c.lang ? c.lang : "-"));
    environment.Use(c.language, c.all, c.messages, c.lang);
    EXPECT_EQ(engine::LanguagesFromLocaleEnvironment(), c.tags);
  }

  // Without a window table the environment answers directly; a new table
  // starts from it, the thread's list ending in the system's fallback.
  environment.Use("it_IT", nullptr, nullptr, nullptr);
  EXPECT_THAT(UserLanguageList(), ElementsAre("it-IT"));
  engine::test::TaskEnvironment task_environment;
  engine::OsWindowTable table;
  EXPECT_THAT(UserLanguageList(), ElementsAre("it-IT"));
  EXPECT_EQ(table.system_info().thread_ui_languages(),
            (std::vector<std::u16string>{u"it-IT", u"en-US"}));
}

}  // namespace
}  // namespace vornelle

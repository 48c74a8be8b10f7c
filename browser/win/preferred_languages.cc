// The preferred languages from the desktop's language settings.
#include "browser/win/preferred_languages.h"

#include "engine/base/utf_string_conversions.h"
#include "engine/os/os_window_table.h"

namespace vornelle {

bool ReadGlobalizationLanguages(std::vector<std::u16string>* languages) {
  const engine::OsWindowTable* table = engine::OsWindowTable::Get();
  if (!table || !languages)
    return false;
  const engine::OsSystemInfo& info = table->system_info();
  // The list is optional: an absent one is a failure, whereas an empty one passes and yields true
  // with nothing appended.
  if (!info.globalization_languages())
    return false;
  const size_t count = info.globalization_languages()->size();
  for (size_t index = 0; index < count; ++index) {
    std::u16string language;
    // A skipped entry leaves no gap: the later ones close up in order.
    if (info.ReadGlobalizationLanguage(index, &language))
      languages->push_back(std::move(language));
  }
  return true;
}

std::vector<std::string> UserLanguageList() {
  std::vector<std::u16string> languages;
  // Only a failed read falls back; a readable but empty list gives an empty answer. The fallback
  // takes the thread's languages when there is a window table, and the locale environment when
  // there is none.
  if (!ReadGlobalizationLanguages(&languages)) {
    languages.clear();
    if (const engine::OsWindowTable* table = engine::OsWindowTable::Get())
      languages = table->system_info().thread_ui_languages();
    else
      languages = engine::LanguagesFromLocaleEnvironment();
  }
  std::vector<std::string> tags;
  tags.reserve(languages.size());
  for (const std::u16string& language : languages)
    tags.push_back(engine::UTF16ToUTF8(language));
  return tags;
}

}  // namespace vornelle

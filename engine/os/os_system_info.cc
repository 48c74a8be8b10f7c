// The desktop's facts, starting from the machine's own.
#include "engine/os/os_system_info.h"

#include <algorithm>
#include <string_view>

#include "engine/base/environment.h"
#include "engine/base/system_info.h"

namespace engine {

namespace {

// "de_CH.UTF-8@euro" -> "de-CH"; empty for no language.
std::u16string LanguageTagFromLocale(std::string_view locale) {
  // Cutting the suffix first lets "C.UTF-8" match the "C" test below. With neither character
  // present the search gives npos and the whole name stays.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX")
    return {};
  std::u16string tag;
  for (char c : locale) {
    // Digits count as well, for regions such as "es_419", which becomes "es-419". Any other
    // character rejects the whole name rather than being skipped.
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9');
    if (c == '_' || c == '-')
      tag.push_back(u'-');
    else if (letter)
      tag.push_back(static_cast<char16_t>(c));
    else
      return {};  // not a locale name
  }
  return tag;
}

void AddUnique(std::vector<std::u16string>* list, std::u16string tag) {
  // Dropping empty tags here lets callers pass a refused locale straight in. A duplicate keeps its
  // first, more preferred place; the comparison is exact, so case matters.
  if (!tag.empty() && std::find(list->begin(), list->end(), tag) == list->end())
    list->push_back(std::move(tag));
}

}  // namespace

// LANGUAGE decides only if it yields at least one tag; a value such as "C" falls through to the
// single-locale variables.
std::vector<std::u16string> LanguagesFromLocaleEnvironment() {
  std::vector<std::u16string> languages;
  if (const std::optional<std::string> list =
          ProcessEnvironment::Get("LANGUAGE")) {
    std::string_view rest(*list);
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      AddUnique(&languages, LanguageTagFromLocale(rest.substr(0, colon)));
      // For "de_CH:en" the first pass takes "de_CH" and leaves "en"; the second finds no colon and
      // empties the rest. Without the npos case, npos + 1 would wrap to 0 and the loop would never
      // end.
      rest = colon == std::string_view::npos ? std::string_view()
                                             : rest.substr(colon + 1);
    }
    if (!languages.empty())
      return languages;
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::optional<std::string> value = ProcessEnvironment::Get(name);
    // An empty variable counts as unset. The first non-empty one ends the search even when it
    // names no language, so LC_ALL=C hides LANG=de_DE.
    if (value && !value->empty()) {
      AddUnique(&languages, LanguageTagFromLocale(*value));
      break;
    }
  }
  return languages;
}

// The UI list is copied from the globalization list, which works because that member is declared
// earlier in the class and so is initialized first.
OsSystemInfo::OsSystemInfo()
    : processor_count_(SystemInfo::NumberOfProcessors()),
      globalization_languages_(LanguagesFromLocaleEnvironment()),
      thread_ui_languages_(*globalization_languages_) {
  // Added after the copy, so the fallback joins the UI list alone.
  AddUnique(&thread_ui_languages_, u"en-US");
  if (auto memory = SystemInfo::GetSystemMemoryInfo()) {
    // Widened before multiplying, so the product is computed in 64 bits.
    total_memory_bytes_ = static_cast<uint64_t>(memory->total_kb) * 1024;
    available_memory_bytes_ =
        static_cast<uint64_t>(memory->available_kb) * 1024;
  }
}

void OsSystemInfo::set_processor_count(int count) {
  processor_count_ = std::max(1, count);
}

namespace {

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

}  // namespace

uint32_t OsSystemInfo::CreateAndCloseNamedMutex(std::string_view name) const {
  // Nothing is created or recorded; the answer depends only on the names marked as held.
  return held_mutexes_.count(name) ? kOsErrorAlreadyExists : 0;
}

// Holds aren't counted: one release frees a name however often it was taken.
void OsSystemInfo::SetNamedMutexHeld(std::string_view name, bool held) {
  if (held)
    held_mutexes_.emplace(name);
  else if (auto it = held_mutexes_.find(name); it != held_mutexes_.end())
    held_mutexes_.erase(it);
}

bool OsSystemInfo::IsModuleLoaded(std::string_view name) const {
  return loaded_modules_.count(Lowered(name)) != 0;
}

void OsSystemInfo::SetModuleLoaded(std::string_view name, bool loaded) {
  if (loaded)
    loaded_modules_.insert(Lowered(name));
  else
    loaded_modules_.erase(Lowered(name));
}

void OsSystemInfo::set_globalization_languages(
    std::optional<std::vector<std::u16string>> languages) {
  globalization_languages_ = std::move(languages);
  // The marks are positions in the old list and would hit unrelated entries in the new one.
  unreadable_languages_.clear();
}

bool OsSystemInfo::ReadGlobalizationLanguage(size_t index,
                                             std::u16string* language) const {
  // On failure the caller's string is left untouched.
  if (!globalization_languages_ || index >= globalization_languages_->size() ||
      unreadable_languages_.count(index)) {
    return false;
  }
  *language = (*globalization_languages_)[index];
  return true;
}

void OsSystemInfo::SetGlobalizationLanguageUnreadable(size_t index) {
  unreadable_languages_.insert(index);
}

void OsSystemInfo::set_memory(uint64_t total_bytes, uint64_t available_bytes) {
  total_memory_bytes_ = total_bytes;
  // Available memory is capped at the total, so 150 of 100 is stored as 100.
  available_memory_bytes_ = std::min(total_bytes, available_bytes);
}

}  // namespace engine

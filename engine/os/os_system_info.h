// What the desktop tells about itself: an ordered version level (set by
// tests; the runtime compares it, e.g. "above 21"), processors, memory,
// tablet mode, the user's language settings, and the named mutexes and
// loaded modules a program can look for.
#ifndef ENGINE_OS_OS_SYSTEM_INFO_H_
#define ENGINE_OS_OS_SYSTEM_INFO_H_

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// clang-format off
// Version levels in release order; only their order carries meaning. Levels
// from kOsVersion11 on have the newer frame attributes (rounded corners,
// caption and border colours, system backdrops).
inline constexpr int kOsVersion8 = 8;
inline constexpr int kOsVersion8_1 = 9;
inline constexpr int kOsVersion10 = 10;        // first release of 10
inline constexpr int kOsVersion10_1607 = 12;
inline constexpr int kOsVersion10_1809 = 16;
inline constexpr int kOsVersion10_2004 = 19;
inline constexpr int kOsVersion10_21H2 = 21;   // last release of 10
inline constexpr int kOsVersion11 = 22;        // first release of 11
inline constexpr int kOsVersion11_22H2 = 23;
inline constexpr int kOsVersion11_23H2 = 24;
// clang-format on

// The last error of creating a named mutex that exists already.
inline constexpr uint32_t kOsErrorAlreadyExists = 183;

// Owned by OsWindowTable (OsWindowTable::system_info()); UI thread.
class OsSystemInfo {
 public:
  OsSystemInfo();

  int version_level() const { return version_level_; }
  void set_version_level(int level) { version_level_ = level; }

  // The machine's: logical processors online, and memory in bytes (0 when
  // it cannot be read); tests may replace them.
  int processor_count() const { return processor_count_; }
  void set_processor_count(int count);
  uint64_t total_memory_bytes() const { return total_memory_bytes_; }
  uint64_t available_memory_bytes() const { return available_memory_bytes_; }
  void set_memory(uint64_t total_bytes, uint64_t available_bytes);

  bool tablet_mode() const { return tablet_mode_; }
  void set_tablet_mode(bool on) { tablet_mode_ = on; }

  // Creating a named mutex and closing it at once: the last error,
  // kOsErrorAlreadyExists when another program holds one of that name, else
  // 0. Names compare exactly.
  uint32_t CreateAndCloseNamedMutex(std::string_view name) const;
  // Another program takes or releases a named mutex (tests).
  void SetNamedMutexHeld(std::string_view name, bool held);
  // Whether a module of that name (compared without case) is loaded in the
  // process; tests load and unload them.
  bool IsModuleLoaded(std::string_view name) const;
  void SetModuleLoaded(std::string_view name, bool loaded);

  // The user's ordered display languages as the desktop's globalization
  // preferences hold them (language tags such as "de-CH"). Empty optional:
  // the preferences cannot be reached (the query fails). Starts from the
  // locale environment (LANGUAGE, else LC_ALL, LC_MESSAGES, LANG).
  const std::optional<std::vector<std::u16string>>& globalization_languages()
      const {
    return globalization_languages_;
  }
  void set_globalization_languages(
      std::optional<std::vector<std::u16string>> languages);
  // Reads one entry; false past the end or for an entry a test made
  // unreadable.
  bool ReadGlobalizationLanguage(size_t index, std::u16string* language) const;
  void SetGlobalizationLanguageUnreadable(size_t index);
  // The thread's preferred user-interface languages, the user's and the
  // system's fallbacks merged (the locale environment's, then "en-US").
  const std::vector<std::u16string>& thread_ui_languages() const {
    return thread_ui_languages_;
  }
  void set_thread_ui_languages(std::vector<std::u16string> languages) {
    thread_ui_languages_ = std::move(languages);
  }

 private:
  int version_level_ = kOsVersion11_23H2;
  int processor_count_ = 1;
  uint64_t total_memory_bytes_ = 0;
  uint64_t available_memory_bytes_ = 0;
  bool tablet_mode_ = false;
  std::set<std::string, std::less<>> held_mutexes_;
  std::set<std::string, std::less<>> loaded_modules_;
  std::optional<std::vector<std::u16string>> globalization_languages_;
  std::set<size_t> unreadable_languages_;
  std::vector<std::u16string> thread_ui_languages_;
};

// The language tags of the locale environment, in order: LANGUAGE's list
// when set, else the first of LC_ALL, LC_MESSAGES and LANG; "de_CH.UTF-8"
// becomes "de-CH"; "C" and "POSIX" name no language.
std::vector<std::u16string> LanguagesFromLocaleEnvironment();

}  // namespace engine

#endif  // ENGINE_OS_OS_SYSTEM_INFO_H_

// FeatureList: which engine features are on in this process, from their
// defaults and the enable/disable lists given on the command line.
#ifndef ENGINE_BASE_FEATURE_LIST_H_
#define ENGINE_BASE_FEATURE_LIST_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class FeatureState { kDisabledByDefault, kEnabledByDefault };

// A feature is declared once, as a constant: `constexpr Feature kFoo{"Foo",
// FeatureState::kDisabledByDefault};`. The name is what the command-line lists
// use.
struct Feature {
  const char* name;
  FeatureState default_state;
};

// Built and initialised on the main thread, then installed as the process's
// instance, after which it does not change: any thread may query it. The main
// process takes its instance down and installs a new one once the application
// has had its chance to add switches.
class FeatureList {
 public:
  FeatureList();
  FeatureList(const FeatureList&) = delete;
  FeatureList& operator=(const FeatureList&) = delete;
  ~FeatureList();

  // Each list holds feature names separated by commas; whitespace around a name
  // and empty entries (a leading, trailing or doubled comma) are ignored. A
  // name is made of ASCII letters, digits, '_', '-' and '.'. A feature named in
  // both lists is enabled: an explicit enable overrides a disable added on its
  // behalf. Returns false, applying neither list, when an entry is not a valid
  // name. Call at most once, before SetInstance.
  bool InitializeFromCommandLine(std::string_view enable_features,
                                 std::string_view disable_features);

  // The override the lists gave |name|: true enabled, false disabled, nullopt
  // neither.
  std::optional<bool> GetOverrideState(std::string_view name) const;
  bool IsFeatureEnabled(const Feature& feature) const;

  // Queries of the process's instance. Without an instance every feature has
  // its default state and nothing is overridden.
  static bool IsEnabled(const Feature& feature);
  static std::optional<bool> GetStateIfOverridden(
      std::string_view feature_name);

  // A list built from the two strings, or null when either string is
  // rejected (see InitializeFromCommandLine).
  static std::unique_ptr<FeatureList> CreateFromCommandLine(
      std::string_view enable_features,
      std::string_view disable_features);
  // Builds a list from the two strings and installs it. Returns false,
  // installing nothing, when either string is rejected.
  static bool InitializeInstance(std::string_view enable_features,
                                 std::string_view disable_features);
  // Installs |instance|. Installing while another instance is in place is a
  // programming error: replace it instead.
  static void SetInstance(std::unique_ptr<FeatureList> instance);
  // Installs |instance| in place of the current one (or as the first) in one
  // step: a query on any thread sees the old list or the new one, never none.
  // A thread still reading the old instance reads valid memory: replaced
  // instances are kept until the process ends (there are only a few: the
  // main process replaces its one once).
  static void ReplaceInstance(std::unique_ptr<FeatureList> instance);
  static FeatureList* GetInstance();
  // Takes the instance down, kept like a replaced one, so that a test can
  // install another.
  static void ClearInstanceForTesting();

 private:
  bool initialized_ = false;
  // true: enabled, false: disabled.
  std::map<std::string, bool, std::less<>> overrides_;
};

}  // namespace engine

#endif  // ENGINE_BASE_FEATURE_LIST_H_

// Parsing of the feature lists and the process's instance.
#include "engine/base/feature_list.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/base/check.h"
#include "engine/base/no_destructor.h"
#include "engine/base/process_wide.h"
#include "engine/base/string_split.h"
#include "engine/base/string_util.h"

namespace engine {
namespace {

// Owns the installed list (see Retire for the ones it replaces).
HookSlot<FeatureList> g_instance;

// Lists that have been taken out of g_instance, with the lock that guards the vector. They are
// held so that a thread still using a raw pointer to one does not read freed memory.
struct RetiredInstances {
  std::mutex lock;
  std::vector<std::unique_ptr<FeatureList>> instances;
};

// Created on first use and never destroyed, so the retired lists are not freed by static
// destruction at exit either.
RetiredInstances& Retired() {
  static NoDestructor<RetiredInstances> retired;
  return *retired;
}

// Keeps |old| (null: nothing) alive until the process ends.
void Retire(FeatureList* old) {
  if (!old)
    return;
  RetiredInstances& retired = Retired();
  std::lock_guard<std::mutex> guard(retired.lock);
  retired.instances.emplace_back(old);
}

// An empty name passes the loop untouched and is refused by the final return. A space within a
// name is refused too: splitting trims only the ends of an entry, so "Two Words" arrives here
// whole.
bool IsValidFeatureName(std::string_view name) {
  for (char c : name) {
    if (!IsAsciiAlphaNumeric(c) && c != '_' && c != '-' && c != '.')
      return false;
  }
  return !name.empty();
}

// Appends the names in |list| to |names|; false when one is not a valid name.
bool ParseFeatureNames(std::string_view list,
                       std::vector<std::string_view>* names) {
  // The collected names are views, so the text behind |list| must outlive |names|. On failure
  // |names| may already hold the entries before the bad one, and the caller has to discard it.
  for (std::string_view entry :
       SplitStringPiece(list, ",", kTrimWhitespace, kSplitWantNonEmpty)) {
    if (!IsValidFeatureName(entry))
      return false;
    names->push_back(entry);
  }
  return true;
}

}  // namespace

FeatureList::FeatureList() = default;
FeatureList::~FeatureList() = default;

// Both lists are parsed into locals before overrides_ is touched, so a bad entry in either leaves
// this object without overrides and initialized_ still false.
bool FeatureList::InitializeFromCommandLine(std::string_view enable_features,
                                            std::string_view disable_features) {
  CHECK(!initialized_) << "a feature list is initialised once";
  std::vector<std::string_view> enabled;
  std::vector<std::string_view> disabled;
  if (!ParseFeatureNames(enable_features, &enabled) ||
      !ParseFeatureNames(disable_features, &disabled)) {
    return false;
  }
  initialized_ = true;
  // Enables first: the first override of a name is the one that counts.
  for (std::string_view name : enabled)
    overrides_.emplace(name, true);
  // emplace leaves an existing entry alone: with "A" enabled and "A,B" disabled, A stays true and
  // only B is added as false.
  for (std::string_view name : disabled)
    overrides_.emplace(name, false);
  return true;
}

std::optional<bool> FeatureList::GetOverrideState(std::string_view name) const {
  auto found = overrides_.find(name);
  if (found == overrides_.end())
    return std::nullopt;
  return found->second;
}

bool FeatureList::IsFeatureEnabled(const Feature& feature) const {
  std::optional<bool> state = GetOverrideState(feature.name);
  // An override decides alone, even when it is false; the default counts only when there is none.
  return state ? *state
               : feature.default_state == FeatureState::kEnabledByDefault;
}

bool FeatureList::IsEnabled(const Feature& feature) {
  // The slot is read once, so the null test and the query use the same list even if another thread
  // replaces it in between.
  const FeatureList* instance = g_instance.Get();
  if (!instance)
    return feature.default_state == FeatureState::kEnabledByDefault;
  return instance->IsFeatureEnabled(feature);
}

std::optional<bool> FeatureList::GetStateIfOverridden(
    std::string_view feature_name) {
  const FeatureList* instance = g_instance.Get();
  if (!instance)
    return std::nullopt;
  return instance->GetOverrideState(feature_name);
}

// static
std::unique_ptr<FeatureList> FeatureList::CreateFromCommandLine(
    std::string_view enable_features,
    std::string_view disable_features) {
  auto list = std::make_unique<FeatureList>();
  if (!list->InitializeFromCommandLine(enable_features, disable_features))
    return nullptr;
  return list;
}

// A rejected string returns before SetInstance, so whatever is installed stays. With accepted
// strings, an instance already in place fails the CHECK in SetInstance.
bool FeatureList::InitializeInstance(std::string_view enable_features,
                                     std::string_view disable_features) {
  std::unique_ptr<FeatureList> list =
      CreateFromCommandLine(enable_features, disable_features);
  if (!list)
    return false;
  SetInstance(std::move(list));
  return true;
}

void FeatureList::SetInstance(std::unique_ptr<FeatureList> instance) {
  CHECK(instance);
  CHECK(g_instance.InstallIfEmpty(instance.get()))
      << "a feature list is already installed";
  // Owned through g_instance until replaced or cleared.
  static_cast<void>(instance.release());
}

FeatureList* FeatureList::GetInstance() {
  return g_instance.Get();
}

// static
void FeatureList::ReplaceInstance(std::unique_ptr<FeatureList> instance) {
  CHECK(instance);
  // Retire ignores null, which covers the case where no list was installed before.
  Retire(g_instance.Install(instance.release()));
}

// With a null slot, queries fall back to the defaults. Calling this with nothing installed retires
// nothing, so tests can do it both before and after they run.
void FeatureList::ClearInstanceForTesting() {
  Retire(g_instance.Install(nullptr));
}

}  // namespace engine

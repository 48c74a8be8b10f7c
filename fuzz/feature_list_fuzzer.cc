// Fuzzes the feature lists and the forced field-trial string. The input's
// first line is the enable list, its second the disable list, the rest the
// field-trial string.
//
// Each parser must accept exactly what the grammar written out here accepts,
// and what it reads must write back (names joined by commas, "trial/group/"
// pairs) into strings that read as the same state; applying a trial string
// that was applied before changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/check.h"
#include "engine/base/feature_list.h"
#include "engine/base/field_trial.h"

namespace {

std::string_view TakeLine(std::string_view* input) {
  size_t end = input->find('\n');
  std::string_view line = input->substr(0, end);
  input->remove_prefix(end == std::string_view::npos ? input->size() : end + 1);
  return line;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// The names of a feature list, or nullopt when one is not a valid name.
std::optional<std::vector<std::string>> FeatureNames(std::string_view list) {
  std::vector<std::string> names;
  while (true) {
    size_t comma = list.find(',');
    std::string_view entry = list.substr(0, comma);
    while (!entry.empty() && IsSpace(entry.front()))
      entry.remove_prefix(1);
    while (!entry.empty() && IsSpace(entry.back()))
      entry.remove_suffix(1);
    for (char c : entry) {
      bool valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
      if (!valid)
        return std::nullopt;
    }
    if (!entry.empty())
      names.emplace_back(entry);
    if (comma == std::string_view::npos)
      return names;
    list.remove_prefix(comma + 1);
  }
}

std::string Join(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& name : names)
    out += (out.empty() ? "" : ",") + name;
  return out;
}

void CheckFeatures(std::string_view enable, std::string_view disable) {
  std::optional<std::vector<std::string>> enabled = FeatureNames(enable);
  std::optional<std::vector<std::string>> disabled = FeatureNames(disable);
  std::unique_ptr<engine::FeatureList> list =
      engine::FeatureList::CreateFromCommandLine(enable, disable);
  CHECK_EQ(list != nullptr, enabled && disabled);
  if (!list)
    return;
  // An enable wins over a disable of the same name.
  std::set<std::string> on(enabled->begin(), enabled->end());
  std::set<std::string> off;
  for (const std::string& name : *disabled) {
    if (!on.count(name))
      off.insert(name);
  }
  for (const std::string& name : on)
    CHECK(list->GetOverrideState(name) == std::optional<bool>(true)) << name;
  for (const std::string& name : off)
    CHECK(list->GetOverrideState(name) == std::optional<bool>(false)) << name;

  std::unique_ptr<engine::FeatureList> again =
      engine::FeatureList::CreateFromCommandLine(Join(on), Join(off));
  CHECK(again) << Join(on) << " / " << Join(off);
  for (const std::string& name : on)
    CHECK(again->GetOverrideState(name) == std::optional<bool>(true)) << name;
  for (const std::string& name : off)
    CHECK(again->GetOverrideState(name) == std::optional<bool>(false)) << name;
}

// The trials of a forced-trials string, or nullopt when it is not one.
std::optional<std::map<std::string, std::string>> Trials(
    std::string_view text) {
  std::map<std::string, std::string> trials;
  if (text.empty())
    return trials;
  if (text.back() == '/')
    text.remove_suffix(1);
  std::vector<std::string_view> names;
  while (true) {
    size_t slash = text.find('/');
    names.push_back(text.substr(0, slash));
    if (slash == std::string_view::npos)
      break;
    text.remove_prefix(slash + 1);
  }
  if (names.size() % 2 != 0)
    return std::nullopt;
  for (size_t i = 0; i < names.size(); i += 2) {
    if (names[i].empty() || names[i + 1].empty())
      return std::nullopt;
    auto [it, inserted] =
        trials.emplace(std::string(names[i]), std::string(names[i + 1]));
    if (!inserted && it->second != names[i + 1])
      return std::nullopt;
  }
  return trials;
}

void CheckTrials(std::string_view text) {
  engine::FieldTrialList::ResetForTesting();
  std::optional<std::map<std::string, std::string>> expected = Trials(text);
  CHECK_EQ(engine::FieldTrialList::CreateTrialsFromString(text),
           expected.has_value());
  if (!expected) {
    // A refused string creates none of its trials.
    for (std::string_view rest = text; !rest.empty();) {
      std::string_view name = rest.substr(0, rest.find('/'));
      CHECK(!engine::FieldTrialList::TrialExists(name)) << name;
      rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    }
    return;
  }
  std::string written;
  for (const auto& [trial, group] : *expected) {
    CHECK_EQ(engine::FieldTrialList::FindFullName(trial), group);
    written += trial + "/" + group + "/";
  }
  CHECK(engine::FieldTrialList::CreateTrialsFromString(text))
      << "applying a string again";

  engine::FieldTrialList::ResetForTesting();
  CHECK(engine::FieldTrialList::CreateTrialsFromString(written)) << written;
  for (const auto& [trial, group] : *expected)
    CHECK_EQ(engine::FieldTrialList::FindFullName(trial), group);
  if (!expected->empty()) {
    // Another group for a trial that exists is refused, changing nothing.
    const auto& [trial, group] = *expected->begin();
    CHECK(!engine::FieldTrialList::CreateTrialsFromString(trial + "/" + group +
                                                          "x/"));
    CHECK_EQ(engine::FieldTrialList::FindFullName(trial), group);
  }
  engine::FieldTrialList::ResetForTesting();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input =
      size ? std::string_view(reinterpret_cast<const char*>(data), size)
           : std::string_view();
  std::string_view enable = TakeLine(&input);
  std::string_view disable = TakeLine(&input);
  CheckFeatures(enable, disable);
  CheckTrials(input);
  return 0;
}

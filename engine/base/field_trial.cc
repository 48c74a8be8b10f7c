// The table of field trials and the parsing of the forced-trials string.
#include "engine/base/field_trial.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/base/no_destructor.h"
#include "engine/base/string_split.h"

namespace engine {
namespace {

// Keeps one process-wide map from trial name to group name, filled from a slash-separated string
// and searched by name. Creation first checks every pair and then inserts, holding the lock from
// the first comparison with the map to the last insertion. Lookups take the same lock and return a
// copy or a bool, so no reference into the map escapes it.
struct Trials {
  std::mutex lock;
  std::map<std::string, std::string, std::less<>>
      groups;  // trial name -> group name
};

Trials& AllTrials() {
  static NoDestructor<Trials> trials;
  return *trials;
}

}  // namespace

bool FieldTrialList::CreateTrialsFromString(std::string_view trials) {
  if (trials.empty())
    return true;
  // Just one trailing slash is dropped: "A/X/" becomes "A/X", which splits into two parts, while
  // "A/X/B" gives three and is refused.
  if (trials.back() == '/')
    trials.remove_suffix(1);
  std::vector<std::string_view> parts =
      SplitStringPiece(trials, "/", kKeepWhitespace, kSplitWantAll);
  if (parts.size() % 2 != 0)
    return false;

  // Check every pair against the existing trials and each other before creating
  // any.
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  for (size_t i = 0; i < parts.size(); i += 2) {
    if (parts[i].empty() || parts[i + 1].empty())
      return false;
    pairs.emplace_back(parts[i], parts[i + 1]);
  }
  Trials& all = AllTrials();
  std::lock_guard<std::mutex> guard(all.lock);
  std::map<std::string_view, std::string_view> wanted;
  for (const auto& [trial, group] : pairs) {
    auto [it, inserted] = wanted.emplace(trial, group);
    // A trial repeated with the same group passes, so "A/X/A/X" is accepted and "A/X/A/Y" is
    // refused.
    if (!inserted && it->second != group)
      return false;
    auto existing = all.groups.find(trial);
    if (existing != all.groups.end() && existing->second != group)
      return false;
  }
  // emplace leaves an entry that is already there untouched, and the loop above has established
  // that its group is equal.
  for (const auto& [trial, group] : wanted)
    all.groups.emplace(trial, group);
  return true;
}

std::string FieldTrialList::FindFullName(std::string_view trial_name) {
  Trials& all = AllTrials();
  std::lock_guard<std::mutex> guard(all.lock);
  auto found = all.groups.find(trial_name);
  return found == all.groups.end() ? std::string() : found->second;
}

bool FieldTrialList::TrialExists(std::string_view trial_name) {
  Trials& all = AllTrials();
  std::lock_guard<std::mutex> guard(all.lock);
  return all.groups.find(trial_name) != all.groups.end();
}

void FieldTrialList::ResetForTesting() {
  Trials& all = AllTrials();
  std::lock_guard<std::mutex> guard(all.lock);
  all.groups.clear();
}

}  // namespace engine

// FieldTrialList: the process's field trials, each a trial name with the group
// this process is in, as forced from the command line.
#ifndef ENGINE_BASE_FIELD_TRIAL_H_
#define ENGINE_BASE_FIELD_TRIAL_H_

#include <string>
#include <string_view>

namespace engine {

// Process-wide and thread-safe. A trial's group is fixed once the trial exists.
class FieldTrialList {
 public:
  FieldTrialList() = delete;

  // Creates trials from "Trial1/GroupA/Trial2/GroupB/": trial and group names,
  // each followed by '/' (the last '/' may be left out). Returns false,
  // creating none of the trials, when the string is not a sequence of such
  // pairs, a name is empty, or a trial would get a group other than the one it
  // already has. Naming an existing trial with its own group is fine, so the
  // same string may be applied again. An empty string creates nothing.
  static bool CreateTrialsFromString(std::string_view trials);

  // The group of |trial_name|, or "" when there is no such trial.
  static std::string FindFullName(std::string_view trial_name);
  static bool TrialExists(std::string_view trial_name);

  // Removes every trial.
  static void ResetForTesting();
};

}  // namespace engine

#endif  // ENGINE_BASE_FIELD_TRIAL_H_

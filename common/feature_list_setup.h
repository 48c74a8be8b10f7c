// The engine's feature list and field trials as the runtime sets them up:
// the command line's lists plus the runtime's fixed overrides.
#ifndef COMMON_FEATURE_LIST_SETUP_H_
#define COMMON_FEATURE_LIST_SETUP_H_

#include <string>

namespace vornelle {

// The two feature lists InitFeatureList builds from the command line's
// values: each gets "," and the runtime's fixed feature names appended
// (even to an empty list, which leaves an empty first entry).
struct FeatureListSwitches {
  std::string enable;
  std::string disable;
};
FeatureListSwitches ComputeFeatureListSwitches(std::string enable_switch,
                                               std::string disable_switch);

// Builds and installs the process's feature list from the current command
// line's feature switches with the runtime's overrides: the engine's spare
// renderer and back-forward cache off, SharedArrayBuffer on (a feature the
// command line enables stays enabled). A malformed list from the command line
// is logged and only the runtime's overrides apply. No instance may be
// installed yet. Main thread, during start-up.
void InitFeatureList();

// The same list, built again from the command line as it is now, in place of
// the installed one (the main process, once the application has had its
// chance to append switches). Queries on other threads see the old list or
// the new one throughout.
void ReinitFeatureList();

// Creates the field trials the current command line forces; a malformed
// value is logged and creates none.
void InitFieldTrials();

}  // namespace vornelle

#endif  // COMMON_FEATURE_LIST_SETUP_H_

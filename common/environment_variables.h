// Names of the environment variables the runtime reads.
#ifndef COMMON_ENVIRONMENT_VARIABLES_H_
#define COMMON_ENVIRONMENT_VARIABLES_H_

#include <string_view>

namespace vornelle::environment {

// Set (to anything) to run the executable as the Node command-line runtime;
// honoured only when fuse 0 is on.
inline constexpr char kRunAsNode[] = "VORNELLE_RUN_AS_NODE";
static_assert(std::string_view(kRunAsNode).size() == 20);

}  // namespace vornelle::environment

#endif  // COMMON_ENVIRONMENT_VARIABLES_H_

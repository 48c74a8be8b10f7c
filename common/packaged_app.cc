// The packaged-application test.
#include "common/packaged_app.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "engine/base/environment.h"
#include "engine/base/string_util.h"

namespace vornelle {
namespace {

// 0 no override, 1 packaged, 2 not packaged.
std::atomic<int> g_override{0};

// Decides packaging from the test override first, then the environment variable, then the
// executable's file name. The override is one process-wide atomic, which the scoped test class
// swaps in and puts back.
std::string ExecutableName() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  // readlink adds no terminating zero, so the length bounds the view. A failure gives an empty
  // name, which differs from "vornelle" and therefore counts as packaged.
  if (length <= 0)
    return std::string();
  std::string_view path(buffer, static_cast<size_t>(length));
  size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path
                                                     : path.substr(slash + 1));
}

}  // namespace

bool IsPackagedAppFor(std::string_view executable_name,
                      bool force_variable_set) {
  if (force_variable_set)
    return true;
  return engine::ToLowerASCII(executable_name) != "vornelle";
}

bool IsPackagedApp() {
  switch (g_override.load()) {
    case 1:
      return true;
    case 2:
      return false;
  }
  return IsPackagedAppFor(ExecutableName(), engine::ProcessEnvironment::Has(
                                                kForcePackagedVariable));
}

ScopedPackagedAppForTesting::ScopedPackagedAppForTesting(bool packaged) {
  int previous = g_override.exchange(packaged ? 1 : 2);
  if (previous != 0)
    previous_ = previous == 1;
}

ScopedPackagedAppForTesting::~ScopedPackagedAppForTesting() {
  // An empty previous_ restores 0, a held true restores 1 and a held false restores 2.
  g_override.store(previous_ ? (*previous_ ? 1 : 2) : 0);
}

}  // namespace vornelle

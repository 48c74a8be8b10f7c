// Reading the parent's switches in a child.
#include "engine/process/process_switches.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "engine/base/command_line.h"
#include "engine/base/string_number_conversions.h"

namespace engine {

std::optional<std::string> FindSwitchInArgv(int argc,
                                            const char* const* argv,
                                            std::string_view name) {
  return ProcessCommandLine::FindSwitchValue(argc, argv, name);
}

ScopedFd TakeInheritedIpcFd(int argc, const char* const* argv) {
  std::optional<std::string> value = FindSwitchInArgv(argc, argv, kIpcFdSwitch);
  int fd;
  // The order matters: `fd` has no value until StringToInt has stored one.
  if (!value || !StringToInt(*value, &fd) || fd < 0)
    return ScopedFd();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
    return ScopedFd();
  // Adds to the flags already set instead of replacing them. Ownership begins only at the final
  // return, so a descriptor refused by one of these checks is left open.
  int flags = fcntl(fd, F_GETFD);
  if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0)
    return ScopedFd();
  return ScopedFd(fd);
}

}  // namespace engine

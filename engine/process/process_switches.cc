// Reading the parent's switches in a child.
#include "engine/process/process_switches.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "engine/base/string_number_conversions.h"

namespace engine {

std::optional<std::string> FindSwitchInArgv(int argc,
                                            const char* const* argv,
                                            std::string_view name) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--")
      break;
    if (arg.substr(0, 2) != "--")
      continue;
    arg.remove_prefix(2);
    if (arg.substr(0, name.size()) != name)
      continue;
    arg.remove_prefix(name.size());
    if (arg.empty())
      return std::string();
    if (arg[0] == '=')
      return std::string(arg.substr(1));
  }
  return std::nullopt;
}

ScopedFd TakeInheritedIpcFd(int argc, const char* const* argv) {
  std::optional<std::string> value = FindSwitchInArgv(argc, argv, kIpcFdSwitch);
  int fd;
  if (!value || !StringToInt(*value, &fd) || fd < 0)
    return ScopedFd();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
    return ScopedFd();
  int flags = fcntl(fd, F_GETFD);
  if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0)
    return ScopedFd();
  return ScopedFd(fd);
}

}  // namespace engine

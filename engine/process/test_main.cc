// Test main of engine_process_unittests. The binary re-executes itself as the
// child of the launcher tests: with --type=<role> it plays that role instead of
// running the tests.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/process/process_switches.h"
#include "gtest/gtest.h"

namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0)
      return;
    done += size_t(n);
  }
}

// Prints what the child received, one item per line, to standard output.
int Report(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i)
    out += std::string("ARG:") + argv[i] + "\n";
  std::optional<std::string> names =
      engine::FindSwitchInArgv(argc, argv, "print-env");
  size_t start = 0;
  while (names && start <= names->size()) {
    size_t comma = names->find(',', start);
    std::string name = names->substr(start, comma - start);
    const char* value = getenv(name.c_str());
    out += "ENV:" + name + "=" + (value ? value : "<unset>") + "\n";
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  std::string input;
  char buffer[256];
  ssize_t n;
  while ((n = read(0, buffer, sizeof(buffer))) > 0)
    input.append(buffer, size_t(n));
  out += "STDIN:" + input + "\n";
  engine::ScopedFd ipc = engine::TakeInheritedIpcFd(argc, argv);
  if (ipc.is_valid())
    WriteAll(ipc.get(), "hello from the child");
  out += std::string("IPC:") + (ipc.is_valid() ? "yes" : "no") + "\n";
  // Descriptors beyond stdio and the IPC socket would be leaks from the parent.
  DIR* dir = opendir("/proc/self/fd");
  std::string extra;
  while (dirent* entry = readdir(dir)) {
    int fd = atoi(entry->d_name);
    if (entry->d_name[0] != '.' && fd > 3 && fd != dirfd(dir))
      extra += std::to_string(fd) + " ";
  }
  closedir(dir);
  out += "EXTRA_FDS:" + extra + "\n";
  WriteAll(1, out);
  WriteAll(2, "to stderr");
  return 0;
}

int RunChild(const std::string& role, int argc, char** argv) {
  if (role == "exit") {
    std::optional<std::string> code =
        engine::FindSwitchInArgv(argc, argv, "code");
    return code ? atoi(code->c_str()) : 0;
  }
  if (role == "segv") {
    // The default action, not a sanitizer's handler, so the death is by the
    // signal.
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
    return 99;
  }
  if (role == "sleep") {
    for (;;)
      pause();
  }
  if (role == "report")
    return Report(argc, argv);
  return 100;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> role =
      engine::FindSwitchInArgv(argc, argv, engine::kProcessTypeSwitch);
  if (role)
    return RunChild(*role, argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// Opening, showing, trashing and beeping through the desktop's programs.
#include "engine/os/os_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "engine/base/environment.h"
#include "engine/base/file_util.h"
#include "engine/base/logging.h"
#include "engine/content/common/canonical_url.h"
#include "engine/os/os_trash.h"

namespace engine {

namespace {

// Turns requests to open a path, a URL or an item's folder into an argument list for one launcher,
// which starts the opener and waits for it. The public methods check their input first, then pass
// through Open to launcher(), which picks the test launcher when one is set and the spawning one
// otherwise. Results travel back as strings in which empty means success, and each caller decides
// how much of the error text to pass on. The test launcher and the beep count are process-wide
// atomics, because calls may come from several threads.
std::atomic<OsShellLauncher*> g_test_launcher{nullptr};
// Not reset anywhere here, so a reader has to compare counts from before and after.
std::atomic<int> g_beeps{0};

}  // namespace

std::string SpawningShellLauncher::Run(const std::vector<std::string>& argv,
                                       const NativePath& working_directory) {
  // Everything below relies on argv[0], both as the program and in the error texts.
  if (argv.empty())
    return "Nothing to run";
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Standard input and output from and to nowhere, standard error shared,
  // every other descriptor closed.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (!working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions,
                                         working_directory.value().c_str());
  }
  // A spawned program inherits the caller's blocked and ignored signals. Emptying the mask and
  // setting every signal to its default keeps the state of the calling thread out of the program.
  sigset_t empty;
  sigset_t all;
  sigemptyset(&empty);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Without these flags the mask and the defaults set above would have no effect.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // posix_spawnp wants pointers to mutable characters, so the strings are copied. The pointer
  // arrays refer into these copies, which must stay unchanged until the spawn returns.
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = ProcessEnvironment::Snapshot();
  std::vector<char*> argument_pointers;
  for (std::string& argument : arguments)
    argument_pointers.push_back(argument.data());
  // Both arrays carry no length, and a null pointer marks their end.
  argument_pointers.push_back(nullptr);
  std::vector<char*> environment_pointers;
  for (std::string& variable : environment)
    environment_pointers.push_back(variable.data());
  environment_pointers.push_back(nullptr);

  pid_t pid = -1;
  // Searched in PATH when argv[0] has no slash.
  const int rc =
      posix_spawnp(&pid, argv[0].c_str(), &actions, &attributes,
                   argument_pointers.data(), environment_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number itself, so rc is used for the text and not errno.
  if (rc != 0)
    return "Cannot run " + argv[0] + ": " + std::strerror(rc);
  int status = 0;
  pid_t waited;
  // A signal handled by this thread can interrupt the wait. Giving up then would lose the exit
  // status and leave the ended child unreaped.
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0)
    return "Cannot wait for " + argv[0] + ": " + std::strerror(errno);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return std::string();
  if (WIFEXITED(status)) {
    return argv[0] + " failed with exit code " +
           std::to_string(WEXITSTATUS(status));
  }
  // Without WUNTRACED, waitpid reports only ended children, so one that did not exit must have
  // been killed by a signal.
  return argv[0] + " ended by signal " + std::to_string(WTERMSIG(status));
}

// static
OsShell* OsShell::Get() {
  // Never destroyed: pool tasks may still use it at exit.
  static OsShell* const shell = new OsShell();
  return shell;
}

OsShell::OsShell() = default;

void OsShell::SetLauncherForTesting(OsShellLauncher* launcher) {
  g_test_launcher.store(launcher);
}

// The test pointer is read on each call, so setting it back to null takes effect at once. The real
// launcher is made on first use, a step the language makes thread-safe, and is then shared.
OsShellLauncher* OsShell::launcher() const {
  if (OsShellLauncher* launcher = g_test_launcher.load())
    return launcher;
  static SpawningShellLauncher* const spawning = new SpawningShellLauncher();
  return spawning;
}

std::string OsShell::Open(const std::string& target,
                          const NativePath& working_directory) {
  // The target is one argument of its own: nothing in it is interpreted.
  return launcher()->Run({kDefaultOpener, target}, working_directory);
}

std::string OsShell::OpenPath(const NativePath& path) {
  if (path.empty() || !PathExists(path))
    return "Failed to open path";
  // Absolute, so that a relative name starting with '-' cannot pass for one
  // of the opener's options.
  std::string error = Open(MakeAbsolutePath(path).value(), NativePath());
  // The opener's own message is dropped here, whereas OpenExternal adds it to its error.
  return error.empty() ? error : "Failed to open path";
}

std::string OsShell::OpenExternal(const std::string& url,
                                  const NativePath& working_directory) {
  CanonicalUrl canonical(url);
  if (!canonical.is_valid())
    return "Invalid URL: '" + url + "'";
  // The canonical form is launched rather than the caller's text, so a space, for example, arrives
  // as %20.
  std::string error = Open(canonical.spec(), working_directory);
  return error.empty() ? error : "Failed to open: " + error;
}

bool OsShell::ShowItemInFolder(const NativePath& path) {
  if (path.empty() || !PathExists(path)) {
    LOG(WARNING) << "Cannot show " << path.value() << ": it does not exist";
    return false;
  }
  // Made absolute first, so that a bare file name still gives a full folder path. For a directory
  // this is its parent, not the directory itself.
  NativePath folder = MakeAbsolutePath(path).DirName();
  std::string error = Open(folder.value(), NativePath());
  if (!error.empty()) {
    LOG(WARNING) << "Cannot show " << path.value() << ": " << error;
    return false;
  }
  return true;
}

bool OsShell::MoveItemToTrash(const NativePath& path, std::string* error) {
  return MoveItemToRecycleBin(path, error);
}

void OsShell::Beep() {
  g_beeps.fetch_add(1);
  // The bell byte goes only to a terminal, so it does not end up in a log that standard error was
  // redirected to.
  if (isatty(STDERR_FILENO)) {
    ssize_t written = write(STDERR_FILENO, "\a", 1);
    (void)written;  // A bell that cannot ring is no failure.
  }
}

int OsShell::beep_count_for_testing() const {
  return g_beeps.load();
}

}  // namespace engine

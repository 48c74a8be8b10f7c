// The desktop shell's operations on Linux: opening paths and URLs with the
// user's default programs (through the freedesktop opener, xdg-open),
// showing an item's folder, moving items to the trash and the alert sound.
// Programs are started with posix_spawn, never through a shell, by a
// launcher tests replace with a recorder.
#ifndef ENGINE_OS_OS_SHELL_H_
#define ENGINE_OS_OS_SHELL_H_

#include <string>
#include <vector>

#include "engine/base/native_path.h"

namespace engine {

// Starts one program and waits for it to end. Implementations are called on
// pool threads (MayBlock), several at once.
class OsShellLauncher {
 public:
  virtual ~OsShellLauncher() = default;

  // Runs argv[0] (searched in PATH when it has no slash) with |argv|, in
  // |working_directory| when it is not empty. "" when the program ran and
  // exited with status 0; otherwise what went wrong.
  virtual std::string Run(const std::vector<std::string>& argv,
                          const NativePath& working_directory) = 0;
};

// The real launcher: posix_spawnp (no shell; no descriptor of this process
// but standard error reaches the program; standard input and output are
// /dev/null), then a wait for the exit status.
class SpawningShellLauncher : public OsShellLauncher {
 public:
  std::string Run(const std::vector<std::string>& argv,
                  const NativePath& working_directory) override;
};

// Stateless apart from its launcher and opener; the blocking members run on
// pool threads, the others anywhere.
class OsShell {
 public:
  // The program every open goes through, searched in PATH.
  static constexpr char kDefaultOpener[] = "xdg-open";

  // The process's shell; its launcher is a SpawningShellLauncher until
  // SetLauncherForTesting.
  static OsShell* Get();

  // |launcher| is not owned and must outlive its use; null restores the
  // real one. For tests, set before any operation runs.
  void SetLauncherForTesting(OsShellLauncher* launcher);

  // Blocking. "" on success, else the error text (the path is missing, the
  // opener failed).
  std::string OpenPath(const NativePath& path);

  // Blocking. |url| must parse as an absolute URL; a URL that does not is
  // refused before anything is launched. "" on success, else the error.
  std::string OpenExternal(const std::string& url,
                           const NativePath& working_directory);

  // Blocking. Opens the folder holding |path| (an existing item). False, with
  // the reason logged, when the item is missing or the opener fails.
  bool ShowItemInFolder(const NativePath& path);

  // Blocking. The freedesktop trash (see MoveItemToRecycleBin).
  bool MoveItemToTrash(const NativePath& path, std::string* error);

  // Rings the terminal bell when standard error is a terminal; counts the
  // request either way (headless sessions have nothing else to ring).
  void Beep();
  int beep_count_for_testing() const;

 private:
  OsShell();
  ~OsShell() = delete;

  OsShellLauncher* launcher() const;
  std::string Open(const std::string& target,
                   const NativePath& working_directory);
};

}  // namespace engine

#endif  // ENGINE_OS_OS_SHELL_H_

// ProcessCommandLine: a program path, switches and plain arguments, kept in
// the order they were given, plus the process-wide instance for the current
// process.
//
// Syntax (Linux):
//   --name=value   a switch with a value (the value may be empty: "--name=")
//   --name         a switch without a value
//   --             ends the switches: every later argument is plain, even one
//                  that starts with "--"
//   anything else  a plain argument, including "-x", "-" and "--=x"
// Only the double dash introduces a switch: every switch the engine and the
// runtime use is spelled that way, and it keeps "-" (standard input) and
// negative numbers usable as plain arguments. Switch names are compared
// case-sensitively, as Linux programs do. Switches and plain arguments may be
// interleaved before "--". When a switch is given twice, the last value wins.
#ifndef ENGINE_BASE_COMMAND_LINE_H_
#define ENGINE_BASE_COMMAND_LINE_H_

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/native_path.h"

namespace engine {

// Not synchronised. The process-wide instance is built at entry and changed
// only during start-up on the main thread (or by the one script thread that
// owns such a change); other threads only read it.
class ProcessCommandLine {
 public:
  using StringType = std::string;
  using StringVector = std::vector<std::string>;
  using SwitchMap = std::map<std::string, std::string, std::less<>>;

  enum NoProgram { kNoProgram };

  explicit ProcessCommandLine(NoProgram);
  explicit ProcessCommandLine(const NativePath& program);
  // argv[0] is the program; the rest are parsed in order.
  ProcessCommandLine(int argc, const char* const* argv);
  explicit ProcessCommandLine(const StringVector& argv);

  ProcessCommandLine(const ProcessCommandLine&);
  ProcessCommandLine& operator=(const ProcessCommandLine&);
  ProcessCommandLine(ProcessCommandLine&&) noexcept;
  ProcessCommandLine& operator=(ProcessCommandLine&&) noexcept;
  ~ProcessCommandLine();

  // Sets up the instance for the current process. With argc 0 (or a null
  // argv) the arguments are read from /proc/self/cmdline. Returns false, and
  // changes nothing, when the instance already exists.
  static bool Init(int argc, const char* const* argv);
  // Destroys the instance so that tests can Init again.
  static void Reset();
  static bool InitializedForCurrentProcess();
  // The instance; asking before Init is a programming error.
  static ProcessCommandLine* ForCurrentProcess();

  // The value of switch |name| in an argument vector (argv[0] the program),
  // by the same rules as the parsing above, without building a command line:
  // the last occurrence before "--" wins, a switch without a value gives "",
  // std::nullopt when it is absent. For code that must read one switch before
  // the process's instance exists (or without making one). A null entry reads
  // as an empty argument.
  static std::optional<std::string> FindSwitchValue(int argc,
                                                    const char* const* argv,
                                                    std::string_view name);
  static std::optional<std::string> FindSwitchValue(const StringVector& argv,
                                                    std::string_view name);

  NativePath GetProgram() const;
  void SetProgram(const NativePath& program);

  // Every argument in order: the program first, then switches, plain
  // arguments, "--" and what follows it exactly as given or appended.
  const StringVector& argv() const { return argv_; }
  // The plain arguments in order: those before "--" that are not switches,
  // then everything after the first "--" (which itself is left out).
  StringVector GetArgs() const;
  // The switches with their values (empty for a switch without one).
  const SwitchMap& GetSwitches() const { return switches_; }

  bool HasSwitch(std::string_view name) const;
  // The value, or "" when the switch is absent or has no value. The ASCII
  // form is also "" when the value holds non-ASCII bytes.
  std::string GetSwitchValueASCII(std::string_view name) const;
  std::string GetSwitchValueNative(std::string_view name) const;
  NativePath GetSwitchValuePath(std::string_view name) const;
  // The value as UTF-16 (the form script strings take); invalid UTF-8 is
  // replaced by U+FFFD.
  std::u16string GetSwitchValueWide(std::string_view name) const;

  // Appending a switch adds "--name[=value]" after the existing switches and
  // before any "--", so it stays a switch when the line is parsed again, and
  // replaces the value that lookups return. A name that is empty or holds
  // '=' or NUL could not be parsed back (and may come from script); such a
  // switch, or a value holding NUL, is refused: false, nothing appended.
  bool AppendSwitch(std::string_view name);
  bool AppendSwitchASCII(std::string_view name, std::string_view value);
  bool AppendSwitchNative(std::string_view name, std::string_view value);
  bool AppendSwitchPath(std::string_view name, const NativePath& value);

  // Appends a plain argument at the end. An argument that would parse as a
  // switch, or "--" itself, is preceded by a "--" (once) so that it stays
  // plain. An argument holding NUL is refused.
  bool AppendArg(std::string_view arg);
  bool AppendArgPath(const NativePath& path);

  // Removes every occurrence of the switch (before "--"); plain arguments
  // that look like it after "--" stay.
  void RemoveSwitch(std::string_view name);

  // Appends each named switch that |source| has, with its value.
  void CopySwitchesFrom(const ProcessCommandLine& source,
                        std::span<const char* const> names);
  void CopySwitchesFrom(const ProcessCommandLine& source,
                        std::initializer_list<std::string_view> names);

  // The whole line as one string for logs and for pasting into a shell:
  // arguments separated by spaces, each one that is not plainly safe quoted
  // in single quotes (with ' written as '\'').
  std::string GetCommandLineString() const;
  // Likewise without the program.
  std::string GetArgumentsString() const;

 private:
  void ParseArguments(const StringVector& argv);
  bool InsertSwitch(std::string_view name,
                    std::string_view value,
                    bool has_value);

  // argv_[0] is the program (possibly empty).
  StringVector argv_;
  // Index in argv_ of the first "--", or kNoTerminator when there is none.
  static constexpr size_t kNoTerminator = static_cast<size_t>(-1);
  size_t terminator_ = kNoTerminator;
  SwitchMap switches_;
};

}  // namespace engine

#endif  // ENGINE_BASE_COMMAND_LINE_H_

// ProcessCommandLine: parsing in order, switch lookups, appends that keep the
// line parseable, and the current process's instance.
#include "engine/base/command_line.h"

#include <memory>
#include <utility>

#include "engine/base/check.h"
#include "engine/base/proc_files.h"
#include "engine/base/string_util.h"
#include "engine/base/utf_string_conversions.h"

namespace engine {

namespace {

// Keeps a process's arguments in two matching forms: argv_, the list in order, and switches_, a
// map from switch name to its last value. terminator_ holds the index of the first "--" in argv_,
// after which nothing counts as a switch. Parsing fills all three, and the append and remove
// methods update them together, so that parsing argv_ again would give the same result. Switch
// lookups read the map, while plain arguments and the quoted strings come from argv_. Init()
// creates the shared instance and must run before ForCurrentProcess(); the static
// FindSwitchValue() needs no instance.
constexpr std::string_view kSwitchPrefix = "--";
constexpr std::string_view kSwitchTerminator = "--";
constexpr char kSwitchValueSeparator = '=';

ProcessCommandLine*& CurrentProcessCommandLine() {
  static ProcessCommandLine* current = nullptr;
  return current;
}

// Splits "--name[=value]". "--" alone and "--=..." are not switches.
bool ParseSwitch(std::string_view arg,
                 std::string_view* name,
                 std::string_view* value,
                 bool* has_value) {
  // The length test comes first so that indexing the character after the prefix stays in range. On
  // false the outputs are left unset.
  if (arg.size() <= kSwitchPrefix.size() || !arg.starts_with(kSwitchPrefix) ||
      arg[kSwitchPrefix.size()] == kSwitchValueSeparator) {
    return false;
  }
  arg.remove_prefix(kSwitchPrefix.size());
  // Splits at the first '=', so "--a=b=c" gives name "a" and value "b=c". Without one, npos makes
  // substr() take the whole rest as the name. The views point into arg's storage.
  const size_t separator = arg.find(kSwitchValueSeparator);
  *has_value = separator != std::string_view::npos;
  *name = arg.substr(0, separator);
  *value = *has_value ? arg.substr(separator + 1) : std::string_view();
  return true;
}

// The value of the last |wanted| switch among arguments 1..count-1 (read
// through |argument_at|) before the first "--".
template <typename ArgumentAt>
std::optional<std::string> FindLastSwitchValue(size_t count,
                                               ArgumentAt argument_at,
                                               std::string_view wanted) {
  std::optional<std::string_view> found;
  for (size_t i = 1; i < count; ++i) {
    const std::string_view arg = argument_at(i);
    if (arg == kSwitchTerminator) {
      break;
    }
    std::string_view name, value;
    bool has_value;
    if (ParseSwitch(arg, &name, &value, &has_value) && name == wanted) {
      // A later match overwrites an earlier one: for "--x=1 --x=2 -- --x=3" the result is "2". A
      // switch without a value gives an empty string, not nullopt.
      found = value;
    }
  }
  if (!found) {
    return std::nullopt;
  }
  return std::string(*found);
}

bool IsSwitch(std::string_view arg) {
  std::string_view name, value;
  bool has_value;
  return ParseSwitch(arg, &name, &value, &has_value);
}

// An '=' in the name would move the split point when the line is parsed again. The explicit length
// 2 keeps the NUL in the search set, where a plain literal would end.
bool IsValidSwitchName(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) ==
                              std::string_view::npos;
}

bool HasNul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// Characters a POSIX shell leaves alone outside quotes.
bool IsShellSafe(std::string_view arg) {
  // Unquoted, an empty argument would vanish from the shell line, so it is written as ''.
  if (arg.empty()) {
    return false;
  }
  for (char c : arg) {
    if (!IsAsciiAlphaNumeric(c) &&
        std::string_view("@%_+=:,./-").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// Inside single quotes a shell takes everything literally up to the next quote, so a quote in arg
// is written by closing, adding an escaped quote and reopening: it's becomes 'it'\''s'.
void AppendQuoted(std::string_view arg, std::string* out) {
  if (!out->empty()) {
    out->push_back(' ');
  }
  if (IsShellSafe(arg)) {
    out->append(arg);
    return;
  }
  out->push_back('\'');
  for (char c : arg) {
    if (c == '\'') {
      out->append("'\\''");
    } else {
      out->push_back(c);
    }
  }
  out->push_back('\'');
}

}  // namespace

// The constructors leave at least one element in argv_, empty when the program is unknown, so
// argv_[0] can be read without a check.
ProcessCommandLine::ProcessCommandLine(NoProgram) : argv_(1) {}

ProcessCommandLine::ProcessCommandLine(const NativePath& program)
    : argv_(1, program.value()) {}

ProcessCommandLine::ProcessCommandLine(int argc, const char* const* argv)
    : argv_(1) {
  StringVector arguments;
  for (int i = 0; argv && i < argc; ++i) {
    arguments.emplace_back(argv[i] ? argv[i] : "");
  }
  ParseArguments(arguments);
}

ProcessCommandLine::ProcessCommandLine(const StringVector& argv) : argv_(1) {
  ParseArguments(argv);
}

ProcessCommandLine::ProcessCommandLine(const ProcessCommandLine&) = default;
ProcessCommandLine& ProcessCommandLine::operator=(const ProcessCommandLine&) =
    default;

// Leaves other with one empty program slot, where a defaulted move would leave an empty vector, so
// its methods can still index argv_[0].
ProcessCommandLine::ProcessCommandLine(ProcessCommandLine&& other) noexcept
    : argv_(std::exchange(other.argv_, StringVector(1))),
      terminator_(std::exchange(other.terminator_, kNoTerminator)),
      switches_(std::exchange(other.switches_, SwitchMap())) {}

ProcessCommandLine& ProcessCommandLine::operator=(
    ProcessCommandLine&& other) noexcept {
  if (this != &other) {
    argv_ = std::exchange(other.argv_, StringVector(1));
    terminator_ = std::exchange(other.terminator_, kNoTerminator);
    switches_ = std::exchange(other.switches_, SwitchMap());
  }
  return *this;
}

ProcessCommandLine::~ProcessCommandLine() = default;

void ProcessCommandLine::ParseArguments(const StringVector& argv) {
  argv_.assign(1, argv.empty() ? std::string() : argv[0]);
  terminator_ = kNoTerminator;
  switches_.clear();
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    argv_.push_back(arg);
    if (terminator_ != kNoTerminator) {
      continue;
    }
    if (arg == kSwitchTerminator) {
      // Index of the "--" just pushed. For {"p", "--a", "--", "--b"} it is 2, and "--b" stays in
      // argv_ without entering switches_.
      terminator_ = argv_.size() - 1;
      continue;
    }
    std::string_view name, value;
    bool has_value;
    if (ParseSwitch(arg, &name, &value, &has_value)) {
      switches_.insert_or_assign(std::string(name), std::string(value));
    }
  }
}

// static
bool ProcessCommandLine::Init(int argc, const char* const* argv) {
  ProcessCommandLine*& current = CurrentProcessCommandLine();
  // A second call changes nothing, so pointers already handed out stay valid.
  if (current) {
    return false;
  }
  if (argc > 0 && argv) {
    current = new ProcessCommandLine(argc, argv);
    return true;
  }
  // The kernel's copy of the arguments.
  StringVector arguments = ReadOwnProcessArguments();
  current = new ProcessCommandLine(arguments);
  return true;
}

// static
void ProcessCommandLine::Reset() {
  ProcessCommandLine*& current = CurrentProcessCommandLine();
  // Pointers from ForCurrentProcess() dangle after this; Init() may then run again.
  delete current;
  current = nullptr;
}

// static
bool ProcessCommandLine::InitializedForCurrentProcess() {
  return CurrentProcessCommandLine() != nullptr;
}

// static
ProcessCommandLine* ProcessCommandLine::ForCurrentProcess() {
  ProcessCommandLine* current = CurrentProcessCommandLine();
  CHECK(current) << "ProcessCommandLine::Init has not run";
  return current;
}

// static
std::optional<std::string> ProcessCommandLine::FindSwitchValue(
    int argc,
    const char* const* argv,
    std::string_view name) {
  const size_t count = argv && argc > 0 ? static_cast<size_t>(argc) : 0;
  return FindLastSwitchValue(
      count,
      [argv](size_t i) {
        return argv[i] ? std::string_view(argv[i]) : std::string_view();
      },
      name);
}

// static
std::optional<std::string> ProcessCommandLine::FindSwitchValue(
    const StringVector& argv,
    std::string_view name) {
  return FindLastSwitchValue(
      argv.size(), [&argv](size_t i) { return std::string_view(argv[i]); },
      name);
}

NativePath ProcessCommandLine::GetProgram() const {
  return NativePath(argv_[0]);
}

void ProcessCommandLine::SetProgram(const NativePath& program) {
  argv_[0] = program.value();
}

ProcessCommandLine::StringVector ProcessCommandLine::GetArgs() const {
  StringVector args;
  for (size_t i = 1; i < argv_.size(); ++i) {
    // The "--" itself matches neither branch and is left out: {"p", "a", "--x", "--", "--y"}
    // yields "a" and "--y".
    if (terminator_ == kNoTerminator || i < terminator_) {
      if (!IsSwitch(argv_[i])) {
        args.push_back(argv_[i]);
      }
    } else if (i > terminator_) {
      args.push_back(argv_[i]);
    }
  }
  return args;
}

bool ProcessCommandLine::HasSwitch(std::string_view name) const {
  return switches_.find(name) != switches_.end();
}

std::string ProcessCommandLine::GetSwitchValueASCII(
    std::string_view name) const {
  // A non-ASCII value comes back empty, just like a missing switch; HasSwitch() tells those apart.
  std::string value = GetSwitchValueNative(name);
  return IsStringASCII(value) ? value : std::string();
}

std::string ProcessCommandLine::GetSwitchValueNative(
    std::string_view name) const {
  const auto found = switches_.find(name);
  return found == switches_.end() ? std::string() : found->second;
}

NativePath ProcessCommandLine::GetSwitchValuePath(std::string_view name) const {
  return NativePath(GetSwitchValueNative(name));
}

std::u16string ProcessCommandLine::GetSwitchValueWide(
    std::string_view name) const {
  return UTF8ToUTF16(GetSwitchValueNative(name));
}

bool ProcessCommandLine::InsertSwitch(std::string_view name,
                                      std::string_view value,
                                      bool has_value) {
  if (!IsValidSwitchName(name) || HasNul(value)) {
    return false;
  }
  std::string arg(kSwitchPrefix);
  arg.append(name);
  if (has_value) {
    arg.push_back(kSwitchValueSeparator);
    arg.append(value);
  }
  if (terminator_ == kNoTerminator) {
    argv_.push_back(std::move(arg));
  } else {
    // Goes in just before the "--", since after it the text would be a plain argument: {"p", "--",
    // "f"} becomes {"p", "--x", "--", "f"} and terminator_ moves from 1 to 2. Being the last
    // switch, it also wins on a new parse, as it does in the map.
    argv_.insert(argv_.begin() + static_cast<ptrdiff_t>(terminator_),
                 std::move(arg));
    ++terminator_;
  }
  switches_.insert_or_assign(std::string(name), std::string(value));
  return true;
}

bool ProcessCommandLine::AppendSwitch(std::string_view name) {
  return InsertSwitch(name, std::string_view(), /*has_value=*/false);
}

bool ProcessCommandLine::AppendSwitchASCII(std::string_view name,
                                           std::string_view value) {
  return AppendSwitchNative(name, value);
}

bool ProcessCommandLine::AppendSwitchNative(std::string_view name,
                                            std::string_view value) {
  return InsertSwitch(name, value, /*has_value=*/true);
}

bool ProcessCommandLine::AppendSwitchPath(std::string_view name,
                                          const NativePath& value) {
  return AppendSwitchNative(name, value.value());
}

bool ProcessCommandLine::AppendArg(std::string_view arg) {
  if (HasNul(arg)) {
    return false;
  }
  // Text that would parse as a switch or terminator needs a "--" before it to stay an argument.
  // Appending "--x" to {"p"} gives {"p", "--", "--x"}; later arguments then need no other.
  if (terminator_ == kNoTerminator &&
      (arg == kSwitchTerminator || IsSwitch(arg))) {
    argv_.emplace_back(kSwitchTerminator);
    terminator_ = argv_.size() - 1;
  }
  argv_.emplace_back(arg);
  return true;
}

bool ProcessCommandLine::AppendArgPath(const NativePath& path) {
  return AppendArg(path.value());
}

// Drops the matches before the "--" by sliding the kept elements down in one pass; equal text
// after it is an argument and stays. {"p", "--a", "x", "--a=1", "--", "--a"} becomes {"p", "x",
// "--", "--a"}, and terminator_ goes from 4 to 2.
void ProcessCommandLine::RemoveSwitch(std::string_view name) {
  if (switches_.erase(std::string(name)) == 0) {
    return;
  }
  const size_t end = terminator_ == kNoTerminator ? argv_.size() : terminator_;
  size_t kept = 1;
  size_t removed = 0;
  for (size_t i = 1; i < argv_.size(); ++i) {
    std::string_view switch_name, value;
    bool has_value;
    if (i < end && ParseSwitch(argv_[i], &switch_name, &value, &has_value) &&
        switch_name == name) {
      ++removed;
      continue;
    }
    // Avoids moving a string onto itself, which would leave its content unspecified.
    if (kept != i) {
      argv_[kept] = std::move(argv_[i]);
    }
    ++kept;
  }
  argv_.resize(kept);
  if (terminator_ != kNoTerminator) {
    terminator_ -= removed;
  }
}

void ProcessCommandLine::CopySwitchesFrom(const ProcessCommandLine& source,
                                          std::span<const char* const> names) {
  for (const char* name : names) {
    if (name) {
      CopySwitchesFrom(source, {std::string_view(name)});
    }
  }
}

void ProcessCommandLine::CopySwitchesFrom(
    const ProcessCommandLine& source,
    std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    const auto found = source.switches_.find(name);
    if (found == source.switches_.end()) {
      continue;
    }
    // The map does not record whether an '=' was present, so "--x=" is copied as "--x". An
    // occurrence already in this line stays in argv_, and the copied one, being later, takes over.
    if (found->second.empty()) {
      AppendSwitch(name);
    } else {
      AppendSwitchNative(name, found->second);
    }
  }
}

std::string ProcessCommandLine::GetCommandLineString() const {
  std::string line;
  if (!argv_[0].empty()) {
    AppendQuoted(argv_[0], &line);
  }
  const std::string arguments = GetArgumentsString();
  if (!arguments.empty()) {
    // arguments was built as a separate string, so AppendQuoted() put no space at its start.
    if (!line.empty()) {
      line.push_back(' ');
    }
    line.append(arguments);
  }
  return line;
}

std::string ProcessCommandLine::GetArgumentsString() const {
  std::string line;
  for (size_t i = 1; i < argv_.size(); ++i) {
    AppendQuoted(argv_[i], &line);
  }
  return line;
}

}  // namespace engine

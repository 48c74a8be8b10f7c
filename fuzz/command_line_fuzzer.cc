// Fuzzes command-line parsing with arbitrary argument vectors (the input split
// at NUL bytes, the first piece the program). The parsed line must keep the
// arguments exactly, parse back from its argv to the same meaning, and a line
// rebuilt from its switches and plain arguments through the append calls must
// mean the same too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/check.h"
#include "engine/base/command_line.h"

namespace {

using engine::ProcessCommandLine;

void CheckSameMeaning(const ProcessCommandLine& a,
                      const ProcessCommandLine& b) {
  CHECK(a.GetSwitches() == b.GetSwitches());
  CHECK(a.GetArgs() == b.GetArgs());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ProcessCommandLine::StringVector argv;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) {
      end = input.size();
    }
    argv.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }

  const ProcessCommandLine line(argv);
  CHECK(line.argv() == argv);
  CheckSameMeaning(line, ProcessCommandLine(line.argv()));
  for (const auto& [name, value] : line.GetSwitches()) {
    CHECK(line.HasSwitch(name));
    CHECK(line.GetSwitchValueNative(name) == value);
    line.GetSwitchValueWide(name);
  }
  line.GetCommandLineString();

  // Arguments first, then switches: the appends must put the switches before
  // any terminator that a switch-like argument brought in.
  ProcessCommandLine rebuilt(line.GetProgram());
  for (const std::string& arg : line.GetArgs()) {
    CHECK(rebuilt.AppendArg(arg));
  }
  for (const auto& [name, value] : line.GetSwitches()) {
    CHECK(rebuilt.AppendSwitchNative(name, value));
  }
  CheckSameMeaning(line, rebuilt);
  CheckSameMeaning(rebuilt, ProcessCommandLine(rebuilt.argv()));

  // Removing every switch leaves the plain arguments alone.
  ProcessCommandLine stripped = line;
  for (const auto& [name, value] : line.GetSwitches()) {
    stripped.RemoveSwitch(name);
  }
  CHECK(stripped.GetSwitches().empty());
  CHECK(stripped.GetArgs() == line.GetArgs());
  CheckSameMeaning(stripped, ProcessCommandLine(stripped.argv()));
  return 0;
}

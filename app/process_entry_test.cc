// The argument check and the renderer sandbox test of the process entry.
#include "app/process_entry.h"

#include <string>
#include <vector>

#include "engine/base/command_line.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

struct ArgumentCase {
  std::vector<std::string> arguments;  // after the program
  bool accepted;
};

TEST(ValidateProcessArgumentsTest, RefusesAnythingButDashDashAfterAUrl) {
  const ArgumentCase kCases[] = {
      {{}, true},
      {{"myapp://open"}, true},
      {{"myapp://open", "extra"}, false},
      {{"myapp://open", "--", "extra"}, true},
      // A switch after the URL ends the process too: the original order
      // counts, not the engine's switches-first order.
      {{"myapp://open", "--enable-logging"}, false},
      {{"--enable-logging", "myapp://open"}, true},
      {{"--", "myapp://open", "extra"}, true},
      {{"C:\\docs\\file.txt", "more"}, true},
      {{"a b:c", "more"}, true},
      {{"1ab:c", "more"}, true},
      {{"ab1+x.y:z", "more"}, false},
      {{"ab:", "more"}, false},
      {{":ab", "more"}, true},
      {{"a\tb:c", "more"}, true},
      {{"file.txt", "myapp://a", "myapp://b"}, false},
      {{"myapp://a", "", "x"}, false},
      // UTF-8 bytes beyond ASCII are neither letters nor white space: they
      // may follow the first letter but cannot be it.
      {{"t\xc3\xa9:x", "more"}, false},
      {{"\xc3\xa9t\xc3\xa9:x", "more"}, true},
  };
  for (const ArgumentCase& c : kCases) {
    std::vector<std::string> arguments = {"/opt/vornelle/vornelle"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const std::string& argument : c.arguments)
      shown += "[" + argument + "]";
    EXPECT_EQ(ValidateProcessArguments(arguments), c.accepted) << shown;
  }
}

TEST(ValidateProcessArgumentsTest, ProgramPathIsNotChecked) {
  EXPECT_TRUE(ValidateProcessArguments({"ab:c/vornelle", "more"}));
  EXPECT_TRUE(ValidateProcessArguments({}));
}

TEST(IsRendererSandboxEnabledTest, SandboxSwitchWinsOverNoSandbox) {
  struct {
    std::vector<std::string> argv;
    bool enabled;
  } const kCases[] = {
      {{"vornelle"}, true},
      {{"vornelle", "--no-sandbox"}, false},
      {{"vornelle", "--enable-sandbox"}, true},
      {{"vornelle", "--no-sandbox", "--enable-sandbox"}, true},
  };
  for (const auto& c : kCases) {
    engine::ProcessCommandLine command_line(c.argv);
    EXPECT_EQ(IsRendererSandboxEnabled(command_line), c.enabled)
        << command_line.GetCommandLineString();
  }
}

}  // namespace
}  // namespace vornelle

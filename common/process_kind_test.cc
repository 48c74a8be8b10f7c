// Tests of the process-kind answers.
#include "common/process_kind.h"

#include <optional>
#include <string>
#include <vector>

#include "common/saved_process_arguments.h"
#include "engine/base/command_line.h"
#include "engine/process/process_switches.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Tables of argument vectors and type strings check how the process type is parsed and how the
// kind answers follow from it. The first two tests parse vectors passed in; the last reads the
// test binary's own command line and then overrides it. An absent switch and an empty value both
// read as an empty string, so only lookups that report presence can tell them apart.
TEST(ProcessKindTest, ProcessTypeFromArguments) {
  struct Case {
    std::vector<std::string> arguments;
    const char* type;
  } cases[] = {
      {{"vornelle"}, ""},
      {{}, ""},
      {{"vornelle", "--type=renderer"}, "renderer"},
      // One dash makes a plain argument, as everywhere else.
      {{"vornelle", "-type=utility"}, ""},
      {{"vornelle", "--type="}, ""},
      {{"vornelle", "--type"}, ""},
      {{"vornelle", "--type=renderer", "--type=utility"}, "utility"},
      {{"vornelle", "--", "--type=renderer"}, ""},
      {{"vornelle", "type=renderer"}, ""},
      {{"vornelle", "--typeface=renderer"}, ""},
      {{"vornelle", "--type=gpu-process", "app.js"}, "gpu-process"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProcessTypeFromArguments(c.arguments), c.type);
  }
}

// Every reader of a switch in the runtime and the engine gives the same
// answer for the same arguments: the command-line parser, the child's lookup
// of its launch switches, the process-type lookup and the saved-arguments
// lookup.
TEST(ProcessKindTest, EveryRoadReadsTheSameSwitch) {
  // The optional separates a missing switch from an empty one: "--type=" expects a present empty
  // string, "-type=renderer" expects nullopt. A value is not taken from the following argument, so
  // "--type" then "renderer" is empty, and a lone "--type=renderer" sits in the program's place
  // and is no switch.
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> type;  // std::nullopt: no type switch
  } const cases[] = {
      {{"vornelle", "--type=renderer"}, "renderer"},
      {{"vornelle", "-type=renderer"}, std::nullopt},
      {{"vornelle", "-type", "renderer"}, std::nullopt},
      {{"vornelle", "--type"}, ""},
      {{"vornelle", "--type="}, ""},
      {{"vornelle", "--type", "renderer"}, ""},
      {{"vornelle", "--", "--type=renderer"}, std::nullopt},
      {{"vornelle", "app", "--", "--type=renderer"}, std::nullopt},
      {{"vornelle", "--TYPE=renderer"}, std::nullopt},
      {{"vornelle", "--Type=renderer", "--type=utility"}, "utility"},
      {{"vornelle", "--type=renderer", "--type=utility"}, "utility"},
      {{"vornelle", "--type=utility", "--type"}, ""},
      {{"vornelle", "---type=renderer"}, std::nullopt},
      {{"vornelle", "--typeface=renderer", "--types"}, std::nullopt},
      {{"vornelle", "--type=r\xc3\xa9nderer"}, "r\xc3\xa9nderer"},
      {{"--type=renderer"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const engine::ProcessCommandLine line(c.arguments);
    // Presence and value are checked separately because the value getter returns an empty string
    // in both cases.
    EXPECT_EQ(line.HasSwitch(engine::kProcessTypeSwitch), c.type.has_value());
    EXPECT_EQ(line.GetSwitchValueNative(engine::kProcessTypeSwitch),
              c.type.value_or(""));

    // The pointers borrow from c.arguments, which must stay unchanged while argv is in use.
    std::vector<const char*> argv;
    for (const std::string& argument : c.arguments) {
      argv.push_back(argument.c_str());
    }
    EXPECT_EQ(engine::FindSwitchInArgv(static_cast<int>(argv.size()),
                                       argv.data(), engine::kProcessTypeSwitch),
              c.type);

    EXPECT_EQ(ProcessTypeFromArguments(c.arguments), c.type.value_or(""));

    // The returned string alone cannot show whether the switch was there, so the flag is compared
    // as well.
    bool found = false;
    EXPECT_EQ(FindSwitchValue(c.arguments, engine::kProcessTypeSwitch, &found),
              c.type.value_or(""));
    EXPECT_EQ(found, c.type.has_value());
  }
}

TEST(ProcessKindTest, KindsFollowTheTypeSwitch) {
  // The test binary itself runs without a type switch: the main process.
  EXPECT_EQ(GetProcessTypeSwitch(), "");
  EXPECT_TRUE(IsBrowserProcess());
  EXPECT_FALSE(IsRendererProcess());

  // Matching is exact and case-sensitive: "renderers", "Renderer" and "gpu-process" give false for
  // all three kinds, including the main process, which needs an empty type.
  struct Case {
    const char* type;
    bool browser, renderer, utility;
  } cases[] = {
      {"", true, false, false},          {"renderer", false, true, false},
      {"utility", false, false, true},   {"renderers", false, false, false},
      {"Renderer", false, false, false}, {"gpu-process", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Declared inside the loop body so that each override ends before the next begins; the
    // constructor's CHECK fails while another is active.
    ScopedProcessTypeForTesting type(c.type);
    EXPECT_EQ(GetProcessTypeSwitch(), c.type);
    EXPECT_EQ(IsBrowserProcess(), c.browser);
    EXPECT_EQ(IsRendererProcess(), c.renderer);
    EXPECT_EQ(IsUtilityProcess(), c.utility);
  }
  // With the last override gone, the answers come from the real command line again.
  EXPECT_TRUE(IsBrowserProcess());
}

}  // namespace
}  // namespace vornelle

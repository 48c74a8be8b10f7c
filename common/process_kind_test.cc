// Tests of the process-kind answers.
#include "common/process_kind.h"

#include "gtest/gtest.h"

namespace vornelle {
namespace {

TEST(ProcessKindTest, ProcessTypeFromArguments) {
  struct Case {
    std::vector<std::string> arguments;
    const char* type;
  } cases[] = {
      {{"vornelle"}, ""},
      {{}, ""},
      {{"vornelle", "--type=renderer"}, "renderer"},
      {{"vornelle", "-type=utility"}, "utility"},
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

TEST(ProcessKindTest, KindsFollowTheTypeSwitch) {
  // The test binary itself runs without a type switch: the main process.
  EXPECT_EQ(GetProcessTypeSwitch(), "");
  EXPECT_TRUE(IsBrowserProcess());
  EXPECT_FALSE(IsRendererProcess());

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
    ScopedProcessTypeForTesting type(c.type);
    EXPECT_EQ(GetProcessTypeSwitch(), c.type);
    EXPECT_EQ(IsBrowserProcess(), c.browser);
    EXPECT_EQ(IsRendererProcess(), c.renderer);
    EXPECT_EQ(IsUtilityProcess(), c.utility);
  }
  EXPECT_TRUE(IsBrowserProcess());
}

}  // namespace
}  // namespace vornelle

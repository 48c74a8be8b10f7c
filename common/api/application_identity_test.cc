// Tests of the application name and version, their overrides, the lifecycle
// hooks and the default user agent.
#include "common/api/application_identity.h"

#include <string>

#include "common/api/app_lifecycle_hooks.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Clears the overrides and the installed hooks around each test.
class ApplicationIdentityTest : public ::testing::Test {
 protected:
  // The overrides and the hook slot are process-wide, so a test elsewhere in the same binary may
  // have left them set. Resetting before as well as after keeps each test independent of run
  // order.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    GetApplicationNameOverride().clear();
    GetApplicationVersionOverride().clear();
    SetAppLifecycleHooks(nullptr);
  }
};

// Its fields are public and read on every call, so a test can change them after installing the
// object. It reports ready, unlike the default hooks, which lets IsReady() tell which of the two
// is answering.
class FakeLifecycle : public AppLifecycleHooks {
 public:
  std::string GetName() const override { return name; }
  std::string GetVersion() const override { return version; }
  bool IsReady() const override { return true; }
  std::string GetApplicationLocale() const override { return locale; }

  std::string name = "Fake";
  std::string version = "1.0.0";
  std::string locale;
};

// Ends right after "Linux ", so what follows in the platform part is left unchecked.
constexpr char kAgentPrefix[] = "Mozilla/5.0 (X11; Linux ";

TEST_F(ApplicationIdentityTest, WithoutAnApplicationTheBuildAnswers) {
  EXPECT_EQ(GetApplicationName(), "Vornelle");
  EXPECT_EQ(GetApplicationVersion(), "35.6.0");
  const AppLifecycleHooks& hooks = GetAppLifecycleHooks();
  EXPECT_EQ(hooks.GetName(), "Vornelle");
  EXPECT_EQ(hooks.GetVersion(), "35.6.0");
  EXPECT_FALSE(hooks.IsReady());
  EXPECT_FALSE(IsApplicationLocaleRightToLeft());
  // The runtime's own product text, without an application version.
  const std::string agent = BuildDefaultUserAgent();
  // With a start position of 0, rfind can match only at the beginning, so this is a starts-with
  // check.
  EXPECT_EQ(agent.rfind(kAgentPrefix, 0), 0u) << agent;
  // Having "Safari/" directly after "(Node)" and no name/version pair in front of "VEngine" shows
  // that the runtime's own text was used whole.
  EXPECT_NE(agent.find(" VEngine/35.6.0 Vornelle/35.6.0 (Node) Safari/"),
            std::string::npos)
      << agent;
}

// No hooks are installed here, so the overrides reach the user agent through the default hooks.
// The name itself keeps its space, and only the user agent turns "My App" into "MyApp".
TEST_F(ApplicationIdentityTest, OverridesAndTheirReset) {
  GetApplicationNameOverride() = "My App";
  GetApplicationVersionOverride() = "2.1.0";
  EXPECT_EQ(GetApplicationName(), "My App");
  EXPECT_EQ(GetApplicationVersion(), "2.1.0");
  std::string agent = BuildDefaultUserAgent();
  // The leading ")" closes the platform part, which pins the application's token as the first
  // thing in the product text.
  EXPECT_NE(agent.find(") MyApp/2.1.0 VEngine/35.6.0 Vornelle/35.6.0 (Node) "),
            std::string::npos)
      << agent;
  // Back to empty: the defaults again.
  GetApplicationNameOverride().clear();
  GetApplicationVersionOverride().clear();
  EXPECT_EQ(GetApplicationName(), "Vornelle");
  EXPECT_EQ(BuildDefaultUserAgent().find("MyApp"), std::string::npos);
}

TEST_F(ApplicationIdentityTest, UserAgentRulesThroughTheLifecycle) {
  FakeLifecycle lifecycle;
  SetAppLifecycleHooks(&lifecycle);
  struct Case {
    const char* name;
    const char* expected_product;
  };
  // The comparison with the product name is case-sensitive, covers the whole name and happens
  // after the spaces are removed. "Vor nelle" therefore counts as the product name, while
  // "vornelle" and "Vornelle2" keep their own token and version.
  const Case kCases[] = {
      // Every space goes.
      {" Big  Space App ", ") BigSpaceApp/1.0.0 VEngine/35.6.0 Vornelle/"},
      {"Plain", ") Plain/1.0.0 VEngine/35.6.0 Vornelle/35.6.0 (Node) "},
      // The product name after removal: the runtime's text, no version.
      {"Vor nelle", ") VEngine/35.6.0 Vornelle/35.6.0 (Node) Safari/"},
      // Only exactly the product name.
      {"vornelle", ") vornelle/1.0.0 VEngine/"},
      {"Vornelle2", ") Vornelle2/1.0.0 VEngine/"},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    // No new installation is needed, because BuildDefaultUserAgent() asks the installed object for
    // its name on every call.
    lifecycle.name = test.name;
    const std::string agent = BuildDefaultUserAgent();
    EXPECT_NE(agent.find(test.expected_product), std::string::npos) << agent;
  }
  // Cleared while the local object is still alive. The fake would answer true, so false below
  // proves that the default is back.
  SetAppLifecycleHooks(nullptr);
  EXPECT_FALSE(GetAppLifecycleHooks().IsReady());
}

TEST_F(ApplicationIdentityTest, RightToLeftLocales) {
  // "UR" needs the lower-casing, and "he-IL" and "fa_IR" are cut at either separator. "arx" shows
  // that the whole subtag must match, not just its first letters "ar", and the empty text matches
  // no language.
  const std::pair<const char*, bool> kCases[] = {
      {"ar", true},     {"he-IL", true}, {"fa_IR", true}, {"UR", true},
      {"en-US", false}, {"ja", false},   {"", false},     {"arx", false},
  };
  for (const auto& [locale, right_to_left] : kCases)
    EXPECT_EQ(IsLocaleRightToLeft(locale), right_to_left) << locale;
  FakeLifecycle lifecycle;
  lifecycle.locale = "he";
  SetAppLifecycleHooks(&lifecycle);
  EXPECT_TRUE(IsApplicationLocaleRightToLeft());
}

}  // namespace
}  // namespace vornelle

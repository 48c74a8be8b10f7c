// The start-up rule for supported scale factors: only the main process, only
// before the application is ready, and every native image constructor applies
// it.
#include "common/native_image/startup_scale_factors.h"

#include <optional>
#include <string>
#include <vector>

#include "common/api/app_lifecycle_hooks.h"
#include "common/native_image/native_image_object.h"
#include "common/process_kind.h"
#include "common/test/node_test_environment.h"
#include "engine/image/resource_scale_factor.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::ResourceScaleFactor;

// Runs a table of process types and readiness states through the start-up rule by creating an
// empty native image, then compares the engine's list of supported scale factors with the expected
// one. The fake lifecycle matters only for its readiness answer. The hooks and the factor list are
// global, so the fixture resets both after the test.
class FakeLifecycle : public AppLifecycleHooks {
 public:
  explicit FakeLifecycle(bool ready) : ready_(ready) {}
  std::string GetName() const override { return "test"; }
  std::string GetVersion() const override { return "1"; }
  bool IsReady() const override { return ready_; }
  std::string GetApplicationLocale() const override { return ""; }

 private:
  const bool ready_;
};

class StartupScaleFactorsTest : public test::NodeTest {
 protected:
  void TearDown() override {
    // An ASSERT that fails inside a case skips the reset at its end; without this line the hooks
    // would keep pointing at a destroyed FakeLifecycle.
    SetAppLifecycleHooks(nullptr);
    engine::SetSupportedResourceScaleFactors(
        {ResourceScaleFactor::k100Percent, ResourceScaleFactor::k200Percent});
    NodeTest::TearDown();
  }
};

TEST_F(StartupScaleFactorsTest, OnlyTheMainProcessBeforeReadyKeeps100Percent) {
  const std::vector<ResourceScaleFactor> both = {
      ResourceScaleFactor::k100Percent, ResourceScaleFactor::k200Percent};
  const std::vector<ResourceScaleFactor> base = {
      ResourceScaleFactor::k100Percent};
  struct Case {
    const char* process_type;
    std::optional<bool> ready;  // none: no lifecycle installed
    bool narrowed;
  } cases[] = {
      {"", false, true},
      {"", std::nullopt, true},
      {"", true, false},
      {"renderer", false, false},
      {"utility", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.process_type) + " ready " +
                 (c.ready ? (*c.ready ? "yes" : "no") : "unset"));
    ScopedProcessTypeForTesting process_type(c.process_type);
    // Lives until the end of the case, so the installed pointer stays valid until the hooks are
    // cleared.
    std::optional<FakeLifecycle> lifecycle;
    if (c.ready)
      SetAppLifecycleHooks(&lifecycle.emplace(*c.ready));
    else
      SetAppLifecycleHooks(nullptr);
    // Each case starts from two factors, so a narrowed list must come from the constructor: ""
    // with false ends at 100 % alone, "renderer" with false keeps both.
    engine::SetSupportedResourceScaleFactors(both);
    {
      v8::HandleScope scope(isolate());
      ASSERT_FALSE(NativeImageObject::CreateEmpty(isolate()).IsEmpty());
    }
    EXPECT_EQ(engine::GetSupportedResourceScaleFactors(),
              c.narrowed ? base : both);
    SetAppLifecycleHooks(nullptr);
  }
}

}  // namespace
}  // namespace vornelle

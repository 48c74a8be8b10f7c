/*
 * Exercises the port range check on its own and both setters against a created web contents,
 * judging the setters by the stored preferences and by a running count of pushes. The expected
 * counts are cumulative within a test, so inserting a call that pushes shifts the numbers that
 * follow it.
 */
#include "browser/web_contents_renderer_settings.h"

#include <memory>

#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

TEST(WebContentsRendererSettingsTest, PortRangeRules) {
  struct Case {
    uint32_t min_port;
    uint32_t max_port;
    PortRangeCheck expected;
  };
  // The rows pin the edges: 1 and 65535 are both included, equal bounds make a one-port range, and
  // a zero minimum is good only beside a zero maximum.
  const Case cases[] = {
      {0, 0, PortRangeCheck::kOk},  // unset
      {1, 65535, PortRangeCheck::kOk},
      {5000, 5000, PortRangeCheck::kOk},
      {0, 100, PortRangeCheck::kOutOfBounds},
      {100, 70000, PortRangeCheck::kOutOfBounds},
      {10, 5, PortRangeCheck::kUpperBelowLower},
      // A lower bound over the limit is caught by the order rule.
      {70000, 0, PortRangeCheck::kUpperBelowLower},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckWebRtcUdpPortRange(c.min_port, c.max_port), c.expected)
        << c.min_port << "-" << c.max_port;
  }
}

class RendererSettingsPushTest : public testing::Test {
 protected:
  // Declared before contents_, so it is built first and destroyed last; the contents lives wholly
  // inside the environment.
  engine::test::BrowserTestEnvironment environment_;
  std::unique_ptr<engine::WebContents> contents_ =
      engine::WebContents::Create(engine::WebContents::CreateParams());
};

TEST_F(RendererSettingsPushTest, PortRangePushesOnlyChanges) {
  engine::WebContents* contents = contents_.get();
  EXPECT_EQ(SetWebRtcUdpPortRangeOf(contents, 2000, 3000), PortRangeCheck::kOk);
  EXPECT_EQ(contents->renderer_preferences_push_count(), 1);
  // The same range still answers kOk: the result reports validity, not whether a push happened.
  EXPECT_EQ(SetWebRtcUdpPortRangeOf(contents, 2000, 3000), PortRangeCheck::kOk);
  EXPECT_EQ(contents->renderer_preferences_push_count(), 1);
  // A refused range leaves the stored one and pushes nothing.
  EXPECT_EQ(SetWebRtcUdpPortRangeOf(contents, 10, 5),
            PortRangeCheck::kUpperBelowLower);
  EXPECT_EQ(contents->renderer_preferences_push_count(), 1);
  EXPECT_EQ(contents->GetRendererPreferences().webrtc_udp_min_port, 2000);
  EXPECT_EQ(contents->GetRendererPreferences().webrtc_udp_max_port, 3000);
  // Unsetting is a change like the others: 2000-3000 becomes 0-0, which takes the count from 1 to
  // 2.
  EXPECT_EQ(SetWebRtcUdpPortRangeOf(contents, 0, 0), PortRangeCheck::kOk);
  EXPECT_EQ(contents->renderer_preferences_push_count(), 2);
  EXPECT_EQ(contents->GetRendererPreferences().webrtc_udp_max_port, 0);
}

TEST_F(RendererSettingsPushTest, PolicyPushesOnlyChanges) {
  engine::WebContents* contents = contents_.get();
  // The stored policy's own name changes nothing.
  SetWebRtcIpPolicyOf(contents, "default");
  EXPECT_EQ(contents->renderer_preferences_push_count(), 0);
  SetWebRtcIpPolicyOf(contents, "disableNonProxiedUdp");
  EXPECT_EQ(contents->GetRendererPreferences().webrtc_ip_policy, 3u);
  EXPECT_EQ(contents->renderer_preferences_push_count(), 1);
  // Names compare exactly: another spelling is unknown, so the default.
  SetWebRtcIpPolicyOf(contents, "DisableNonProxiedUdp");
  // The stored value moves from 3 back to 0, so this unknown name does push.
  EXPECT_EQ(contents->GetRendererPreferences().webrtc_ip_policy, 0u);
  EXPECT_EQ(contents->renderer_preferences_push_count(), 2);
  // Setting a policy twice pushes once.
  SetWebRtcIpPolicyOf(contents, "publicInterfaceOnly");
  SetWebRtcIpPolicyOf(contents, "publicInterfaceOnly");
  EXPECT_EQ(contents->GetRendererPreferences().webrtc_ip_policy, 2u);
  EXPECT_EQ(contents->renderer_preferences_push_count(), 3);
}

}  // namespace
}  // namespace vornelle

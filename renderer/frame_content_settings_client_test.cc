// The origin rule of a frame's content-settings client.
#include "renderer/frame_content_settings_client.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vornelle {
namespace {

TEST(FrameContentSettingsClientTest, OriginDecisionTable) {
  const std::vector<std::string> registered = {"app"};
  const struct {
    const char* frame;
    const char* top;
    bool allowed;
  } kCases[] = {
      {"https://example.test", "https://example.test", true},
      {"http://127.0.0.1:8080", "https://other.test", true},
      {"file://", "file://", true},
      {"ws://host", "https://host", true},
      // Opaque, the frame's or its top frame's, whatever the other is.
      {"null", "https://example.test", false},
      {"https://example.test", "null", false},
      {"null", "null", false},
      // A scheme registered as standard counts; an unregistered one not.
      {"app://bundle", "app://bundle", true},
      {"custom://bundle", "https://example.test", false},
      {"https://example.test", "custom://bundle", true},
      // Nothing that parses as a URL.
      {"", "https://example.test", false},
      {"not an origin", "https://example.test", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(OriginAllowsContent(c.frame, c.top, registered), c.allowed)
        << c.frame << " in " << c.top;
  }
  EXPECT_FALSE(OriginAllowsContent("app://bundle", "app://bundle", {}));
}

}  // namespace
}  // namespace vornelle

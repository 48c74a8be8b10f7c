// Media capture request details, with the frame found by its ids.
#include "browser/converters/media_request_converter.h"

#include <memory>
#include <string>

#include "browser/converters/test/frame_only_script_bridge.h"
#include "browser/converters/web_contents_script_bridge.h"
#include "common/test/node_test_environment.h"
#include "engine/content/browser/render_frame_host.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::MediaStreamType;

// Checks the converted request as JSON text, so key order and value types are tested along with
// the values. The fixture installs a bridge whose frame objects show just their routing id, and
// Json() passes each result through a script global to serialise it.
class MediaRequestConverterTest : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    SetWebContentsScriptBridge(&bridge_);
  }
  void TearDown() override {
    // Removed before the environment goes down, so the global pointer does not outlast |bridge_|.
    SetWebContentsScriptBridge(nullptr);
    NodeTest::TearDown();
  }

  std::string Json(const engine::MediaStreamRequest& request) {
    node_env().SetGlobal("request",
                         MediaRequestToScriptValue(isolate(), request));
    return RunToString("JSON.stringify(request)");
  }

  test::FrameOnlyScriptBridge bridge_;
};

TEST_F(MediaRequestConverterTest, DetailsAndTheRequestingFrame) {
  auto frame = std::make_unique<engine::RenderFrameHost>(6, 11, nullptr);
  engine::MediaStreamRequest request;
  request.render_process_id = 6;
  request.render_frame_id = 11;
  request.security_origin = engine::CanonicalUrl("HTTPS://Cam.test");
  request.user_gesture = true;
  request.video_type = MediaStreamType::kDeviceVideoCapture;
  EXPECT_EQ(Json(request),
            R"({"frame":{"routing":11},"securityOrigin":"https://cam.test/",)"
            R"("userGesture":true,"videoRequested":true,)"
            R"("audioRequested":false})");

  // The gesture and both media flags are turned round, so a value fixed in the converter would
  // fail one of the two comparisons.
  request.user_gesture = false;
  request.video_type = MediaStreamType::kNone;
  request.audio_type = MediaStreamType::kDisplayAudioCapture;
  // A default URL converts to an empty string, not to null.
  request.security_origin = engine::CanonicalUrl();
  // The frame went before the handler heard of the request; ids of another
  // process never name it.
  frame.reset();
  const char* without_frame =
      R"({"frame":null,"securityOrigin":"","userGesture":false,)"
      R"("videoRequested":false,"audioRequested":true})";
  EXPECT_EQ(Json(request), without_frame);
  // Shares routing id 11 but lives in process 7 while the request names 6, so the lookup must
  // compare both ids.
  engine::RenderFrameHost other_process(7, 11, nullptr);
  EXPECT_EQ(Json(request), without_frame);
}

}  // namespace
}  // namespace vornelle

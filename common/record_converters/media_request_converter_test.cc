// Media capture request details, with the frame found by its ids.
#include "common/record_converters/media_request_converter.h"

#include <memory>
#include <string>

#include "common/converters/web_contents_script_bridge.h"
#include "common/test/node_test_environment.h"
#include "engine/content/browser/render_frame_host.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::MediaStreamType;

// Every frame's script object is {routing: <its routing id>}.
class FrameOnlyBridge : public WebContentsScriptBridge {
 public:
  // The expected JSON has no web contents member, so this override and the two Unwrap ones just
  // satisfy the interface with an empty or false result.
  v8::MaybeLocal<v8::Object> GetOrCreateWebContentsWrapper(
      v8::Isolate*,
      engine::WebContents*) override {
    return {};
  }
  bool UnwrapWebContents(v8::Isolate*,
                         v8::Local<v8::Value>,
                         engine::WebContents**) override {
    return false;
  }
  v8::MaybeLocal<v8::Object> GetOrCreateFrameWrapper(
      v8::Isolate* isolate,
      engine::RenderFrameHost* frame_host) override {
    v8::Local<v8::Object> frame = v8::Object::New(isolate);
    // Set() returns a result that must be used; assigning it to std::ignore discards it on
    // purpose, since a plain new object accepts the property.
    std::ignore =
        frame->Set(isolate->GetCurrentContext(),
                   v8::String::NewFromUtf8Literal(isolate, "routing"),
                   v8::Integer::New(isolate, frame_host->GetRoutingId()));
    return frame;
  }
  bool UnwrapFrame(v8::Isolate*,
                   v8::Local<v8::Value>,
                   engine::RenderFrameHost**) override {
    return false;
  }
};

class MediaRequestConverterTest : public test::NodeTest {
 protected:
  void SetUp() override {
    // The base fixture goes first. The bridge is then registered by raw pointer, which leaves
    // ownership with the fixture.
    NodeTest::SetUp();
    SetWebContentsScriptBridge(&bridge_);
  }
  void TearDown() override {
    // Clears the registration while bridge_ still exists; the fixture's member dies soon after,
    // and the registered pointer would dangle.
    SetWebContentsScriptBridge(nullptr);
    NodeTest::TearDown();
  }

  // Stores the converted request in a script global and stringifies it there. The expected strings
  // therefore fix the order of the properties as well as their values.
  std::string Json(const engine::MediaStreamRequest& request) {
    node_env().SetGlobal("request",
                         MediaRequestToScriptValue(isolate(), request));
    return RunToString("JSON.stringify(request)");
  }

  FrameOnlyBridge bridge_;
};

TEST_F(MediaRequestConverterTest, DetailsAndTheRequestingFrame) {
  // Process id 6 and frame id 11 match the request below. The request holds just these numbers, so
  // the converter has to look the frame up.
  auto frame = std::make_unique<engine::RenderFrameHost>(6, 11, nullptr);
  engine::MediaStreamRequest request;
  request.render_process_id = 6;
  request.render_frame_id = 11;
  // The mixed-case input shows that the canonical form is reported: scheme and host in lower case,
  // with a trailing slash.
  request.security_origin = engine::CanonicalUrl("HTTPS://Cam.test");
  request.user_gesture = true;
  // audio_type keeps its default here, which has to come out as audioRequested false.
  request.video_type = MediaStreamType::kDeviceVideoCapture;
  EXPECT_EQ(Json(request),
            R"({"frame":{"routing":11},"securityOrigin":"https://cam.test/",)"
            R"("userGesture":true,"videoRequested":true,)"
            R"("audioRequested":false})");

  request.user_gesture = false;
  request.video_type = MediaStreamType::kNone;
  request.audio_type = MediaStreamType::kDisplayAudioCapture;
  request.security_origin = engine::CanonicalUrl();
  // The frame went before the handler heard of the request; ids of another
  // process never name it.
  frame.reset();
  const char* without_frame =
      R"({"frame":null,"securityOrigin":"","userGesture":false,)"
      R"("videoRequested":false,"audioRequested":true})";
  EXPECT_EQ(Json(request), without_frame);
  // Shares frame id 11 but has process id 7, so a lookup by frame id alone would find it and
  // change the JSON.
  engine::RenderFrameHost other_process(7, 11, nullptr);
  EXPECT_EQ(Json(request), without_frame);
}

}  // namespace
}  // namespace vornelle

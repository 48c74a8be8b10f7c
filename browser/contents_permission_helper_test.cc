// The answer to a page's media request once the permission manager decided.
#include "browser/contents_permission_helper.h"

#include <optional>
#include <string>
#include <vector>

#include "browser/embedder_browser_context.h"
#include "browser/media_capture_hub.h"
#include "common/embedder_path_keys.h"
#include "engine/base/bind.h"
#include "engine/base/callback_helpers.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/browser/render_frame_host.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::MediaStreamDevice;
using engine::MediaStreamRequestResult;
using Type = engine::MediaStreamType;

// "result:audio devices;video devices", a device as "type/id/name".
std::string Describe(const engine::MediaStreamDevices& devices,
                     MediaStreamRequestResult result) {
  // The number is the enum value of the result. Each device ends in a space and each list in a
  // semicolon, so a success with no audio and one full-screen video device reads
  // "0:;5/screen:-1:0/Screen ;".
  std::string text = std::to_string(static_cast<int>(result)) + ":";
  for (const auto* list : {&devices.audio, &devices.video}) {
    for (const MediaStreamDevice& device : *list) {
      text += std::to_string(static_cast<int>(device.type)) + "/" + device.id +
              "/" + device.name + " ";
    }
    text += ";";
  }
  return text;
}

// Calls OnMediaPermissionResult directly, with the verdict as an argument, so neither a permission
// manager nor a web contents takes part and the tests cover just the step from verdict to devices.
class MediaAnswerTest : public ::testing::Test {
 protected:
  ~MediaAnswerTest() override {
    // The hub is a singleton and would carry this test's devices into the next one.
    MediaCaptureHub::GetInstance()->SetCaptureDevicesForTesting({}, {});
    EmbedderBrowserContext::DestroyAll();
    // Runs what the teardown above may have posted while the task environment, a member, still
    // exists.
    task_environment_.RunUntilIdle();
  }

  std::optional<std::string> Answer(EmbedderBrowserContext* context,
                                    Type audio,
                                    Type video,
                                    bool granted,
                                    std::vector<std::string> video_ids = {},
                                    bool with_frame = true) {
    engine::MediaStreamRequest request;
    // The fixture's frame is registered as process 7, frame 11. Process 8 matches no frame, which
    // stands for a frame that has gone.
    request.render_process_id = with_frame ? 7 : 8;
    request.render_frame_id = 11;
    request.audio_type = audio;
    request.video_type = video;
    request.requested_video_device_ids = std::move(video_ids);
    // Stays without a value if the callback never runs, so a request left waiting differs from
    // every expected text and fails the comparison.
    std::optional<std::string> answer;
    ContentsPermissionHelper::OnMediaPermissionResult(
        context, nullptr, request,
        engine::BindOnce(
            [](std::optional<std::string>* answer,
               const engine::MediaStreamDevices& devices,
               MediaStreamRequestResult result) {
              *answer = Describe(devices, result);
            },
            &answer),
        granted);
    // A dropped display request is answered from a posted task. It has to run before the return,
    // also because the callback writes through a pointer to the local answer.
    task_environment_.RunUntilIdle();
    return answer;
  }

  // Declared first and so destroyed last, after the path override and the frame.
  engine::test::TaskEnvironment task_environment_;
  engine::ScopedPathOverride session_data_{DIR_SESSION_DATA};
  engine::RenderFrameHost frame_{7, 11, nullptr};
};

TEST_F(MediaAnswerTest, DevicesAndResultsByRequestedTypes) {
  MediaCaptureHub::GetInstance()->SetCaptureDevicesForTesting(
      {{Type::kDeviceAudioCapture, "mic1", "Mic"}},
      {{Type::kDeviceVideoCapture, "cam1", "Cam"},
       {Type::kDeviceVideoCapture, "cam2", "Cam 2"}});
  // Each row gives the requested types, the verdict, the video ids and the expected text. Among
  // the device rows, "cam2" picks the second camera, while the unknown id "gone" ends with the
  // first one, "0:;2/cam1/Cam ;".
  const struct {
    Type audio;
    Type video;
    bool granted;
    std::vector<std::string> video_ids;
    const char* answer;
  } kCases[] = {
      // Denied: always 1 and no devices.
      {Type::kDeviceAudioCapture, Type::kDeviceVideoCapture, false, {}, "1:;;"},
      {Type::kNone, Type::kDesktopVideoCapture, false, {}, "1:;;"},
      {Type::kDisplayAudioCapture,
       Type::kDisplayVideoCapture,
       false,
       {},
       "1:;;"},
      // Desktop video: the whole screen by default, else the named source.
      {Type::kNone,
       Type::kDesktopVideoCapture,
       true,
       {},
       "0:;5/screen:-1:0/Screen ;"},
      {Type::kNone,
       Type::kDesktopVideoCapture,
       true,
       {""},
       "0:;5/screen:-1:0/Screen ;"},
      {Type::kNone,
       Type::kDesktopVideoCapture,
       true,
       {"window:5:77:audio"},
       "0:;5/window:5:77:audio/Screen ;"},
      {Type::kNone,
       Type::kDesktopVideoCapture,
       true,
       {"window:five:77"},
       "3:;;"},
      {Type::kDesktopAudioCapture,
       Type::kDesktopVideoCapture,
       true,
       {},
       "0:6/system-audio/System Audio ;5/screen:-1:0/Screen ;"},
      // Tabs: devices without id or name.
      {Type::kTabAudioCapture, Type::kNone, true, {}, "0:3// ;;"},
      {Type::kNone, Type::kTabVideoCapture, true, {}, "0:;4// ;"},
      // Devices: through the standard processing.
      {Type::kDeviceAudioCapture,
       Type::kDeviceVideoCapture,
       true,
       {"cam2"},
       "0:1/mic1/Mic ;2/cam2/Cam 2 ;"},
      {Type::kNone,
       Type::kDeviceVideoCapture,
       true,
       {"gone"},
       "0:;2/cam1/Cam ;"},
      // Display capture without the session's handler: not supported.
      {Type::kNone, Type::kDisplayVideoCapture, true, {}, "12:;;"},
      {Type::kDisplayAudioCapture, Type::kNone, true, {}, "12:;;"},
      // Nothing capturable asked.
      {Type::kNone, Type::kNone, true, {}, "12:;;"},
  };
  for (const auto& each : kCases) {
    // The expected text names the row in a failure message.
    SCOPED_TRACE(std::string(each.answer));
    // The context is null, so the display rows pass the frame check, find no handler and end in
    // 12.
    EXPECT_EQ(
        Answer(nullptr, each.audio, each.video, each.granted, each.video_ids),
        each.answer);
  }
  // With the device lists emptied, a granted microphone request still fails, and with result 4
  // instead of the 1 of a denial.
  MediaCaptureHub::GetInstance()->SetCaptureDevicesForTesting({}, {});
  EXPECT_EQ(Answer(nullptr, Type::kDeviceAudioCapture, Type::kNone, true),
            "4:;;");
}

TEST_F(MediaAnswerTest,
       DisplayCaptureGoesToTheSessionHandlerAndIsNeverLeftWaiting) {
  // A real context is needed here because the display handler is read from it.
  EmbedderBrowserContext* context =
      EmbedderBrowserContext::FromPartition("display", /*in_memory=*/true);
  // [what the handler does, answer]
  enum class Handler { kAnswers, kAnswersTwice, kDrops };
  const struct {
    Handler handler;
    const char* answer;
  } kCases[] = {
      {Handler::kAnswers, "0:;7/screen:0:0/Screen ;"},
      {Handler::kAnswersTwice, "0:;7/screen:0:0/Screen ;"},
      {Handler::kDrops, "3:;;"},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(static_cast<int>(each.handler));
    // Replaces the handler of the previous round, so one context serves all three cases.
    context->SetDisplayMediaRequestHandler(engine::BindRepeating(
        [](Handler handler, const engine::MediaStreamRequest& request,
           engine::MediaResponseCallback callback) {
          // Returning destroys the callback unrun and with it the last reference to the shared
          // answer, whose destructor posts kInvalidState; Answer() drains that task and sees
          // "3:;;".
          if (handler == Handler::kDrops)
            return;
          // A once-callback can be run a single time, so it is split in two to let the handler
          // attempt a second answer. That one carries kNotSupported, and the expected text shows
          // that the first, kOk, stands.
          auto [first, second] = engine::SplitOnceCallback(std::move(callback));
          engine::MediaStreamDevices devices;
          // The type is copied from the request, which is why the expected text has 7, the value
          // of kDisplayVideoCapture.
          devices.video.push_back({request.video_type, "screen:0:0", "Screen"});
          std::move(first).Run(devices, MediaStreamRequestResult::kOk);
          if (handler == Handler::kAnswersTwice)
            std::move(second).Run({}, MediaStreamRequestResult::kNotSupported);
        },
        each.handler));
    EXPECT_EQ(Answer(context, Type::kNone, Type::kDisplayVideoCapture, true),
              each.answer);
  }
  // The frame went: refused, the handler not asked.
  bool asked = false;
  context->SetDisplayMediaRequestHandler(engine::BindRepeating(
      [](bool* asked, const engine::MediaStreamRequest&,
         engine::MediaResponseCallback) { *asked = true; },
      &asked));
  // The frame is looked up before the handler, so the result is 3 although a handler is set. This
  // handler would drop its callback, which also ends in 3, so the flag below is what tells the two
  // apart.
  EXPECT_EQ(Answer(context, Type::kNone, Type::kDisplayVideoCapture, true, {},
                   /*with_frame=*/false),
            "3:;;");
  EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace vornelle

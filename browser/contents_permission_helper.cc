// A page's permission requests, through its browser context's manager.
#include "browser/contents_permission_helper.h"

#include <memory>
#include <utility>

#include "browser/embedder_browser_context.h"
#include "browser/embedder_permission_manager.h"
#include "browser/media_capture_hub.h"
#include "engine/base/bind.h"
#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/desktop_media_source_id.h"

namespace vornelle {

namespace {

// Turns a page's requests into calls on its browser context's permission manager and carries the
// verdict back through once-callbacks. The requests end in RequestPermission, those for the
// pointer and keyboard locks by way of RequestMainFramePermission, while
// CheckMediaAccessPermission gets its answer at once. A media request goes on to
// OnMediaPermissionResult, which builds the devices itself for desktop and tab capture, leaves
// cameras and microphones to the capture hub and hands display capture to the context's handler.
// The helper is found by the address of this constant, so its value does not matter.
const int kPermissionHelperKey = 0;

using engine::MediaStreamDevice;
using engine::MediaStreamDevices;
using engine::MediaStreamRequestResult;
using engine::MediaStreamType;
namespace keys = permission_details;

// The engine's callback of a display-capture request, shared by the
// handler's half and the runtime's: the first answer is delivered, later
// ones are ignored, and when both halves go unrun the request is answered
// as invalid state.
class DisplayMediaAnswer : public engine::RefCounted<DisplayMediaAnswer> {
 public:
  explicit DisplayMediaAnswer(engine::MediaResponseCallback callback)
      : callback_(std::move(callback)) {}

  void Run(const MediaStreamDevices& devices, MediaStreamRequestResult result) {
    // Running the callback through std::move empties it, so this test is also the record of
    // whether an answer was given, and the destructor relies on it.
    if (callback_)
      std::move(callback_).Run(devices, result);
  }

 private:
  friend class engine::RefCounted<DisplayMediaAnswer>;
  // The last half may go while the script engine collects garbage: the
  // answer then comes from a task of its own.
  ~DisplayMediaAnswer() {
    if (!callback_)
      return;
    // The callback is moved into the task, which therefore holds nothing of this object and can
    // run after it is gone.
    auto answer = engine::BindOnce(
        [](engine::MediaResponseCallback callback) {
          std::move(callback).Run({}, MediaStreamRequestResult::kInvalidState);
        },
        std::move(callback_));
    // A thread without a task runner has nowhere to post to; answering in place is then the one
    // way not to leave the request waiting.
    if (engine::SingleThreadTaskRunner::HasCurrentDefault()) {
      engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
          FROM_HERE, std::move(answer));
    } else {
      std::move(answer).Run();
    }
  }

  engine::MediaResponseCallback callback_;
};

// One display type in either half is enough, so a request for display audio alone counts too.
bool IsDisplayCapture(const engine::MediaStreamRequest& request) {
  return request.video_type == MediaStreamType::kDisplayVideoCapture ||
         request.video_type == MediaStreamType::kDisplayVideoCaptureThisTab ||
         request.video_type == MediaStreamType::kDisplayVideoCaptureSet ||
         request.audio_type == MediaStreamType::kDisplayAudioCapture;
}

}  // namespace

// static
void ContentsPermissionHelper::Attach(engine::WebContents* contents,
                                      EmbedderBrowserContext* context) {
  // An existing helper stays with the context it was given, even when the caller passes another
  // one.
  if (FromWebContents(contents))
    return;
  // The constructor is private, which rules out std::make_unique here.
  contents->SetUserData(&kPermissionHelperKey,
                        std::unique_ptr<ContentsPermissionHelper>(
                            new ContentsPermissionHelper(contents, context)));
}

// static
ContentsPermissionHelper* ContentsPermissionHelper::FromWebContents(
    const engine::WebContents* contents) {
  return contents ? static_cast<ContentsPermissionHelper*>(
                        contents->GetUserData(&kPermissionHelperKey))
                  : nullptr;
}

// The contents owns this helper, yet a weak pointer is kept because copies of it are bound into
// replies that can run after the contents is gone.
ContentsPermissionHelper::ContentsPermissionHelper(
    engine::WebContents* contents,
    EmbedderBrowserContext* context)
    : contents_(contents->GetWeakPtr()), context_(context) {}

ContentsPermissionHelper::~ContentsPermissionHelper() = default;

EmbedderBrowserContext* ContentsPermissionHelper::Context() const {
  // The default context is looked up on each call, not stored; the callers still test the result
  // for null.
  return context_ ? context_ : EmbedderBrowserContext::GetDefault();
}

void ContentsPermissionHelper::RequestPermission(
    engine::RenderFrameHost* frame,
    engine::PermissionType type,
    PermissionReply reply,
    engine::GenericValue::Dict details) {
  engine::WebContents* contents = contents_.get();
  EmbedderBrowserContext* context = Context();
  // Without contents there is no requesting URL and without a context no manager, so the reply is
  // a denial, given before this method returns.
  if (!contents || !context) {
    std::move(reply).Run(false);
    return;
  }
  context->GetPermissionManager()->RequestWithDetails(
      type, frame, contents->GetLastCommittedUrl(), /*user_gesture=*/false,
      std::move(details),
      engine::BindOnce(
          [](PermissionReply reply, EmbedderPermissionManager::Status status) {
            // The manager's status is narrowed to a bool: whatever is not kGranted reaches the
            // caller as false.
            std::move(reply).Run(status ==
                                 EmbedderPermissionManager::Status::kGranted);
          },
          std::move(reply)));
}

void ContentsPermissionHelper::RequestFullscreenPermission(
    engine::RenderFrameHost* frame,
    PermissionReply reply) {
  RequestPermission(frame, engine::PermissionType::kFullscreen,
                    std::move(reply));
}

void ContentsPermissionHelper::RequestPointerLockPermission(
    bool user_gesture,
    bool last_unlocked_by_target,
    PermissionReply reply) {
  RequestMainFramePermission(engine::PermissionType::kPointerLock,
                             std::move(reply));
}

void ContentsPermissionHelper::RequestKeyboardLockPermission(
    bool escape_key_locked,
    PermissionReply reply) {
  RequestMainFramePermission(engine::PermissionType::kKeyboardLock,
                             std::move(reply));
}

void ContentsPermissionHelper::RequestNotificationPermission(
    engine::RenderFrameHost* frame,
    PermissionReply reply) {
  RequestPermission(frame, engine::PermissionType::kNotifications,
                    std::move(reply));
}

void ContentsPermissionHelper::RequestOpenExternalPermission(
    engine::RenderFrameHost* frame,
    const engine::CanonicalUrl& url,
    PermissionReply reply) {
  engine::GenericValue::Dict details;
  // The requesting URL remains the committed URL of the page; the URL to be opened travels in the
  // details alone.
  details.Set(keys::kExternalUrl, url.spec());
  RequestPermission(frame, engine::PermissionType::kOpenExternal,
                    std::move(reply), std::move(details));
}

void ContentsPermissionHelper::RequestMediaAccessPermission(
    const engine::MediaStreamRequest& request,
    engine::MediaResponseCallback callback) {
  engine::GenericValue::List media_types;
  // Just the two device types add a word. A desktop, tab or display capture request therefore
  // reaches the manager with an empty list of media types.
  if (request.audio_type == MediaStreamType::kDeviceAudioCapture)
    media_types.Append(keys::kAudioMediaType);
  if (request.video_type == MediaStreamType::kDeviceVideoCapture)
    media_types.Append(keys::kVideoMediaType);
  engine::GenericValue::Dict details;
  details.Set(keys::kMediaTypes, std::move(media_types));
  details.Set(keys::kSecurityOrigin, request.security_origin.spec());
  engine::RenderFrameHost* frame = engine::FindFrameHostByRoutingId(
      request.render_process_id, request.render_frame_id);
  // One request covers sound and picture together. The permission type is kAudioCapture even when
  // just the camera is wanted, so the media types in the details are what tells the cases apart.
  RequestPermission(
      frame, engine::PermissionType::kAudioCapture,
      engine::BindOnce(
          [](engine::WeakPtr<engine::WebContents> contents,
             EmbedderBrowserContext* context,
             engine::MediaStreamRequest request,
             engine::MediaResponseCallback callback, bool granted) {
            OnMediaPermissionResult(context, contents.get(), request,
                                    std::move(callback), granted);
          },
          contents_, Context(), request, std::move(callback)),
      std::move(details));
}

bool ContentsPermissionHelper::CheckMediaAccessPermission(
    const engine::CanonicalUrl& security_origin,
    MediaStreamType type) {
  engine::WebContents* contents = contents_.get();
  EmbedderBrowserContext* context = Context();
  if (!contents || !context)
    return false;
  engine::GenericValue::Dict details;
  details.Set(keys::kSecurityOrigin, security_origin.spec());
  // Types other than device audio and device video keep this word and are checked as kVideoCapture
  // below: kTabVideoCapture, for example, is asked as video capture with the unknown media type.
  const char* word = keys::kUnknownMediaType;
  if (type == MediaStreamType::kDeviceAudioCapture)
    word = keys::kAudioMediaType;
  else if (type == MediaStreamType::kDeviceVideoCapture)
    word = keys::kVideoMediaType;
  details.Set(keys::kMediaStreamType, word);
  const engine::PermissionType permission =
      type == MediaStreamType::kDeviceAudioCapture
          ? engine::PermissionType::kAudioCapture
          : engine::PermissionType::kVideoCapture;
  return context->GetPermissionManager()->CheckWithDetails(
      permission, contents->GetPrimaryMainFrame(),
      contents->GetLastCommittedUrl(), std::move(details));
}

// static
void ContentsPermissionHelper::OnMediaPermissionResult(
    EmbedderBrowserContext* context,
    engine::WebContents* contents,
    const engine::MediaStreamRequest& request,
    engine::MediaResponseCallback callback,
    bool granted) {
  // Tested before the types are looked at, so a denial has the same result and no devices whatever
  // was requested.
  if (!granted) {
    std::move(callback).Run({}, MediaStreamRequestResult::kPermissionDenied);
    return;
  }
  const MediaStreamType audio = request.audio_type;
  const MediaStreamType video = request.video_type;
  // The branches are tried in order, and one desktop or tab type in either half selects this one
  // for the whole request. Each half is then filled separately, so a request for tab audio alone
  // gets one audio device and an empty video list.
  if (video == MediaStreamType::kDesktopVideoCapture ||
      video == MediaStreamType::kTabVideoCapture ||
      audio == MediaStreamType::kDesktopAudioCapture ||
      audio == MediaStreamType::kTabAudioCapture) {
    MediaStreamDevices devices;
    if (audio == MediaStreamType::kDesktopAudioCapture) {
      devices.audio.push_back(MediaStreamDevice{audio, kSystemAudioDeviceId,
                                                kSystemAudioDeviceName});
    } else if (audio == MediaStreamType::kTabAudioCapture) {
      devices.audio.push_back(MediaStreamDevice{audio, "", ""});
    }
    if (video == MediaStreamType::kDesktopVideoCapture) {
      engine::DesktopMediaSourceId source;
      const std::vector<std::string>& ids = request.requested_video_device_ids;
      // Just the first requested id counts. A missing list and an empty first id both mean that no
      // source was named, which selects the full desktop below.
      if (!ids.empty() && !ids.front().empty()) {
        source = engine::ParseDesktopMediaSourceId(ids.front());
        // An id that does not parse, such as "window:five:77", fails the whole request; an audio
        // device already added above is dropped with it rather than delivered alone.
        if (source.kind == engine::DesktopMediaSourceId::Kind::kNone) {
          std::move(callback).Run({}, MediaStreamRequestResult::kInvalidState);
          return;
        }
      } else {
        source.kind = engine::DesktopMediaSourceId::Kind::kScreen;
        source.id = engine::DesktopMediaSourceId::kFullDesktopId;
      }
      devices.video.push_back(
          MediaStreamDevice{video, engine::FormatDesktopMediaSourceId(source),
                            kScreenDeviceName});
    } else if (video == MediaStreamType::kTabVideoCapture) {
      devices.video.push_back(MediaStreamDevice{video, "", ""});
    }
    std::move(callback).Run(devices, MediaStreamRequestResult::kOk);
    return;
  }
  if (video == MediaStreamType::kDeviceVideoCapture ||
      audio == MediaStreamType::kDeviceAudioCapture) {
    // The manager has granted the request by now, and already_granted passes that on. The callback
    // moves to the hub, which gives the answer from here on.
    MediaCaptureHub::GetInstance()->ProcessMediaAccessRequest(
        contents, request, /*already_granted=*/true, std::move(callback));
    return;
  }
  if (IsDisplayCapture(request)) {
    engine::RenderFrameHost* frame = engine::FindFrameHostByRoutingId(
        request.render_process_id, request.render_frame_id);
    // Nobody to show the capture to: refused rather than left waiting.
    if (!frame) {
      std::move(callback).Run({}, MediaStreamRequestResult::kInvalidState);
      return;
    }
    // The handler is the application's code and may answer, answer again or drop its callback.
    // Moving the engine's callback into this shared holder makes each of these end in one answer.
    auto answer =
        engine::MakeRefCounted<DisplayMediaAnswer>(std::move(callback));
    // A null context and a context without a handler are treated alike: the pointer stays null and
    // the request is answered as not supported.
    const EmbedderBrowserContext::DisplayMediaRequestHandler* handler =
        context && context->display_media_request_handler()
            ? &context->display_media_request_handler()
            : nullptr;
    if (!handler) {
      answer->Run({}, MediaStreamRequestResult::kNotSupported);
      return;
    }
    // A reference for the call: the handler may replace itself.
    EmbedderBrowserContext::DisplayMediaRequestHandler run = *handler;
    // The bound callback takes over the last reference held here. If the handler lets go of it
    // without running it, the holder is destroyed and its destructor answers with kInvalidState;
    // if the handler keeps it, the request stays open until it is run or dropped.
    run.Run(request,
            engine::BindOnce(&DisplayMediaAnswer::Run, std::move(answer)));
    return;
  }
  // Reached when neither half has a type handled above, for example when both are kNone.
  std::move(callback).Run({}, MediaStreamRequestResult::kNotSupported);
}

void ContentsPermissionHelper::RequestMainFramePermission(
    engine::PermissionType type,
    PermissionReply reply) {
  engine::WebContents* contents = contents_.get();
  // Contents already gone at this point mean a denial; contents that go later, while the manager
  // decides, mean that the lambda below drops the reply without running it.
  if (!contents) {
    std::move(reply).Run(false);
    return;
  }
  RequestPermission(contents->GetPrimaryMainFrame(), type,
                    engine::BindOnce(
                        [](engine::WeakPtr<engine::WebContents> contents,
                           PermissionReply reply, bool granted) {
                          if (contents)
                            std::move(reply).Run(granted);
                        },
                        contents_, std::move(reply)));
}

}  // namespace vornelle

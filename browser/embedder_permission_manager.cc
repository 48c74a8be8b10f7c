// The browser context's permission decisions.
#include "browser/embedder_permission_manager.h"

#include <limits>
#include <utility>

#include "browser/embedder_browser_context.h"
#include "browser/embedder_main_parts.h"
#include "common/converters/enum_converters.h"
#include "common/converters/generic_value_converters.h"
#include "common/js_environment.h"
#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/os/geolocation_control.h"

namespace vornelle {

namespace {

using engine::PermissionType;
namespace keys = permission_details;

// Statuses travel as plain integers so that a handler's value other than 0 or 1 can pass through;
// these two constants are the ones the manager itself produces.
constexpr int32_t kGranted =
    static_cast<int32_t>(EmbedderPermissionManager::Status::kGranted);
constexpr int32_t kDenied =
    static_cast<int32_t>(EmbedderPermissionManager::Status::kDenied);

// The frame's page facts; a bare frame host (one without a document) counts
// as a main frame with nothing committed.
const engine::RenderFrameHostImpl* AsPageFrame(
    const engine::RenderFrameHost* frame) {
  // The cast gives null both for a null frame and for a host that is not a page frame, so the
  // helpers below need only one test.
  return dynamic_cast<const engine::RenderFrameHostImpl*>(frame);
}

std::string LastCommittedUrlText(const engine::RenderFrameHost* frame) {
  const engine::RenderFrameHostImpl* page = AsPageFrame(frame);
  return page ? page->GetLastCommittedUrl().spec() : std::string();
}

bool IsMainFrame(const engine::RenderFrameHost* frame) {
  const engine::RenderFrameHostImpl* page = AsPageFrame(frame);
  return !page || page->GetParent() == nullptr;
}

// "https://host" as a URL ("https://host/"); empty for an opaque origin.
engine::CanonicalUrl OriginTextToUrl(const std::string& origin) {
  // "null" is the standard serialisation of an opaque origin, and there is no URL to make of it.
  if (origin.empty() || origin == "null")
    return engine::CanonicalUrl();
  return engine::CanonicalUrl(origin + "/");
}

engine::CanonicalUrl LastCommittedOriginUrl(
    const engine::RenderFrameHost* frame) {
  const engine::RenderFrameHostImpl* page = AsPageFrame(frame);
  return page ? OriginTextToUrl(page->GetLastCommittedOrigin())
              : engine::CanonicalUrl();
}

const engine::RenderFrameHostImpl* MainFrameOf(
    const engine::RenderFrameHostImpl* frame) {
  // Climbs to the topmost frame; a null frame stays null, which LastCommittedOriginUrl then turns
  // into an empty URL.
  while (frame && frame->GetParent())
    frame = frame->GetParent();
  return frame;
}

// The engine has no fenced frames: no frame is nested inside one.
bool IsNestedInFencedFrame(const engine::RenderFrameHost*) {
  return false;
}

EmbedderPermissionManager::Status ToStatus(bool granted) {
  return granted ? EmbedderPermissionManager::Status::kGranted
                 : EmbedderPermissionManager::Status::kDenied;
}

}  // namespace

// ---- PendingRequestMap ----

PendingRequestMap::PendingRequestMap() {
  entries_.max_load_factor(1.0f);
}

PendingRequestMap::~PendingRequestMap() = default;

int32_t PendingRequestMap::Add(
    std::unique_ptr<PendingPermissionRequest> request) {
  // Ids only count upwards and are not reused, so a late answer for a finished request cannot hit
  // a newer one. The check stops the process before the counter could overflow.
  CHECK(next_id_ < std::numeric_limits<int32_t>::max());
  const int32_t id = next_id_++;
  entries_.emplace(id, std::move(request));
  return id;
}

PendingPermissionRequest* PendingRequestMap::Lookup(int32_t id) {
  auto it = entries_.find(id);
  // An entry removed during a ForEach is still in the map until the outermost pass ends, so the
  // marks have to be consulted as well.
  if (it == entries_.end() || removed_ids_.count(id))
    return nullptr;
  return it->second.get();
}

void PendingRequestMap::Remove(int32_t id) {
  if (iteration_depth_ == 0) {
    entries_.erase(id);
    return;
  }
  // Only ids that are present may be marked, since HasLiveEntries compares sizes. With one live
  // entry and one stray mark it would compute 1 > 1 and report nothing waiting.
  if (entries_.count(id))
    removed_ids_.insert(id);
}

void PendingRequestMap::Clear() {
  if (iteration_depth_ == 0) {
    // Moved out first: a request's destruction may reach the map.
    auto entries = std::move(entries_);
    // A moved-from map has no guaranteed contents, hence the explicit clear. The requests die on
    // return, when the map is already empty and consistent.
    entries_.clear();
    removed_ids_.clear();
    return;
  }
  // Marks only what is there now: an entry that `visit` adds after this call stays live. Marking
  // an id twice is harmless in a set.
  for (const auto& [id, request] : entries_)
    removed_ids_.insert(id);
}

bool PendingRequestMap::HasLiveEntries() const {
  // The marks are always a subset of the entries, so sizes are enough: 3 entries with 2 marks
  // leave one live, 2 with 2 leave none.
  return entries_.size() > removed_ids_.size();
}

void PendingRequestMap::ForEach(
    const engine::RepeatingCallback<void(int32_t, PendingPermissionRequest*)>&
        visit) {
  CHECK(iteration_depth_ < std::numeric_limits<int32_t>::max());
  // From here on Remove and Clear only mark, which keeps the request handed to `visit` alive even
  // when `visit` removes it.
  ++iteration_depth_;
  // The ids first: `visit` may add entries, which this pass does not see.
  std::vector<int32_t> ids;
  // Walking the map itself would not do: an insertion can rehash it and invalidate the iterators.
  ids.reserve(entries_.size());
  for (const auto& [id, request] : entries_)
    ids.push_back(id);
  for (int32_t id : ids) {
    // Looked up again at each step, because an earlier visit may have removed this request.
    if (PendingPermissionRequest* request = Lookup(id))
      visit.Run(id, request);
  }
  // A nested pass ends with the depth still above zero and leaves the marks alone, since the outer
  // pass may still hold a marked request.
  if (--iteration_depth_ == 0) {
    // The marks are moved out before anything is erased: destroying a request may reach the map
    // again, and must not change the set being walked.
    std::set<int32_t> removed = std::move(removed_ids_);
    removed_ids_.clear();
    for (int32_t id : removed)
      entries_.erase(id);
  }
}

// ---- EmbedderPermissionManager ----

// Shared by the copies of one response callback: when the last copy goes
// and the handler never answered, its permission is answered as denied.
class EmbedderPermissionManager::ResponseGuard
    : public engine::RefCounted<ResponseGuard> {
 public:
  // The id and index together name one permission of one request. The manager is held weakly, so a
  // response callback that outlives it does nothing.
  ResponseGuard(engine::WeakPtr<EmbedderPermissionManager> manager,
                int32_t id,
                size_t index)
      : manager_(std::move(manager)), id_(id), index_(index) {}

  void Run(int32_t status) {
    // Set even when the manager is gone, so that the destructor does not add a denial to an answer
    // already given.
    answered_ = true;
    if (manager_)
      manager_->OnHandlerResponse(id_, index_, status);
  }

 private:
  // The destructor is private so that only the reference count can end the guard; the base class
  // therefore needs friendship.
  friend class engine::RefCounted<ResponseGuard>;
  // The last copy may go while the script engine collects garbage: the
  // denial then comes from a task of its own.
  ~ResponseGuard() {
    if (answered_ || !manager_)
      return;
    // With no task runner on this thread there is nowhere to post to, so the denial is delivered
    // directly.
    if (!engine::SingleThreadTaskRunner::HasCurrentDefault()) {
      manager_->OnHandlerResponse(id_, index_, kDenied);
      return;
    }
    // Everything is bound by value because the guard no longer exists when the task runs. The weak
    // pointer drops the task if the manager goes first.
    engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE,
        engine::BindOnce(&EmbedderPermissionManager::OnHandlerResponse,
                         manager_, id_, index_, kDenied));
  }

  const engine::WeakPtr<EmbedderPermissionManager> manager_;
  const int32_t id_;
  const size_t index_;
  bool answered_ = false;
};

EmbedderPermissionManager::EmbedderPermissionManager(
    EmbedderBrowserContext* context)
    : context_(context) {}

EmbedderPermissionManager::~EmbedderPermissionManager() {
  // Pending requests go unanswered, and no late answer may reach them.
  weak_factory_.InvalidateWeakPtrs();
}

void EmbedderPermissionManager::SetRequestHandler(
    PermissionRequestHandler handler) {
  if (!handler && pending_.HasLiveEntries()) {
    // Every pending request is answered with what it has (1 for the rest),
    // also when its frame went: the engine's callbacks check their own
    // targets, and an unanswered request would wait for ever.
    pending_.ForEach(
        engine::BindRepeating([](int32_t, PendingPermissionRequest* request) {
          // A callback may itself install an empty handler, which walks the same entries again.
          // Its own callback is already consumed by then, so this test keeps a request from being
          // answered twice. A request for two permissions with only the first granted is answered
          // {0, 1}.
          if (request->callback)
            std::move(request->callback).Run(request->results);
        }));
    pending_.Clear();
  }
  request_handler_ = std::move(handler);
}

void EmbedderPermissionManager::SetCheckHandler(
    PermissionCheckHandler handler) {
  check_handler_ = std::move(handler);
}

void EmbedderPermissionManager::SetDeviceHandler(
    DevicePermissionHandler handler) {
  device_handler_ = std::move(handler);
}

void EmbedderPermissionManager::SetProtectedUsbHandler(
    ProtectedUsbHandler handler) {
  protected_usb_handler_ = std::move(handler);
}

void EmbedderPermissionManager::SetBluetoothPairingHandler(
    BluetoothPairingHandler handler) {
  bluetooth_pairing_handler_ = std::move(handler);
}

void EmbedderPermissionManager::OnEngineRequest(
    engine::RenderFrameHost* frame,
    const RequestDescription& description,
    StatusListCallback callback) {
  if (IsNestedInFencedFrame(frame)) {
    // The reply has one status per permission, so that the caller can match them by position even
    // when all are refused.
    std::move(callback).Run(Statuses(description.permissions.size(), kDenied));
    return;
  }
  RequestListWithDetails(frame, description, {}, std::move(callback));
}

void EmbedderPermissionManager::RequestWithDetails(
    PermissionType type,
    engine::RenderFrameHost* frame,
    const engine::CanonicalUrl& requesting_url,
    bool user_gesture,
    engine::GenericValue::Dict details,
    StatusCallback callback) {
  if (IsNestedInFencedFrame(frame)) {
    std::move(callback).Run(Status::kDenied);
    return;
  }
  RequestDescription description;
  // A single permission takes the same path as a list: it goes in as a list of one, and the
  // callback below takes the one status out again.
  description.permissions = {type};
  description.user_gesture = user_gesture;
  description.requesting_origin = requesting_url;
  RequestListWithDetails(
      frame, description, std::move(details),
      engine::BindOnce(
          [](StatusCallback callback, const Statuses& statuses) {
            CHECK(!statuses.empty());
            // A handler's value other than 0 or 1 survives this cast: the enumeration has a fixed
            // underlying type, so it can hold values that have no name.
            std::move(callback).Run(static_cast<Status>(statuses[0]));
          },
          std::move(callback)));
}

void EmbedderPermissionManager::RequestListWithDetails(
    engine::RenderFrameHost* frame,
    const RequestDescription& description,
    engine::GenericValue::Dict details,
    StatusListCallback callback) {
  const std::vector<PermissionType>& permissions = description.permissions;
  // Answered here because a request with no permissions would get no handler call, and so no
  // answer that could complete it.
  if (permissions.empty()) {
    std::move(callback).Run({});
    return;
  }
  // Nothing to grant to when the frame is not there.
  if (!frame) {
    std::move(callback).Run(Statuses(permissions.size(), kDenied));
    return;
  }
  // Without a handler the request is granted before this method returns and never enters the
  // pending map. Two permissions give {0, 0}, each with its grant effects applied first.
  if (!request_handler_) {
    Statuses results;
    for (PermissionType type : permissions) {
      ApplyGrantEffects(type, frame->GetProcessId());
      results.push_back(kGranted);
    }
    std::move(callback).Run(results);
    return;
  }
  engine::WebContents* contents = frame->GetWebContents();
  auto request = std::make_unique<PendingPermissionRequest>();
  // Kept as a number because the frame may be gone when the answer arrives, and the grant effects
  // need the process.
  request->process_id = frame->GetProcessId();
  request->routing_id = frame->GetRoutingId();
  request->callback = std::move(callback);
  request->permissions = permissions;
  // Starting from denied means that a request cut short by SetRequestHandler reports a refusal for
  // whatever was not answered.
  request->results.assign(permissions.size(), kDenied);
  request->remaining = permissions.size();
  // The request has to be in the map before the handler is called, since the handler may answer at
  // once. After this only the id is used: an answer can finish and destroy the request while the
  // loop still runs.
  const int32_t id = pending_.Add(std::move(request));

  // These two keys are set last, so they replace whatever the caller put under the same names.
  details.Set(keys::kRequestingUrl, LastCommittedUrlText(frame));
  details.Set(keys::kIsMainFrame, IsMainFrame(frame));
  const engine::GenericValue shared_details(std::move(details));
  // A reference for the calls: a handler may replace itself.
  PermissionRequestHandler handler = request_handler_;
  for (size_t i = 0; i < permissions.size(); ++i) {
    // The response callback is the guard's only owner. A handler that drops its copies therefore
    // ends the guard, which denies this one permission and leaves the others waiting.
    auto guard = engine::MakeRefCounted<ResponseGuard>(
        weak_factory_.GetWeakPtr(), id, i);
    handler.Run(contents, permissions[i],
                engine::BindRepeating(&ResponseGuard::Run, std::move(guard)),
                shared_details);
  }
}

void EmbedderPermissionManager::OnHandlerResponse(int32_t id,
                                                  size_t index,
                                                  int32_t status) {
  // Nothing is found when the request was already completed or was flushed by SetRequestHandler;
  // such a late answer is ignored.
  PendingPermissionRequest* request = pending_.Lookup(id);
  if (!request)
    return;
  CHECK(index < request->results.size());
  // Only the value 0 has effects. Another value, such as 7, is stored and passed on unchanged, but
  // grants nothing here.
  if (status == kGranted)
    ApplyGrantEffects(request->permissions[index], request->process_id);
  // Stored by position, so the order in which answers arrive does not matter. For two permissions,
  // a grant of the second gives {1, 0} with one remaining; a denial of the first then completes
  // the request with {1, 0}.
  request->results[index] = status;
  if (request->remaining > 0)
    --request->remaining;
  if (request->remaining > 0)
    return;
  // The callback and the results are taken out first, because Remove may destroy the request. The
  // callback runs last, since it may call back into the manager, for instance with a new request.
  StatusListCallback callback = std::move(request->callback);
  Statuses results = request->results;
  pending_.Remove(id);
  // Empty when SetRequestHandler has already run it and the entry is only waiting to be cleared.
  if (callback)
    std::move(callback).Run(results);
}

void EmbedderPermissionManager::ApplyGrantEffects(PermissionType type,
                                                  int32_t process_id) {
  switch (type) {
    case PermissionType::kMidiSysex:
      // The engine keeps no per-process security policy (its renderers
      // have no MIDI access to widen), so there is no right to grant.
      break;
    case PermissionType::kGeolocation: {
      engine::GeolocationControl* control = geolocation_for_testing_;
      // A control set by a test takes precedence over the one of the main parts. When there is
      // neither, the grant stands and nobody is told.
      if (!control) {
        EmbedderMainParts* parts = EmbedderMainParts::Get();
        control = parts ? parts->GetGeolocationControl() : nullptr;
      }
      if (control)
        control->UserDidOptIntoLocationServices();
      break;
    }
    default:
      break;
  }
}

bool EmbedderPermissionManager::CheckWithDetails(
    PermissionType type,
    engine::RenderFrameHost* frame,
    const engine::CanonicalUrl& requesting_url,
    engine::GenericValue::Dict details) {
  // The default mirrors that of requests except for automatic fullscreen, which is refused unless
  // a handler allows it.
  if (!check_handler_)
    return type != PermissionType::kAutomaticFullscreen;
  engine::WebContents* contents = frame ? frame->GetWebContents() : nullptr;
  // Without a frame the requesting URL key is not set here, and the handler gets null contents.
  if (frame)
    details.Set(keys::kRequestingUrl, LastCommittedUrlText(frame));
  // A missing frame reports false, whereas a bare frame host reports true through IsMainFrame.
  details.Set(keys::kIsMainFrame, frame != nullptr && IsMainFrame(frame));
  if (type == PermissionType::kAudioCapture)
    details.Set(keys::kMediaType, keys::kAudioMediaType);
  else if (type == PermissionType::kVideoCapture)
    details.Set(keys::kMediaType, keys::kVideoMediaType);
  // The copy keeps the handler alive for the call, as it may replace itself while it runs.
  PermissionCheckHandler handler = check_handler_;
  return handler.Run(contents, type, requesting_url,
                     engine::GenericValue(std::move(details)));
}

EmbedderPermissionManager::Status EmbedderPermissionManager::StatusForOrigins(
    PermissionType type,
    const engine::CanonicalUrl& requesting_url,
    const engine::CanonicalUrl& embedding_url) {
  engine::GenericValue::Dict details;
  details.Set(keys::kEmbeddingOrigin, embedding_url.spec());
  // No frame is passed on, so the handler has to decide from the two URLs alone: the requesting
  // one as an argument, the embedding one in the details.
  return ToStatus(
      CheckWithDetails(type, nullptr, requesting_url, std::move(details)));
}

EmbedderPermissionManager::Status EmbedderPermissionManager::ResultForOrigins(
    PermissionType type,
    const std::string& requesting_origin,
    const std::string& embedding_origin) {
  // An empty or "null" origin becomes an empty URL and is still put to the check; it is not
  // refused by itself.
  return StatusForOrigins(type, OriginTextToUrl(requesting_origin),
                          OriginTextToUrl(embedding_origin));
}

EmbedderPermissionManager::Status EmbedderPermissionManager::StatusForFrame(
    PermissionType type,
    engine::RenderFrameHost* frame,
    bool /*include_device_status*/) {
  if (!frame || IsNestedInFencedFrame(frame))
    return Status::kDenied;
  engine::GenericValue::Dict details;
  details.Set(keys::kEmbeddingOrigin,
              LastCommittedOriginUrl(MainFrameOf(AsPageFrame(frame))).spec());
  return ToStatus(CheckWithDetails(type, frame, LastCommittedOriginUrl(frame),
                                   std::move(details)));
}

EmbedderPermissionManager::Status EmbedderPermissionManager::StatusForWorker(
    PermissionType type,
    int32_t /*process_id*/,
    const engine::CanonicalUrl& worker_url) {
  // A worker has no embedding page here, so its own URL stands on both sides.
  return StatusForOrigins(type, worker_url, worker_url);
}

EmbedderPermissionManager::Status
EmbedderPermissionManager::StatusForEmbeddedRequester(
    PermissionType type,
    engine::RenderFrameHost* frame,
    const std::string& requesting_origin) {
  if (!frame || IsNestedInFencedFrame(frame))
    return Status::kDenied;
  // Here the frame is the embedder and not the requester: its own origin, not its main frame's, is
  // the embedding one. It is not passed to the check, so the handler sees no contents.
  return StatusForOrigins(type, OriginTextToUrl(requesting_origin),
                          LastCommittedOriginUrl(frame));
}

v8::Isolate* EmbedderPermissionManager::HandlerIsolate() const {
  return isolate_ ? isolate_ : JsEnvironment::GetIsolate();
}

bool EmbedderPermissionManager::CheckDevicePermission(
    PermissionType type,
    const std::string& origin,
    const engine::GenericValue& device,
    EmbedderBrowserContext* context) {
  if (!device_handler_) {
    // Without a handler the stored grants decide. The caller's context comes before the manager's
    // own; with neither, or with a device that is not a dictionary, the answer is no.
    EmbedderBrowserContext* grants = context ? context : context_;
    const engine::GenericValue::Dict* description = device.GetIfDict();
    return grants && description &&
           grants->HasDeviceGrant(origin, *description,
                                  static_cast<int32_t>(type));
  }
  v8::Isolate* isolate = HandlerIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> script_context = isolate->GetCurrentContext();
  // No script running to make the details in: not granted.
  if (script_context.IsEmpty())
    return false;
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  v8::Local<v8::Value> device_value;
  // A device that cannot be converted is shown to the handler as null; the check itself goes on.
  if (!ValueViewToScriptValue(isolate, engine::ValueView(device))
           .ToLocal(&device_value)) {
    device_value = v8::Null(isolate);
  }
  // Defines an own property directly, so setters that script has put on the object prototype do
  // not run. A pending exception yields an empty result, which counts as failure.
  auto set = [&](const char* key, v8::Local<v8::Value> value) {
    return object
        ->CreateDataProperty(
            script_context,
            v8::String::NewFromUtf8(isolate, key).ToLocalChecked(), value)
        .FromMaybe(false);
  };
  // Stops at the first property that fails and refuses, so the handler is never asked with
  // incomplete details.
  if (!set(keys::kDeviceType,
           PermissionTypeToScriptString(isolate, static_cast<int32_t>(type))) ||
      !set(keys::kOrigin,
           v8::String::NewFromUtf8(isolate, origin.c_str()).ToLocalChecked()) ||
      !set(keys::kDevice, device_value)) {
    return false;
  }
  DevicePermissionHandler handler = device_handler_;
  return handler.Run(object);
}

void EmbedderPermissionManager::GrantDevicePermission(
    PermissionType type,
    const std::string& origin,
    const engine::GenericValue& device,
    EmbedderBrowserContext* context) {
  // With a handler installed the decision is its alone, and CheckDevicePermission would not read a
  // stored grant anyway.
  if (device_handler_)
    return;
  EmbedderBrowserContext* grants = context ? context : context_;
  if (const engine::GenericValue::Dict* description = device.GetIfDict();
      grants && description) {
    grants->AddDeviceGrant(origin, *description, static_cast<int32_t>(type));
  }
}

void EmbedderPermissionManager::RevokeDevicePermission(
    PermissionType type,
    const std::string& origin,
    const engine::GenericValue& device,
    EmbedderBrowserContext* context) {
  // Unlike granting, revoking does not look at the handler. Grants stored earlier are removed even
  // while one is installed, and so do not come back into force once it is taken away.
  EmbedderBrowserContext* grants = context ? context : context_;
  if (const engine::GenericValue::Dict* description = device.GetIfDict();
      grants && description) {
    grants->RemoveDeviceGrants(origin, *description,
                               static_cast<int32_t>(type));
  }
}

std::vector<uint8_t> EmbedderPermissionManager::FilterProtectedUsbClasses(
    const std::vector<uint8_t>& classes) {
  // Returning the list unchanged is the strict answer, as the result names the classes that stay
  // protected. The failures below return it too.
  if (!protected_usb_handler_)
    return classes;
  v8::Isolate* isolate = HandlerIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> script_context = isolate->GetCurrentContext();
  // No script running to make the details in: every class stays protected.
  if (script_context.IsEmpty())
    return classes;
  std::vector<v8::Local<v8::Value>> names;
  // The names follow the order of `classes`, and a code without a row in the table adds none:
  // {0x08, 0x03, 0xFF} is shown as "mass-storage", "hid".
  for (uint8_t code : classes) {
    for (const ProtectedUsbClass& row : kProtectedUsbClasses) {
      if (row.code == code) {
        names.push_back(
            v8::String::NewFromUtf8(isolate, row.name).ToLocalChecked());
      }
    }
  }
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  if (!object
           ->CreateDataProperty(
               script_context,
               v8::String::NewFromUtf8(isolate, keys::kProtectedClasses)
                   .ToLocalChecked(),
               v8::Array::New(isolate, names.data(), names.size()))
           .FromMaybe(false)) {
    return classes;
  }
  ProtectedUsbHandler handler = protected_usb_handler_;
  // The handler's list is the whole answer: a class it leaves out is no longer protected.
  return handler.Run(object);
}

void EmbedderPermissionManager::ConfirmBluetoothPairing(
    const engine::GenericValue::Dict& details,
    PairingCallback callback) {
  if (bluetooth_pairing_handler_) {
    BluetoothPairingHandler handler = bluetooth_pairing_handler_;
    // The handler takes over the callback and may run it later, after this method has returned.
    handler.Run(details, std::move(callback));
    return;
  }
  engine::GenericValue::Dict response;
  response.Set(keys::kConfirmed, false);
  std::move(callback).Run(std::move(response));
}

}  // namespace vornelle

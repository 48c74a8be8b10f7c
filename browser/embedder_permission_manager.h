// EmbedderPermissionManager: the permission decisions of one browser
// context. Every request and check of a page passes through it, and the
// device permissions of the serial, HID and USB choosers, the filtering of
// protected USB interface classes and the confirmation of Bluetooth
// pairing. The application decides through five handlers; where one is not
// installed the manager answers as a runtime without handlers does: every
// request granted, every check granted except automatic fullscreen
// (engine::PermissionType::kAutomaticFullscreen), stored device grants.
//
// A request is answered exactly once: by its handler's answers, by the
// denial of every answer the handler never gave when the last copy of its
// response callback goes unrun, or when an empty request handler is
// installed (with the answers given so far). A request without a frame is
// denied.
//
// Ownership: created by the browser context on first request and owned by
// it. Threading: UI thread.
#ifndef BROWSER_EMBEDDER_PERMISSION_MANAGER_H_
#define BROWSER_EMBEDDER_PERMISSION_MANAGER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/values.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/permission_type.h"
#include "v8.h"

namespace engine {
class GeolocationControl;
class RenderFrameHost;
class WebContents;
}  // namespace engine

namespace vornelle {

class EmbedderBrowserContext;

// Details keys of the requests and checks.
namespace permission_details {
inline constexpr char kRequestingUrl[] = "requestingUrl";
inline constexpr char kIsMainFrame[] = "isMainFrame";
inline constexpr char kMediaType[] = "mediaType";
inline constexpr char kEmbeddingOrigin[] = "embeddingOrigin";
inline constexpr char kDeviceType[] = "deviceType";
inline constexpr char kOrigin[] = "origin";
inline constexpr char kDevice[] = "device";
inline constexpr char kProtectedClasses[] = "protectedClasses";
inline constexpr char kConfirmed[] = "confirmed";
// The words of kMediaType.
inline constexpr char kAudioMediaType[] = "audio";
inline constexpr char kVideoMediaType[] = "video";
// Set by the contents' permission helper.
inline constexpr char kMediaTypes[] = "mediaTypes";
inline constexpr char kSecurityOrigin[] = "securityOrigin";
inline constexpr char kMediaStreamType[] = "mediaStreamType";
inline constexpr char kUnknownMediaType[] = "unknown";
inline constexpr char kExternalUrl[] = "externalUrl";
}  // namespace permission_details

// The protected interface classes of USB devices: (class code, name).
struct ProtectedUsbClass {
  uint8_t code;
  const char* name;
};
inline constexpr ProtectedUsbClass kProtectedUsbClasses[] = {
    {0x01, "audio"},
    {0x03, "hid"},
    {0x08, "mass-storage"},
    {0x0B, "smart-card"},
    {0x0E, "video"},
    {0x10, "audio-video"},
    {0xE0, "wireless-controller"},
};

// One request waiting for the request handler's answers.
struct PendingPermissionRequest {
  using Statuses = std::vector<int32_t>;
  int32_t process_id = 0;
  int32_t routing_id = 0;
  engine::OnceCallback<void(const Statuses&)> callback;
  std::vector<engine::PermissionType> permissions;
  // One per permission, each 1 (denied) until answered.
  Statuses results;
  size_t remaining = 0;
};

// The waiting requests by id. Removing or clearing while ForEach runs only
// marks the ids; the outermost ForEach erases them when it ends.
class PendingRequestMap {
 public:
  PendingRequestMap();
  PendingRequestMap(const PendingRequestMap&) = delete;
  PendingRequestMap& operator=(const PendingRequestMap&) = delete;
  ~PendingRequestMap();

  // The new request's id (1, 2, ...).
  int32_t Add(std::unique_ptr<PendingPermissionRequest> request);
  // Null for an id absent or removed.
  PendingPermissionRequest* Lookup(int32_t id);
  void Remove(int32_t id);
  void Clear();
  // Whether some request is there and not removed.
  bool HasLiveEntries() const;
  // Runs `visit` for every request not removed (in no particular order);
  // `visit` may add, remove and clear.
  void ForEach(
      const engine::RepeatingCallback<void(int32_t, PendingPermissionRequest*)>&
          visit);

 private:
  int32_t next_id_ = 1;
  int32_t iteration_depth_ = 0;
  std::set<int32_t> removed_ids_;
  std::unordered_map<int32_t, std::unique_ptr<PendingPermissionRequest>>
      entries_;
};

class EmbedderPermissionManager {
 public:
  // The engine's statuses; a status from a handler passes unchanged.
  enum class Status : int32_t { kGranted = 0, kDenied = 1 };
  using Statuses = PendingPermissionRequest::Statuses;

  using StatusCallback = engine::OnceCallback<void(Status)>;
  using StatusListCallback = engine::OnceCallback<void(const Statuses&)>;
  // Runs with the handler's answer for one permission of a request; may run
  // again (the request completes once every permission was answered).
  using ResponseCallback = engine::RepeatingCallback<void(int32_t status)>;
  // The handler is called once per permission of a request, every call
  // sharing the request's details.
  using PermissionRequestHandler =
      engine::RepeatingCallback<void(engine::WebContents* contents,
                                     engine::PermissionType type,
                                     ResponseCallback response,
                                     const engine::GenericValue& details)>;
  using PermissionCheckHandler =
      engine::RepeatingCallback<bool(engine::WebContents* contents,
                                     engine::PermissionType type,
                                     const engine::CanonicalUrl& requesting_url,
                                     const engine::GenericValue& details)>;
  using DevicePermissionHandler =
      engine::RepeatingCallback<bool(v8::Local<v8::Object> details)>;
  // The class codes to treat as protected.
  using ProtectedUsbHandler = engine::RepeatingCallback<std::vector<uint8_t>(
      v8::Local<v8::Object> details)>;
  using PairingCallback =
      engine::OnceCallback<void(engine::GenericValue::Dict response)>;
  using BluetoothPairingHandler =
      engine::RepeatingCallback<void(const engine::GenericValue::Dict& details,
                                     PairingCallback callback)>;

  // What the engine asks for.
  struct RequestDescription {
    std::vector<engine::PermissionType> permissions;
    bool user_gesture = false;
    engine::CanonicalUrl requesting_origin;
    bool embedded_permission_element = false;
    std::optional<std::pair<int32_t, int32_t>> anchor_position;
  };

  // `context` holds the stored device grants (may be null: none).
  explicit EmbedderPermissionManager(EmbedderBrowserContext* context = nullptr);
  EmbedderPermissionManager(const EmbedderPermissionManager&) = delete;
  EmbedderPermissionManager& operator=(const EmbedderPermissionManager&) =
      delete;
  ~EmbedderPermissionManager();

  // Each replaces the stored handler (empty: none). An empty request handler
  // answers the pending requests at once with the answers they have; a new
  // handler leaves them to the old one's response callbacks.
  void SetRequestHandler(PermissionRequestHandler handler);
  void SetCheckHandler(PermissionCheckHandler handler);
  void SetDeviceHandler(DevicePermissionHandler handler);
  void SetProtectedUsbHandler(ProtectedUsbHandler handler);
  void SetBluetoothPairingHandler(BluetoothPairingHandler handler);

  // The engine's request of `frame`: one status per permission, in order.
  void OnEngineRequest(engine::RenderFrameHost* frame,
                       const RequestDescription& description,
                       StatusListCallback callback);
  void RequestWithDetails(engine::PermissionType type,
                          engine::RenderFrameHost* frame,
                          const engine::CanonicalUrl& requesting_url,
                          bool user_gesture,
                          engine::GenericValue::Dict details,
                          StatusCallback callback);
  void RequestListWithDetails(engine::RenderFrameHost* frame,
                              const RequestDescription& description,
                              engine::GenericValue::Dict details,
                              StatusListCallback callback);
  // A synchronous check of `type` in the page of `frame` (null: none).
  bool CheckWithDetails(engine::PermissionType type,
                        engine::RenderFrameHost* frame,
                        const engine::CanonicalUrl& requesting_url,
                        engine::GenericValue::Dict details);

  // The engine's status queries: 0 granted, 1 denied.
  Status StatusForOrigins(engine::PermissionType type,
                          const engine::CanonicalUrl& requesting_url,
                          const engine::CanonicalUrl& embedding_url);
  // The origins as serialised origin texts ("https://host:port").
  Status ResultForOrigins(engine::PermissionType type,
                          const std::string& requesting_origin,
                          const std::string& embedding_origin);
  Status StatusForFrame(engine::PermissionType type,
                        engine::RenderFrameHost* frame,
                        bool include_device_status);
  Status StatusForWorker(engine::PermissionType type,
                         int32_t process_id,
                         const engine::CanonicalUrl& worker_url);
  Status StatusForEmbeddedRequester(engine::PermissionType type,
                                    engine::RenderFrameHost* frame,
                                    const std::string& requesting_origin);

  // Device permissions of the choosers (`context` holds the stored grants;
  // null: this manager's).
  bool CheckDevicePermission(engine::PermissionType type,
                             const std::string& origin,
                             const engine::GenericValue& device,
                             EmbedderBrowserContext* context);
  void GrantDevicePermission(engine::PermissionType type,
                             const std::string& origin,
                             const engine::GenericValue& device,
                             EmbedderBrowserContext* context);
  void RevokeDevicePermission(engine::PermissionType type,
                              const std::string& origin,
                              const engine::GenericValue& device,
                              EmbedderBrowserContext* context);
  std::vector<uint8_t> FilterProtectedUsbClasses(
      const std::vector<uint8_t>& classes);
  // Without a handler: `callback` runs at once with confirmed false.
  void ConfirmBluetoothPairing(const engine::GenericValue::Dict& details,
                               PairingCallback callback);

  // Tests: where the device and USB handlers' details objects are made
  // (default: the process's isolate, in its current context), and the
  // geolocation control told of granted locations (default: the main
  // parts').
  void SetIsolateForTesting(v8::Isolate* isolate) { isolate_ = isolate; }
  void SetGeolocationControlForTesting(engine::GeolocationControl* control) {
    geolocation_for_testing_ = control;
  }
  // Tests: the request ids still waiting.
  bool HasPendingRequestsForTesting() const {
    return pending_.HasLiveEntries();
  }

 private:
  class ResponseGuard;

  void OnHandlerResponse(int32_t id, size_t index, int32_t status);
  // The effects of granting `type` to the renderer process `process_id`.
  void ApplyGrantEffects(engine::PermissionType type, int32_t process_id);
  v8::Isolate* HandlerIsolate() const;

  EmbedderBrowserContext* const context_;
  PermissionRequestHandler request_handler_;
  PermissionCheckHandler check_handler_;
  DevicePermissionHandler device_handler_;
  ProtectedUsbHandler protected_usb_handler_;
  BluetoothPairingHandler bluetooth_pairing_handler_;
  PendingRequestMap pending_;
  v8::Isolate* isolate_ = nullptr;
  engine::GeolocationControl* geolocation_for_testing_ = nullptr;
  engine::WeakPtrFactory<EmbedderPermissionManager> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_EMBEDDER_PERMISSION_MANAGER_H_

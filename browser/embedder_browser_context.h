// EmbedderBrowserContext: the browser context of one session partition, with
// its storage directory, preferences, cache settings, user agent and the
// per-partition services; and the process-wide map that keeps every context
// for the life of the main process.
#ifndef BROWSER_EMBEDDER_BROWSER_CONTEXT_H_
#define BROWSER_EMBEDDER_BROWSER_CONTEXT_H_

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"
#include "engine/base/ref_counted.h"
#include "engine/base/values.h"
#include "engine/content/browser/browser_context.h"
#include "engine/content/common/media_stream_request.h"

namespace engine {
class InMemoryPrefStore;
class PrefService;
class ZoomLevelDelegate;
}  // namespace engine

namespace vornelle {

class CookieChangeNotifier;
class EmbedderDownloadManagerDelegate;
class EmbedderPermissionManager;
class ProtocolRegistry;
class ProxyResolutionQueue;
class SessionPreferences;
class WebViewManager;

// The key of the process-wide context map, ordered by kind, then text, then
// in-memory (false first).
struct ContextMapKey {
  enum Kind : int32_t { kPartition = 0, kPath = 1 };

  int32_t kind = kPartition;
  // The partition name (kPartition; lower-cased for a persistent partition,
  // so that names differing only in letter case share one context, as they
  // share one directory) or the storage path as UTF-8 (kPath).
  std::string text;
  // Always false for kPath.
  bool in_memory = false;

  friend auto operator<=>(const ContextMapKey&, const ContextMapKey&) = default;
  friend bool operator==(const ContextMapKey&, const ContextMapKey&) = default;
};

// Contexts are created on demand by the lookups below and owned by the map
// until DestroyAll(); lookups never remove one. Main process, UI thread only.
//
// The per-partition services are created on first request and destroyed with
// the context, in the reverse order of creation of the fields below: the
// services go before the preferences, the cookie change notifier and the
// command-line preference store.
class EmbedderBrowserContext : public engine::BrowserContext {
 public:
  // Options dictionary key: a boolean that enables or disables the HTTP
  // cache, over the switch.
  static constexpr char kCacheOptionKey[] = "cache";
  // Folder under the session-data directory that holds the named persistent
  // partitions.
  static constexpr char kPartitionsFolderName[] = "Partitions";
  static constexpr char kPreferencesFileName[] = "Preferences";

  // The context of (partition, in_memory), created with |options| when
  // absent; the options of a later lookup of an existing context are
  // ignored. The empty name is the default partition.
  static EmbedderBrowserContext* FromPartition(
      std::string_view partition,
      bool in_memory,
      engine::GenericValue::Dict options = {});
  static EmbedderBrowserContext* GetDefault(
      engine::GenericValue::Dict options = {});
  // The (persistent) context whose data lives in |path|.
  static EmbedderBrowserContext* FromPath(
      const engine::NativePath& path,
      engine::GenericValue::Dict options = {});
  // Every context, in key order.
  static std::vector<EmbedderBrowserContext*> GetAll();
  // Whether |context| is one of the map's contexts.
  static bool IsLive(const engine::BrowserContext* context);
  // Destroys every context, the default one last. The browser main parts'
  // shutdown step.
  static void DestroyAll();

  // The map key of a partition lookup.
  static ContextMapKey KeyForPartition(std::string_view partition,
                                       bool in_memory);
  // The directory name of a persistent partition under the partitions
  // folder: the name lower-cased and escaped as a URL path would be; in
  // addition "/" is escaped and a name of dots alone has its dots escaped,
  // so the result is always one path component inside the folder.
  static std::string PartitionDirectoryName(std::string_view partition);

  EmbedderBrowserContext(const EmbedderBrowserContext&) = delete;
  EmbedderBrowserContext& operator=(const EmbedderBrowserContext&) = delete;
  ~EmbedderBrowserContext() override;

  // engine::BrowserContext:
  engine::NativePath GetPath() const override;
  bool IsOffTheRecord() const override;
  // A PartitionZoomLevelStore over this context's preferences.
  std::unique_ptr<engine::ZoomLevelDelegate> CreateZoomLevelDelegate(
      const engine::NativePath& partition_path) override;

  bool IsInMemory() const { return key_.in_memory; }
  const ContextMapKey& key() const { return key_; }

  // The override when one was set (even an empty one), else the browser
  // client's user agent (empty without a client).
  std::string GetUserAgent() const;
  const std::optional<std::string>& user_agent_override() const {
    return user_agent_;
  }
  void SetUserAgent(std::string_view user_agent) { user_agent_ = user_agent; }

  bool cache_enabled() const { return cache_enabled_; }
  // 0 lets the network layer choose.
  int cache_max_size() const { return cache_max_size_; }

  engine::PrefService* prefs() const { return prefs_.get(); }
  engine::InMemoryPrefStore* in_memory_pref_store() const {
    return in_memory_pref_store_.get();
  }
  CookieChangeNotifier* cookie_change_notifier() const {
    return cookie_change_notifier_.get();
  }
  ProtocolRegistry* protocol_registry() const {
    return protocol_registry_.get();
  }
  SessionPreferences* session_preferences() const {
    return session_preferences_.get();
  }

  // Created on first request.
  EmbedderPermissionManager* GetPermissionManager();
  // Decides the pages' display-capture requests (getDisplayMedia); empty:
  // none, such requests are not supported.
  using DisplayMediaRequestHandler =
      engine::RepeatingCallback<void(const engine::MediaStreamRequest& request,
                                     engine::MediaResponseCallback callback)>;
  const DisplayMediaRequestHandler& display_media_request_handler() const {
    return display_media_request_handler_;
  }
  void SetDisplayMediaRequestHandler(DisplayMediaRequestHandler handler) {
    display_media_request_handler_ = std::move(handler);
  }
  EmbedderDownloadManagerDelegate* GetDownloadManagerDelegate();
  WebViewManager* GetWebViewManager();
  engine::scoped_refptr<ProxyResolutionQueue> GetProxyResolutionQueue();

  // Device grants: descriptions of the devices an origin was allowed to use,
  // per device permission kind, stored for the session. A description is a
  // dictionary the device choosers write; see DeviceMatchesGrant.
  static constexpr int32_t kSerialPermissionKind = 47;
  static constexpr int32_t kHidPermissionKind = 48;
  static constexpr int32_t kUsbPermissionKind = 49;
  static constexpr char kDeviceVendorIdKey[] = "vendorId";
  static constexpr char kDeviceProductIdKey[] = "productId";
  static constexpr char kDeviceSerialNumberKey[] = "serialNumber";
  static constexpr char kDeviceInstanceIdKey[] = "deviceInstanceId";

  // Appends a copy of |device| under (kind, origin); granting twice lists it
  // twice.
  void AddDeviceGrant(const std::string& origin,
                      const engine::GenericValue::Dict& device,
                      int32_t kind);
  // Removes every description under (kind, origin) that matches |device|,
  // keeping the order of the rest.
  void RemoveDeviceGrants(const std::string& origin,
                          const engine::GenericValue::Dict& device,
                          int32_t kind);
  bool HasDeviceGrant(const std::string& origin,
                      const engine::GenericValue::Dict& device,
                      int32_t kind) const;
  // HID and USB: vendor and product ids equal as optional integers (both
  // absent counts as equal) and the serial number present in both and equal.
  // Serial: the device instance id present in both and equal. Other kinds
  // never match.
  static bool DeviceMatchesGrant(const engine::GenericValue::Dict& device,
                                 const engine::GenericValue::Dict& granted,
                                 int32_t kind);

 private:
  EmbedderBrowserContext(ContextMapKey key, engine::GenericValue::Dict options);

  static EmbedderBrowserContext* FromKey(ContextMapKey key,
                                         engine::GenericValue::Dict options);
  void InitPreferences();

  const ContextMapKey key_;
  // Fields in creation-table order; destroyed in reverse.
  engine::scoped_refptr<engine::InMemoryPrefStore> in_memory_pref_store_;
  std::unique_ptr<CookieChangeNotifier> cookie_change_notifier_;
  std::unique_ptr<engine::PrefService> prefs_;
  std::unique_ptr<EmbedderDownloadManagerDelegate> download_manager_delegate_;
  std::unique_ptr<WebViewManager> web_view_manager_;
  std::unique_ptr<EmbedderPermissionManager> permission_manager_;
  engine::scoped_refptr<ProxyResolutionQueue> proxy_resolution_queue_;
  engine::scoped_refptr<SessionPreferences> session_preferences_;
  std::unique_ptr<ProtocolRegistry> protocol_registry_;
  std::optional<std::string> user_agent_;
  DisplayMediaRequestHandler display_media_request_handler_;
  engine::NativePath path_;
  bool cache_enabled_ = true;
  int cache_max_size_ = 0;
  // kind -> origin -> descriptions, in grant order.
  std::map<int32_t,
           std::map<std::string, std::vector<engine::GenericValue::Dict>>>
      device_grants_;
};

}  // namespace vornelle

#endif  // BROWSER_EMBEDDER_BROWSER_CONTEXT_H_

// Browser contexts: the process-wide map, construction, preferences and the
// per-partition services.
#include "browser/embedder_browser_context.h"

#include <map>
#include <utility>

#include "browser/cookie_change_notifier.h"
#include "browser/embedder_browser_client.h"
#include "browser/embedder_download_manager_delegate.h"
#include "browser/embedder_permission_manager.h"
#include "browser/net/protocol_registry.h"
#include "browser/net/proxy_resolution_queue.h"
#include "browser/partition_zoom_level_store.h"
#include "browser/session_preferences.h"
#include "browser/web_view_manager.h"
#include "common/embedder_path_keys.h"
#include "engine/base/base_paths.h"
#include "engine/base/check.h"
#include "engine/base/command_line.h"
#include "engine/base/in_memory_pref_store.h"
#include "engine/base/json_pref_store.h"
#include "engine/base/logging.h"
#include "engine/base/no_destructor.h"
#include "engine/base/path_service.h"
#include "engine/base/pref_registry.h"
#include "engine/base/pref_service.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/string_util.h"
#include "engine/base/system_locale.h"
#include "engine/base/thread_pool.h"
#include "engine/base/thread_restrictions.h"
#include "engine/content/browser/spellcheck_languages.h"

namespace vornelle {
namespace {

// The engine's switches that disable the HTTP cache and set its size limit
// in bytes.
constexpr char kDisableHttpCacheSwitch[] = "disable-http-cache";
constexpr char kDiskCacheSizeSwitch[] = "disk-cache-size";

// Preferences every context registers itself; the components that own them
// (file dialogs, downloads, the developer tools, spell checking) read them.
constexpr char kSelectFileLastDirectoryPref[] = "selectfile.last_directory";
constexpr char kDownloadDefaultDirectoryPref[] = "download.default_directory";
constexpr char kDevToolsFileSystemPathsPref[] = "devtools.file_system_paths";
constexpr char kSpellCheckDictionariesPref[] = "spellcheck.dictionaries";
constexpr char kSpellCheckDictionaryBaseUrlPref[] =
    "spellcheck.dictionary_base_url";

using ContextMap =
    std::map<ContextMapKey, std::unique_ptr<EmbedderBrowserContext>>;

ContextMap& GetContextMap() {
  static engine::NoDestructor<ContextMap> map;
  return *map;
}

// Whether |c| is written as it is in a URL path; everything else (controls,
// space, delimiters, "%", non-ASCII bytes) is percent-escaped.
bool IsPathSafe(unsigned char c) {
  if (c < 0x21 || c >= 0x7f)
    return false;
  switch (c) {
    case '"':
    case '#':
    case '%':
    case '<':
    case '>':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
    // Not escaped in a URL path, but here it would open a subdirectory or
    // climb out of the partitions folder.
    case '/':
      return false;
    default:
      return true;
  }
}

void AppendEscaped(unsigned char c, std::string* out) {
  out->push_back('%');
  out->append(engine::HexEncode(&c, 1));
}

const engine::ProcessCommandLine* CurrentCommandLine() {
  return engine::ProcessCommandLine::InitializedForCurrentProcess()
             ? engine::ProcessCommandLine::ForCurrentProcess()
             : nullptr;
}

}  // namespace

// static
ContextMapKey EmbedderBrowserContext::KeyForPartition(
    std::string_view partition,
    bool in_memory) {
  // A persistent partition's directory is named after its lower-cased name:
  // two spellings of one name must be one context, or two preference stores
  // would write one file.
  return ContextMapKey{
      ContextMapKey::kPartition,
      in_memory ? std::string(partition) : engine::ToLowerASCII(partition),
      in_memory};
}

// static
std::string EmbedderBrowserContext::PartitionDirectoryName(
    std::string_view partition) {
  std::string lowered = engine::ToLowerASCII(partition);
  std::string result;
  result.reserve(lowered.size());
  for (unsigned char c : lowered) {
    if (IsPathSafe(c))
      result.push_back(static_cast<char>(c));
    else
      AppendEscaped(c, &result);
  }
  if (result == "." || result == "..") {
    std::string dots;
    for (size_t i = 0; i < result.size(); ++i)
      AppendEscaped('.', &dots);
    result = std::move(dots);
  }
  return result;
}

// static
EmbedderBrowserContext* EmbedderBrowserContext::FromKey(
    ContextMapKey key,
    engine::GenericValue::Dict options) {
  ContextMap& map = GetContextMap();
  std::unique_ptr<EmbedderBrowserContext>& entry = map[key];
  if (!entry)
    entry.reset(new EmbedderBrowserContext(std::move(key), std::move(options)));
  return entry.get();
}

// static
EmbedderBrowserContext* EmbedderBrowserContext::FromPartition(
    std::string_view partition,
    bool in_memory,
    engine::GenericValue::Dict options) {
  return FromKey(KeyForPartition(partition, in_memory), std::move(options));
}

// static
EmbedderBrowserContext* EmbedderBrowserContext::GetDefault(
    engine::GenericValue::Dict options) {
  return FromPartition(std::string_view(), false, std::move(options));
}

// static
EmbedderBrowserContext* EmbedderBrowserContext::FromPath(
    const engine::NativePath& path,
    engine::GenericValue::Dict options) {
  return FromKey(
      ContextMapKey{ContextMapKey::kPath, path.AsUTF8Unsafe(), false},
      std::move(options));
}

// static
std::vector<EmbedderBrowserContext*> EmbedderBrowserContext::GetAll() {
  std::vector<EmbedderBrowserContext*> result;
  for (const auto& [key, context] : GetContextMap()) {
    if (context)
      result.push_back(context.get());
  }
  return result;
}

// static
bool EmbedderBrowserContext::IsLive(const engine::BrowserContext* context) {
  if (!context)
    return false;
  for (const auto& [key, live] : GetContextMap()) {
    if (live.get() == context)
      return true;
  }
  return false;
}

// static
void EmbedderBrowserContext::DestroyAll() {
  ContextMap& map = GetContextMap();
  std::unique_ptr<EmbedderBrowserContext> default_context;
  auto it = map.find(KeyForPartition(std::string_view(), false));
  if (it != map.end()) {
    default_context = std::move(it->second);
    map.erase(it);
  }
  // A context's teardown may look the map up (IsLive): take the others out
  // one at a time, in key order, before destroying each.
  while (!map.empty()) {
    std::unique_ptr<EmbedderBrowserContext> context =
        std::move(map.begin()->second);
    map.erase(map.begin());
    context.reset();
  }
  default_context.reset();
}

EmbedderBrowserContext::EmbedderBrowserContext(
    ContextMapKey key,
    engine::GenericValue::Dict options)
    : key_(std::move(key)),
      in_memory_pref_store_(
          engine::MakeRefCounted<engine::InMemoryPrefStore>()),
      session_preferences_(engine::MakeRefCounted<SessionPreferences>()),
      protocol_registry_(std::make_unique<ProtocolRegistry>()) {
  SessionPreferences::AttachTo(this, session_preferences_);

  const engine::ProcessCommandLine* command_line = CurrentCommandLine();
  cache_enabled_ =
      !(command_line && command_line->HasSwitch(kDisableHttpCacheSwitch));
  if (std::optional<bool> cache = options.FindBool(kCacheOptionKey))
    cache_enabled_ = *cache;
  if (command_line && command_line->HasSwitch(kDiskCacheSizeSwitch)) {
    int size = 0;
    // A value that does not parse, or a negative one, leaves the choice to
    // the network layer.
    if (engine::StringToInt(
            command_line->GetSwitchValueASCII(kDiskCacheSizeSwitch), &size) &&
        size > 0) {
      cache_max_size_ = size;
    }
  }

  if (key_.kind == ContextMapKey::kPath) {
    path_ = engine::NativePath::FromUTF8Unsafe(key_.text);
  } else {
    // Without a data directory the path stays empty (and the preferences in
    // memory, see InitPreferences).
    if (engine::PathService::Get(DIR_SESSION_DATA, &path_) && !key_.in_memory &&
        !key_.text.empty()) {
      path_ = path_.Append(kPartitionsFolderName)
                  .Append(PartitionDirectoryName(key_.text));
    }
  }

  InitPreferences();
  cookie_change_notifier_ = std::make_unique<CookieChangeNotifier>(this);
}

EmbedderBrowserContext::~EmbedderBrowserContext() {
  NotifyWillBeDestroyed();
  DestroyKeyedServices();
  ShutdownStoragePartitions();
  // The fields go in reverse order from here: services first, then the
  // preferences (whose destructor starts the pending write), the cookie
  // change notifier and the command-line store.
}

engine::NativePath EmbedderBrowserContext::GetPath() const {
  return path_;
}

bool EmbedderBrowserContext::IsOffTheRecord() const {
  return key_.in_memory;
}

std::unique_ptr<engine::ZoomLevelDelegate>
EmbedderBrowserContext::CreateZoomLevelDelegate(
    const engine::NativePath& partition_path) {
  return std::make_unique<PartitionZoomLevelStore>(prefs_.get(),
                                                   partition_path);
}

std::string EmbedderBrowserContext::GetUserAgent() const {
  if (user_agent_)
    return *user_agent_;
  EmbedderBrowserClient* client = EmbedderBrowserClient::Get();
  return client ? client->GetUserAgent() : std::string();
}

void EmbedderBrowserContext::InitPreferences() {
  // An in-memory context shares its directory with the default context: its
  // preferences stay in memory too, so that the two never write one file.
  // Without an absolute directory (the path service could not name the data
  // directory, or a path context was given a relative path) nothing is
  // written either, rather than a file in the working directory.
  engine::scoped_refptr<engine::PersistentPrefStore> user_store;
  if (key_.in_memory || !path_.IsAbsolute()) {
    if (!key_.in_memory) {
      LOG(ERROR) << "no absolute storage directory (\"" << path_.value()
                 << "\"): preferences stay in memory";
    }
    user_store = engine::MakeRefCounted<engine::InMemoryPrefStore>();
  } else {
    // The thread pool shuts down right after the last commit (post-main-loop
    // step): the writes must finish all the same.
    user_store = engine::MakeRefCounted<engine::JsonPrefStore>(
        path_.Append(kPreferencesFileName),
        engine::ThreadPool::CreateSequencedTaskRunner(
            {engine::MayBlock(),
             engine::TaskShutdownBehavior::kBlockShutdown}));
  }
  {
    engine::ScopedAllowBlocking allow_blocking;
    // A missing or unreadable file gives empty preferences; the store never
    // overwrites a file it could not read (see JsonPrefStore).
    user_store->ReadPrefs();
  }

  auto registry = engine::MakeRefCounted<engine::PrefRegistry>();
  registry->RegisterFilePathPref(kSelectFileLastDirectoryPref,
                                 engine::NativePath());
  engine::NativePath downloads;
  engine::PathService::Get(engine::DIR_DEFAULT_DOWNLOADS, &downloads);
  registry->RegisterFilePathPref(kDownloadDefaultDirectoryPref, downloads);
  registry->RegisterDictionaryPref(kDevToolsFileSystemPathsPref);
  // The developer tools, media devices, zoom, accessibility and extensions
  // register their preferences here as they are built; so do the keyed
  // services. Spell checking registers its list.
  registry->RegisterListPref(kSpellCheckDictionariesPref);
  PartitionZoomLevelStore::RegisterPreferences(registry.get());

  // The extension layer comes with extensions support.
  prefs_ = std::make_unique<engine::PrefService>(
      registry, std::move(user_store), in_memory_pref_store_);

  if (prefs_->GetList(kSpellCheckDictionariesPref).empty()) {
    std::string language =
        engine::MatchSpellcheckLanguage(engine::GetSystemLocale());
    if (!language.empty()) {
      engine::GenericValue::List languages;
      languages.Append(language);
      prefs_->SetList(kSpellCheckDictionariesPref, std::move(languages));
    }
  }
  registry->RegisterStringPref(kSpellCheckDictionaryBaseUrlPref, "");
}

EmbedderPermissionManager* EmbedderBrowserContext::GetPermissionManager() {
  if (!permission_manager_)
    permission_manager_ = std::make_unique<EmbedderPermissionManager>(this);
  return permission_manager_.get();
}

EmbedderDownloadManagerDelegate*
EmbedderBrowserContext::GetDownloadManagerDelegate() {
  if (!download_manager_delegate_) {
    download_manager_delegate_ =
        std::make_unique<EmbedderDownloadManagerDelegate>(GetDownloadManager());
  }
  return download_manager_delegate_.get();
}

WebViewManager* EmbedderBrowserContext::GetWebViewManager() {
  if (!web_view_manager_)
    web_view_manager_ = std::make_unique<WebViewManager>();
  return web_view_manager_.get();
}

engine::scoped_refptr<ProxyResolutionQueue>
EmbedderBrowserContext::GetProxyResolutionQueue() {
  if (!proxy_resolution_queue_)
    proxy_resolution_queue_ =
        engine::MakeRefCounted<ProxyResolutionQueue>(this);
  return proxy_resolution_queue_;
}

void EmbedderBrowserContext::AddDeviceGrant(
    const std::string& origin,
    const engine::GenericValue::Dict& device,
    int32_t kind) {
  device_grants_[kind][origin].push_back(device.Clone());
}

void EmbedderBrowserContext::RemoveDeviceGrants(
    const std::string& origin,
    const engine::GenericValue::Dict& device,
    int32_t kind) {
  auto by_kind = device_grants_.find(kind);
  if (by_kind == device_grants_.end())
    return;
  auto by_origin = by_kind->second.find(origin);
  if (by_origin == by_kind->second.end())
    return;
  std::erase_if(by_origin->second,
                [&](const engine::GenericValue::Dict& granted) {
                  return DeviceMatchesGrant(device, granted, kind);
                });
}

bool EmbedderBrowserContext::HasDeviceGrant(
    const std::string& origin,
    const engine::GenericValue::Dict& device,
    int32_t kind) const {
  auto by_kind = device_grants_.find(kind);
  if (by_kind == device_grants_.end())
    return false;
  auto by_origin = by_kind->second.find(origin);
  if (by_origin == by_kind->second.end())
    return false;
  for (const engine::GenericValue::Dict& granted : by_origin->second) {
    if (DeviceMatchesGrant(device, granted, kind))
      return true;
  }
  return false;
}

// static
bool EmbedderBrowserContext::DeviceMatchesGrant(
    const engine::GenericValue::Dict& device,
    const engine::GenericValue::Dict& granted,
    int32_t kind) {
  auto same_text = [&](const char* key) {
    const std::string* a = device.FindString(key);
    const std::string* b = granted.FindString(key);
    return a && b && *a == *b;
  };
  switch (kind) {
    case kHidPermissionKind:
    case kUsbPermissionKind:
      return device.FindInt(kDeviceVendorIdKey) ==
                 granted.FindInt(kDeviceVendorIdKey) &&
             device.FindInt(kDeviceProductIdKey) ==
                 granted.FindInt(kDeviceProductIdKey) &&
             same_text(kDeviceSerialNumberKey);
    case kSerialPermissionKind:
      return same_text(kDeviceInstanceIdKey);
    default:
      return false;
  }
}

}  // namespace vornelle

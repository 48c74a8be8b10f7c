/*
 * Keeps one process-wide map from object URL to blob. A read and a single revoke take the same
 * path: cut the fragment off the given URL, find the rest in the map, then let the stored origin
 * and owner decide. Each entry point holds the one lock across its whole use of the map, so an
 * iterator it found stays valid until it is done.
 */
#include "engine/content/renderer/dom_blob_url_store.h"

#include <map>
#include <mutex>
#include <utility>

namespace engine {
namespace {

struct StoredBlob {
  const void* owner = nullptr;
  std::string origin;
  DomBlobUrlEntry entry;
};

struct Store {
  std::mutex lock;
  // The transparent std::less<> lets find() take a string_view without building a std::string.
  std::map<std::string, StoredBlob, std::less<>> urls;
};

// Allocated once and never deleted, so no destructor at exit can pull the map from under a running
// thread.
Store& TheStore() {
  static Store* store = new Store();
  return *store;
}

std::string_view WithoutFragment(std::string_view url) {
  const size_t hash = url.find('#');
  return hash == std::string_view::npos ? url : url.substr(0, hash);
}

bool MayUse(const StoredBlob& stored,
            const void* owner,
            const std::string& origin) {
  if (stored.origin != origin)
    return false;
  return origin != "null" || stored.owner == owner;
}

}  // namespace

std::string RegisterBlobUrl(const void* owner,
                            const std::string& origin,
                            const std::string& uuid,
                            DomBlobUrlEntry entry) {
  std::string url = "blob:" + origin + "/" + uuid;
  Store& store = TheStore();
  std::lock_guard<std::mutex> hold(store.lock);
  // A repeated origin and uuid replaces the earlier entry.
  store.urls[url] = StoredBlob{owner, origin, std::move(entry)};
  return url;
}

void RevokeBlobUrl(const void* owner,
                   const std::string& origin,
                   std::string_view url) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> hold(store.lock);
  auto it = store.urls.find(WithoutFragment(url));
  if (it != store.urls.end() && MayUse(it->second, owner, origin))
    store.urls.erase(it);
}

void RevokeBlobUrlsOf(const void* owner) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> hold(store.lock);
  for (auto it = store.urls.begin(); it != store.urls.end();) {
    if (it->second.owner == owner)
      it = store.urls.erase(it);
    else
      ++it;
  }
}

bool LookUpBlobUrl(const void* reader,
                   const std::string& origin,
                   std::string_view url,
                   DomBlobUrlEntry* entry) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> hold(store.lock);
  auto it = store.urls.find(WithoutFragment(url));
  // On false, *entry is left as it was.
  if (it == store.urls.end() || !MayUse(it->second, reader, origin))
    return false;
  *entry = it->second.entry;
  return true;
}

}  // namespace engine

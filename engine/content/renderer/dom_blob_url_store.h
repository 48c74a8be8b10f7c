// The renderer's store of object URLs: URL.createObjectURL files a Blob's
// bytes under "blob:<origin>/<uuid>", and fetch and XMLHttpRequest of such
// a URL read them back when the reading document is of the same origin.
//
// A URL lives until its document revokes it or the script context that made
// it goes (DomScriptContext drops its URLs when it is destroyed). URLs made
// by documents of opaque origins ("null") are readable from the context that
// made them only, since two opaque origins are never the same.
//
// Threading: any thread; the store is guarded by a lock (dedicated workers
// may share it with the main thread).
#ifndef ENGINE_CONTENT_RENDERER_DOM_BLOB_URL_STORE_H_
#define ENGINE_CONTENT_RENDERER_DOM_BLOB_URL_STORE_H_

#include <memory>
#include <string>
#include <string_view>

namespace engine {

// A stored Blob: its bytes (shared, never copied per read) and type.
struct DomBlobUrlEntry {
  std::shared_ptr<const std::string> bytes;
  std::string type;
};

// Files the bytes under a new URL of `origin` (serialised; "null" for an
// opaque one) made by the script context `owner`, and returns the URL.
// `uuid` is the URL's unique part.
std::string RegisterBlobUrl(const void* owner,
                            const std::string& origin,
                            const std::string& uuid,
                            DomBlobUrlEntry entry);

// Removes `url` when `origin` made it (and, for "null", the same `owner`);
// anything else is ignored.
void RevokeBlobUrl(const void* owner,
                   const std::string& origin,
                   std::string_view url);

// Removes every URL `owner` made.
void RevokeBlobUrlsOf(const void* owner);

// The entry of `url` (its fragment ignored) for a reader of `origin` in the
// context `reader`; false when there is none, it was revoked or another
// origin made it.
bool LookUpBlobUrl(const void* reader,
                   const std::string& origin,
                   std::string_view url,
                   DomBlobUrlEntry* entry);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_BLOB_URL_STORE_H_

// Web storage and cookies of a window: `localStorage` and `sessionStorage`
// (Storage: length, key, getItem, setItem, removeItem, clear, and the items
// as named properties), the `storage` event (StorageEvent: key, oldValue,
// newValue, url, storageArea) and `document.cookie`.
//
// The window's client (DomWindowClient) holds the document's copy of each
// area, loaded from the main process with one waiting call on first use;
// changes apply to the copy at once and go to the main process in order
// without waiting. A document of an opaque origin, or without a client, has
// no storage: reading `localStorage` throws a SecurityError, and its
// cookie reads answer "".
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_STORAGE_H_
#define ENGINE_CONTENT_RENDERER_DOM_STORAGE_H_

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/callback.h"
#include "engine/content/common/storage_area_map.h"
#include "engine/content/interfaces/frame_storage_messages.h"
#include "engine/content/renderer/dom_exception.h"
#include "v8.h"

namespace engine {

// The document's copy of one storage area.
class DomStorageArea {
 public:
  using Sender = RepeatingCallback<void(StorageChangeRecord)>;

  DomStorageArea(StorageAreaKind kind,
                 std::string storage_key,
                 std::vector<StorageItemRecord> items,
                 Sender send);
  DomStorageArea(const DomStorageArea&) = delete;
  DomStorageArea& operator=(const DomStorageArea&) = delete;
  ~DomStorageArea();

  StorageAreaKind kind() const { return kind_; }
  size_t length() const { return map_.size(); }
  // The key at `index` in the area's order, or null.
  const std::u16string* Key(size_t index) const;
  const std::u16string* Get(const std::u16string& key) const {
    return map_.Get(key);
  }
  const StorageAreaMap& map() const { return map_; }
  // QuotaExceededError when the area would hold more than its quota.
  DomStatus Set(const std::u16string& key, const std::u16string& value);
  void Remove(const std::u16string& key);
  void Clear();
  // Another page's change, told by the main process.
  void ApplyRemoteChange(const StorageEventRecord& event);

 private:
  void Send(StorageChangeKind change,
            const std::u16string& key,
            const std::u16string& value);

  const StorageAreaKind kind_;
  const std::string storage_key_;
  const Sender send_;
  StorageAreaMap map_;
  // Where the last key() call stopped, so that a loop over the keys walks
  // the items once; cleared by every change.
  mutable std::optional<std::pair<
      size_t,
      std::map<std::u16string, std::u16string>::const_iterator>>
      key_cursor_;
};

// The Storage interface; adds `cookie` to Document's prototype.
v8::Local<v8::FunctionTemplate> MakeStorageTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> document);
// Adds localStorage and sessionStorage to a window's global template.
void AddDomStorageWindowMembers(v8::Isolate* isolate,
                                v8::Local<v8::ObjectTemplate> global);

// StorageEvent, inheriting from `event`.
v8::Local<v8::FunctionTemplate> MakeStorageEventTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> event);

// The window's Storage object of `kind` in `context` (made on first use),
// or empty when the document has no storage (nothing is thrown).
v8::MaybeLocal<v8::Object> GetStorageObject(v8::Local<v8::Context> context,
                                            StorageAreaKind kind);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_STORAGE_H_

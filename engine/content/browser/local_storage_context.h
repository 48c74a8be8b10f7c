// LocalStorageContext: the local storage of one storage partition, by
// storage key (origin), kept in the partition's second SQLite file; and
// SessionStorageNamespace, the session storage of one page.
#ifndef ENGINE_CONTENT_BROWSER_LOCAL_STORAGE_CONTEXT_H_
#define ENGINE_CONTENT_BROWSER_LOCAL_STORAGE_CONTEXT_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"
#include "engine/base/ref_counted.h"
#include "engine/base/sequence_checker.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/supports_user_data.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/common/storage_area_map.h"
#include "engine/content/interfaces/frame_storage_messages.h"

namespace engine {

class RenderFrameHostImpl;
class WebContents;

inline constexpr char kLocalStorageDatabaseFileName[] = "Local Storage";

// The frames whose documents hear about an area's changes: every frame that
// committed a document of an origin with storage registers, and is dropped
// once its host is gone.
class StorageEventFrames {
 public:
  StorageEventFrames();
  StorageEventFrames(const StorageEventFrames&) = delete;
  StorageEventFrames& operator=(const StorageEventFrames&) = delete;
  ~StorageEventFrames();

  void Add(RenderFrameHostImpl* frame);
  // The live frames, in the order they registered.
  std::vector<RenderFrameHostImpl*> Get();

 private:
  std::vector<WeakPtr<RenderFrameHostImpl>> frames_;
};

// What applying a page's change did: whether the area changed, or it was
// over its quota (nothing changed), and the value the change replaced.
struct StorageChangeOutcome {
  StorageAreaMap::Result result = StorageAreaMap::Result::kUnchanged;
  std::optional<std::u16string> old_value;
};

// Applies `change` (its kind and storage key aside) to `area`.
StorageChangeOutcome ApplyStorageChange(StorageAreaMap& area,
                                        const StorageChangeRecord& change);

// Owned by its StoragePartition; UI thread. A persistent partition's areas
// are read from the database the first time a document opens them (on a
// sequence of the pool, the reply posted back); changes are applied here at
// once and written there in the order made. The file is opened on first
// use. An in-memory partition keeps its areas here only.
class LocalStorageContext {
 public:
  // In memory only when `database_path` is empty.
  explicit LocalStorageContext(NativePath database_path);
  LocalStorageContext(const LocalStorageContext&) = delete;
  LocalStorageContext& operator=(const LocalStorageContext&) = delete;
  // Waits until the changes handed to the database are written, so that a
  // context made next on the same file reads them.
  ~LocalStorageContext();

  // Runs `done` with the area of `storage_key` once it is loaded (at once
  // when it is). The area is valid during the call only.
  void OpenArea(const std::string& storage_key,
                OnceCallback<void(const StorageAreaMap&)> done);
  // Applies a page's change once the area is loaded, keeps it, and answers.
  void ChangeArea(const StorageChangeRecord& change,
                  OnceCallback<void(StorageChangeOutcome)> done);
  // Removes the items of `storage_key` (every area for an empty key);
  // `done` runs once that is on disk.
  void ClearStorageKey(const std::string& storage_key, OnceClosure done);
  // `done` runs once every change made so far is on disk.
  void Flush(OnceClosure done);

  StorageEventFrames& event_frames() { return event_frames_; }

 private:
  class Database;
  struct Area {
    Area() : map(kStorageAreaQuotaBytes) {}
    StorageAreaMap map;
    bool loaded = false;
    bool cleared_while_loading = false;
    std::vector<OnceCallback<void(StorageAreaMap&)>> waiting;
  };

  void WithArea(const std::string& storage_key,
                OnceCallback<void(StorageAreaMap&)> task);
  void OnAreaLoaded(const std::string& storage_key,
                    std::vector<StorageItemRecord> items);

  const bool in_memory_;
  scoped_refptr<SequencedTaskRunner> database_runner_;
  // Lives on `database_runner_`; made and destroyed in tasks posted there.
  std::unique_ptr<Database> database_;
  std::map<std::string, Area> areas_;
  StorageEventFrames event_frames_;
  SequenceChecker sequence_checker_;
  WeakPtrFactory<LocalStorageContext> weak_factory_{this};
};

// The session storage of one page (web contents): areas by origin, in
// memory, gone with the page. UI thread.
class SessionStorageNamespace : public SupportsUserData::Data {
 public:
  // The page's namespace, made on first use.
  static SessionStorageNamespace* For(WebContents* contents);

  SessionStorageNamespace();
  ~SessionStorageNamespace() override;

  StorageAreaMap& GetArea(const std::string& storage_key);
  StorageEventFrames& event_frames() { return event_frames_; }

 private:
  std::map<std::string, StorageAreaMap> areas_;
  StorageEventFrames event_frames_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_LOCAL_STORAGE_CONTEXT_H_

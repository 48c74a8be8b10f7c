// Local storage of a partition in its SQLite file, and session storage of a
// page.
#include "engine/content/browser/local_storage_context.h"

#include <sqlite3.h>

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/thread_pool.h"
#include "engine/base/waitable_event.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"

namespace engine {
namespace {

// Keeps each storage key's items in a map on the calling sequence and mirrors changes to SQLite on
// a second one. OpenArea and ChangeArea both go through WithArea, which runs its task at once on a
// loaded area or queues it until OnAreaLoaded has filled the map from Database::Load. Callers see
// the map; the database tasks trail behind it in the order posted. Flush, ClearStorageKey and the
// destructor depend on that order to come after earlier writes. Session storage uses the same kind
// of map with no database, attached to the page's contents.
const char kSessionStorageKey = 0;

// One statement, finalised when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
      statement_ = nullptr;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // Finalising null does nothing, so a statement that failed to prepare needs no check here.
  ~Statement() { sqlite3_finalize(statement_); }

  bool is_valid() const { return statement_ != nullptr; }
  sqlite3_stmt* get() const { return statement_; }
  void BindText(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the text need not outlive
    // the binding.
    sqlite3_bind_text(statement_, index, text.data(), int(text.size()),
                      SQLITE_TRANSIENT);
  }
  void BindUtf16(int index, const std::u16string& text) {
    // A zero-length blob binds as an empty blob, not NULL, with a non-null
    // pointer.
    static const char16_t kEmpty = 0;
    sqlite3_bind_blob(statement_, index, text.empty() ? &kEmpty : text.data(),
                      int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
  }
  std::u16string ColumnUtf16(int index) const {
    // The blob is fetched before its size, the order SQLite documents for this pair of calls. An
    // empty blob comes back as a null pointer, which the check below turns into an empty string.
    const void* data = sqlite3_column_blob(statement_, index);
    const int bytes = sqlite3_column_bytes(statement_, index);
    if (!data || bytes <= 0)
      return std::u16string();
    // The division rounds down, so a stray odd byte is dropped: 5 bytes give 2 code units, and 4
    // bytes are copied.
    std::u16string text(size_t(bytes) / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    return text;
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

// The database file, on its sequence. Opened on first use; a file that
// cannot be opened or read leaves the partition's local storage in memory
// for the session (logged).
class LocalStorageContext::Database {
 public:
  explicit Database(NativePath path) : path_(std::move(path)) {}
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() { sqlite3_close(db_); }

  // Gives an empty list both for a key without rows and when the file or the statement cannot be
  // used, so the area starts empty either way.
  std::vector<StorageItemRecord> Load(const std::string& storage_key) {
    std::vector<StorageItemRecord> items;
    if (!Open())
      return items;
    Statement select(db_,
                     "SELECT key, value FROM items WHERE storage_key = ?");
    if (!select.is_valid())
      return items;
    select.BindText(1, storage_key);
    while (sqlite3_step(select.get()) == SQLITE_ROW)
      items.push_back({select.ColumnUtf16(0), select.ColumnUtf16(1)});
    return items;
  }

  void Set(const std::string& storage_key,
           const std::u16string& key,
           const std::u16string& value) {
    if (!Open())
      return;
    // REPLACE acts through the primary key (storage_key, key): setting a key again overwrites its
    // row instead of adding a second one.
    Statement insert(db_,
                     "INSERT OR REPLACE INTO items (storage_key, key, value) "
                     "VALUES (?, ?, ?)");
    if (!insert.is_valid())
      return;
    insert.BindText(1, storage_key);
    insert.BindUtf16(2, key);
    insert.BindUtf16(3, value);
    Step(insert);
  }

  void Remove(const std::string& storage_key, const std::u16string& key) {
    if (!Open())
      return;
    Statement remove(db_,
                     "DELETE FROM items WHERE storage_key = ? AND key = ?");
    if (!remove.is_valid())
      return;
    remove.BindText(1, storage_key);
    remove.BindUtf16(2, key);
    Step(remove);
  }

  // Every storage key for an empty one.
  void Clear(const std::string& storage_key) {
    if (!Open())
      return;
    Statement remove(db_, storage_key.empty()
                              ? "DELETE FROM items"
                              : "DELETE FROM items WHERE storage_key = ?");
    if (!remove.is_valid())
      return;
    // The statement that deletes everything has no parameter, so there is nothing to bind for an
    // empty key.
    if (!storage_key.empty())
      remove.BindText(1, storage_key);
    Step(remove);
  }

 private:
  bool Open() {
    // The file is tried once. After a success db_ answers; after a failure failed_ does, so later
    // calls return at once without another attempt or another log line.
    if (db_ || failed_)
      return db_ != nullptr;
    CreateDirectory(path_.DirName());
    // NOMUTEX drops SQLite's own locking of the connection, which is acceptable only while one
    // task at a time uses it. Calls into this class must therefore stay on its sequence.
    if (sqlite3_open_v2(path_.value().c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                            SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      Fail();
      return false;
    }
    // A lock held by another connection to the file is waited for up to 1000 ms before a statement
    // fails as busy.
    sqlite3_busy_timeout(db_, 1000);
    char* message = nullptr;
    if (sqlite3_exec(db_,
                     "CREATE TABLE IF NOT EXISTS items ("
                     "storage_key TEXT NOT NULL, key BLOB NOT NULL, "
                     "value BLOB NOT NULL, PRIMARY KEY (storage_key, key))",
                     nullptr, nullptr, &message) != SQLITE_OK) {
      // Fail() logs the connection's own error text, so the copy SQLite allocated for this call is
      // only freed.
      sqlite3_free(message);
      Fail();
      return false;
    }
    return true;
  }

  void Fail() {
    LOG(ERROR) << "Local storage kept in memory only: "
               << (db_ ? sqlite3_errmsg(db_) : "no database") << " ("
               << path_.value() << ")";
    // SQLite can hand out a handle even when opening fails, and that one must be closed too. The
    // close comes after the log line, which still reads the error text from the handle.
    sqlite3_close(db_);
    db_ = nullptr;
    failed_ = true;
  }

  // For statements that return no rows, SQLITE_DONE is the success code. A failure is logged and
  // not passed back, so the map keeps a change that the file did not take.
  void Step(const Statement& statement) {
    if (sqlite3_step(statement.get()) != SQLITE_DONE)
      LOG(ERROR) << "A local storage write failed: " << sqlite3_errmsg(db_);
  }

  const NativePath path_;
  sqlite3* db_ = nullptr;
  bool failed_ = false;
};

StorageEventFrames::StorageEventFrames() = default;
StorageEventFrames::~StorageEventFrames() = default;

void StorageEventFrames::Add(RenderFrameHostImpl* frame) {
  // A frame that commits several documents is listed once. Entries whose frame is gone compare as
  // null, so they never match a live frame, and they stay until the next Get().
  for (const WeakPtr<RenderFrameHostImpl>& known : frames_) {
    if (known.get() == frame)
      return;
  }
  frames_.push_back(frame->GetWeakPtr());
}

std::vector<RenderFrameHostImpl*> StorageEventFrames::Get() {
  std::vector<RenderFrameHostImpl*> live;
  std::vector<WeakPtr<RenderFrameHostImpl>> kept;
  // Collecting the live frames also prunes the list: with three entries of which the second is
  // dead, two are returned and the same two, in the same order, are kept.
  for (WeakPtr<RenderFrameHostImpl>& frame : frames_) {
    if (!frame)
      continue;
    live.push_back(frame.get());
    kept.push_back(std::move(frame));
  }
  frames_ = std::move(kept);
  return live;
}

StorageChangeOutcome ApplyStorageChange(StorageAreaMap& area,
                                        const StorageChangeRecord& change) {
  // Starts as kUnchanged with no old value. A clear leaves old_value unset, since it replaces no
  // single value.
  StorageChangeOutcome outcome;
  switch (change.change) {
    case StorageChangeKind::kSet:
      outcome.result = area.Set(change.key, change.value, &outcome.old_value);
      break;
    case StorageChangeKind::kRemove:
      outcome.result = area.Remove(change.key, &outcome.old_value);
      break;
    case StorageChangeKind::kClear:
      outcome.result = area.Clear();
      break;
  }
  return outcome;
}

LocalStorageContext::LocalStorageContext(NativePath database_path)
    : in_memory_(database_path.empty()) {
  if (in_memory_)
    return;
  // SQLite calls block on the disk, hence MayBlock. kBlockShutdown makes the pool finish writes
  // already posted before it shuts down, so they are not dropped.
  database_runner_ = ThreadPool::CreateSequencedTaskRunner(
      {MayBlock(), TaskShutdownBehavior::kBlockShutdown});
  database_ = std::make_unique<Database>(std::move(database_path));
}

LocalStorageContext::~LocalStorageContext() {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  if (!database_runner_)
    return;
  // Closed after the writes already posted; waited for, so that the next
  // context on the file (a browser context made again) reads them.
  WaitableEvent closed;
  // Ownership passes to the task below, because the database may still be in use on its sequence
  // until the writes ahead of that task have run.
  Database* database = database_.release();
  if (!database_runner_->PostTask(
          FROM_HERE, BindOnce(
                         [](Database* database, WaitableEvent* closed) {
                           delete database;
                           closed->Signal();
                         },
                         Unretained(database), Unretained(&closed)))) {
    // The pool has stopped: nothing runs on the sequence any more.
    delete database;
    return;
  }
  // The task holds a plain pointer to `closed` on this stack, so returning before the signal would
  // leave it dangling.
  closed.Wait();
}

void LocalStorageContext::OpenArea(
    const std::string& storage_key,
    OnceCallback<void(const StorageAreaMap&)> done) {
  WithArea(storage_key,
           BindOnce(
               [](OnceCallback<void(const StorageAreaMap&)> done,
                  StorageAreaMap& area) { std::move(done).Run(area); },
               std::move(done)));
}

void LocalStorageContext::ChangeArea(
    const StorageChangeRecord& change,
    OnceCallback<void(StorageChangeOutcome)> done) {
  WithArea(
      change.storage_key,
      BindOnce(
          [](WeakPtr<LocalStorageContext> self, StorageChangeRecord change,
             OnceCallback<void(StorageChangeOutcome)> done,
             StorageAreaMap& area) {
            // The map changes first, and only kChanged goes on to the file. A set that is over
            // quota, or one that changes nothing, costs no database task. `self` is tested before
            // the database is touched, as the task holds only a weak pointer to the context.
            StorageChangeOutcome outcome = ApplyStorageChange(area, change);
            if (outcome.result == StorageAreaMap::Result::kChanged && self &&
                self->database_runner_) {
              // The plain pointer stays valid in the posted task: the destructor deletes the
              // database in a task on the same sequence, which runs after this one.
              Database* database = self->database_.get();
              self->database_runner_->PostTask(
                  FROM_HERE,
                  BindOnce(
                      [](Database* database, const StorageChangeRecord& change) {
                        switch (change.change) {
                          case StorageChangeKind::kSet:
                            database->Set(change.storage_key, change.key,
                                          change.value);
                            break;
                          case StorageChangeKind::kRemove:
                            database->Remove(change.storage_key, change.key);
                            break;
                          case StorageChangeKind::kClear:
                            database->Clear(change.storage_key);
                            break;
                        }
                      },
                      Unretained(database), std::move(change)));
            }
            // Answers once the write is posted, not once it is done. A Flush() called from `done`
            // is therefore queued behind this write and covers it.
            std::move(done).Run(std::move(outcome));
          },
          weak_factory_.GetWeakPtr(), change, std::move(done)));
}

void LocalStorageContext::ClearStorageKey(const std::string& storage_key,
                                          OnceClosure done) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  for (auto& [key, area] : areas_) {
    if (!storage_key.empty() && key != storage_key)
      continue;
    // An area still loading has an empty map, so clearing it is not enough; the flag set below
    // makes OnAreaLoaded ignore the rows that were read.
    area.map.Clear();
    // What the database answers for a load already asked for is gone.
    if (!area.loaded)
      area.cleared_while_loading = true;
  }
  if (!database_runner_) {
    // Posted even though there is nothing to wait for, so `done` does not run inside this call, as
    // with a database.
    SequencedTaskRunner::GetCurrentDefault()->PostTask(FROM_HERE,
                                                       std::move(done));
    return;
  }
  // Queued behind the writes already posted, so it deletes their rows too, while changes made
  // after this call are written after it and stay.
  database_runner_->PostTaskAndReply(
      FROM_HERE,
      BindOnce(&Database::Clear, Unretained(database_.get()), storage_key),
      std::move(done));
}

void LocalStorageContext::Flush(OnceClosure done) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  if (!database_runner_) {
    SequencedTaskRunner::GetCurrentDefault()->PostTask(FROM_HERE,
                                                       std::move(done));
    return;
  }
  // The task is empty on purpose: its place in the queue is what counts. When its reply arrives,
  // every write posted earlier has run.
  database_runner_->PostTaskAndReply(FROM_HERE, BindOnce([] {}),
                                     std::move(done));
}

void LocalStorageContext::WithArea(const std::string& storage_key,
                                   OnceCallback<void(StorageAreaMap&)> task) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  // `made` is true only for the first request for a key, and that request starts the load. Three
  // calls before the reply give one Load and three waiting tasks, run later in call order.
  auto [it, made] = areas_.try_emplace(storage_key);
  Area& area = it->second;
  // Without a file there is nothing to read, so a new area counts as loaded at once and never
  // reaches the database runner, which is null here.
  if (made && in_memory_)
    area.loaded = true;
  if (area.loaded) {
    std::move(task).Run(area.map);
    return;
  }
  area.waiting.push_back(std::move(task));
  if (!made)
    return;
  // The reply is bound to a weak pointer, so it is dropped if the context is gone by then.
  database_runner_->PostTaskAndReplyWithResult(
      FROM_HERE,
      BindOnce(&Database::Load, Unretained(database_.get()), storage_key),
      BindOnce(&LocalStorageContext::OnAreaLoaded, weak_factory_.GetWeakPtr(),
               storage_key));
}

void LocalStorageContext::OnAreaLoaded(const std::string& storage_key,
                                       std::vector<StorageItemRecord> items) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  auto it = areas_.find(storage_key);
  if (it == areas_.end())
    return;
  Area& area = it->second;
  if (area.loaded)
    return;
  // The load was posted before the clear, so its rows may predate it. Putting them in the map
  // would bring back items that the clear removes from the file.
  if (!area.cleared_while_loading) {
    for (StorageItemRecord& item : items)
      area.map.Load(std::move(item.key), std::move(item.value));
  }
  // Both steps come before the tasks run. A task that asks for the same area again is then served
  // at once, instead of adding to the list while it is being walked.
  area.loaded = true;
  std::vector<OnceCallback<void(StorageAreaMap&)>> waiting =
      std::move(area.waiting);
  for (auto& task : waiting)
    std::move(task).Run(area.map);
}

// static
SessionStorageNamespace* SessionStorageNamespace::For(WebContents* contents) {
  // The address of the constant is the key, which makes it unique in the process whatever the
  // constant holds.
  auto* found = static_cast<SessionStorageNamespace*>(
      contents->GetUserData(&kSessionStorageKey));
  if (found)
    return found;
  auto made = std::make_unique<SessionStorageNamespace>();
  found = made.get();
  contents->SetUserData(&kSessionStorageKey, std::move(made));
  return found;
}

SessionStorageNamespace::SessionStorageNamespace() = default;
SessionStorageNamespace::~SessionStorageNamespace() = default;

StorageAreaMap& SessionStorageNamespace::GetArea(
    const std::string& storage_key) {
  // The quota is used only when the key is new; otherwise the existing area is returned.
  // References into a std::map survive later insertions, so adding other keys does not move an
  // area already handed out.
  return areas_.try_emplace(storage_key, kStorageAreaQuotaBytes)
      .first->second;
}

}  // namespace engine

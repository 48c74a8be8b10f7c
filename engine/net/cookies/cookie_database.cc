// The cookie store's SQLite file.
#include "engine/net/cookies/cookie_database.h"

#include <sqlite3.h>

#include <utility>

#include "engine/base/file_util.h"
#include "engine/base/logging.h"
#include "engine/base/string_number_conversions.h"

namespace engine {
namespace {

// clang-format off
constexpr const char* kCreateSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta("
    " key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS cookies("
    " domain BLOB NOT NULL, path BLOB NOT NULL, name BLOB NOT NULL,"
    " value BLOB NOT NULL, secure INTEGER NOT NULL, http_only INTEGER NOT NULL,"
    " same_site INTEGER NOT NULL, priority INTEGER NOT NULL,"
    " creation INTEGER NOT NULL, expiry INTEGER NOT NULL,"
    " last_access INTEGER NOT NULL, PRIMARY KEY(domain, path, name))",
};
// clang-format on

// A prepared statement, finalized when it goes.
class Statement {
 public:
  // The -1 makes SQLite read |sql| up to its terminating NUL. SQL that cannot be prepared, for
  // example because it names a missing table, leaves the pointer null; callers test is_valid()
  // before they bind or step.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
      statement_ = nullptr;
  }
  // Two copies would finalize the same handle twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // Finalizing null is a no-op, so an invalid statement needs no special case. sqlite3_close()
  // refuses a connection with live statements, so each Statement has to go before its connection
  // does.
  ~Statement() { sqlite3_finalize(statement_); }

  bool is_valid() const { return statement_ != nullptr; }
  sqlite3_stmt* get() const { return statement_; }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so |bytes| may change after the call. An empty
  // string binds as a zero-length blob, not NULL, which satisfies NOT NULL. Keys must be bound as
  // blobs for writing and deleting alike, since SQLite never finds a blob equal to a text.
  // Parameters count from 1, columns from 0.
  void BindBytes(int index, const std::string& bytes) {
    sqlite3_bind_blob(statement_, index, bytes.data(),
                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  void BindInt64(int index, int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
  }
  // The blob is fetched before its size, the order SQLite asks for. A zero-length blob comes back
  // as a null pointer, hence the empty string.
  std::string ColumnBytes(int index) const {
    const void* data = sqlite3_column_blob(statement_, index);
    int size = sqlite3_column_bytes(statement_, index);
    return data ? std::string(static_cast<const char*>(data),
                              static_cast<size_t>(size))
                : std::string();
  }
  int64_t ColumnInt64(int index) const {
    return sqlite3_column_int64(statement_, index);
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// The message belongs to SQLite's allocator, so it is copied into |error| and then freed with
// sqlite3_free(), which accepts null.
bool Execute(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
    return true;
  *error = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

// Inverse of TimeToColumn(). Both must keep the same epoch and unit, or the dates in existing
// files change meaning while the schema version still matches.
Time TimeFromColumn(int64_t microseconds) {
  return Time::FromDeltaSinceWindowsEpoch(
      TimeDelta::FromMicroseconds(microseconds));
}

int64_t TimeToColumn(Time time) {
  return time.ToDeltaSinceWindowsEpoch().InMicroseconds();
}

// Reads the file's cookies; false (with |error|) when it is not a cookie
// database of this schema. A row whose fields are out of range is skipped.
bool ReadCookies(sqlite3* db,
                 std::vector<CanonicalCookie>* cookies,
                 std::string* error) {
  // On a sound file quick_check returns the single row "ok"; otherwise its rows describe the
  // damage. A file that is not SQLite's at all fails in the prepare or the step.
  Statement check(db, "PRAGMA quick_check");
  if (!check.is_valid() || sqlite3_step(check.get()) != SQLITE_ROW ||
      check.ColumnBytes(0) != "ok") {
    *error =
        std::string("the file is not a sound database: ") + sqlite3_errmsg(db);
    return false;
  }
  {
    // A file that OpenFile() has just created has no tables yet. It counts as read, with no
    // cookies, and Open() goes on to create the schema.
    Statement tables(db,
                     "SELECT count(*) FROM sqlite_master WHERE type='table'");
    if (!tables.is_valid() || sqlite3_step(tables.get()) != SQLITE_ROW) {
      *error = sqlite3_errmsg(db);
      return false;
    }
    if (tables.ColumnInt64(0) == 0)
      return true;  // a new file
  }
  // Preparing fails when there is no meta table, which is how some other program's SQLite file is
  // turned down.
  Statement version(db, "SELECT value FROM meta WHERE key = ?");
  if (!version.is_valid()) {
    *error = "the file has no version table";
    return false;
  }
  sqlite3_bind_text(version.get(), 1, "version", -1, SQLITE_STATIC);
  // A missing row and any other number, older or newer, are refused alike. The step comes first
  // because a column may be read only while a row is current.
  if (sqlite3_step(version.get()) != SQLITE_ROW ||
      version.ColumnInt64(0) != CookieDatabase::kSchemaVersion) {
    *error = "the file's schema version is not " +
             NumberToString(CookieDatabase::kSchemaVersion);
    return false;
  }
  // The order of this list fixes the column indexes 0 to 10 used below.
  Statement select(db,
                   "SELECT domain, path, name, value, secure, http_only,"
                   " same_site, priority, creation, expiry, last_access"
                   " FROM cookies");
  if (!select.is_valid()) {
    *error =
        std::string("the cookie table cannot be read: ") + sqlite3_errmsg(db);
    return false;
  }
  int step;
  while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
    CanonicalCookie cookie;
    cookie.domain = select.ColumnBytes(0);
    cookie.path = select.ColumnBytes(1);
    cookie.name = select.ColumnBytes(2);
    cookie.value = select.ColumnBytes(3);
    cookie.secure = select.ColumnInt64(4) != 0;
    cookie.http_only = select.ColumnInt64(5) != 0;
    int64_t same_site = select.ColumnInt64(6);
    int64_t priority = select.ColumnInt64(7);
    // The range is tested on the full 64-bit values, before the casts to the enums. Narrowed
    // first, a stored 4294967296 would turn into 0 and pass.
    if (same_site < -1 || same_site > 2 || priority < 0 || priority > 2) {
      LOG(WARNING) << "Skipping a stored cookie with an unknown policy";
      continue;
    }
    cookie.same_site = static_cast<CookieSameSite>(same_site);
    cookie.priority = static_cast<CookiePriority>(priority);
    cookie.creation = TimeFromColumn(select.ColumnInt64(8));
    cookie.expiry = TimeFromColumn(select.ColumnInt64(9));
    cookie.last_access = TimeFromColumn(select.ColumnInt64(10));
    cookies->push_back(std::move(cookie));
  }
  // The loop ends on an error as well as at the last row. Rows read so far are then dropped, so a
  // partly read file counts as unreadable.
  if (step != SQLITE_DONE) {
    *error = std::string("reading the cookies failed: ") + sqlite3_errmsg(db);
    cookies->clear();
    return false;
  }
  return true;
}

bool CreateSchema(sqlite3* db, std::string* error) {
  if (!Execute(db, "PRAGMA journal_mode=WAL", error) ||
      !Execute(db, "BEGIN", error)) {
    return false;
  }
  for (const char* sql : kCreateSchema) {
    if (!Execute(db, sql, error)) {
      // A separate string, so that the rollback cannot replace the error that caused it.
      std::string ignored;
      Execute(db, "ROLLBACK", &ignored);
      return false;
    }
  }
  Statement version(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
  if (!version.is_valid()) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  sqlite3_bind_text(version.get(), 1, "version", -1, SQLITE_STATIC);
  version.BindInt64(2, CookieDatabase::kSchemaVersion);
  if (sqlite3_step(version.get()) != SQLITE_DONE) {
    *error = sqlite3_errmsg(db);
    std::string ignored;
    Execute(db, "ROLLBACK", &ignored);
    return false;
  }
  return Execute(db, "COMMIT", error);
}

sqlite3* OpenFile(const NativePath& path, std::string* error) {
  sqlite3* db = nullptr;
  // NOMUTEX leaves out the connection's own lock, so two threads must never use the handle at
  // once.
  int rc = sqlite3_open_v2(
      path.value().c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
      nullptr);
  // A failed open usually still yields a handle, which carries the message and must be closed. It
  // is null only when SQLite could not allocate it.
  if (rc != SQLITE_OK) {
    *error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  // Waits up to 1000 ms for another connection's lock before giving up with a busy error.
  sqlite3_busy_timeout(db, 1000);
  return db;
}

// Renames the file and its journals out of the way; the name it got, empty
// when it could not be moved.
NativePath MoveAside(const NativePath& path) {
  // Takes the first free number: with ".corrupt-1" present the file becomes ".corrupt-2". After
  // 999 the search gives up.
  for (int n = 1; n < 1000; ++n) {
    NativePath target(path.value() + ".corrupt-" + NumberToString(n));
    if (PathExists(target))
      continue;
    if (!Move(path, target))
      return NativePath();
    // SQLite finds these files by the database's name, so one left behind could be taken for the
    // fresh file's. Under "<path>.corrupt-1-wal" it still belongs to the moved database.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      NativePath journal(path.value() + suffix);
      if (PathExists(journal))
        Move(journal, NativePath(target.value() + suffix));
    }
    return target;
  }
  return NativePath();
}

}  // namespace

// static
CookieDatabase::OpenResult CookieDatabase::Open(const NativePath& path) {
  OpenResult result;
  CreateDirectory(path.DirName());
  std::string error;
  sqlite3* db = OpenFile(path, &error);
  // Reading comes before CreateSchema(), so a file that fails the checks is not written to.
  if (db && ReadCookies(db, &result.cookies, &error) &&
      CreateSchema(db, &error)) {
    result.database.reset(new CookieDatabase(db));
    return result;
  }
  // The handle is closed before the file is renamed; closing null does nothing. The cookies are
  // cleared because reading may have worked and only CreateSchema() failed.
  sqlite3_close(db);
  result.cookies.clear();
  result.error = error;
  // With no file there is nothing to move aside: creating it is what failed.
  if (!PathExists(path)) {
    LOG(ERROR) << "Cookie database " << path.value()
               << " cannot be created: " << error;
    return result;
  }
  result.moved_aside_to = MoveAside(path);
  if (result.moved_aside_to.empty()) {
    // Never write over a file we could not read and could not move.
    LOG(ERROR) << "Cookie database " << path.value() << " is unreadable ("
               << error << ") and cannot be moved; cookies stay in memory";
    return result;
  }
  LOG(WARNING) << "Cookie database " << path.value() << " is unreadable ("
               << error << "); moved to " << result.moved_aside_to.value();
  // Kept apart from |result.error|, which goes on telling why the old file was moved.
  std::string fresh_error;
  db = OpenFile(path, &fresh_error);
  if (db && CreateSchema(db, &fresh_error)) {
    result.database.reset(new CookieDatabase(db));
    return result;
  }
  sqlite3_close(db);
  LOG(ERROR) << "Cookie database " << path.value()
             << " cannot be created: " << fresh_error;
  return result;
}

CookieDatabase::CookieDatabase(sqlite3* db) : db_(db) {}

CookieDatabase::~CookieDatabase() {
  sqlite3_close(db_);
}

bool CookieDatabase::Commit(const std::vector<Change>& changes) {
  if (changes.empty())
    return true;
  std::string error;
  if (!Execute(db_, "BEGIN", &error)) {
    LOG(ERROR) << "Cookie database: cannot begin a transaction: " << error;
    return false;
  }
  Statement insert(db_,
                   "INSERT OR REPLACE INTO cookies(domain, path, name, value,"
                   " secure, http_only, same_site, priority, creation, expiry,"
                   " last_access) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  Statement remove(db_,
                   "DELETE FROM cookies WHERE domain = ? AND path = ? AND"
                   " name = ?");
  bool ok = insert.is_valid() && remove.is_valid();
  for (const Change& change : changes) {
    if (!ok)
      break;
    const CanonicalCookie& cookie = change.cookie;
    Statement& statement = change.remove ? remove : insert;
    // A stepped statement must be reset before it takes new bindings.
    sqlite3_reset(statement.get());
    // Domain, path and name are parameters 1 to 3 in both statements; only the insert has 4 to 11.
    statement.BindBytes(1, cookie.domain);
    statement.BindBytes(2, cookie.path);
    statement.BindBytes(3, cookie.name);
    if (!change.remove) {
      statement.BindBytes(4, cookie.value);
      statement.BindInt64(5, cookie.secure);
      statement.BindInt64(6, cookie.http_only);
      statement.BindInt64(7, static_cast<int64_t>(cookie.same_site));
      statement.BindInt64(8, static_cast<int64_t>(cookie.priority));
      statement.BindInt64(9, TimeToColumn(cookie.creation));
      statement.BindInt64(10, TimeToColumn(cookie.expiry));
      statement.BindInt64(11, TimeToColumn(cookie.last_access));
    }
    ok = sqlite3_step(statement.get()) == SQLITE_DONE;
  }
  if (!ok) {
    // Logged before the rollback, which would replace the connection's last error.
    LOG(ERROR) << "Cookie database: writing failed: " << sqlite3_errmsg(db_);
    Execute(db_, "ROLLBACK", &error);
    return false;
  }
  if (!Execute(db_, "COMMIT", &error)) {
    LOG(ERROR) << "Cookie database: commit failed: " << error;
    // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
    Execute(db_, "ROLLBACK", &error);
    return false;
  }
  return true;
}

}  // namespace engine

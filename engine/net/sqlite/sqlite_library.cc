// The forwarders of SQLite's functions to the libsqlite3 loaded on first use.
#include "engine/net/sqlite/sqlite_library.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <mutex>

#include "engine/base/logging.h"

namespace engine {
namespace {

// Each function: result type, name, parameters, the arguments passed on, and
// the answer without the library.
// clang-format off
#define VORNELLE_SQLITE_FUNCTIONS(X)                                          \
  X(int, sqlite3_open_v2,                                                     \
    (const char* file, sqlite3** db, int flags, const char* vfs),             \
    (file, db, flags, vfs), NoConnection(db))                                 \
  X(int, sqlite3_open, (const char* file, sqlite3** db), (file, db),          \
    NoConnection(db))                                                         \
  X(int, sqlite3_close, (sqlite3* db), (db), SQLITE_OK)                       \
  X(const char*, sqlite3_errmsg, (sqlite3* db), (db), kUnavailable)           \
  X(int, sqlite3_busy_timeout, (sqlite3* db, int ms), (db, ms), SQLITE_MISUSE)\
  X(int, sqlite3_exec,                                                        \
    (sqlite3* db, const char* sql, sqlite3_callback callback, void* argument,     \
     char** error),                                                           \
    (db, sql, callback, argument, error), NoExec(error))                      \
  X(void, sqlite3_free, (void* memory), (memory), void())                     \
  X(int, sqlite3_prepare_v2,                                                  \
    (sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement,       \
     const char** tail),                                                      \
    (db, sql, bytes, statement, tail), NoStatement(statement))                \
  X(int, sqlite3_step, (sqlite3_stmt* statement), (statement), SQLITE_MISUSE) \
  X(int, sqlite3_reset, (sqlite3_stmt* statement), (statement), SQLITE_OK)    \
  X(int, sqlite3_finalize, (sqlite3_stmt* statement), (statement), SQLITE_OK) \
  X(int, sqlite3_bind_text,                                                   \
    (sqlite3_stmt* statement, int index, const char* text, int bytes,         \
     sqlite3_destructor_type destructor),                                                  \
    (statement, index, text, bytes, destructor), SQLITE_MISUSE)               \
  X(int, sqlite3_bind_blob,                                                   \
    (sqlite3_stmt* statement, int index, const void* data, int bytes,         \
     sqlite3_destructor_type destructor),                                                  \
    (statement, index, data, bytes, destructor), SQLITE_MISUSE)               \
  X(int, sqlite3_bind_int64,                                                  \
    (sqlite3_stmt* statement, int index, sqlite3_int64 value),                \
    (statement, index, value), SQLITE_MISUSE)                                 \
  X(const void*, sqlite3_column_blob, (sqlite3_stmt* statement, int column),  \
    (statement, column), nullptr)                                             \
  X(int, sqlite3_column_bytes, (sqlite3_stmt* statement, int column),         \
    (statement, column), 0)                                                   \
  X(sqlite3_int64, sqlite3_column_int64,                                      \
    (sqlite3_stmt* statement, int column), (statement, column), 0)
// clang-format on

struct SqliteFunctions {
// Turns a table entry into a member pointer named like the function, null until it is looked up;
// the sqlite3_close entry becomes a pointer to a function that takes sqlite3* and returns int.
// Type and name come from the same entry as the forwarder, so the two cannot drift apart.
#define VORNELLE_SQLITE_POINTER(result, name, parameters, arguments, fallback) \
  /* NOLINTNEXTLINE(bugprone-macro-parentheses): a type and its parameters */  \
  result(*name) parameters = nullptr;
  VORNELLE_SQLITE_FUNCTIONS(VORNELLE_SQLITE_POINTER)
#undef VORNELLE_SQLITE_POINTER
};

// The answer of sqlite3_errmsg without the library. It has static storage, so the caller may keep
// the pointer. The table above may name it before this definition because its text is only
// expanded further down.
constexpr const char kUnavailable[] = "libsqlite3 cannot be loaded";

// The answers without the library: no connection, no statement, nothing run.
int NoConnection(sqlite3** db) {
  // Nulling the handle lets a caller that closes it after a failed open pass null to
  // sqlite3_close, whose answer without the library is SQLITE_OK.
  if (db)
    *db = nullptr;
  return SQLITE_CANTOPEN;
}
int NoStatement(sqlite3_stmt** statement) {
  // A null statement is harmless to the other fallbacks: sqlite3_step answers SQLITE_MISUSE and
  // sqlite3_finalize SQLITE_OK. The |tail| argument is not touched.
  if (statement)
    *statement = nullptr;
  return SQLITE_MISUSE;
}
int NoExec(char** error) {
  // With no message set, a caller that hands the pointer to sqlite3_free or tests it for null
  // finds nothing to release.
  if (error)
    *error = nullptr;
  return SQLITE_MISUSE;
}

// Answers the filled table, or null when loading failed. The first attempt decides for the whole
// process: a failure is not retried, and later calls only read its outcome.
const SqliteFunctions* LoadSqlite() {
  // The table and the flag are written only inside call_once. Its return makes those writes
  // visible to the calling thread, so reading |loaded| below needs no lock.
  static std::once_flag once;
  static SqliteFunctions functions;
  static bool loaded = false;
  std::call_once(once, [] {
    // RTLD_NOW reports unresolved symbols here instead of at some later call. RTLD_LOCAL keeps the
    // library's names out of the global scope, where the forwarders carry the same ones.
    void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      LOG(ERROR) << "libsqlite3 cannot be loaded: " << dlerror();
      return;
    }
    // Collected in a local table first, so an incomplete set never reaches the shared one.
    SqliteFunctions found;
    bool complete = true;
// The entry's name is also the string looked up. Asking through the library's handle finds its own
// function, not the forwarder of that name. One null pointer turns |complete| false for good.
#define VORNELLE_SQLITE_LOOKUP(result, name, parameters, arguments, fallback) \
  /* NOLINTNEXTLINE(bugprone-macro-parentheses): a type and its parameters */ \
  found.name = reinterpret_cast<result(*) parameters>(dlsym(library, #name)); \
  complete = complete && found.name;
    VORNELLE_SQLITE_FUNCTIONS(VORNELLE_SQLITE_LOOKUP)
#undef VORNELLE_SQLITE_LOOKUP
    if (!complete) {
      // A single missing function makes the whole library count as absent, so every forwarder then
      // gives its fallback.
      LOG(ERROR) << "libsqlite3 lacks a function the engine calls";
      return;
    }
    // Never unloaded: connections may live until the process ends.
    functions = found;
    loaded = true;
  });
  return loaded ? &functions : nullptr;
}

}  // namespace

bool IsSqliteLibraryAvailable(bool load) {
  return load && LoadSqlite();
}

}  // namespace engine

using engine::kUnavailable;
using engine::LoadSqlite;
using engine::NoConnection;
using engine::NoExec;
using engine::NoStatement;
using engine::SqliteFunctions;

extern "C" {

// Defines the function under SQLite's own name. |arguments| brings its parentheses along, which
// completes the call, and |fallback| is evaluated only without the library, so NoConnection() and
// its like do not touch the outputs of a real call. For sqlite3_free the fallback void() keeps the
// return statement valid.
#define VORNELLE_SQLITE_FORWARDER(result, name, parameters, arguments, \
                                  fallback)                            \
  result name parameters {                                             \
    if (const SqliteFunctions* sqlite = LoadSqlite())                  \
      return sqlite->name arguments;                                   \
    return fallback;                                                   \
  }
VORNELLE_SQLITE_FUNCTIONS(VORNELLE_SQLITE_FORWARDER)
#undef VORNELLE_SQLITE_FORWARDER

}  // extern "C"

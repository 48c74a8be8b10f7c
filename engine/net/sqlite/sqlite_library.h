// libsqlite3, loaded on first use. The engine calls SQLite's functions by
// their own names (sqlite3_open_v2, sqlite3_step, ...): this library defines
// them as small forwarders that load Debian's libsqlite3 the first time one
// is called, so a process that never opens a database never maps it.
//
// When libsqlite3 cannot be loaded, opening answers SQLITE_CANTOPEN with no
// connection (and sqlite3_errmsg says why); the reason is logged once.
//
// Every SQLite function the tree calls must have a forwarder in
// sqlite_library.cc; one without it fails to link, since nothing else
// defines SQLite's names. Thread-safe: the library is loaded under
// std::call_once.
#ifndef ENGINE_NET_SQLITE_SQLITE_LIBRARY_H_
#define ENGINE_NET_SQLITE_SQLITE_LIBRARY_H_

namespace engine {

// Whether libsqlite3 is loaded (or can be, when |load| is set: it then loads
// it).
bool IsSqliteLibraryAvailable(bool load);

}  // namespace engine

#endif  // ENGINE_NET_SQLITE_SQLITE_LIBRARY_H_

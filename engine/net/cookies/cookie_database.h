// CookieDatabase: the SQLite file of a persistent cookie store.
#ifndef ENGINE_NET_COOKIES_COOKIE_DATABASE_H_
#define ENGINE_NET_COOKIES_COOKIE_DATABASE_H_

#include <memory>
#include <string>
#include <vector>

#include "engine/base/native_path.h"
#include "engine/net/cookies/canonical_cookie.h"

struct sqlite3;

namespace engine {

// Holds the file open between batches. Not thread-safe: the store opens it
// on its own sequence and then uses and destroys it on its database sequence
// only. Every statement binds its values; no SQL text is built from data.
//
// Schema: meta(key, value) with key "version"; cookies keyed by (domain,
// path, name). The file runs in write-ahead-log mode.
class CookieDatabase {
 public:
  static constexpr int kSchemaVersion = 1;

  struct Change {
    bool remove = false;  // false: insert or replace
    CanonicalCookie cookie;
  };

  struct OpenResult {
    // Null when no usable file could be made; the store then keeps its
    // cookies in memory only.
    std::unique_ptr<CookieDatabase> database;
    // The persistent cookies found, as stored (expired ones included).
    std::vector<CanonicalCookie> cookies;
    // Where an unreadable file was moved; empty when none was.
    NativePath moved_aside_to;
    // Why the file was moved or could not be opened.
    std::string error;
  };

  // Opens or creates the file at |path| (creating its directory). A file that
  // is not a cookie database of this schema, or that SQLite finds corrupt, is
  // renamed "<path>.corrupt-N" and a fresh file is made in its place.
  static OpenResult Open(const NativePath& path);

  CookieDatabase(const CookieDatabase&) = delete;
  CookieDatabase& operator=(const CookieDatabase&) = delete;
  ~CookieDatabase();

  // Applies |changes| in order in one transaction. False, with the reason
  // logged, when SQLite refused them (the transaction is rolled back).
  bool Commit(const std::vector<Change>& changes);

 private:
  explicit CookieDatabase(sqlite3* db);

  sqlite3* db_;
};

}  // namespace engine

#endif  // ENGINE_NET_COOKIES_COOKIE_DATABASE_H_

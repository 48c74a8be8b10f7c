// CookieStore: the cookies of one network context, in memory and, for a
// persistent partition, in a SQLite file.
#ifndef ENGINE_NET_COOKIES_COOKIE_STORE_H_
#define ENGINE_NET_COOKIES_COOKIE_STORE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"
#include "engine/base/ref_counted.h"
#include "engine/base/sequence_checker.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/common/canonical_url.h"
#include "engine/net/cookie_access_delegate.h"
#include "engine/net/cookies/canonical_cookie.h"
#include "engine/net/cookies/cookie_database.h"
#include "engine/net/cookies/cookie_util.h"

namespace engine {

// Which cookies a deletion takes; unset criteria take every cookie.
struct CookieDeletionFilter {
  std::optional<Time> created_after;   // inclusive
  std::optional<Time> created_before;  // exclusive
  // Cookies a request to |url| would send (http-only and every same-site
  // policy included).
  std::optional<CanonicalUrl> url;
  std::optional<std::string> cookie_name;
  // Registrable domains (or hosts without one): only cookies of these, or
  // every cookie except those.
  std::optional<std::vector<std::string>> including_domains;
  std::optional<std::vector<std::string>> excluding_domains;
  enum class SessionControl { kAny, kSessionOnly, kPersistentOnly };
  SessionControl session_control = SessionControl::kAny;
};

// Bound to the sequence it is created on (the Network thread in production,
// any sequence in tests); every call comes from there. For a persistent store
// the constructor reads the database file on that sequence, once, so the
// first request already sees the stored cookies; later writes are batched and
// posted to a sequenced pool runner of the store's own, never waiting for the
// disk. Session cookies are kept in memory only: a store made again on the
// same file has the persistent cookies and none of the session ones.
//
// Expired cookies are dropped when they are read. A registrable domain keeps
// at most kMaxCookiesPerDomain cookies and the store kMaxCookies; past either,
// the least recently used ones go first (expired ones before them).
class CookieStore : public CookieAccessDelegate {
 public:
  static constexpr size_t kMaxCookiesPerDomain = 180;
  static constexpr size_t kMaxCookies = 3300;

  using ChangeCallback = RepeatingCallback<void(const CookieChangeInfo&)>;
  // Returns the current time; tests pass a clock they move.
  using Clock = RepeatingCallback<Time()>;

  // A store in memory only.
  CookieStore();
  // A store kept in the SQLite file at |database_path|. The thread pool must
  // be running.
  explicit CookieStore(const NativePath& database_path);
  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;
  // Hands the pending writes to the database sequence, which closes the file
  // after them (the writes block the pool's shutdown).
  ~CookieStore() override;

  void SetClockForTesting(Clock clock) { clock_ = std::move(clock); }

  // Told about every change, on the store's sequence. One callback; a new one
  // replaces it.
  void SetChangeCallback(ChangeCallback callback);

  // CookieAccessDelegate:
  std::string GetCookieLine(const CookieRequestContext& request) override;
  void SetCookieLines(const CookieRequestContext& request,
                      const std::vector<std::string>& lines,
                      Time server_time) override;

  // Stores a cookie made by the browser (or script), replacing the one with
  // its identity. Null times are filled with now (creation, last access). An
  // already expired cookie deletes the one it replaces and is not kept.
  // |source_url| (when valid) is where it is set for: a Secure cookie needs a
  // secure one and an insecure one cannot shadow a Secure cookie.
  // |allow_http_only| false refuses to replace an http-only cookie.
  CookieRefusal SetCanonicalCookie(CanonicalCookie cookie,
                                   const CanonicalUrl& source_url,
                                   bool allow_http_only);
  // Reads one Set-Cookie line as the network does and stores the cookie.
  CookieRefusal SetCookieLine(std::string_view line,
                              const CanonicalUrl& url,
                              Time server_time);
  // Deletes the cookie with this identity; false when there was none.
  bool DeleteCanonicalCookie(const CanonicalCookie& cookie);
  // The number of cookies deleted.
  uint32_t DeleteCookies(const CookieDeletionFilter& filter);
  // Every cookie, ordered by domain, path and name.
  std::vector<CanonicalCookie> GetAllCookies();
  // The cookies a request to |url| would send under |options|, in the order
  // of the Cookie line. Access times are not changed.
  std::vector<CanonicalCookie> GetCookiesForUrl(
      const CanonicalUrl& url,
      const CookieAccessOptions& options);
  // |done| runs on this sequence once every change made so far is in the
  // database (at once, in a posted task, for a store in memory).
  void Flush(OnceClosure done);

  bool is_persistent() const { return database_ != nullptr; }
  // Where an unreadable database file was moved at creation; empty if none.
  const NativePath& moved_aside_database_for_testing() const {
    return moved_aside_to_;
  }

 private:
  // (domain, path, name)
  using CookieKey = std::tuple<std::string, std::string, std::string>;
  using CookieMap = std::map<CookieKey, CanonicalCookie>;

  static CookieKey KeyOf(const CanonicalCookie& cookie) {
    return {cookie.domain, cookie.path, cookie.name};
  }
  Time Now() const;
  // Stores a checked cookie; refusals that depend on the stored ones apply.
  CookieRefusal Insert(CanonicalCookie cookie,
                       bool secure_source,
                       bool allow_http_only);
  void Remove(CookieMap::iterator it, CookieChangeCause cause);
  void DropExpired();
  void EnforceLimits(const std::string& registrable_domain);
  std::vector<CanonicalCookie*> MatchingCookies(
      const CanonicalUrl& url,
      const CookieAccessOptions& options);
  void Notify(const CanonicalCookie& cookie, CookieChangeCause cause);
  void QueueWrite(bool remove, const CanonicalCookie& cookie);
  void CommitPendingWrites();

  CookieMap cookies_;
  ChangeCallback change_callback_;
  Clock clock_;

  // Persistent stores only. |database_| lives on |database_runner_|, which
  // destroys it after the store goes (DeleteSoon in the destructor).
  scoped_refptr<SequencedTaskRunner> database_runner_;
  std::unique_ptr<CookieDatabase> database_;
  std::vector<CookieDatabase::Change> pending_writes_;
  bool commit_posted_ = false;
  NativePath moved_aside_to_;

  SequenceChecker sequence_checker_;
  WeakPtrFactory<CookieStore> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_NET_COOKIES_COOKIE_STORE_H_

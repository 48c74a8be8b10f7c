// The cookie store of a network context.
#include "engine/net/cookies/cookie_store.h"

#include <algorithm>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/string_util.h"
#include "engine/base/thread_pool.h"

namespace engine {
namespace {

// Keeps a context's cookies in a map keyed by domain, path and name, and mirrors the persistent
// ones to a database on a second sequence. Reads go through MatchingCookies(), which drops expired
// cookies first. Both ways of setting a cookie end in Insert(), and removals go through Remove(),
// so that queueing the write and notifying the observer stay together. Changes collect in
// |pending_writes_| until CommitPendingWrites() posts them as one batch. The map is the authority
// while the store lives; after loading, the file is only written.
bool IsInDomainList(const std::string& registrable,
                    const std::vector<std::string>& domains) {
  return std::find(domains.begin(), domains.end(), registrable) !=
         domains.end();
}

}  // namespace

CookieStore::CookieStore() = default;

// BLOCK_SHUTDOWN makes the thread pool finish writes already posted before the process exits.
CookieStore::CookieStore(const NativePath& database_path)
    : database_runner_(ThreadPool::CreateSequencedTaskRunner(
          {MayBlock(), TaskShutdownBehavior::kBlockShutdown})) {
  CookieDatabase::OpenResult opened = CookieDatabase::Open(database_path);
  // Set before the loop, because QueueWrite() does nothing without a database and the deletions
  // below would be lost.
  database_ = std::move(opened.database);
  moved_aside_to_ = std::move(opened.moved_aside_to);
  const Time now = Now();
  for (CanonicalCookie& cookie : opened.cookies) {
    // A persistent store's file should hold no session cookie, so one found there is handled like
    // a malformed row: its deletion is queued and it is not loaded.
    if (CheckCanonicalCookieFields(cookie) != CookieRefusal::kNone ||
        !cookie.IsPersistent()) {
      LOG(WARNING) << "Skipping a malformed stored cookie";
      QueueWrite(/*remove=*/true, cookie);
      continue;
    }
    if (cookie.IsExpired(now)) {
      QueueWrite(/*remove=*/true, cookie);
      continue;
    }
    // The key is built in its own statement, before the cookie's strings are moved away.
    CookieKey key = KeyOf(cookie);
    cookies_.emplace(std::move(key), std::move(cookie));
  }
}

CookieStore::~CookieStore() {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  if (!database_)
    return;
  // The last batch uses the raw database pointer. Posting it before the deletion, on the same
  // sequence, keeps the database alive until the batch has run.
  CommitPendingWrites();
  database_runner_->DeleteSoon(FROM_HERE, std::move(database_));
}

// Expiry tests and access times take the time from here, so a set |clock_| governs them all.
Time CookieStore::Now() const {
  return clock_ ? clock_.Run() : Time::Now();
}

void CookieStore::SetChangeCallback(ChangeCallback callback) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  change_callback_ = std::move(callback);
}

std::string CookieStore::GetCookieLine(const CookieRequestContext& request) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  CookieAccessOptions options;
  options.site_for_cookies = request.site_for_cookies;
  options.is_top_level_navigation = request.is_top_level_navigation;
  options.method = request.method;
  std::string line;
  const Time now = Now();
  // The pointers lead into the map, so the access time written below lands in the stored cookie. A
  // cookie without a name is sent as its bare value, with no "=".
  for (CanonicalCookie* cookie : MatchingCookies(request.url, options)) {
    if (!line.empty())
      line += "; ";
    if (!cookie->name.empty())
      line += cookie->name + "=";
    line += cookie->value;
    // Access times only order eviction; they reach the disk with the next
    // change of the cookie, not on every request.
    cookie->last_access = now;
  }
  return line;
}

void CookieStore::SetCookieLines(const CookieRequestContext& request,
                                 const std::vector<std::string>& lines,
                                 Time server_time) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  for (const std::string& line : lines) {
    CookieRefusal refusal = SetCookieLine(line, request.url, server_time);
    if (refusal != CookieRefusal::kNone)
      VLOG(1) << "Cookie refused for " << request.url.spec() << ": "
              << CookieRefusalText(refusal);
  }
}

CookieRefusal CookieStore::SetCookieLine(std::string_view line,
                                         const CanonicalUrl& url,
                                         Time server_time) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  ParsedCookieResult parsed = ParseSetCookieLine(line, url, Now(), server_time);
  if (!parsed.cookie)
    return parsed.refusal;
  // A line set this way may replace an http-only cookie; in SetCanonicalCookie() the caller
  // decides that.
  return Insert(std::move(*parsed.cookie), IsSecureCookieUrl(url),
                /*allow_http_only=*/true);
}

CookieRefusal CookieStore::SetCanonicalCookie(CanonicalCookie cookie,
                                              const CanonicalUrl& source_url,
                                              bool allow_http_only) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  if (CookieRefusal refusal = CheckCanonicalCookieFields(cookie);
      refusal != CookieRefusal::kNone) {
    return refusal;
  }
  // With no valid |source_url| there is no host to compare, so the domain test is skipped and the
  // source counts as secure.
  bool secure_source = true;
  if (source_url.is_valid()) {
    if (!IsCookieableUrl(source_url) ||
        !CookieDomainMatches(cookie.domain, CookieHostOfUrl(source_url))) {
      return CookieRefusal::kDomainMismatch;
    }
    secure_source = IsSecureCookieUrl(source_url);
    if (cookie.secure && !secure_source)
      return CookieRefusal::kSecureFromInsecureUrl;
  }
  const Time now = Now();
  // Filled in only when null, so a caller can hand over a cookie with its original times. Creation
  // decides the sending order between equally long paths, last access the order of eviction.
  if (cookie.creation.is_null())
    cookie.creation = now;
  if (cookie.last_access.is_null())
    cookie.last_access = now;
  return Insert(std::move(cookie), secure_source, allow_http_only);
}

CookieRefusal CookieStore::Insert(CanonicalCookie cookie,
                                  bool secure_source,
                                  bool allow_http_only) {
  // DeleteCanonicalCookie() lowers the domain too, so both build the same key.
  cookie.domain = ToLowerASCII(cookie.domain);
  // An insecure origin may not set a cookie that would shadow a Secure one of
  // the same name on an overlapping domain and path.
  if (!cookie.secure && !secure_source) {
    for (const auto& [key, stored] : cookies_) {
      if (!stored.secure || stored.name != cookie.name)
        continue;
      // Drops the leading dot of a domain cookie: the bool counts as 0 or 1, so ".example.com"
      // gives "example.com" and a host-only domain stays whole.
      std::string_view stored_bare =
          std::string_view(stored.domain).substr(!stored.IsHostOnly());
      std::string_view new_bare =
          std::string_view(cookie.domain).substr(!cookie.IsHostOnly());
      bool domains_overlap = CookieDomainMatches(stored.domain, new_bare) ||
                             CookieDomainMatches(cookie.domain, stored_bare);
      if (domains_overlap && CookiePathMatches(stored.path, cookie.path))
        return CookieRefusal::kOverwriteSecure;
    }
  }
  const Time now = Now();
  CookieKey key = KeyOf(cookie);
  auto existing = cookies_.find(key);
  if (existing != cookies_.end()) {
    // Checked before anything is removed, so a refused cookie leaves the stored one as it was.
    if (existing->second.http_only && !allow_http_only)
      return CookieRefusal::kHttpOnlyFromScript;
    // The replacement keeps the creation time of what it replaces.
    cookie.creation = existing->second.creation;
    // Observers hear of the removal first and of the insertion after it. The queued writes keep
    // that order too, so the delete cannot undo the new row.
    Remove(existing, cookie.IsExpired(now)
                         ? CookieChangeCause::kExpiredOverwrite
                         : CookieChangeCause::kOverwrite);
  }
  // Setting an expired cookie is how a site deletes one. It succeeds even if nothing was stored
  // under that key, and no insertion is reported.
  if (cookie.IsExpired(now))
    return CookieRefusal::kNone;  // a deletion by expiry
  // Taken before the cookie is moved into the map, for EnforceLimits().
  std::string registrable = RegistrableDomainOrHost(cookie.domain);
  auto inserted = cookies_.emplace(std::move(key), std::move(cookie));
  const CanonicalCookie& stored = inserted.first->second;
  if (stored.IsPersistent())
    QueueWrite(/*remove=*/false, stored);
  // |stored| refers into the map, so it is used before EnforceLimits(), which may evict entries.
  Notify(stored, CookieChangeCause::kInserted);
  EnforceLimits(registrable);
  return CookieRefusal::kNone;
}

void CookieStore::Remove(CookieMap::iterator it, CookieChangeCause cause) {
  // Moved out before the erase, so the write and the notification still have the cookie while the
  // map no longer holds it. A session cookie has no row to delete.
  CanonicalCookie cookie = std::move(it->second);
  cookies_.erase(it);
  if (cookie.IsPersistent())
    QueueWrite(/*remove=*/true, cookie);
  Notify(cookie, cause);
}

bool CookieStore::DeleteCanonicalCookie(const CanonicalCookie& cookie) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  auto it = cookies_.find(
      CookieKey{ToLowerASCII(cookie.domain), cookie.path, cookie.name});
  if (it == cookies_.end())
    return false;
  Remove(it, CookieChangeCause::kExplicit);
  return true;
}

uint32_t CookieStore::DeleteCookies(const CookieDeletionFilter& filter) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  // Cookies already expired leave here as kExpired, so they are neither counted nor reported as
  // deleted on request.
  DropExpired();
  CookieAccessOptions options;
  options.same_site_inclusive = true;
  uint32_t deleted = 0;
  for (auto it = cookies_.begin(); it != cookies_.end();) {
    const CanonicalCookie& cookie = it->second;
    bool matches = true;
    // The range includes its start and excludes its end: from 100 to 200, a cookie created at 100
    // matches and one created at 200 does not.
    if (filter.created_after && cookie.creation < *filter.created_after)
      matches = false;
    if (filter.created_before && cookie.creation >= *filter.created_before)
      matches = false;
    if (filter.cookie_name && cookie.name != *filter.cookie_name)
      matches = false;
    if (filter.url && !IsCookieIncludedInRequest(cookie, *filter.url, options))
      matches = false;
    using SessionControl = CookieDeletionFilter::SessionControl;
    if (filter.session_control == SessionControl::kSessionOnly &&
        cookie.IsPersistent()) {
      matches = false;
    }
    if (filter.session_control == SessionControl::kPersistentOnly &&
        !cookie.IsPersistent()) {
      matches = false;
    }
    // The lists are compared with the registrable domain by exact text. A domain in both lists is
    // kept, since the exclusion is tested last; an empty including list matches nothing. The
    // lookup is left until the cheaper tests have passed.
    if (matches && (filter.including_domains || filter.excluding_domains)) {
      std::string registrable = RegistrableDomainOrHost(cookie.domain);
      if (filter.including_domains &&
          !IsInDomainList(registrable, *filter.including_domains)) {
        matches = false;
      }
      if (filter.excluding_domains &&
          IsInDomainList(registrable, *filter.excluding_domains)) {
        matches = false;
      }
    }
    // Advanced before Remove() erases the entry, which would invalidate the loop's iterator.
    auto current = it++;
    if (matches) {
      Remove(current, CookieChangeCause::kExplicit);
      ++deleted;
    }
  }
  return deleted;
}

std::vector<CanonicalCookie> CookieStore::GetAllCookies() {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  DropExpired();
  std::vector<CanonicalCookie> result;
  result.reserve(cookies_.size());
  for (const auto& [key, cookie] : cookies_)
    result.push_back(cookie);
  return result;
}

std::vector<CanonicalCookie> CookieStore::GetCookiesForUrl(
    const CanonicalUrl& url,
    const CookieAccessOptions& options) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  std::vector<CanonicalCookie> result;
  for (CanonicalCookie* cookie : MatchingCookies(url, options))
    result.push_back(*cookie);
  return result;
}

std::vector<CanonicalCookie*> CookieStore::MatchingCookies(
    const CanonicalUrl& url,
    const CookieAccessOptions& options) {
  // Runs before any pointer is collected, as it erases entries. The returned pointers hold only
  // until the next removal.
  DropExpired();
  std::vector<CanonicalCookie*> matching;
  if (!IsCookieableUrl(url))
    return matching;
  for (auto& [key, cookie] : cookies_) {
    if (IsCookieIncludedInRequest(cookie, url, options))
      matching.push_back(&cookie);
  }
  // Longer paths first, then the earlier created.
  std::stable_sort(matching.begin(), matching.end(),
                   [](const CanonicalCookie* a, const CanonicalCookie* b) {
                     if (a->path.size() != b->path.size())
                       return a->path.size() > b->path.size();
                     return a->creation < b->creation;
                   });
  return matching;
}

void CookieStore::Flush(OnceClosure done) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  if (!database_) {
    // Posted, not run at once, so |done| never runs inside Flush(), with or without a database.
    SequencedTaskRunner::GetCurrentDefault()->PostTask(FROM_HERE,
                                                       std::move(done));
    return;
  }
  CommitPendingWrites();
  // The empty task queues behind the batch just posted, so its reply comes back to this sequence
  // after that batch has been tried.
  database_runner_->PostTaskAndReply(FROM_HERE, BindOnce([] {}),
                                     std::move(done));
}

void CookieStore::DropExpired() {
  const Time now = Now();
  for (auto it = cookies_.begin(); it != cookies_.end();) {
    auto current = it++;
    if (current->second.IsExpired(now))
      Remove(current, CookieChangeCause::kExpired);
  }
}

void CookieStore::EnforceLimits(const std::string& registrable_domain) {
  auto evict_from = [this](std::vector<CookieMap::iterator> candidates,
                           size_t limit) {
    // With 5 candidates and a limit of 3, the excess is 2 and the first two in the sorted order
    // go.
    if (candidates.size() <= limit)
      return;
    const Time now = Now();
    // Expired first, then the least recently used.
    std::sort(candidates.begin(), candidates.end(),
              [now](CookieMap::iterator a, CookieMap::iterator b) {
                bool a_expired = a->second.IsExpired(now);
                bool b_expired = b->second.IsExpired(now);
                if (a_expired != b_expired)
                  return a_expired;
                return a->second.last_access < b->second.last_access;
              });
    size_t excess = candidates.size() - limit;
    for (size_t i = 0; i < excess; ++i) {
      Remove(candidates[i], candidates[i]->second.IsExpired(now)
                                ? CookieChangeCause::kExpired
                                : CookieChangeCause::kEvicted);
    }
  };
  // The new cookie's registrable domain is trimmed first, which may already bring the total down.
  // The iterators for the total limit are collected afresh, because the first pass may have erased
  // some of the old ones.
  std::vector<CookieMap::iterator> same_domain;
  for (auto it = cookies_.begin(); it != cookies_.end(); ++it) {
    if (RegistrableDomainOrHost(it->second.domain) == registrable_domain)
      same_domain.push_back(it);
  }
  evict_from(std::move(same_domain), kMaxCookiesPerDomain);
  if (cookies_.size() > kMaxCookies) {
    std::vector<CookieMap::iterator> all;
    all.reserve(cookies_.size());
    for (auto it = cookies_.begin(); it != cookies_.end(); ++it)
      all.push_back(it);
    evict_from(std::move(all), kMaxCookies);
  }
}

void CookieStore::Notify(const CanonicalCookie& cookie,
                         CookieChangeCause cause) {
  if (change_callback_)
    change_callback_.Run(CookieChangeInfo{cookie, cause});
}

void CookieStore::QueueWrite(bool remove, const CanonicalCookie& cookie) {
  if (!database_)
    return;
  pending_writes_.push_back(CookieDatabase::Change{remove, cookie});
  // A commit is already due and will take this change with it.
  if (commit_posted_)
    return;
  // Everything changed until the posted task runs goes in one transaction.
  commit_posted_ = true;
  if (SequencedTaskRunner::HasCurrentDefault()) {
    SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(&CookieStore::CommitPendingWrites,
                            weak_factory_.GetWeakPtr()));
  }
}

void CookieStore::CommitPendingWrites() {
  // Cleared first, so a later change posts a task again. Flush() and the destructor also call this
  // directly; a task posted earlier then finds the list empty and returns.
  commit_posted_ = false;
  if (!database_ || pending_writes_.empty())
    return;
  std::vector<CookieDatabase::Change> writes;
  // Leaves the member empty for new changes while the batch goes to the other sequence.
  writes.swap(pending_writes_);
  database_runner_->PostTask(
      FROM_HERE, BindOnce(
                     [](CookieDatabase* database,
                        const std::vector<CookieDatabase::Change>& changes) {
                       // Runs on the database sequence; Commit() logs a refused batch itself.
                       database->Commit(changes);
                     },
                     database_.get(), std::move(writes)));
}

}  // namespace engine

// CookieManager: the cookies of one network context as the UI thread sees
// them, and the listeners told about their changes.
#ifndef ENGINE_CONTENT_BROWSER_COOKIE_MANAGER_H_
#define ENGINE_CONTENT_BROWSER_COOKIE_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"
#include "engine/base/ref_counted.h"
#include "engine/base/sequence_checker.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/canonical_cookie.h"
#include "engine/content/common/canonical_url.h"
#include "engine/net/cookies/cookie_store.h"
#include "engine/net/cookies/cookie_util.h"

namespace engine {

class CookieAccessDelegate;
class CookieChangeListener;
class CookieStore;

// The UI thread's face of a network context's CookieStore, which lives on
// another sequence (the store's runner): set, delete, get and flush are posted
// there and answer through callbacks posted back to the manager's sequence.
// Callbacks of a manager destroyed before the answer are dropped without
// running. Changes reach the listeners on the manager's sequence before the
// callback of the call that made them. Owned by its NetworkContext; UI thread.
//
// A listener registration stands for the listener's end of a connection to
// the manager. When the manager goes away (the network context is reset, as a
// restart of the network service does, or shut down), every registration
// still alive is disconnected: its disconnect handler runs in a task posted
// to the current sequence, unless the registration is destroyed first.
class CookieManager {
 public:
  // Destroying it removes the listener. It may outlive the manager.
  class ListenerRegistration {
   public:
    ListenerRegistration(const ListenerRegistration&) = delete;
    ListenerRegistration& operator=(const ListenerRegistration&) = delete;
    ~ListenerRegistration();

    bool is_connected() const { return manager_ != nullptr; }

   private:
    friend class CookieManager;
    ListenerRegistration(CookieManager* manager,
                         uint64_t id,
                         OnceClosure on_disconnect);
    void Disconnect();
    void RunDisconnectHandler();

    CookieManager* manager_;
    const uint64_t id_;
    OnceClosure on_disconnect_;
    WeakPtrFactory<ListenerRegistration> weak_factory_{this};
  };

  using SetCallback = OnceCallback<void(CookieRefusal)>;
  using DeleteCallback = OnceCallback<void(bool)>;
  using DeleteCountCallback = OnceCallback<void(uint32_t)>;
  using CookieListCallback = OnceCallback<void(std::vector<CanonicalCookie>)>;

  // A store in memory, on a sequence of the thread pool when it runs, else on
  // the current sequence.
  CookieManager();
  // The store lives on |store_runner|; with a non-empty |database_path| it is
  // kept in that SQLite file (the runner's tasks must be allowed to block).
  CookieManager(scoped_refptr<SequencedTaskRunner> store_runner,
                NativePath database_path);
  CookieManager(const CookieManager&) = delete;
  CookieManager& operator=(const CookieManager&) = delete;
  // Disconnects the listeners; the store is destroyed on its sequence after
  // the calls already posted to it. The store is made (a persistent one
  // reads its database) when the first call below reaches it, not here.
  ~CookieManager();

  // Stores |cookie|, replacing the one with its identity; answers kNone when
  // it was stored (an already expired cookie deletes the one it replaces).
  // Refused, and nothing stored: a cookie without a name and value, without a
  // domain, with a path that does not start with "/", with any field holding
  // a control character or ";", an "=" in the name, or one the store refuses
  // (see CookieRefusal).
  void SetCanonicalCookie(CanonicalCookie cookie, SetCallback done);
  // Deletes the cookie with this identity; false when there was none.
  void DeleteCanonicalCookie(const CanonicalCookie& cookie,
                             DeleteCallback done);
  // Deletes the cookies |filter| takes; answers how many went.
  void DeleteCookies(CookieDeletionFilter filter, DeleteCountCallback done);
  // Every cookie, ordered by domain, path and name.
  void GetAllCookies(CookieListCallback done);
  // The cookies a request to |url| would send, http-only ones included and
  // same-site rules set aside, in the order of the Cookie line.
  void GetCookieList(const CanonicalUrl& url, CookieListCallback done);
  // Answers once every change made so far is on disk.
  void FlushCookieStore(OnceClosure done);

  // What document.cookie reads in a document at |url| whose top-level
  // document is at |site_for_cookies|: the cookies a same-origin request
  // from there would send, http-only ones left out ("a=1; b=2").
  void GetScriptCookieLine(const CanonicalUrl& url,
                           const CanonicalUrl& site_for_cookies,
                           OnceCallback<void(std::string)> done);
  // A document.cookie write there: |line| read as a Set-Cookie line. Script
  // cannot make an http-only cookie (kHttpOnlyFromScript) nor replace one;
  // the store's rules apply (Secure only from a secure URL, ...).
  void SetScriptCookieLine(const CanonicalUrl& url,
                           std::string line,
                           SetCallback done);

  // Runs |task| on the store's sequence with the store as the network
  // service's cookie delegate. The pointer is valid during that sequence's
  // tasks until the manager is destroyed.
  void RunWithCookieAccessDelegate(
      OnceCallback<void(CookieAccessDelegate*)> task);
  // The store as the delegate of a network context on another sequence (the
  // Network thread): each run posts its task to the store's sequence, where
  // it gets the store, or null once this manager is destroyed. Made on the
  // manager's sequence; run on any.
  CookieAccessDelegateRunner GetCookieAccessDelegateRunner();

  // Tells |listener| about every change. |listener| is not owned and must
  // outlive the registration.
  [[nodiscard]] std::unique_ptr<ListenerRegistration> AddGlobalChangeListener(
      CookieChangeListener* listener,
      OnceClosure on_disconnect);
  // Tells |listener| about changes of the cookies a request to |url| would
  // send (domain and path match), only those named |name| when it is given.
  // Null for a URL without a host.
  [[nodiscard]] std::unique_ptr<ListenerRegistration> AddCookieChangeListener(
      std::string_view url,
      std::optional<std::string> name,
      CookieChangeListener* listener,
      OnceClosure on_disconnect);

  size_t listener_count_for_testing() const { return listeners_.size(); }

 private:
  class Backend;
  struct Filter {
    std::string host;
    std::string path;
    std::optional<std::string> name;
  };
  struct Listener {
    CookieChangeListener* listener;
    std::optional<Filter> filter;  // none: every change
  };

  // |done| wrapped so that it runs only while this manager lives.
  template <typename... Args>
  OnceCallback<void(Args...)> WhileAlive(OnceCallback<void(Args...)> done);

  std::unique_ptr<ListenerRegistration> AddListener(
      CookieChangeListener* listener,
      std::optional<Filter> filter,
      OnceClosure on_disconnect);
  void RemoveListener(uint64_t id);
  void Notify(const CookieChangeInfo& change);
  static bool Matches(const Filter& filter, const CanonicalCookie& cookie);

  // The backend, with its store made on |store_runner_| by a task posted the
  // first time a call needs it (a context no one asks about cookies never
  // opens its database).
  Backend* StartedBackend();

  const scoped_refptr<SequencedTaskRunner> store_runner_;
  // Handed to the store when it is made; empty afterwards.
  NativePath database_path_;
  // Lives on |store_runner_|; made and destroyed in tasks posted there.
  std::unique_ptr<Backend> backend_;
  // Made here, dereferenced on |store_runner_| only.
  WeakPtr<Backend> backend_weak_;
  bool backend_started_ = false;
  std::map<uint64_t, Listener> listeners_;
  std::map<uint64_t, ListenerRegistration*> registrations_;
  uint64_t next_listener_id_ = 0;
  SequenceChecker sequence_checker_;
  WeakPtrFactory<CookieManager> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_COOKIE_MANAGER_H_

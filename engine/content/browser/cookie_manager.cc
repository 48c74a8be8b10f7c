// The UI face of a network context's cookie store, with change listeners.
#include "engine/content/browser/cookie_manager.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/string_util.h"
#include "engine/base/thread_pool.h"
#include "engine/content/browser/cookie_change_listener.h"

namespace engine {

// The store and its change forwarding, on the store's sequence.
class CookieManager::Backend {
 public:
  // Runs once, as the first task this class's owner posts to the store's sequence; until then
  // store() is null. An empty path gives a store without a database file.
  void Init(const NativePath& database_path,
            scoped_refptr<SequencedTaskRunner> manager_runner,
            WeakPtr<CookieManager> manager) {
    store_ = database_path.empty()
                 ? std::make_unique<CookieStore>()
                 : std::make_unique<CookieStore>(database_path);
    // Changes are reported on the store's sequence but listeners live on the manager's, so each
    // one is copied into a task for that sequence. The weak pointer is tested there when the task
    // runs, and a change that arrives after the manager is gone is dropped.
    store_->SetChangeCallback(BindRepeating(
        [](const scoped_refptr<SequencedTaskRunner>& runner,
           const WeakPtr<CookieManager>& manager,
           const CookieChangeInfo& change) {
          runner->PostTask(FROM_HERE,
                           BindOnce(&CookieManager::Notify, manager, change));
        },
        std::move(manager_runner), std::move(manager)));
  }
  CookieStore* store() { return store_.get(); }
  WeakPtr<Backend> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  std::unique_ptr<CookieStore> store_;
  // Declared last, so it is destroyed first and the weak pointers read null before the store goes
  // away.
  WeakPtrFactory<Backend> weak_factory_{this};
};

CookieManager::ListenerRegistration::ListenerRegistration(
    CookieManager* manager,
    uint64_t id,
    OnceClosure on_disconnect)
    : manager_(manager), id_(id), on_disconnect_(std::move(on_disconnect)) {}

// Destroying the registration is how a caller stops listening. After Disconnect() manager_ is
// null, so a registration that outlives its manager does not call into it.
CookieManager::ListenerRegistration::~ListenerRegistration() {
  if (manager_)
    manager_->RemoveListener(id_);
}

// Called by the manager's destructor. manager_ is cleared first, on every path, because the
// manager is about to be gone.
void CookieManager::ListenerRegistration::Disconnect() {
  manager_ = nullptr;
  if (!on_disconnect_)
    return;
  if (!SequencedTaskRunner::HasCurrentDefault()) {
    // Nothing can deliver the disconnect: the handler is dropped, as the
    // pipe's would be with its sequence gone.
    on_disconnect_ = OnceClosure();
    return;
  }
  // Posted and not run here, so the handler never runs inside the manager's destructor. If the
  // owner destroys the registration before the task runs, the weak pointer cancels it.
  SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(&ListenerRegistration::RunDisconnectHandler,
                          weak_factory_.GetWeakPtr()));
}

void CookieManager::ListenerRegistration::RunDisconnectHandler() {
  if (on_disconnect_)
    std::move(on_disconnect_).Run();
}

// Without a running thread pool the store shares the caller's sequence; the calls below stay
// asynchronous all the same, since they post either way. The empty path means that nothing is kept
// in a database file.
CookieManager::CookieManager()
    : CookieManager(ThreadPool::IsRunning()
                        ? ThreadPool::CreateSequencedTaskRunner({})
                        : SequencedTaskRunner::GetCurrentDefault(),
                    NativePath()) {}

// Only the Backend shell is made here, with no store in it yet. Its weak pointer is taken now on
// the manager's sequence, but is to be tested only on the store's, where the Backend is deleted.
CookieManager::CookieManager(scoped_refptr<SequencedTaskRunner> store_runner,
                             NativePath database_path)
    : store_runner_(std::move(store_runner)),
      database_path_(std::move(database_path)),
      backend_(std::make_unique<Backend>()),
      backend_weak_(backend_->GetWeakPtr()) {}

CookieManager::~CookieManager() {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  std::map<uint64_t, ListenerRegistration*> registrations;
  // Taken out of the member before the loop, so the loop walks a map that nothing else can reach.
  registrations.swap(registrations_);
  listeners_.clear();
  for (auto& [id, registration] : registrations)
    registration->Disconnect();
  // The backend is deleted by a task on its own sequence, behind all the tasks this manager has
  // posted there. That is what lets those tasks hold it with Unretained; deleting it directly here
  // would leave them with a dangling pointer.
  store_runner_->DeleteSoon(FROM_HERE, std::move(backend_));
}

// Every method that needs the store gets the backend from here, so that Init is queued ahead of
// its own task. The pointer may be non-null long before the store exists, so store() must be used
// only inside tasks on store_runner_.
CookieManager::Backend* CookieManager::StartedBackend() {
  if (!backend_started_) {
    // The store (and its database file) is made by the first call that needs
    // it; tasks on its sequence run in order, so every call sees it made.
    backend_started_ = true;
    // The path is moved out, so this can be posted only once: a second Init would also replace the
    // store and lose its state. The current default runner is captured as the one that change
    // notices go to.
    store_runner_->PostTask(FROM_HERE,
                            BindOnce(&Backend::Init, Unretained(backend_.get()),
                                     std::move(database_path_),
                                     SequencedTaskRunner::GetCurrentDefault(),
                                     weak_factory_.GetWeakPtr()));
  }
  return backend_.get();
}

template <typename... Args>
OnceCallback<void(Args...)> CookieManager::WhileAlive(
    OnceCallback<void(Args...)> done) {
  // Wraps a reply so that it runs only if the manager still exists when the reply arrives;
  // otherwise the result is dropped and the caller hears nothing. It also accepts an empty
  // callback, so callers may pass one when they do not need the result.
  return BindOnce(
      [](const WeakPtr<CookieManager>& alive, OnceCallback<void(Args...)> done,
         Args... args) {
        if (alive && done)
          std::move(done).Run(std::move(args)...);
      },
      weak_factory_.GetWeakPtr(), std::move(done));
}

void CookieManager::SetCanonicalCookie(CanonicalCookie cookie,
                                       SetCallback done) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  Backend* backend = StartedBackend();
  store_runner_->PostTaskAndReplyWithResult(
      FROM_HERE,
      BindOnce(
          [](Backend* backend, CanonicalCookie cookie) {
            // The cookie comes ready-made and not from a page, so an empty URL is passed as its
            // source and HttpOnly cookies may be set.
            return backend->store()->SetCanonicalCookie(
                std::move(cookie), CanonicalUrl(), /*allow_http_only=*/true);
          },
          Unretained(backend), std::move(cookie)),
      WhileAlive(std::move(done)));
}

void CookieManager::DeleteCanonicalCookie(const CanonicalCookie& cookie,
                                          DeleteCallback done) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  Backend* backend = StartedBackend();
  store_runner_->PostTaskAndReplyWithResult(
      FROM_HERE,
      BindOnce(
          [](Backend* backend, const CanonicalCookie& cookie) {
            return backend->store()->DeleteCanonicalCookie(cookie);
          },
          Unretained(backend), cookie),
      WhileAlive(std::move(done)));
}

void CookieManager::DeleteCookies(CookieDeletionFilter filter,
                                  DeleteCountCallback done) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  Backend* backend = StartedBackend();
  store_runner_->PostTaskAndReplyWithResult(
      FROM_HERE,
      BindOnce(
          [](Backend* backend, const CookieDeletionFilter& filter) {
            return backend->store()->DeleteCookies(filter);
          },
          Unretained(backend), std::move(filter)),
      WhileAlive(std::move(done)));
}

void CookieManager::GetAllCookies(CookieListCallback done) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  Backend* backend = StartedBackend();
  store_runner_->PostTaskAndReplyWithResult(
      FROM_HERE,
      BindOnce(
          [](Backend* backend) { return backend->store()->GetAllCookies(); },
          Unretained(backend)),
      WhileAlive(std::move(done)));
}

// Gives the main process's view of a URL: HttpOnly cookies are included and the same-site
// restriction is lifted. GetScriptCookieLine asks the same store with narrower options.
void CookieManager::GetCookieList(const CanonicalUrl& url,
                                  CookieListCallback done) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  Backend* backend = StartedBackend();
  store_runner_->PostTaskAndReplyWithResult(
      FROM_HERE,
      BindOnce(
          [](Backend* backend, const CanonicalUrl& url) {
            CookieAccessOptions options;
            options.include_http_only = true;
            options.same_site_inclusive = true;
            return backend->store()->GetCookiesForUrl(url, options);
          },
          Unretained(backend), url),
      WhileAlive(std::move(done)));
}

// Builds the line a script sees: HttpOnly cookies are left out, and site_for_cookies goes to the
// store for its same-site decision. The line is put together on the store's sequence, so only the
// finished string crosses back.
void CookieManager::GetScriptCookieLine(const CanonicalUrl& url,
                                        const CanonicalUrl& site_for_cookies,
                                        OnceCallback<void(std::string)> done) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  Backend* backend = StartedBackend();
  store_runner_->PostTaskAndReplyWithResult(
      FROM_HERE,
      BindOnce(
          [](Backend* backend, const CanonicalUrl& url,
             const CanonicalUrl& site_for_cookies) {
            CookieAccessOptions options;
            options.include_http_only = false;
            options.site_for_cookies = site_for_cookies;
            std::string line;
            for (const CanonicalCookie& cookie :
                 backend->store()->GetCookiesForUrl(url, options)) {
              // Cookies are joined by "; " and one without a name contributes its bare value: a=1,
              // then a nameless x, then b=2 give "a=1; x; b=2".
              if (!line.empty())
                line += "; ";
              if (!cookie.name.empty())
                line += cookie.name + "=";
              line += cookie.value;
            }
            return line;
          },
          Unretained(backend), url, site_for_cookies),
      WhileAlive(std::move(done)));
}

// Parses and stores in one task on the store's sequence. A refusal can come from the parser, from
// the HttpOnly check or from the store, and each reaches `done` the same way.
void CookieManager::SetScriptCookieLine(const CanonicalUrl& url,
                                        std::string line,
                                        SetCallback done) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  Backend* backend = StartedBackend();
  store_runner_->PostTaskAndReplyWithResult(
      FROM_HERE,
      BindOnce(
          [](Backend* backend, const CanonicalUrl& url,
             const std::string& line) {
            ParsedCookieResult parsed =
                ParseSetCookieLine(line, url, Time::Now(), Time());
            // A line that does not parse never reaches the store; the parser's own reason is the
            // answer.
            if (!parsed.cookie)
              return parsed.refusal;
            // Checked here because a script may not create an HttpOnly cookie, even when the line
            // is otherwise well formed.
            if (parsed.cookie->http_only)
              return CookieRefusal::kHttpOnlyFromScript;
            return backend->store()->SetCanonicalCookie(
                std::move(*parsed.cookie), url, /*allow_http_only=*/false);
          },
          Unretained(backend), url, std::move(line)),
      WhileAlive(std::move(done)));
}

// `done` is always run from a posted task, never before this call returns, whether or not there is
// a store to flush.
void CookieManager::FlushCookieStore(OnceClosure done) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  if (!backend_started_) {
    // No call has reached the store: nothing is waiting to be written, and
    // the database need not be opened to say so.
    SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, WhileAlive(std::move(done)));
    return;
  }
  Backend* backend = backend_.get();
  // The flush is queued behind the writes posted before it, so it covers them.
  store_runner_->PostTask(
      FROM_HERE,
      BindOnce(
          [](Backend* backend, scoped_refptr<SequencedTaskRunner> reply_runner,
             OnceClosure done) {
            // The store's callback may run away from the manager's sequence, so it only posts
            // `done` back there. The WhileAlive wrapper tests its weak pointer when that last task
            // runs, which has to be on the manager's sequence.
            backend->store()->Flush(BindOnce(
                [](const scoped_refptr<SequencedTaskRunner>& reply_runner,
                   OnceClosure done) {
                  reply_runner->PostTask(FROM_HERE, std::move(done));
                },
                std::move(reply_runner), std::move(done)));
          },
          Unretained(backend), SequencedTaskRunner::GetCurrentDefault(),
          WhileAlive(std::move(done))));
}

// The task runs on the store's sequence and gets a non-null delegate, as Init is queued before it.
// The pointer is good only on that sequence, and no reply is posted: a task that has a result must
// send it back itself.
void CookieManager::RunWithCookieAccessDelegate(
    OnceCallback<void(CookieAccessDelegate*)> task) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  Backend* backend = StartedBackend();
  store_runner_->PostTask(
      FROM_HERE,
      BindOnce(
          [](Backend* backend, OnceCallback<void(CookieAccessDelegate*)> task) {
            std::move(task).Run(backend->store());
          },
          Unretained(backend), std::move(task)));
}

CookieAccessDelegateRunner CookieManager::GetCookieAccessDelegateRunner() {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  // A network context that will read and write cookies: the store is made
  // before any task the runner posts.
  StartedBackend();
  // The runner may be kept and called after the manager is gone, so it holds its own reference to
  // the store's task runner and only a weak pointer to the backend.
  return BindRepeating(
      [](const scoped_refptr<SequencedTaskRunner>& store_runner,
         const WeakPtr<Backend>& backend,
         OnceCallback<void(CookieAccessDelegate*)> task) {
        store_runner->PostTask(
            FROM_HERE,
            BindOnce(
                [](const WeakPtr<Backend>& backend,
                   OnceCallback<void(CookieAccessDelegate*)> task) {
                  // The task runs in either case, with null once the backend has been deleted, so
                  // it must check its argument and can still finish its own work. Testing the weak
                  // pointer inside this task, and not in the outer one, puts the test on the
                  // sequence that deletes the backend.
                  std::move(task).Run(backend ? backend->store() : nullptr);
                },
                backend, std::move(task)));
      },
      store_runner_, backend_weak_);
}

std::unique_ptr<CookieManager::ListenerRegistration>
CookieManager::AddGlobalChangeListener(CookieChangeListener* listener,
                                       OnceClosure on_disconnect) {
  // With no filter at all, Notify passes on every change.
  return AddListener(listener, std::nullopt, std::move(on_disconnect));
}

std::unique_ptr<CookieManager::ListenerRegistration>
CookieManager::AddCookieChangeListener(std::string_view url,
                                       std::optional<std::string> name,
                                       CookieChangeListener* listener,
                                       OnceClosure on_disconnect) {
  CanonicalUrl parsed(url);
  // A URL that does not parse or has no host cannot select cookies. The caller gets null, and
  // `on_disconnect` is dropped without being run.
  if (!parsed.is_valid() || parsed.host().empty())
    return nullptr;
  Filter filter;
  filter.host = CookieHostOfUrl(parsed);
  filter.path = CookiePathOfUrl(parsed);
  // An unset name matches cookies of any name, while an empty string matches only nameless ones.
  filter.name = std::move(name);
  return AddListener(listener, std::move(filter), std::move(on_disconnect));
}

// The caller owns the registration and the manager keeps a plain pointer to it, so that either may
// go first: the registration's destructor removes both map entries, and the manager's destructor
// calls Disconnect(). The listener itself is not owned and must stay valid while its registration
// is in place.
std::unique_ptr<CookieManager::ListenerRegistration> CookieManager::AddListener(
    CookieChangeListener* listener,
    std::optional<Filter> filter,
    OnceClosure on_disconnect) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  CHECK(listener);
  // Ids only count up and are not reused, so Notify cannot mistake a listener added during its
  // walk for one that was removed.
  uint64_t id = next_listener_id_++;
  listeners_.emplace(id, Listener{listener, std::move(filter)});
  auto registration = std::unique_ptr<ListenerRegistration>(
      new ListenerRegistration(this, id, std::move(on_disconnect)));
  registrations_.emplace(id, registration.get());
  return registration;
}

// Called from the registration's destructor, possibly while Notify is walking; that is why Notify
// holds no iterator across a listener's call.
void CookieManager::RemoveListener(uint64_t id) {
  listeners_.erase(id);
  registrations_.erase(id);
}

void CookieManager::Notify(const CookieChangeInfo& change) {
  // Listeners may add or remove registrations, or reset the whole network
  // context, while they run: walk the ids that existed at the start and look
  // each one up again.
  std::vector<uint64_t> ids;
  ids.reserve(listeners_.size());
  for (const auto& [id, listener] : listeners_)
    ids.push_back(id);
  // Taken before the first listener runs, since a listener may destroy this manager and then no
  // member may be touched.
  WeakPtr<CookieManager> alive = weak_factory_.GetWeakPtr();
  for (uint64_t id : ids) {
    // With ids 1, 2 and 3 at the start, if listener 1 removes 2 and adds 4, the walk skips 2,
    // calls 3 and leaves 4 to hear of later changes only.
    auto it = listeners_.find(id);
    if (it == listeners_.end())
      continue;
    if (it->second.filter && !Matches(*it->second.filter, change.cookie))
      continue;
    // `it` may be invalid once this returns, and so may `this`; the check below comes before
    // anything else is read.
    it->second.listener->OnCookieChange(change);
    if (!alive)
      return;
  }
}

// static
bool CookieManager::Matches(const Filter& filter,
                            const CanonicalCookie& cookie) {
  // Names are compared exactly, case included.
  if (filter.name && *filter.name != cookie.name)
    return false;
  // The cookie's domain is lowercased before the comparison, while filter.host is used as
  // CookieHostOfUrl gave it at registration. Domain and path must both match.
  return CookieDomainMatches(ToLowerASCII(cookie.domain), filter.host) &&
         CookiePathMatches(cookie.path, filter.path);
}

}  // namespace engine

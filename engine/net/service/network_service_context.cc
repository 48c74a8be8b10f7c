// The Network-thread half of a network context.
#include "engine/net/service/network_service_context.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <utility>

#include "engine/base/bind.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/curl_global.h"
#include "engine/net/service/http_transfer.h"
#include "engine/net/service/websocket_connection.h"

namespace engine {

namespace {

// How long a resolved host stays in the context's cache.
constexpr TimeDelta kHostCacheLifetime = TimeDelta::FromSeconds(60);

// The default cookie seam: no cookie is kept or sent.
class NullCookieAccessDelegate : public CookieAccessDelegate {
 public:
  std::string GetCookieLine(const CookieRequestContext& request) override {
    return std::string();
  }
  void SetCookieLines(const CookieRequestContext& request,
                      const std::vector<std::string>& lines,
                      Time server_time) override {}
};

}  // namespace

CertificateDecisionCache::CertificateDecisionCache() = default;
CertificateDecisionCache::~CertificateDecisionCache() = default;

// Decisions are kept as exact host and digest pairs: allowing digest X for one host covers neither
// another host nor digest Y on the same host. Allowing the same pair twice changes nothing.
void CertificateDecisionCache::Allow(const std::string& host,
                                     const std::string& digest) {
  // An empty digest identifies no certificate, so it is never stored, and IsAllowed() refuses one
  // as well.
  if (!digest.empty())
    allowed_.emplace(host, digest);
}

bool CertificateDecisionCache::IsAllowed(const std::string& host,
                                         const std::string& digest) const {
  return !digest.empty() && allowed_.count({host, digest}) != 0;
}

NetworkServiceContext::NetworkServiceContext(NetworkContextParamsRecord params)
    : params_(std::move(params)),
      decisions_(MakeRefCounted<CertificateDecisionCache>()),
      cookies_(std::make_unique<NullCookieAccessDelegate>()),
      resolver_(CreateSystemHostResolver()) {}

NetworkServiceContext::~NetworkServiceContext() {
  // The transfers leave the multi handle first (their sinks tell the callers
  // ERR_ABORTED), then the handle closes its connections.
  transfers_.clear();
  websockets_.clear();
  // This waits until both maps are empty, because a handle given back through ReturnEasyHandle()
  // during their destruction lands in this list and would otherwise leak.
  for (CURL* easy : idle_easy_handles_)
    curl_easy_cleanup(easy);
  driver_.reset();
  // The context owns one reference to each extra root, taken when the PEM text was parsed.
  for (X509* root : extra_roots_)
    X509_free(root);
}

namespace {

// The caller owns the returned certificates and must X509_free() each one. Reading stops at the
// first certificate that fails to parse but keeps those before it: good, broken, good yields one
// certificate.
std::vector<X509*> ReadPemCertificates(const std::string& pem) {
  std::vector<X509*> certificates;
  // BIO_new_mem_buf() takes an int length and treats a negative one as "use strlen", so a size
  // that does not fit must be turned away before the cast.
  if (pem.size() > static_cast<size_t>(INT_MAX))
    return certificates;
  // The BIO reads straight from the string's buffer without copying it, so it must be freed while
  // the string is still alive.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio)
    return certificates;
  while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
    certificates.push_back(certificate);
  BIO_free(bio);
  // OpenSSL's error queue belongs to the thread; an entry left here could be taken for the failure
  // of a later, unrelated TLS call.
  ERR_clear_error();  // the read that ended the loop
  return certificates;
}

}  // namespace

// static
bool NetworkServiceContext::IsUsableRootCertificatePem(const std::string& pem) {
  // Parses and discards, touching no context state, so the answer is available without a context
  // at hand.
  std::vector<X509*> certificates = ReadPemCertificates(pem);
  for (X509* certificate : certificates)
    X509_free(certificate);
  return !certificates.empty();
}

bool NetworkServiceContext::AddTrustedRootCertificates(const std::string& pem) {
  std::vector<X509*> roots = ReadPemCertificates(pem);
  // Ownership moves to the context, which frees the roots in its destructor. Repeated certificates
  // are appended again, and an empty result leaves the list as it was.
  extra_roots_.insert(extra_roots_.end(), roots.begin(), roots.end());
  return !roots.empty();
}

void NetworkServiceContext::SetCookieAccessDelegate(
    std::unique_ptr<CookieAccessDelegate> delegate) {
  // A null delegate is replaced by the one that keeps nothing, so the cookie calls below can use
  // the pointer without a check.
  cookies_ = delegate ? std::move(delegate)
                      : std::make_unique<NullCookieAccessDelegate>();
  // The runner is consulted before the delegate, so one left in place would hide the delegate just
  // set.
  cookie_runner_.Reset();
}

void NetworkServiceContext::SetCookieAccessDelegateRunner(
    CookieAccessDelegateRunner runner) {
  // While a runner is set, the context's own delegate is kept but not asked.
  cookie_runner_ = std::move(runner);
}

// Without a runner, the callback runs before this returns; with one, it runs later as a task on
// the Network thread. Callers must cope with both orders.
void NetworkServiceContext::GetCookieLine(
    const CookieRequestContext& request,
    OnceCallback<void(std::string)> done) {
  if (!cookie_runner_) {
    std::move(done).Run(cookies_->GetCookieLine(request));
    return;
  }
  // The inner callback runs wherever the runner keeps its delegate, so the current task runner is
  // captured here, while still on the Network thread, to carry the answer back. It holds no
  // pointer to the context, so the answer can arrive after the context is gone and the callback
  // must guard its own target.
  cookie_runner_.Run(BindOnce(
      [](const CookieRequestContext& request,
         const scoped_refptr<SingleThreadTaskRunner>& network,
         OnceCallback<void(std::string)> done, CookieAccessDelegate* delegate) {
        // A null delegate gives an empty line instead of no answer, so the waiting request still
        // goes on.
        std::string line =
            delegate ? delegate->GetCookieLine(request) : std::string();
        network->PostTask(FROM_HERE,
                          BindOnce(std::move(done), std::move(line)));
      },
      request, SingleThreadTaskRunner::GetCurrentDefault(), std::move(done)));
}

void NetworkServiceContext::SetCookieLines(const CookieRequestContext& request,
                                           std::vector<std::string> lines,
                                           Time server_time) {
  if (!cookie_runner_) {
    cookies_->SetCookieLines(request, lines, server_time);
    return;
  }
  // Nothing is reported back. A GetCookieLine() made right after this sees the new lines only if
  // the runner keeps its callbacks in order.
  cookie_runner_.Run(BindOnce(
      [](const CookieRequestContext& request,
         const std::vector<std::string>& lines, Time server_time,
         CookieAccessDelegate* delegate) {
        if (delegate)
          delegate->SetCookieLines(request, lines, server_time);
      },
      request, std::move(lines), server_time));
}

void NetworkServiceContext::SetCertVerifierClient(
    std::unique_ptr<CertVerifierClient> client) {
  // Null is stored as it is, unlike for the cookie delegate and the resolver, so users of this
  // pointer must check it.
  cert_verifier_ = std::move(client);
}

void NetworkServiceContext::SetAuthRequiredHandler(
    std::unique_ptr<AuthRequiredHandler> handler) {
  auth_handler_ = std::move(handler);
}

void NetworkServiceContext::SetHostResolver(
    std::unique_ptr<HostResolver> resolver) {
  resolver_ = resolver ? std::move(resolver) : CreateSystemHostResolver();
  // Cached addresses came from the previous resolver and would otherwise keep answering until they
  // expire.
  host_cache_.clear();
}

void NetworkServiceContext::SetNetworkConditions(
    const NetworkConditions& conditions) {
  conditions_ = conditions;
}

void NetworkServiceContext::ClearHostCache() {
  // Lookups already under way are not affected; their answers are cached when they arrive.
  host_cache_.clear();
}

void NetworkServiceContext::StartTransfer(uint64_t id,
                                          ResourceRequestRecord request,
                                          std::unique_ptr<TransferSink> sink) {
  auto transfer = std::make_unique<HttpTransfer>(this, id, std::move(request),
                                                 std::move(sink));
  HttpTransfer* raw = transfer.get();
  // Stored before Start(), so that a transfer finishing inside Start() is found by
  // OnTransferFinished(). The id must not belong to a live transfer, which this assignment would
  // destroy.
  transfers_[id] = std::move(transfer);
  raw->Start();
}

// Null once a transfer has finished or been cancelled. The calls below then do nothing, since a
// caller's message can cross with the end of its transfer.
HttpTransfer* NetworkServiceContext::Find(uint64_t id) {
  auto found = transfers_.find(id);
  return found == transfers_.end() ? nullptr : found->second.get();
}

void NetworkServiceContext::FollowRedirect(uint64_t id,
                                           const FollowRedirectParams& params) {
  if (HttpTransfer* transfer = Find(id))
    transfer->FollowRedirect(params);
}

void NetworkServiceContext::SetPriority(uint64_t id, RequestPriority priority) {
  if (HttpTransfer* transfer = Find(id))
    transfer->SetPriority(priority);
}

void NetworkServiceContext::PauseReadingBodyFromNet(uint64_t id) {
  if (HttpTransfer* transfer = Find(id))
    transfer->PauseReadingBodyFromNet();
}

void NetworkServiceContext::ResumeReadingBodyFromNet(uint64_t id) {
  if (HttpTransfer* transfer = Find(id))
    transfer->ResumeReadingBodyFromNet();
}

void NetworkServiceContext::Cancel(uint64_t id) {
  // The caller is gone; its sink drops what it would have said.
  transfers_.erase(id);
}

void NetworkServiceContext::StartWebSocket(
    uint64_t id,
    WebSocketRequestRecord request,
    std::unique_ptr<WebSocketSink> sink) {
  auto connection = std::make_unique<WebSocketConnection>(
      this, id, std::move(request), std::move(sink));
  WebSocketConnection* raw = connection.get();
  // Stored before Start() for the same reason as a transfer. Sockets have a map of their own, so
  // an id here never clashes with a transfer's.
  websockets_[id] = std::move(connection);
  raw->Start();
}

void NetworkServiceContext::SendWebSocketMessage(uint64_t id,
                                                 WebSocketMessageType type,
                                                 std::string data) {
  auto found = websockets_.find(id);
  if (found != websockets_.end())
    found->second->SendMessage(type, std::move(data));
}

void NetworkServiceContext::StartWebSocketClosingHandshake(uint64_t id,
                                                           uint16_t code,
                                                           std::string reason) {
  auto found = websockets_.find(id);
  if (found != websockets_.end())
    found->second->StartClosingHandshake(code, std::move(reason));
}

void NetworkServiceContext::OnWebSocketMessagesTaken(uint64_t id,
                                                     uint64_t bytes) {
  auto found = websockets_.find(id);
  if (found != websockets_.end())
    found->second->OnMessagesTaken(bytes);
}

void NetworkServiceContext::CancelWebSocket(uint64_t id) {
  // Destroys the connection at once, so this must not be called from inside it;
  // OnWebSocketFinished() is the way out for that case.
  websockets_.erase(id);
}

void NetworkServiceContext::OnWebSocketFinished(uint64_t id) {
  auto found = websockets_.find(id);
  if (found == websockets_.end())
    return;
  // The connection may be the caller, so it is only unlisted now and deleted by a later task.
  // Messages for this id find nothing in the meantime.
  std::unique_ptr<WebSocketConnection> connection = std::move(found->second);
  websockets_.erase(found);
  SingleThreadTaskRunner::GetCurrentDefault()->DeleteSoon(
      FROM_HERE, std::move(connection));
}

CurlMultiDriver& NetworkServiceContext::driver() {
  // Made on the Network thread by the first transfer, which holds an easy
  // handle: curl is loaded by then.
  if (!driver_)
    driver_ = std::make_unique<CurlMultiDriver>(this);
  return *driver_;
}

// The caller holds the handle until it passes it to ReturnEasyHandle(). Null means that curl could
// not be initialized or could not make a handle.
CURL* NetworkServiceContext::TakeEasyHandle() {
  if (idle_easy_handles_.empty())
    return EnsureCurlInitialized() ? curl_easy_init() : nullptr;
  CURL* easy = idle_easy_handles_.back();
  idle_easy_handles_.pop_back();
  return easy;
}

void NetworkServiceContext::ReturnEasyHandle(CURL* easy) {
  // As many as a page's worth of parallel requests; the rest are freed.
  constexpr size_t kMaxIdleEasyHandles = 16;
  // With 16 handles idle, a seventeenth is freed. Either way the handle must already be out of the
  // multi handle.
  if (idle_easy_handles_.size() >= kMaxIdleEasyHandles) {
    curl_easy_cleanup(easy);
    return;
  }
  // The reset clears the options, including the private pointer to the old transfer, but libcurl
  // keeps the handle's live connections and its session and DNS caches.
  curl_easy_reset(easy);
  idle_easy_handles_.push_back(easy);
}

void NetworkServiceContext::OnTransferFinished(uint64_t id) {
  auto found = transfers_.find(id);
  if (found == transfers_.end())
    return;
  // Possibly called from inside the transfer: destroy it from a task of its
  // own.
  std::unique_ptr<HttpTransfer> transfer = std::move(found->second);
  transfers_.erase(found);
  SingleThreadTaskRunner::GetCurrentDefault()->DeleteSoon(FROM_HERE,
                                                          std::move(transfer));
}

void NetworkServiceContext::OnTransferDone(CURL* easy, CURLcode result) {
  char* data = nullptr;
  // The cast below is unchecked, so a handle's private pointer must be an HttpTransfer or null;
  // with null the result is dropped.
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &data);
  if (data)
    reinterpret_cast<HttpTransfer*>(data)->OnCurlDone(result);
}

void NetworkServiceContext::ResolveHost(const std::string& host,
                                        HostResolver::ResolveCallback done) {
  auto cached = host_cache_.find(host);
  if (cached != host_cache_.end()) {
    // An entry stored at second 0 answers until just before second 60; from then on it is erased
    // and the host is resolved anew.
    if (cached->second.expires > TimeTicks::Now()) {
      std::move(done).Run(kNetOk, cached->second.addresses);
      return;
    }
    host_cache_.erase(cached);
  }
  std::vector<HostResolver::ResolveCallback>& waiting =
      pending_resolutions_[host];
  // Queued before Resolve() is called, so that a resolver answering at once finds it. Three
  // requests for one host make the list 1, 2, then 3 long, and only the first asks the resolver.
  waiting.push_back(std::move(done));
  if (waiting.size() > 1)
    return;  // one question per host at a time
  // The weak pointer drops an answer that comes after the context is destroyed. The list reference
  // must not be used after this call, as an immediate answer erases its entry.
  resolver_->Resolve(host, HostResolveParameters(),
                     BindOnce(&NetworkServiceContext::OnResolved,
                              weak_factory_.GetWeakPtr(), host));
}

void NetworkServiceContext::OnResolved(const std::string& host,
                                       int error,
                                       std::vector<std::string> addresses) {
  // Failures and empty answers are not cached, so the next request for the host asks again.
  if (error == kNetOk && !addresses.empty())
    host_cache_[host] = {addresses, TimeTicks::Now() + kHostCacheLifetime};
  auto waiting = pending_resolutions_.find(host);
  if (waiting == pending_resolutions_.end())
    return;
  // Taken out of the map before any callback runs: a callback that resolves the same host again
  // then starts a new question or hits the cache, and does not grow the list being walked.
  std::vector<HostResolver::ResolveCallback> callbacks =
      std::move(waiting->second);
  pending_resolutions_.erase(waiting);
  // Every waiter hears the same result, which can be kNetOk with no addresses.
  for (HostResolver::ResolveCallback& callback : callbacks)
    std::move(callback).Run(error, addresses);
}

}  // namespace engine

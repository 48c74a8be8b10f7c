// NetworkServiceContext: the Network-thread half of one network context: its
// curl multi handle (connections and their reuse), host cache, certificate
// decisions, cookie seam, emulation and the transfers running in it.
//
// Threading: constructed on any thread, then used and destroyed on the
// Network thread only. Ownership: NetworkService owns every context;
// transfers are owned by their context and end with it (their callers hear
// ERR_ABORTED).
#ifndef ENGINE_NET_SERVICE_NETWORK_SERVICE_CONTEXT_H_
#define ENGINE_NET_SERVICE_NETWORK_SERVICE_CONTEXT_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/net/cookie_access_delegate.h"
#include "engine/net/network_context_params.h"
#include "engine/net/service/curl_multi_driver.h"
#include "engine/net/service/network_delegates.h"
#include "engine/net/service/transfer_sink.h"
#include "engine/net/url_request_records.h"

typedef struct x509_st X509;

namespace engine {

class HttpTransfer;
class WebSocketConnection;
class WebSocketSink;
struct WebSocketRequestRecord;
enum class WebSocketMessageType;

// Per-(host, chain digest) decisions to trust a chain that failed
// verification. Shared with the TLS contexts curl makes for the connections
// (they may outlive a transfer); Network thread only.
class CertificateDecisionCache
    : public RefCountedThreadSafe<CertificateDecisionCache> {
 public:
  CertificateDecisionCache();
  void Allow(const std::string& host, const std::string& digest);
  bool IsAllowed(const std::string& host, const std::string& digest) const;

 private:
  friend class RefCountedThreadSafe<CertificateDecisionCache>;
  ~CertificateDecisionCache();
  std::set<std::pair<std::string, std::string>> allowed_;
};

class NetworkServiceContext : public CurlMultiDriver::Delegate {
 public:
  explicit NetworkServiceContext(NetworkContextParamsRecord params);
  NetworkServiceContext(const NetworkServiceContext&) = delete;
  NetworkServiceContext& operator=(const NetworkServiceContext&) = delete;
  ~NetworkServiceContext() override;

  // Roots trusted besides the system's (PEM, one or more). False, and none
  // added, when a certificate does not parse.
  bool AddTrustedRootCertificates(const std::string& pem);
  // Whether |pem| holds at least one certificate and nothing unreadable.
  static bool IsUsableRootCertificatePem(const std::string& pem);
  // Null restores the default (no cookies kept; the other helper's store
  // takes its place).
  void SetCookieAccessDelegate(std::unique_ptr<CookieAccessDelegate> delegate);
  // A delegate on another sequence (a browser context's cookie store), asked
  // without waiting; it replaces the one above. Null restores the default.
  void SetCookieAccessDelegateRunner(CookieAccessDelegateRunner runner);
  void SetCertVerifierClient(std::unique_ptr<CertVerifierClient> client);
  void SetAuthRequiredHandler(std::unique_ptr<AuthRequiredHandler> handler);
  // Null restores the system resolver.
  void SetHostResolver(std::unique_ptr<HostResolver> resolver);
  void SetNetworkConditions(const NetworkConditions& conditions);
  void ClearHostCache();

  // The transfer operations the caller's loader asks for by id.
  void StartTransfer(uint64_t id,
                     ResourceRequestRecord request,
                     std::unique_ptr<TransferSink> sink);
  void FollowRedirect(uint64_t id, const FollowRedirectParams& params);
  void SetPriority(uint64_t id, RequestPriority priority);
  void PauseReadingBodyFromNet(uint64_t id);
  void ResumeReadingBodyFromNet(uint64_t id);
  void Cancel(uint64_t id);

  // The web-socket operations the caller's WebSocket asks for by id.
  void StartWebSocket(uint64_t id,
                      WebSocketRequestRecord request,
                      std::unique_ptr<WebSocketSink> sink);
  void SendWebSocketMessage(uint64_t id,
                            WebSocketMessageType type,
                            std::string data);
  void StartWebSocketClosingHandshake(uint64_t id,
                                      uint16_t code,
                                      std::string reason);
  void OnWebSocketMessagesTaken(uint64_t id, uint64_t bytes);
  // The caller is gone: the connection drops without a closing handshake.
  void CancelWebSocket(uint64_t id);

  // Used by transfers.
  const NetworkContextParamsRecord& params() const { return params_; }
  const NetworkConditions& conditions() const { return conditions_; }
  // The context's multi handle, made on first use (after TakeEasyHandle()
  // gave a handle).
  CurlMultiDriver& driver();
  // The Cookie line for |request|; |done| runs on the Network thread, at once
  // for a delegate on this thread, else once the delegate's sequence answers.
  // Calls answer in the order they were made, after the lines set before.
  void GetCookieLine(const CookieRequestContext& request,
                     OnceCallback<void(std::string)> done);
  void SetCookieLines(const CookieRequestContext& request,
                      std::vector<std::string> lines,
                      Time server_time);
  CertVerifierClient* cert_verifier_client() { return cert_verifier_.get(); }
  AuthRequiredHandler* auth_handler() { return auth_handler_.get(); }
  const scoped_refptr<CertificateDecisionCache>& decisions() const {
    return decisions_;
  }
  const std::vector<X509*>& extra_roots() const { return extra_roots_; }
  // Addresses of |host|, from the cache or the resolver; |done| runs on the
  // Network thread (perhaps at once).
  void ResolveHost(const std::string& host, HostResolver::ResolveCallback done);
  // An easy handle for a transfer: an idle one (already reset), or a new
  // one; null when curl has none to give. Handed back when the transfer
  // ends, so the next request skips curl's set-up.
  CURL* TakeEasyHandle();
  void ReturnEasyHandle(CURL* easy);
  // The transfer is over; destroyed soon (never inside a curl callback).
  void OnTransferFinished(uint64_t id);
  // Likewise for a web socket.
  void OnWebSocketFinished(uint64_t id);

  WeakPtr<NetworkServiceContext> GetWeakPtr() {
    return weak_factory_.GetWeakPtr();
  }

 private:
  struct CachedHost {
    std::vector<std::string> addresses;
    TimeTicks expires;
  };

  void OnTransferDone(CURL* easy, CURLcode result) override;
  void OnResolved(const std::string& host,
                  int error,
                  std::vector<std::string> addresses);
  HttpTransfer* Find(uint64_t id);

  const NetworkContextParamsRecord params_;
  NetworkConditions conditions_;
  std::vector<X509*> extra_roots_;
  scoped_refptr<CertificateDecisionCache> decisions_;
  std::unique_ptr<CookieAccessDelegate> cookies_;
  // When set, used instead of |cookies_|.
  CookieAccessDelegateRunner cookie_runner_;
  std::unique_ptr<CertVerifierClient> cert_verifier_;
  std::unique_ptr<AuthRequiredHandler> auth_handler_;
  std::unique_ptr<HostResolver> resolver_;
  std::map<std::string, CachedHost> host_cache_;
  std::map<std::string, std::vector<HostResolver::ResolveCallback>>
      pending_resolutions_;
  // Declared before the transfers: they leave the multi handle when
  // destroyed, which must still exist, and return their easy handles here.
  std::unique_ptr<CurlMultiDriver> driver_;
  std::vector<CURL*> idle_easy_handles_;
  std::map<uint64_t, std::unique_ptr<HttpTransfer>> transfers_;
  std::map<uint64_t, std::unique_ptr<WebSocketConnection>> websockets_;
  WeakPtrFactory<NetworkServiceContext> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_NET_SERVICE_NETWORK_SERVICE_CONTEXT_H_

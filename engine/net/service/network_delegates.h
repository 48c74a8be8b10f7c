// The questions a network context asks its embedder while it loads: whether
// to trust a certificate that failed verification, which credentials answer an
// authentication challenge, and where a host name points. Each is a small
// interface with a default that answers as an engine without an embedder
// would (refuse, refuse, the system's resolver).
//
// Threading: every method is called on the Network thread. The answer
// callbacks may be run on any thread, at once or much later (a script may be
// asked); no thread waits for them. A callback dropped unrun counts as "no".
#ifndef ENGINE_NET_SERVICE_NETWORK_DELEGATES_H_
#define ENGINE_NET_SERVICE_NETWORK_DELEGATES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"
#include "engine/base/time.h"
#include "engine/content/common/canonical_url.h"
#include "engine/net/host_resolve_parameters.h"
#include "engine/net/x509_certificate_chain.h"

namespace engine {

struct CertificateErrorRecord {
  std::string host;
  int port = 0;
  // ERR_CERT_AUTHORITY_INVALID, ERR_CERT_DATE_INVALID or
  // ERR_CERT_COMMON_NAME_INVALID.
  int net_error = 0;
  // The TLS library's verify result (an X509_V_ERR_* value).
  int verify_result = 0;
  // The chain as the server sent it.
  scoped_refptr<X509CertificateChain> chain;
};

class CertVerifierClient {
 public:
  virtual ~CertVerifierClient() = default;
  // A chain failed verification. Answering true trusts this chain for this
  // host in this context (the decision is kept per (host, chain digest) until
  // the context goes) and the request is sent again; false fails it with
  // |error.net_error|.
  virtual void OnCertificateError(const CertificateErrorRecord& error,
                                  OnceCallback<void(bool accept)> answer) = 0;
};

struct AuthChallengeRecord {
  CanonicalUrl url;
  bool is_proxy = false;
  // "basic" (lower case), the realm, and the challenge line as sent.
  std::string scheme;
  std::string realm;
  std::string challenge;
};

struct AuthCredentials {
  std::string username;
  std::string password;
};

class AuthRequiredHandler {
 public:
  virtual ~AuthRequiredHandler() = default;
  // A 401 answered a request with a Basic challenge. Credentials send the
  // request again with them (at most three times for one request); nullopt
  // lets the 401 response through as the result.
  virtual void OnAuthRequired(
      const AuthChallengeRecord& challenge,
      OnceCallback<void(std::optional<AuthCredentials>)> answer) = 0;
};

class HostResolver {
 public:
  virtual ~HostResolver() = default;
  // Numeric addresses of |host| ("127.0.0.1", "::1"), or a net error
  // (ERR_NAME_NOT_RESOLVED) with none.
  using ResolveCallback =
      OnceCallback<void(int error, std::vector<std::string> addresses)>;
  virtual void Resolve(const std::string& host,
                       const HostResolveParameters& parameters,
                       ResolveCallback done) = 0;
};

// getaddrinfo on the thread pool (it blocks); answers on the Network thread.
std::unique_ptr<HostResolver> CreateSystemHostResolver();

// What a context pretends the network is like (developer tools' emulation).
struct NetworkConditions {
  // New requests fail with ERR_INTERNET_DISCONNECTED.
  bool offline = false;
  // Each request starts this much later.
  TimeDelta latency;
  // Caps in bytes per second; 0 leaves the direction alone.
  int64_t download_bytes_per_second = 0;
  int64_t upload_bytes_per_second = 0;
};

}  // namespace engine

#endif  // ENGINE_NET_SERVICE_NETWORK_DELEGATES_H_

// The records of one URL request as it passes between a caller and a URL
// loader: the request, the head of each response (redirects included), the
// redirect the loader stopped at, how the caller continues after it, and the
// completion. Value types only (copyable, or movable where they hold a pipe
// end), so an IPC interface can carry them as they are; any thread.
#ifndef ENGINE_NET_URL_REQUEST_RECORDS_H_
#define ENGINE_NET_URL_REQUEST_RECORDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/base/time.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/referrer.h"
#include "engine/net/request_header_list.h"
#include "engine/net/response_header_block.h"
#include "engine/net/upload_body.h"
#include "engine/net/x509_certificate_chain.h"

namespace engine {

// What a loader does with a redirect response.
enum class RedirectMode : int32_t {
  // The caller sees it (OnReceiveRedirect) and decides.
  kFollow = 0,
  // The request fails with ERR_FAILED at the first redirect.
  kError = 1,
  // The caller sees it and is expected to take the redirect response as the
  // result (it may still follow).
  kManual = 2,
  kMaxValue = kManual,
};

// Whether the request carries the context's cookies and stores those its
// responses set.
enum class CredentialsMode : int32_t {
  kOmit = 0,
  kSameOrigin = 1,
  kInclude = 2,
  kMaxValue = kInclude,
};

enum class RequestPriority : int32_t {
  kThrottled = 0,
  kIdle = 1,
  kLowest = 2,
  kLow = 3,
  kMedium = 4,
  kHighest = 5,
  kMaxValue = kHighest,
};

// What the response will be used for; the runtime classifies requests by it.
enum class RequestDestination : int32_t {
  kEmpty = 0,  // fetch() and the browser's own requests
  kDocument = 1,
  kIframe = 2,
  kScript = 3,
  kStyle = 4,
  kImage = 5,
  kFont = 6,
  kXhr = 7,
  kWebSocket = 8,
  kWorker = 9,
  kServiceWorker = 10,
  kPing = 11,
  kMaxValue = kPing,
};

// Load flags, as bits. The cache flags are kept for the caller's cache modes;
// the service keeps no HTTP cache, so they change nothing on the wire.
inline constexpr int32_t kLoadNormal = 0;
inline constexpr int32_t kLoadValidateCache = 1 << 0;
inline constexpr int32_t kLoadBypassCache = 1 << 1;
inline constexpr int32_t kLoadSkipCacheValidation = 1 << 2;
inline constexpr int32_t kLoadOnlyFromCache = 1 << 3;
inline constexpr int32_t kLoadDisableCache = 1 << 4;

struct ResourceRequestRecord {
  ResourceRequestRecord();
  ~ResourceRequestRecord();
  ResourceRequestRecord(const ResourceRequestRecord&);
  ResourceRequestRecord& operator=(const ResourceRequestRecord&);
  ResourceRequestRecord(ResourceRequestRecord&&) noexcept;
  ResourceRequestRecord& operator=(ResourceRequestRecord&&) noexcept;

  // Sent as given; a method that is no HTTP token fails the request.
  std::string method = "GET";
  CanonicalUrl url;
  // The site cookies are read and written for (see CookieRequestContext).
  CanonicalUrl site_for_cookies;
  bool is_top_level_navigation = false;
  // Sent exactly: the service adds Host, Cookie (when credentials allow),
  // Accept-Encoding, User-Agent and Accept-Language (when the context has
  // them and the request does not) and nothing else.
  RequestHeaderList headers;
  // Null for none. Shared with whoever built it; read on the Network thread.
  scoped_refptr<UploadBody> body;
  RedirectMode redirect_mode = RedirectMode::kFollow;
  CredentialsMode credentials_mode = CredentialsMode::kInclude;
  Referrer referrer;
  RequestPriority priority = RequestPriority::kMedium;
  RequestDestination destination = RequestDestination::kEmpty;
  int32_t load_flags = kLoadNormal;
};

// The TLS side of a response that came over TLS.
struct TlsConnectionInfo {
  // "TLSv1.3" and the like, and the cipher's standard name.
  std::string protocol;
  std::string cipher;
  // The chain the server presented; null when the library gave none.
  scoped_refptr<X509CertificateChain> certificate;
  // The net error the chain had (0 when it verified); non-zero only when the
  // context's verifier accepted a failing chain.
  int32_t certificate_error = 0;
};

struct LoadTimingRecord {
  TimeTicks request_start;
  // The first byte of the response head arrived.
  TimeTicks receive_headers_start;
  // The whole head arrived.
  TimeTicks receive_headers_end;
};

struct LoaderResponseHead {
  LoaderResponseHead();
  ~LoaderResponseHead();
  LoaderResponseHead(const LoaderResponseHead&);
  LoaderResponseHead& operator=(const LoaderResponseHead&);
  LoaderResponseHead(LoaderResponseHead&&) noexcept;
  LoaderResponseHead& operator=(LoaderResponseHead&&) noexcept;

  int32_t status_code = 0;
  std::string status_text;
  // "HTTP/1.1", "HTTP/2"; empty for responses of other schemes.
  std::string http_version;
  ResponseHeaderBlock headers;
  // Lower case, from Content-Type (or the loader's own for file: and data:);
  // empty when unknown. The charset as given, empty when none.
  std::string mime_type;
  std::string charset;
  // From Content-Length; -1 when absent. For an encoded body it counts the
  // encoded bytes.
  int64_t content_length = -1;
  // The loader chose |mime_type| from the body's first bytes (nothing
  // declared one).
  bool did_mime_sniff = false;
  // Where the response came from (the proxy when fetched through one).
  std::string remote_ip;
  uint16_t remote_port = 0;
  bool was_fetched_via_proxy = false;
  LoadTimingRecord timing;
  std::optional<TlsConnectionInfo> tls;
};

// The redirect a loader stopped at.
struct UrlRedirectRecord {
  CanonicalUrl new_url;
  // 303, and 301/302 for POST, turn the method into GET (and drop the body).
  std::string new_method;
  int32_t status_code = 0;
  CanonicalUrl new_site_for_cookies;
  Referrer new_referrer;
};

// How the caller continues after a redirect.
struct FollowRedirectParams {
  FollowRedirectParams();
  ~FollowRedirectParams();
  FollowRedirectParams(const FollowRedirectParams&);
  FollowRedirectParams& operator=(const FollowRedirectParams&);

  // Request headers removed, then set, before the next request.
  std::vector<std::string> removed_headers;
  RequestHeaderList modified_headers;
  // Replaces the redirect's URL when set (same checks as a redirect target).
  std::optional<CanonicalUrl> new_url;
};

struct LoadCompletionStatus {
  // kNetOk, or the negative net error the request failed with.
  int32_t error_code = 0;
  // A finer reason for some errors (the TLS library's verify result for a
  // certificate error); 0 otherwise.
  int32_t extended_error_code = 0;
  // Bytes of the response as they came off the network: head and encoded
  // body, and the encoded body alone.
  int64_t encoded_data_length = 0;
  int64_t encoded_body_length = 0;
  // Bytes of the body after content decoding, as written to the body pipe.
  int64_t decoded_body_length = 0;
};

}  // namespace engine

#endif  // ENGINE_NET_URL_REQUEST_RECORDS_H_

// HttpTransfer: one http(s) request on the Network thread, from the first
// send through each redirect (each a fresh pass over the same easy handle) to
// the end of the body. It builds the whole header set itself and sends it
// exactly, never lets curl follow a redirect or answer a challenge, pins the
// context's host resolution into curl, verifies certificates with the
// context's decisions, and writes the body into a data pipe, pausing curl
// while the pipe is full.
//
// Threading: Network thread only. Owned by its NetworkServiceContext until it
// finishes; a finished transfer touches the context no more (it may be
// destroyed after it).
#ifndef ENGINE_NET_SERVICE_HTTP_TRANSFER_H_
#define ENGINE_NET_SERVICE_HTTP_TRANSFER_H_

#include <curl/curl.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/file.h"
#include "engine/base/weak_ptr.h"
#include "engine/ipc/data_pipe.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/remote.h"
#include "engine/net/chunked_data_pipe_getter.h"
#include "engine/net/cookie_access_delegate.h"
#include "engine/net/http_response_head_parser.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/network_delegates.h"
#include "engine/net/service/network_service_context.h"
#include "engine/net/service/transfer_sink.h"
#include "engine/net/url_request_records.h"

namespace engine {

class NetworkServiceContext;

// What the TLS verify hook found for one connection; shared between the
// transfer and the TLS context curl made (which may live on in the
// connection cache).
struct CertificateOutcome {
  // The name the certificate must carry.
  std::string host;
  scoped_refptr<CertificateDecisionCache> decisions;
  std::vector<X509*> extra_roots;  // owned by the context, which outlives it
  // Filled by the verify hook when the chain failed.
  int verify_result = X509_V_OK;
  int net_error = kNetOk;
  std::vector<CertificateBuffer> chain;
  std::string digest;
  // The chain failed but the context had trusted it.
  bool accepted_by_decision = false;
};

// Pieces of a transfer's set-up that the web-socket connection shares.
bool IsIpLiteral(const std::string& host);
// The host without the brackets of an IPv6 literal.
std::string BareHost(std::string_view host);
// Whether the fixed-servers proxy is skipped for |host|.
bool ShouldBypassProxy(const std::string& host,
                       const std::vector<std::string>& bypass_list);
// From curl's CURLOPT_SSL_CTX_FUNCTION: the context's extra roots and the
// verify hook reporting to |outcome| (kept alive by the TLS context).
void InstallCertificateChecks(
    void* ssl_context,
    const std::shared_ptr<CertificateOutcome>& outcome);

class HttpTransfer {
 public:
  // Redirects followed before a request fails with ERR_TOO_MANY_REDIRECTS.
  static constexpr int kMaxRedirects = 20;
  // Credentials tried for one request before the 401 goes through.
  static constexpr int kMaxAuthAttempts = 3;
  // The body pipe's capacity.
  static constexpr size_t kBodyPipeCapacity = 512 * 1024;
  // The most body bytes held in memory until the head goes out: a body that
  // ends by then, within this, goes with the head and needs no pipe.
  static constexpr size_t kHeldBodyLimit = 64 * 1024;
  // The most bytes curl takes off the socket at once.
  static constexpr long kReceiveBufferSize = 256 * 1024;

  HttpTransfer(NetworkServiceContext* context,
               uint64_t id,
               ResourceRequestRecord request,
               std::unique_ptr<TransferSink> sink);
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;
  ~HttpTransfer();

  void Start();
  void FollowRedirect(const FollowRedirectParams& params);
  void SetPriority(RequestPriority priority) { request_.priority = priority; }
  void PauseReadingBodyFromNet();
  void ResumeReadingBodyFromNet();
  // From the context: curl finished the current pass.
  void OnCurlDone(CURLcode result);

 private:
  enum class State {
    kIdle,
    kWaitingForStart,  // latency or host resolution
    kSending,          // in the multi handle, head not yet complete
    kDrainingRedirect,
    kHoldingForAuth,  // 401 head in, waiting for the handler
    kReadingBody,
    kWaitingForFollow,
    kWaitingForCertificateAnswer,
    kDone,
  };

  static size_t OnHeaderLine(char* data, size_t size, size_t count, void* self);
  static size_t OnBodyData(char* data, size_t size, size_t count, void* self);
  static size_t OnReadBody(char* data, size_t size, size_t count, void* self);
  static int OnSeekBody(void* self, curl_off_t offset, int origin);
  // The streamed body's part of OnReadBody.
  size_t ReadStream(char* data, size_t capacity);
  // Takes the body's stream getter and starts it; a net error when the body
  // cannot be streamed (mixed with other elements, or already sent once).
  int StartStream();
  void OnStreamSize(ipc::CallResult<ChunkedDataPipeSizeReply> result);
  void OnStreamGetterGone();
  void OnStreamReadable();
  // Whether the body can be sent again from its start (a stream only until
  // its first byte was read).
  bool CanResendBody() const;
  // Tells curl which directions are paused now.
  void ApplyPause();
  static int OnProgress(void* self,
                        curl_off_t download_total,
                        curl_off_t downloaded,
                        curl_off_t upload_total,
                        curl_off_t uploaded);
  static CURLcode OnSslContext(CURL* easy, void* ssl_context, void* self);

  // Checks the request and opens the body; a net error when it cannot be
  // sent.
  int Prepare();
  void StartPass();
  void OnHostResolved(int error, std::vector<std::string> addresses);
  // Asks the context for the Cookie line (when the request carries cookies),
  // then hands the request to curl.
  void BeginCurl(const std::vector<std::string>& addresses);
  void OnCookieLine(const std::vector<std::string>& addresses,
                    std::string line);
  void StartCurl(const std::vector<std::string>& addresses);
  CookieRequestContext MakeCookieRequest() const;
  int ConfigureEasy(const std::vector<std::string>& addresses);
  // The head is complete.
  size_t OnHeadComplete();
  void DeliverResponse();
  // Hands the sink the head DeliverResponse() made, once.
  void SendPendingHead();
  // Makes the body pipe with the held bytes in it; false, with local_error_
  // set, when that fails.
  bool OpenBodyPipe();
  void OnAuthAnswer(std::optional<AuthCredentials> credentials);
  void OnCertificateAnswer(int net_error, bool accept);
  void HandleRedirect();
  void WaitForRoom();
  void OnRoom();
  bool IsAllowedRedirectTarget(const CanonicalUrl& url) const;
  void Finish(int net_error);
  void RemoveFromMulti();
  int MapCurlError(CURLcode result);

  NetworkServiceContext* const context_;
  const uint64_t id_;
  ResourceRequestRecord request_;
  std::unique_ptr<TransferSink> sink_;
  State state_ = State::kIdle;

  CURL* easy_ = nullptr;
  bool in_multi_ = false;
  curl_slist* header_list_ = nullptr;
  curl_slist* resolve_list_ = nullptr;
  std::string accept_encoding_;
  // The Cookie line of the current pass; empty for none.
  std::string cookie_line_;
  // The first net error a callback found (it told curl to stop).
  int local_error_ = 0;
  int redirects_ = 0;
  int auth_attempts_ = 0;
  std::optional<AuthCredentials> credentials_;
  std::shared_ptr<CertificateOutcome> certificate_outcome_;
  bool asked_about_certificate_ = false;
  std::string origin_host_;
  int origin_port_ = 0;

  // The head of the response being read.
  std::string raw_head_;
  size_t head_bytes_total_ = 0;
  LoaderResponseHead head_;
  std::optional<UrlRedirectRecord> redirect_;
  bool chunked_ = false;
  bool head_delivered_ = false;
  // CURLE_OK seen while holding for an answer.
  std::optional<CURLcode> done_while_holding_;

  // The request body, read in element order.
  size_t body_element_ = 0;
  uint64_t body_offset_ = 0;
  File body_file_;
  int64_t upload_total_ = 0;
  int64_t last_upload_reported_ = -1;

  // The response body.
  ipc::DataPipeProducer producer_;
  // The body's other end, until the head goes out with it.
  ipc::DataPipeConsumer pending_consumer_;
  bool head_pending_ = false;
  // Body bytes that came before the head went out, while no pipe is made.
  std::vector<uint8_t> held_body_;
  ipc::DataPipeWatcher producer_watcher_;
  bool watching_producer_ = false;
  // Bytes at the start of what curl offers next that are in the pipe already
  // (curl offers the bytes of a paused write again).
  size_t already_written_ = 0;
  bool curl_paused_ = false;
  bool paused_by_caller_ = false;
  // Sending paused: the streamed body had no bytes ready.
  bool upload_paused_ = false;

  // A streamed body: its getter, the pipe it fills and what it reports.
  std::unique_ptr<ipc::Remote<ChunkedDataPipeGetter>> stream_getter_;
  ipc::DataPipeConsumer stream_consumer_;
  ipc::DataPipeWatcher stream_watcher_;
  bool stream_watching_ = false;
  std::optional<uint64_t> stream_size_;
  int stream_error_ = 0;
  uint64_t stream_read_ = 0;
  bool stream_ended_ = false;
  LoadCompletionStatus status_;

  WeakPtrFactory<HttpTransfer> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_NET_SERVICE_HTTP_TRANSFER_H_

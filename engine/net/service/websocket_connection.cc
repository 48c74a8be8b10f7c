// One web socket over a curl connect-only connection, on the Network thread.
#include "engine/net/service/websocket_connection.h"

#include <algorithm>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/net/http_response_head_parser.h"
#include "engine/net/http_token.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/curl_global.h"
#include "engine/net/service/http_transfer.h"
#include "engine/net/service/network_service_context.h"

namespace engine {

namespace {

// Runs one client web socket as a state machine. Start() checks the request; host addresses, the
// cookie line and an optional hook then lead to Connect(), where curl sets up only the connection.
// The handshake and all frames go through curl_easy_send and curl_easy_recv: Flush() drains out_,
// and ReadAvailable() passes bytes to HandleBytes(). Answers that arrive later check state_ first,
// and weak pointers stop them once the object is gone. Fail() and Drop() end the connection and
// give up sink_, so code that may have called them checks for kDone before going on.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Headers the handshake sets itself; a caller may not give them.
bool IsHandshakeHeader(std::string_view name) {
  constexpr std::string_view kPrefix = "Sec-WebSocket-";
  // The size test keeps substr() from comparing a short name. "sec-websocket-key" matches by its
  // first 14 characters; "Sec-WebSocket" has only 13 and does not.
  if (name.size() >= kPrefix.size() &&
      EqualsIgnoringCase(name.substr(0, kPrefix.size()), kPrefix)) {
    return true;
  }
  for (std::string_view own : {"Host", "Upgrade", "Connection", "Origin"}) {
    if (EqualsIgnoringCase(name, own))
      return true;
  }
  return false;
}

// The http(s) URL cookies are matched against.
CanonicalUrl HttpUrlFor(const CanonicalUrl& url) {
  // Only the scheme changes: substr(2) drops "ws" and keeps everything from the colon on, so host,
  // port, path and query stay as they were.
  if (url.SchemeIs("ws"))
    return CanonicalUrl("http" + url.spec().substr(2));
  if (url.SchemeIs("wss"))
    return CanonicalUrl("https" + url.spec().substr(3));
  return url;
}

// Carries a hook's answer to the Network thread, whichever thread runs it.
// An answer destroyed unrun reaches |on_dropped| there instead.
template <typename... Args>
class AnswerCarrier {
 public:
  // Must be built on the thread that is to get the answer, since the task runner is taken from the
  // constructing thread.
  AnswerCarrier(OnceCallback<void(Args...)> answer, OnceClosure on_dropped)
      : network_(SingleThreadTaskRunner::GetCurrentDefault()),
        answer_(std::move(answer)),
        on_dropped_(std::move(on_dropped)) {}
  // on_dropped_ is still set only if the callback never ran, so one of the two closures is posted,
  // not both.
  ~AnswerCarrier() {
    if (on_dropped_)
      network_->PostTask(FROM_HERE, std::move(on_dropped_));
  }

  static OnceCallback<void(Args...)> Wrap(OnceCallback<void(Args...)> answer,
                                          OnceClosure on_dropped) {
    return BindOnce(
        [](std::unique_ptr<AnswerCarrier> carrier, Args... args) {
          // Cleared first, because the carrier is destroyed when this lambda ends and would
          // otherwise report a drop as well.
          carrier->on_dropped_ = OnceClosure();
          // Posted even when the hook answers at once on the Network thread, so an answer never
          // runs inside the method that asked for it.
          carrier->network_->PostTask(
              FROM_HERE,
              BindOnce(std::move(carrier->answer_), std::move(args)...));
        },
        std::make_unique<AnswerCarrier>(std::move(answer),
                                        std::move(on_dropped)));
  }

 private:
  scoped_refptr<SingleThreadTaskRunner> network_;
  OnceCallback<void(Args...)> answer_;
  OnceClosure on_dropped_;
};

// The codes are those of the WebSocket standard: 1007 for data that does not fit its type, 1009
// for a message that is too big and 1002 for other protocol errors.
uint16_t CloseCodeFor(WebSocketParseError error) {
  switch (error) {
    case WebSocketParseError::kInvalidUtf8:
      return 1007;
    case WebSocketParseError::kMessageTooBig:
      return 1009;
    default:
      return 1002;
  }
}

}  // namespace

WebSocketConnection::WebSocketConnection(NetworkServiceContext* context,
                                         uint64_t id,
                                         WebSocketRequestRecord request,
                                         std::unique_ptr<WebSocketSink> sink)
    : context_(context),
      id_(id),
      request_(std::move(request)),
      sink_(std::move(sink)) {}

// Reports nothing: if neither Fail() nor Drop() has run, sink_ is destroyed while still held.
WebSocketConnection::~WebSocketConnection() {
  TearDown();
}

int WebSocketConnection::CheckRequest(std::string* message) {
  const CanonicalUrl& url = request_.url;
  if (!url.is_valid() || url.host().empty()) {
    *message = "the URL is not valid";
    return kNetErrorInvalidUrl;
  }
  if (!url.SchemeIs("ws") && !url.SchemeIs("wss")) {
    *message = "the URL's scheme is not ws or wss";
    return kNetErrorUnknownUrlScheme;
  }
  RequestHeaderList scratch;
  std::string error;
  if (!AddWebSocketHandshakeHeaders({"key", request_.requested_protocols},
                                    &scratch, &error)) {
    *message = error;
    return kNetErrorInvalidArgument;
  }
  // OnConnectDone() joins names and values into the request as plain text, so a line break inside
  // one would start a header of its own.
  for (const RequestHeaderList::Header& header : request_.headers.headers()) {
    if (!IsValidHeaderName(header.name) || !IsValidHeaderValue(header.value)) {
      *message = "a request header is not usable on the wire";
      return kNetErrorInvalidArgument;
    }
    // BuildHeaders() applies the caller's headers last and they replace earlier ones, so a
    // handshake header let through here would overwrite the connection's own.
    if (IsHandshakeHeader(header.name)) {
      *message = "the header " + header.name + " is set by the handshake";
      return kNetErrorInvalidArgument;
    }
  }
  if (!IsValidHeaderValue(request_.origin)) {
    *message = "the origin is not usable on the wire";
    return kNetErrorInvalidArgument;
  }
  if (request_.max_message_size == 0) {
    *message = "the largest message size is 0";
    return kNetErrorInvalidArgument;
  }
  return kNetOk;
}

// Call once, on a new connection. A request that fails its checks is reported through the sink
// before this returns.
void WebSocketConnection::Start() {
  std::string message;
  int error = CheckRequest(&message);
  if (error != kNetOk) {
    Fail(message, error);
    return;
  }
  if (context_->conditions().offline) {
    Fail("the network is offline", kNetErrorInternetDisconnected);
    return;
  }
  // Stays kPreparing through the host lookup, the cookie lookup and the first hook; the answers of
  // all three are ignored in any other state.
  state_ = State::kPreparing;
  cookie_request_.url = HttpUrlFor(request_.url);
  cookie_request_.site_for_cookies = request_.site_for_cookies.is_empty()
                                         ? cookie_request_.url
                                         : request_.site_for_cookies;
  cookie_request_.method = "GET";
  host_ = BareHost(request_.url.host());
  const ProxySettings& proxy = context_->params().proxy;
  proxied_ = proxy.mode == ProxySettings::Mode::kFixedServers &&
             !ShouldBypassProxy(host_, proxy.bypass_list);
  if (proxied_ || IsIpLiteral(host_)) {
    // The proxy resolves the host; an address needs no resolution.
    OnHostResolved(kNetOk, {});
    return;
  }
  context_->ResolveHost(host_, BindOnce(&WebSocketConnection::OnHostResolved,
                                        weak_factory_.GetWeakPtr()));
}

void WebSocketConnection::OnHostResolved(int error,
                                         std::vector<std::string> addresses) {
  if (state_ != State::kPreparing)
    return;
  // An empty list is an error only when the name had to be resolved here; Start() passes one for a
  // proxied host or an address. Any resolver error is reported as kNetErrorNameNotResolved.
  if (error != kNetOk ||
      (addresses.empty() && !proxied_ && !IsIpLiteral(host_))) {
    Fail("the host name could not be resolved", kNetErrorNameNotResolved);
    return;
  }
  addresses_ = std::move(addresses);
  // A Cookie header from the caller takes the place of the stored cookies, so the store is not
  // asked.
  if (!request_.send_cookies || request_.headers.GetHeader("Cookie")) {
    OnCookieLine(std::string());
    return;
  }
  context_->GetCookieLine(
      cookie_request_,
      BindOnce(&WebSocketConnection::OnCookieLine, weak_factory_.GetWeakPtr()));
}

void WebSocketConnection::OnCookieLine(std::string line) {
  if (state_ != State::kPreparing)
    return;
  std::optional<std::string> key = GenerateWebSocketKey();
  if (!key) {
    Fail("no random bytes for the handshake key",
         kNetErrorInsufficientResources);
    return;
  }
  // Kept beyond the request: FinishHandshake() checks the server's answer against this key and
  // these protocols.
  handshake_.key = *key;
  handshake_.protocols = request_.requested_protocols;
  // A cookie line that cannot go on the wire is left out, and the handshake goes on without
  // cookies.
  BuildHeaders(IsValidHeaderValue(line) ? line : std::string());
  if (!sink_->has_handshake_client()) {
    Connect();
    return;
  }
  // The hook may answer long after this connection is gone, so both outcomes hold only a weak
  // pointer.
  WeakPtr<WebSocketConnection> weak = weak_factory_.GetWeakPtr();
  sink_->OnBeforeSendHeaders(
      request_.url, headers_,
      AnswerCarrier<int, std::optional<RequestHeaderList>>::Wrap(
          BindOnce(&WebSocketConnection::OnBeforeSendHeadersAnswer, weak),
          BindOnce(&WebSocketConnection::OnAnswerDropped, weak)));
}

// Order decides who wins: handshake headers first, then the context's defaults, the stored
// cookies, and the caller's headers last.
void WebSocketConnection::BuildHeaders(const std::string& cookie_line) {
  const CanonicalUrl& url = request_.url;
  headers_ = RequestHeaderList();
  std::string host(url.host());
  // The port is added only if the URL spells one out, so a URL on its scheme's default port gives
  // a Host header with the bare name.
  if (!url.port().empty())
    host += ":" + std::string(url.port());
  headers_.SetHeader("Host", host);
  std::string unused;
  AddWebSocketHandshakeHeaders(handshake_, &headers_, &unused);
  if (!request_.origin.empty())
    headers_.SetHeader("Origin", request_.origin);
  const NetworkContextParamsRecord& params = context_->params();
  if (!params.user_agent.empty() && !request_.headers.GetHeader("User-Agent"))
    headers_.SetHeader("User-Agent", params.user_agent);
  if (!params.accept_language.empty() &&
      !request_.headers.GetHeader("Accept-Language")) {
    headers_.SetHeader("Accept-Language", params.accept_language);
  }
  if (!cookie_line.empty())
    headers_.SetHeader("Cookie", cookie_line);
  for (const RequestHeaderList::Header& header : request_.headers.headers())
    headers_.SetHeader(header.name, header.value);
}

// Serves both hooks: the one before sending is asked in kPreparing, the one for the response in
// kWaitingForHeadersAnswer. A drop that arrives in another state no longer matters.
void WebSocketConnection::OnAnswerDropped() {
  if (state_ == State::kPreparing ||
      state_ == State::kWaitingForHeadersAnswer) {
    Fail("the handshake hook dropped its answer", kNetErrorAborted);
  }
}

void WebSocketConnection::OnBeforeSendHeadersAnswer(
    int result,
    std::optional<RequestHeaderList> headers) {
  if (state_ != State::kPreparing)
    return;
  // A positive result is no net error, so it is reported as kNetErrorFailed; a negative one is
  // passed on as it is.
  if (result != kNetOk) {
    Fail("the handshake's request was refused by a hook",
         result < 0 ? result : kNetErrorFailed);
    return;
  }
  // Without a list the headers from BuildHeaders() go out unchanged. A given list replaces them as
  // a whole, so a header the hook leaves out is not sent.
  if (headers) {
    for (const RequestHeaderList::Header& header : headers->headers()) {
      if (!IsValidHeaderName(header.name) ||
          !IsValidHeaderValue(header.value)) {
        Fail("a hook answered a header that is not usable on the wire",
             kNetErrorInvalidArgument);
        return;
      }
    }
    headers_ = *headers;
    // The answer is checked against the key that goes out.
    handshake_.key = headers_.GetHeader("Sec-WebSocket-Key").value_or("");
  }
  Connect();
}

// Runs a second time when a refused certificate is then accepted. It builds driver, handle and
// certificate record anew, and relies on TearDownCurl() having released the old handle.
void WebSocketConnection::Connect() {
  state_ = State::kConnecting;
  if (!EnsureCurlInitialized()) {
    Fail("curl cannot be loaded", kNetErrorFailed);
    return;
  }
  driver_ = std::make_unique<CurlMultiDriver>(this);
  easy_ = curl_easy_init();
  if (!easy_) {
    Fail("curl has no handle to give", kNetErrorInsufficientResources);
    return;
  }
  CURL* e = easy_;
  const CanonicalUrl& url = request_.url;
  bool secure = url.SchemeIs("wss");
  // curl sends no request of its own in connect-only mode, so the path here is just "/". For a wss
  // URL with path /chat and no port, curl gets https, port 443 and "/"; /chat appears only in the
  // GET line from OnConnectDone().
  std::string target = std::string(secure ? "https://" : "http://") +
                       std::string(url.host()) + ":" +
                       std::to_string(url.EffectivePort()) + "/";
  curl_easy_setopt(e, CURLOPT_URL, target.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals, which affect the whole process and do not suit a thread among
  // others.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // ALPN offers HTTP/1.1 only: the handshake is an HTTP/1.1 request.
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  const ProxySettings& proxy = context_->params().proxy;
  if (proxied_) {
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.servers.c_str());
    // Asks the proxy for a CONNECT tunnel for plain ws too; without it curl would treat an http
    // target as a request for the proxy to forward, not as a raw byte stream.
    curl_easy_setopt(e, CURLOPT_HTTPPROXYTUNNEL, 1L);
  } else {
    // Always set, so the environment's proxy variables never apply.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
  }
  // A list from an earlier attempt can be freed now, as the handle that used it is gone. curl does
  // not copy the list, so the new one is kept in a member while the handle lives.
  curl_slist_free_all(resolve_list_);
  resolve_list_ = nullptr;
  if (!addresses_.empty()) {
    // Pins the name to the addresses already resolved, so curl does no lookup of its own. The
    // entry reads name:443:first,[second], with brackets around an address that contains colons,
    // since colons also separate the fields.
    std::string entry = std::string(url.host()) + ":" +
                        std::to_string(url.EffectivePort()) + ":";
    for (size_t i = 0; i < addresses_.size(); ++i) {
      const std::string& address = addresses_[i];
      if (i > 0)
        entry += ',';
      entry += address.find(':') == std::string::npos ? address
                                                      : "[" + address + "]";
    }
    resolve_list_ = curl_slist_append(resolve_list_, entry.c_str());
    curl_easy_setopt(e, CURLOPT_RESOLVE, resolve_list_);
  }
  if (secure) {
    // A fresh record for each attempt, so the outcome of a refused chain does not colour the next
    // one.
    certificate_outcome_ = std::make_shared<CertificateOutcome>();
    certificate_outcome_->host = host_;
    certificate_outcome_->decisions = context_->decisions();
    certificate_outcome_->extra_roots = context_->extra_roots();
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The hook checks the name itself (see HttpTransfer).
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION,
                     &WebSocketConnection::OnSslContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
  }
  // Success only means that the attempt has started; its result comes through OnTransferDone().
  if (!driver_->Add(easy_))
    Fail("curl refused the connection", kNetErrorFailed);
}

// static
CURLcode WebSocketConnection::OnSslContext(CURL* easy,
                                           void* ssl_context,
                                           void* self) {
  // curl takes a plain function pointer, so the connection comes back through the pointer set as
  // CURLOPT_SSL_CTX_DATA.
  InstallCertificateChecks(
      ssl_context,
      static_cast<WebSocketConnection*>(self)->certificate_outcome_);
  return CURLE_OK;
}

void WebSocketConnection::OnTransferDone(CURL* easy, CURLcode result) {
  // Never inside curl's own loop: the connection may end from here.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(&WebSocketConnection::OnConnectDone,
                          weak_factory_.GetWeakPtr(), result));
}

void WebSocketConnection::OnConnectDone(CURLcode result) {
  // The result was posted, so the connection may have been closed in between.
  if (state_ != State::kConnecting)
    return;
  if (result != CURLE_OK) {
    int error = MapCurlError(result);
    // Both curl codes can have other causes than the certificate, so the recorded outcome has to
    // show an error as well. A chain that a stored decision had accepted is not asked about again.
    bool certificate_failed = certificate_outcome_ &&
                              certificate_outcome_->net_error != kNetOk &&
                              !certificate_outcome_->accepted_by_decision &&
                              (result == CURLE_PEER_FAILED_VERIFICATION ||
                               result == CURLE_SSL_CONNECT_ERROR);
    if (certificate_failed && context_->cert_verifier_client() &&
        !asked_about_certificate_) {
      // Ask once whether to trust the chain, as for an HTTP request.
      asked_about_certificate_ = true;
      // Drops the failed handle but keeps the request, the headers and certificate_outcome_, which
      // OnCertificateAnswer() and a second Connect() still need.
      TearDownCurl();
      state_ = State::kWaitingForCertificateAnswer;
      CertificateErrorRecord record;
      record.host = certificate_outcome_->host;
      record.port = request_.url.EffectivePort();
      record.net_error = certificate_outcome_->net_error;
      record.verify_result = certificate_outcome_->verify_result;
      // The first buffer is the leaf and the rest are passed as its intermediates. The test for an
      // empty chain guards begin() + 1 and front().
      if (!certificate_outcome_->chain.empty()) {
        std::vector<CertificateBuffer> rest(
            certificate_outcome_->chain.begin() + 1,
            certificate_outcome_->chain.end());
        record.chain = X509CertificateChain::CreateFromBuffers(
            certificate_outcome_->chain.front(), std::move(rest));
      }
      WeakPtr<WebSocketConnection> weak = weak_factory_.GetWeakPtr();
      // An answer dropped unrun counts as a refusal: the second closure is bound to false.
      context_->cert_verifier_client()->OnCertificateError(
          record, AnswerCarrier<bool>::Wrap(
                      BindOnce(&WebSocketConnection::OnCertificateAnswer, weak,
                               record.net_error),
                      BindOnce(&WebSocketConnection::OnCertificateAnswer, weak,
                               record.net_error, false)));
      return;
    }
    Fail(certificate_failed ? "the server's certificate was refused"
                            : std::string("the connection failed: ") +
                                  curl_easy_strerror(result),
         error);
    return;
  }
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(easy_, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
      socket == CURL_SOCKET_BAD) {
    Fail("curl gave no connected socket", kNetErrorFailed);
    return;
  }
  socket_ = socket;
  // Written by hand, since curl was told only to connect. The empty line after the headers ends
  // the request.
  std::string request =
      "GET " + request_.url.PathForRequest() + " HTTP/1.1\r\n";
  for (const RequestHeaderList::Header& header : headers_.headers())
    request += header.name + ": " + header.value + "\r\n";
  request += "\r\n";
  // The 0 keeps the handshake out of the byte count given to OnSendDataDrained().
  out_.push_back({std::move(request), 0});
  state_ = State::kSendingHandshake;
  // Watched before the request is fully sent, as a server may answer or hang up early.
  if (!WatchSocket())
    return;
  if (Flush())
    ReadAvailable();
}

void WebSocketConnection::OnCertificateAnswer(int net_error, bool accept) {
  if (state_ != State::kWaitingForCertificateAnswer)
    return;
  if (!accept) {
    Fail("the server's certificate was refused", net_error);
    return;
  }
  // Stored in the decisions that the next Connect() hands to its certificate record, so the same
  // certificate for this host passes there.
  context_->decisions()->Allow(certificate_outcome_->host,
                               certificate_outcome_->digest);
  Connect();
}

bool WebSocketConnection::WatchSocket() {
  // True also means "not watched because reading is paused"; OnMessagesTaken() calls again after
  // it clears the pause. False means that Fail() has already run.
  if (read_watch_ || reading_paused_)
    return true;
  read_watch_ = FileDescriptorWatcher::WatchReadable(
      socket_, BindRepeating(&WebSocketConnection::OnReadable,
                             weak_factory_.GetWeakPtr()));
  if (!read_watch_) {
    Fail("the connection's socket cannot be watched", kNetErrorFailed);
    return false;
  }
  return true;
}

void WebSocketConnection::OnReadable() {
  ReadAvailable();
}

void WebSocketConnection::OnWritable() {
  Flush();
}

// Reads until curl has nothing more, not once per wakeup: the TLS layer may hold decrypted bytes
// for which the socket never becomes readable again. Returns false once the connection has ended.
bool WebSocketConnection::ReadAvailable() {
  char buffer[64 * 1024];
  // Tested again after every chunk, because HandleBytes() can end the connection, pause reading or
  // start waiting for a hook.
  while (state_ != State::kDone && !reading_paused_ &&
         state_ != State::kWaitingForHeadersAnswer) {
    size_t received = 0;
    CURLcode code = curl_easy_recv(easy_, buffer, sizeof(buffer), &received);
    if (code == CURLE_AGAIN)
      return true;
    if (code != CURLE_OK) {
      OnConnectionLost(kNetErrorConnectionReset);
      return false;
    }
    // Success with 0 bytes is the peer's orderly end of the stream, not a lack of data, which is
    // CURLE_AGAIN.
    if (received == 0) {
      OnConnectionLost(kNetErrorConnectionClosed);
      return false;
    }
    HandleBytes(std::string_view(buffer, received));
  }
  return state_ != State::kDone;
}

// Sends from the front of out_ until it is empty or the socket is full. out_offset_ counts the
// bytes of the front entry already sent: with 300 of 1000 sent, the next call starts at byte 300.
// Returns false once the connection has ended.
bool WebSocketConnection::Flush() {
  uint64_t drained = 0;
  bool ok = true;
  while (!out_.empty()) {
    Pending& front = out_.front();
    size_t sent = 0;
    CURLcode code = curl_easy_send(easy_, front.bytes.data() + out_offset_,
                                   front.bytes.size() - out_offset_, &sent);
    if (code == CURLE_AGAIN)
      break;
    if (code != CURLE_OK) {
      ok = false;
      break;
    }
    out_offset_ += sent;
    if (out_offset_ < front.bytes.size())
      continue;
    // Counted only when the whole frame is out. message_bytes is payload without the frame header,
    // and 0 for control frames and the handshake.
    drained += front.message_bytes;
    out_.pop_front();
    out_offset_ = 0;
  }
  // Has to come before OnConnectionLost(), which ends the connection and moves sink_ away.
  if (drained > 0)
    sink_->OnSendDataDrained(drained);
  if (!ok) {
    OnConnectionLost(kNetErrorConnectionReset);
    return false;
  }
  if (!out_.empty()) {
    if (!write_watch_) {
      write_watch_ = FileDescriptorWatcher::WatchWritable(
          socket_, BindRepeating(&WebSocketConnection::OnWritable,
                                 weak_factory_.GetWeakPtr()));
      if (!write_watch_) {
        Fail("the connection's socket cannot be watched", kNetErrorFailed);
        return false;
      }
    }
    return true;
  }
  // Dropped when nothing is left to send; an idle socket is almost always writable and would keep
  // waking the thread.
  write_watch_.reset();
  if (state_ == State::kSendingHandshake) {
    state_ = State::kReadingHandshake;
    // The answer may have come while the request was going out.
    if (in_head_.find("\r\n\r\n") != std::string::npos)
      HandleBytes({});
  } else if (state_ == State::kAnsweringClose) {
    // The reply to the server's close is now fully sent, which completes the closing handshake, so
    // the drop counts as clean.
    Drop(true, received_close_code_, received_close_reason_);
    return false;
  }
  return state_ != State::kDone;
}

void WebSocketConnection::HandleBytes(std::string_view bytes) {
  if (state_ == State::kSendingHandshake ||
      state_ == State::kReadingHandshake) {
    // A head may arrive in pieces, so the search covers everything gathered so far and finds an
    // end marker split across two reads.
    in_head_.append(bytes);
    size_t end = in_head_.find("\r\n\r\n");
    if (end == std::string::npos) {
      // Limits what a server can make the connection store by never ending its head. The same
      // limit is tested below for a head that ends within the chunk that crosses it.
      if (in_head_.size() > kMaxResponseHeadBytes) {
        Fail("the handshake's response headers are too big",
             kNetErrorResponseHeadersTooBig);
      }
      return;
    }
    // The head stays in in_head_; when the request is out, Flush() calls back with no bytes to
    // handle it.
    if (state_ == State::kSendingHandshake)
      return;  // taken up once the request is out
    // The 4 keeps the blank line with the head: a marker found at 100 gives a head of 104 bytes.
    // What follows are already frames, left in in_head_ for FinishHandshake().
    std::string head = in_head_.substr(0, end + 4);
    in_head_.erase(0, end + 4);
    if (head.size() > kMaxResponseHeadBytes) {
      Fail("the handshake's response headers are too big",
           kNetErrorResponseHeadersTooBig);
      return;
    }
    if (!sink_->has_handshake_client()) {
      FinishHandshake(head);
      return;
    }
    state_ = State::kWaitingForHeadersAnswer;
    // Nothing more is read until the hook answers.
    read_watch_.reset();
    WeakPtr<WebSocketConnection> weak = weak_factory_.GetWeakPtr();
    // |head| is bound into the answer, so the original is at hand if the hook returns no
    // replacement.
    sink_->OnHeadersReceived(
        request_.url, head,
        AnswerCarrier<int, std::optional<std::string>>::Wrap(
            BindOnce(&WebSocketConnection::OnHeadersAnswer, weak, head),
            BindOnce(&WebSocketConnection::OnAnswerDropped, weak)));
    return;
  }
  if (state_ != State::kOpen && state_ != State::kClosing &&
      state_ != State::kAnsweringClose) {
    return;
  }
  std::vector<WebSocketMessage> messages;
  WebSocketParseError error = parser_->Feed(bytes, &messages);
  // Messages completed before the faulty bytes are delivered first. One of them may end the
  // connection, hence the test for kDone before the error is reported.
  HandleMessages(std::move(messages));
  if (error != WebSocketParseError::kNone && state_ != State::kDone)
    FailProtocol(WebSocketParseErrorText(error), CloseCodeFor(error));
}

void WebSocketConnection::OnHeadersAnswer(const std::string& raw_head,
                                          int result,
                                          std::optional<std::string> headers) {
  if (state_ != State::kWaitingForHeadersAnswer)
    return;
  if (result != kNetOk) {
    Fail("the handshake's response was refused by a hook",
         result < 0 ? result : kNetErrorFailed);
    return;
  }
  // Back to a handshake state, so that failures from here on are treated as part of the handshake.
  state_ = State::kReadingHandshake;
  FinishHandshake(headers ? *headers : raw_head);
}

// Uses the hook's head if there is one, so its status, cookies and handshake headers are what is
// checked here.
void WebSocketConnection::FinishHandshake(const std::string& raw_head) {
  ParsedResponseHead parsed;
  int error = ParseResponseHead(raw_head, &parsed);
  if (error != kNetOk) {
    Fail("the handshake's response is not HTTP", error);
    return;
  }
  // Done before the handshake is validated, so cookies are kept even from a response that refuses
  // the web socket.
  if (request_.send_cookies) {
    std::vector<std::string> lines;
    std::string date;
    for (const ResponseHeaderBlock::Line& line : parsed.headers.lines()) {
      if (EqualsIgnoringCase(line.name, "Set-Cookie"))
        lines.push_back(line.value);
      else if (EqualsIgnoringCase(line.name, "Date") && date.empty())
        date = line.value;
    }
    if (!lines.empty()) {
      // The first Date line is passed along with the cookies. -1 stands for a missing or
      // unreadable date and becomes an empty Time().
      time_t seconds = date.empty() ? -1 : curl_getdate(date.c_str(), nullptr);
      context_->SetCookieLines(
          cookie_request_, std::move(lines),
          seconds >= 0 ? Time::FromTimeT(seconds) : Time());
    }
  }
  WebSocketHandshakeResult result = ValidateWebSocketHandshakeResponse(
      parsed.status_code, parsed.headers, handshake_);
  if (!result.ok) {
    Fail("the handshake failed: " + result.error, kNetErrorInvalidResponse,
         parsed.status_code);
    return;
  }
  WebSocketHandshakeResponseRecord response;
  response.url = request_.url;
  response.http_status = parsed.status_code;
  response.status_text = parsed.status_text;
  response.http_version = parsed.http_version;
  response.headers = parsed.headers;
  char* ip = nullptr;
  if (curl_easy_getinfo(easy_, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip)
    response.remote_ip = ip;
  long port = 0;
  if (curl_easy_getinfo(easy_, CURLINFO_PRIMARY_PORT, &port) == CURLE_OK)
    response.remote_port = static_cast<int>(port);
  // State and parser are set before frames can be handled: HandleBytes() uses parser_ without a
  // test once the state is kOpen.
  state_ = State::kOpen;
  parser_.emplace(request_.max_message_size);
  sink_->OnConnectionEstablished(result.protocol, std::move(response));
  // Creates the watch anew if it was dropped while the hook was asked, and keeps an existing one.
  if (!WatchSocket())
    return;
  // Frames that came with the head, then whatever the TLS layer holds.
  std::string rest = std::move(in_head_);
  in_head_.clear();
  if (!rest.empty())
    HandleBytes(rest);
  // Needed even without a new socket event, since bytes already decrypted would not cause one.
  if (state_ != State::kDone)
    ReadAvailable();
}

void WebSocketConnection::HandleMessages(
    std::vector<WebSocketMessage> messages) {
  for (WebSocketMessage& message : messages) {
    if (state_ == State::kDone)
      return;
    switch (message.type) {
      case WebSocketOpcode::kText:
      case WebSocketOpcode::kBinary: {
        // The server has sent its close frame, so data after it is not delivered.
        if (state_ == State::kAnsweringClose)
          break;
        untaken_bytes_ += message.data.size();
        sink_->OnMessage(message.type == WebSocketOpcode::kText
                             ? WebSocketMessageType::kText
                             : WebSocketMessageType::kBinary,
                         std::move(message.data));
        // Messages already parsed are still delivered after the pause; it only stops further
        // reads. Unread data then fills the socket's buffers, and TCP slows the server down.
        if (untaken_bytes_ > kReceiveWindowBytes && !reading_paused_) {
          reading_paused_ = true;
          read_watch_.reset();
        }
        break;
      }
      case WebSocketOpcode::kPing:
        // No pong once a close frame is queued, as no frame may follow it. The pong repeats the
        // ping's payload, as the standard asks.
        if (state_ == State::kOpen) {
          QueueFrame(WebSocketOpcode::kPong, true, message.data);
          if (state_ != State::kDone && !Flush())
            return;
        }
        break;
      case WebSocketOpcode::kPong:
      case WebSocketOpcode::kContinuation:
        break;
      case WebSocketOpcode::kClose: {
        // 1005 is the standard's code for "no code received". It is only reported to the sink; the
        // reply below is built from the original close_code, because 1005 may not be sent.
        received_close_code_ = message.close_code ? message.close_code : 1005;
        received_close_reason_ = message.close_reason;
        // This side closed first, so the server's frame is the answer to it and nothing more is
        // sent.
        if (state_ == State::kClosing) {
          Drop(true, received_close_code_, received_close_reason_);
          return;
        }
        sink_->OnClosingHandshake();
        // Set before Flush(), which drops the connection in this state as soon as out_ is empty.
        state_ = State::kAnsweringClose;
        // The server's code goes back (none when it sent none).
        std::optional<std::string> payload =
            BuildWebSocketClosePayload(message.close_code, "");
        QueueFrame(WebSocketOpcode::kClose, true, payload.value_or(""));
        if (state_ != State::kDone)
          Flush();
        return;
      }
    }
  }
}

// For control frames only, hence the 0 message bytes. It does not send, so a Flush() must follow,
// and it may end the connection, so callers test state_ first.
void WebSocketConnection::QueueFrame(WebSocketOpcode opcode,
                                     bool fin,
                                     std::string_view payload) {
  std::optional<std::string> frame =
      EncodeMaskedWebSocketFrame(opcode, fin, payload);
  if (!frame) {
    Fail("no random bytes for a frame mask", kNetErrorInsufficientResources);
    return;
  }
  out_.push_back({std::move(*frame), 0});
}

void WebSocketConnection::SendMessage(WebSocketMessageType type,
                                      const std::string& data) {
  // Messages sent before the connection is open or after closing has begun are discarded, with no
  // drained report for them.
  if (state_ != State::kOpen)
    return;
  WebSocketOpcode opcode = type == WebSocketMessageType::kText
                               ? WebSocketOpcode::kText
                               : WebSocketOpcode::kBinary;
  size_t at = 0;
  // A do loop, so that an empty message still sends one frame, with size 0 and |fin| set. A
  // message of two and a half times kSendFrameBytes becomes three: one with the real opcode, then
  // two continuations, the last of half size with |fin| set.
  do {
    size_t size = std::min(kSendFrameBytes, data.size() - at);
    bool fin = at + size >= data.size();
    std::optional<std::string> frame = EncodeMaskedWebSocketFrame(
        at == 0 ? opcode : WebSocketOpcode::kContinuation, fin,
        std::string_view(data).substr(at, size));
    if (!frame) {
      Fail("no random bytes for a frame mask", kNetErrorInsufficientResources);
      return;
    }
    out_.push_back({std::move(*frame), size});
    at += size;
  } while (at < data.size());
  Flush();
}

void WebSocketConnection::StartClosingHandshake(uint16_t code,
                                                const std::string& reason) {
  switch (state_) {
    case State::kOpen: {
      std::optional<std::string> payload =
          BuildWebSocketClosePayload(code, reason);
      QueueFrame(WebSocketOpcode::kClose, true, payload.value_or(""));
      if (state_ == State::kDone)
        return;
      // Set before Flush(), so a connection lost while sending ends in Drop() with 1006 and not in
      // a failure. The timer starts when the frame is queued, not when it has been sent.
      state_ = State::kClosing;
      SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
          FROM_HERE,
          BindOnce(&WebSocketConnection::OnClosingTimeout,
                   weak_factory_.GetWeakPtr()),
          kClosingHandshakeTimeout);
      Flush();
      return;
    }
    case State::kIdle:
    case State::kPreparing:
    case State::kConnecting:
    case State::kWaitingForCertificateAnswer:
    case State::kSendingHandshake:
    case State::kReadingHandshake:
    case State::kWaitingForHeadersAnswer:
      Fail("the connection was closed before it was established",
           kNetErrorAborted);
      return;
    // Closing is already under way or over, so a second call changes nothing and the first code
    // stands.
    case State::kClosing:
    case State::kAnsweringClose:
    case State::kDone:
      return;
  }
}

void WebSocketConnection::OnClosingTimeout() {
  // 1006 is the standard's code for an end without a close frame; it is only reported, never sent.
  // If the server answered in time, the state has moved on and the timer does nothing.
  if (state_ == State::kClosing)
    Drop(false, 1006, std::string());
}

void WebSocketConnection::OnMessagesTaken(uint64_t bytes) {
  // Clamped, because the counter is unsigned and a caller that reports too much would wrap it
  // round.
  untaken_bytes_ -= std::min(untaken_bytes_, bytes);
  // Reading stops above the full window and resumes at half of it or less. The gap keeps a caller
  // that takes small messages from switching the watch on and off for each one.
  if (!reading_paused_ || untaken_bytes_ > kReceiveWindowBytes / 2 ||
      state_ == State::kDone) {
    return;
  }
  reading_paused_ = false;
  if (WatchSocket())
    ReadAvailable();
}

void WebSocketConnection::OnConnectionLost(int net_error) {
  switch (state_) {
    case State::kClosing:
      Drop(false, 1006, std::string());
      return;
    case State::kAnsweringClose:
      // The server's close came, ours could not go out.
      Drop(false, received_close_code_, received_close_reason_);
      return;
    case State::kSendingHandshake:
    case State::kReadingHandshake:
      // No bytes at all is told apart from an answer cut short: the first is an empty response,
      // the second keeps the error that was found.
      Fail("the server ended the connection during the handshake",
           in_head_.empty() ? kNetErrorEmptyResponse : net_error);
      return;
    default:
      Fail(net_error == kNetErrorConnectionClosed
               ? "the server ended the connection without a close frame"
               : "the connection was reset",
           net_error);
      return;
  }
}

void WebSocketConnection::FailProtocol(const std::string& message,
                                       uint16_t close_code) {
  // Best effort: a close frame, unless one is half sent already.
  if (easy_ && out_offset_ == 0 && state_ == State::kOpen) {
    std::optional<std::string> payload =
        BuildWebSocketClosePayload(close_code, "");
    std::optional<std::string> frame = EncodeMaskedWebSocketFrame(
        WebSocketOpcode::kClose, true, payload.value_or(""));
    if (frame) {
      size_t sent = 0;
      // Sent directly and not through out_, since Fail() clears that queue right after. The result
      // is ignored, as the connection ends either way.
      curl_easy_send(easy_, frame->data(), frame->size(), &sent);
    }
  }
  Fail("the server broke the protocol: " + message, kNetErrorWsProtocolError);
}

void WebSocketConnection::Fail(const std::string& message,
                               int net_error,
                               int response_code) {
  // Only the first end counts, so a nested failure reports nothing more and does not touch the
  // sink_ that has been moved away.
  if (state_ == State::kDone)
    return;
  state_ = State::kDone;
  TearDown();
  // Taken out of the member, so the sink lives through both reports and is destroyed when this
  // returns. Callers still read state_ afterwards, so OnWebSocketFinished() must not delete the
  // connection on the spot.
  std::unique_ptr<WebSocketSink> sink = std::move(sink_);
  sink->OnFailure(message, net_error, response_code);
  sink->OnDropChannel(false, 1006, std::string());
  context_->OnWebSocketFinished(id_);
}

// The end without an error report: closing handshakes, whether complete or cut short. The same
// rules as in Fail() hold for state_, sink_ and the object's life.
void WebSocketConnection::Drop(bool was_clean,
                               uint16_t code,
                               std::string reason) {
  if (state_ == State::kDone)
    return;
  state_ = State::kDone;
  TearDown();
  std::unique_ptr<WebSocketSink> sink = std::move(sink_);
  sink->OnDropChannel(was_clean, code, std::move(reason));
  context_->OnWebSocketFinished(id_);
}

void WebSocketConnection::TearDownCurl() {
  // The watches go first, as they refer to a socket that belongs to curl and is closed with its
  // connection.
  read_watch_.reset();
  write_watch_.reset();
  socket_ = CURL_SOCKET_BAD;
  if (easy_) {
    // A handle has to leave its multi handle before it is cleaned up. Without a handle this part
    // is skipped, so a repeated call is harmless.
    if (driver_)
      driver_->Remove(easy_);
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
  }
  // Closes the connection curl kept for the handle.
  driver_.reset();
}

void WebSocketConnection::TearDown() {
  TearDownCurl();
  // Freed only after the handle that points to it is gone. TearDownCurl() leaves the list alone,
  // and Connect() replaces it on a second attempt.
  curl_slist_free_all(resolve_list_);
  resolve_list_ = nullptr;
  out_.clear();
  out_offset_ = 0;
}

int WebSocketConnection::MapCurlError(CURLcode result) const {
  switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kNetErrorProxyConnectionFailed;
    case CURLE_COULDNT_RESOLVE_HOST:
      return kNetErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      // With a proxy, curl connects to the proxy and not to the server, so a refused connection is
      // the proxy's.
      return proxied_ ? kNetErrorProxyConnectionFailed
                      : kNetErrorConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT:
      return kNetErrorConnectionTimedOut;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      // A proxy that refuses the tunnel ends up here too.
      return proxied_ ? kNetErrorProxyConnectionFailed
                      : kNetErrorConnectionReset;
    case CURLE_PEER_FAILED_VERIFICATION:
      // The recorded certificate error says more than curl's code and is preferred; the general
      // error is used when none was recorded.
      return certificate_outcome_ && certificate_outcome_->net_error != kNetOk
                 ? certificate_outcome_->net_error
                 : kNetErrorCertAuthorityInvalid;
    case CURLE_SSL_CONNECT_ERROR:
      return certificate_outcome_ && certificate_outcome_->net_error != kNetOk
                 ? certificate_outcome_->net_error
                 : kNetErrorSslProtocolError;
    default:
      return kNetErrorFailed;
  }
}

}  // namespace engine

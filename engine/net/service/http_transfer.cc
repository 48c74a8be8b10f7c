// One http(s) request over curl, on the Network thread.
#include "engine/net/service/http_transfer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/common/url_origin.h"
#include "engine/net/http_token.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/network_service_context.h"

namespace engine {

namespace {

// Sizes are compared first because this form of std::equal reads |b| for the full length of |a|.
// The casts matter too: tolower on a negative char is undefined, and header bytes above 0x7f are
// negative where char is signed.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The size test makes the substr exact, so a text shorter than the prefix is a plain mismatch.
// "Basic realm=..." matches the prefix "basic".
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Gives the first line with that name, so later repeats are not seen; code that needs them all, as
// for Set-Cookie, walks lines() itself. An absent header and an empty one both come back empty.
// The result is a view, so |headers| has to outlive its use.
std::string_view HeaderValue(const ResponseHeaderBlock& headers,
                             std::string_view name) {
  for (const ResponseHeaderBlock::Line& line : headers.lines()) {
    if (EqualsIgnoringCase(line.name, name))
      return line.value;
  }
  return {};
}

// Asks the curl library loaded at run time, not the headers this was built with, so HTTP/2 and
// brotli are requested just where that library can handle them.
bool CurlHas(int feature) {
  return (curl_version_info(CURLVERSION_NOW)->features & feature) != 0;
}

std::string Base64(std::string_view text) {
  // Every started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock also writes a
  // terminating NUL, hence the extra byte. For the 3 bytes "a:b" the buffer is 5 long, the call
  // returns 4, and the resize below drops the NUL.
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  int size =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  out.resize(static_cast<size_t>(size));
  return out;
}

// Folds OpenSSL's many verification results into three net errors: wrong name, wrong date, and
// everything else as an untrusted authority. The exact result is not lost, since VerifyChain keeps
// it in verify_result beside the mapped error.
int NetErrorForVerifyResult(int result) {
  switch (result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return kNetErrorCertCommonNameInvalid;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return kNetErrorCertDateInvalid;
  }
  return kNetErrorCertAuthorityInvalid;
}

// Encodes in two steps: i2d_X509 with no buffer reports the size, then writes into the buffer made
// to fit. |out| is overwritten, so callers can reuse one buffer in a loop, but its contents mean
// nothing when this returns false.
bool EncodeDer(X509* certificate, CertificateBuffer* out) {
  int size = i2d_X509(certificate, nullptr);
  if (size <= 0)
    return false;
  out->resize(static_cast<size_t>(size));
  // i2d_X509 moves the pointer it is given past the bytes it wrote, so it gets a copy and not the
  // buffer's own pointer.
  uint8_t* cursor = out->data();
  return i2d_X509(certificate, &cursor) == size;
}

// SHA-256 over the whole chain, used with the host as the key of a stored decision. The same
// certificates in another order give another digest.
std::string ChainDigest(const std::vector<CertificateBuffer>& chain) {
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned int size = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
  for (const CertificateBuffer& certificate : chain) {
    // Hashing each length before its bytes fixes where one certificate ends and the next begins;
    // without it, two chains that split the same bytes differently would share a digest.
    uint64_t length = certificate.size();
    ok = ok && EVP_DigestUpdate(context, &length, sizeof(length)) == 1 &&
         EVP_DigestUpdate(context, certificate.data(), certificate.size()) == 1;
  }
  ok = ok && EVP_DigestFinal_ex(context,
                                reinterpret_cast<unsigned char*>(digest.data()),
                                &size) == 1;
  EVP_MD_CTX_free(context);
  // No digest (out of memory) matches no decision.
  digest.resize(ok ? size : 0);
  return digest;
}

// The outcome a TLS context reports to, kept alive by the context itself.
int OutcomeIndex() {
  // Registered once, on first use, and shared by all TLS contexts. The last callback runs when an
  // SSL_CTX is freed and deletes the shared_ptr that InstallCertificateChecks stored; for a
  // context with nothing stored it deletes null, which does nothing.
  static const int index = SSL_CTX_get_ex_new_index(
      0, nullptr, nullptr, nullptr,
      [](void* parent, void* data, CRYPTO_EX_DATA*, int, long, void*) {
        delete static_cast<std::shared_ptr<CertificateOutcome>*>(data);
      });
  return index;
}

// Replaces OpenSSL's chain check for the connections of a transfer: the
// system's (and the context's extra) roots, then the host name, then the
// context's decisions for chains that failed.
int VerifyChain(X509_STORE_CTX* store, void* argument) {
  auto* outcome = static_cast<CertificateOutcome*>(argument);
  // A return other than 1 counts as failure, including the negative values OpenSSL uses for
  // internal errors.
  int result = X509_verify_cert(store) == 1 ? X509_V_OK
                                            : X509_STORE_CTX_get_error(store);
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  // The name is checked just for chains that passed, so a chain that is both expired and issued
  // for another host is reported as expired. An address is compared with the certificate's IP
  // entries, a name with its DNS names.
  if (result == X509_V_OK && leaf) {
    bool matches =
        IsIpLiteral(outcome->host)
            ? X509_check_ip_asc(leaf, outcome->host.c_str(), 0) == 1
            : X509_check_host(leaf, outcome->host.c_str(), outcome->host.size(),
                              X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS,
                              nullptr) == 1;
    if (!matches)
      result = X509_V_ERR_HOSTNAME_MISMATCH;
  }
  if (result == X509_V_OK)
    return 1;

  // From here on the failure is recorded in full, even if a decision then accepts it: OnCurlDone
  // builds the question to the embedder from these fields, and OnHeadComplete reports net_error as
  // the certificate error of an accepted connection.
  outcome->verify_result = result;
  outcome->net_error = NetErrorForVerifyResult(result);
  outcome->chain.clear();
  CertificateBuffer der;
  if (leaf && EncodeDer(leaf, &der))
    outcome->chain.push_back(der);
  // The untrusted stack holds what the server sent and normally includes the leaf, which is
  // already at the front; the pointer comparison keeps it from being added twice.
  if (STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(store)) {
    for (int i = 0; i < sk_X509_num(untrusted); ++i) {
      X509* certificate = sk_X509_value(untrusted, i);
      if (certificate != leaf && EncodeDer(certificate, &der))
        outcome->chain.push_back(der);
    }
  }
  outcome->digest = ChainDigest(outcome->chain);
  // Looked up by host and digest together, so a decision made for one host does not cover the same
  // chain on another.
  if (outcome->decisions->IsAllowed(outcome->host, outcome->digest)) {
    outcome->accepted_by_decision = true;
    // The stored error is cleared as well as returning 1, because OpenSSL keeps it as the
    // connection's verify result, and anything reading that later would still see a failure.
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  X509_STORE_CTX_set_error(store, result);
  return 0;
}

// Runs |answer| on the Network thread, whichever thread the embedder answers
// on.
template <typename Arg>
OnceCallback<void(Arg)> AnswerOnNetworkThread(OnceCallback<void(Arg)> answer) {
  // Captured now, so this must be called on the Network thread. The wrapper posts even when the
  // embedder answers at once from inside its own callback. OnAuthRequired is called from within a
  // curl header callback, where OnAuthAnswer could not remove the handle from the multi; posting
  // lets curl return first.
  scoped_refptr<SingleThreadTaskRunner> network =
      SingleThreadTaskRunner::GetCurrentDefault();
  return BindOnce(
      [](scoped_refptr<SingleThreadTaskRunner> network,
         OnceCallback<void(Arg)> answer, Arg value) {
        network->PostTask(FROM_HERE,
                          BindOnce(std::move(answer), std::move(value)));
      },
      std::move(network), std::move(answer));
}

}  // namespace

// True for the bare text form of an IPv4 or IPv6 address. inet_pton accepts no brackets, so URL
// hosts go through BareHost first. The 16 bytes fit the larger of the two forms, and the parsed
// value is thrown away.
bool IsIpLiteral(const std::string& host) {
  unsigned char address[16];
  return inet_pton(AF_INET, host.c_str(), address) == 1 ||
         inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// The host without the brackets of an IPv6 literal.
std::string BareHost(std::string_view host) {
  // The resolver, the address test and the certificate check need the bare form, while the URL
  // keeps its brackets.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return std::string(host);
}

// Walks the list until one entry matches. "*.example.com" and ".example.com" cover subdomains but
// not example.com itself; "example.com" covers both. Letter case is ignored, and an empty list
// bypasses nothing.
bool ShouldBypassProxy(const std::string& host,
                       const std::vector<std::string>& bypass_list) {
  for (const std::string& entry : bypass_list) {
    if (entry == "<local>") {
      // Names without a dot count as local. The second test is for IPv6 addresses, which have no
      // dot either but are not local names.
      if (host.find('.') == std::string::npos && !IsIpLiteral(host))
        return true;
      continue;
    }
    std::string_view pattern = entry;
    // Only the star is dropped, so "*.example.com" becomes ".example.com", and the leading dot
    // then selects the suffix match below.
    if (pattern.substr(0, 2) == "*.")
      pattern.remove_prefix(1);
    if (EqualsIgnoringCase(host, pattern))
      return true;
    std::string_view suffix =
        pattern.front() == '.' ? pattern : std::string_view();
    if (!suffix.empty() && host.size() > suffix.size() &&
        EqualsIgnoringCase(
            std::string_view(host).substr(host.size() - suffix.size()),
            suffix)) {
      return true;
    }
    // "example.com" also covers its subdomains.
    if (pattern.front() != '.' && host.size() > pattern.size() + 1 &&
        host[host.size() - pattern.size() - 1] == '.' &&
        EqualsIgnoringCase(
            std::string_view(host).substr(host.size() - pattern.size()),
            pattern)) {
      return true;
    }
  }
  return false;
}

// Sets up one TLS context, before its handshake, so that VerifyChain decides instead of OpenSSL's
// default check. The extra roots are added to the store curl has already filled, so they extend
// the system's roots and do not replace them.
void InstallCertificateChecks(
    void* ssl_context,
    const std::shared_ptr<CertificateOutcome>& outcome) {
  auto* context = static_cast<SSL_CTX*>(ssl_context);
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  for (X509* root : outcome->extra_roots)
    X509_STORE_add_cert(store, root);
  // The TLS context keeps the outcome alive for as long as it lives.
  auto* holder = new std::shared_ptr<CertificateOutcome>(outcome);
  // The context owns |holder| from here, and the callback below gets the raw pointer inside it. A
  // kept-alive connection can outlast its transfer, so the callback must not depend on the
  // transfer's own reference.
  SSL_CTX_set_ex_data(context, OutcomeIndex(), holder);
  SSL_CTX_set_cert_verify_callback(context, &VerifyChain, holder->get());
}

HttpTransfer::HttpTransfer(NetworkServiceContext* context,
                           uint64_t id,
                           ResourceRequestRecord request,
                           std::unique_ptr<TransferSink> sink)
    : context_(context),
      id_(id),
      request_(std::move(request)),
      sink_(std::move(sink)) {}

// Order matters: the handle leaves the multi before it is given back, and the two lists are freed
// last because curl uses them in place without copying. After Finish, easy_ is null and in_multi_
// false, so |context_| is not touched here.
HttpTransfer::~HttpTransfer() {
  RemoveFromMulti();
  if (easy_)
    context_->ReturnEasyHandle(easy_);
  curl_slist_free_all(header_list_);
  curl_slist_free_all(resolve_list_);
}

// Entry point: checks the request, then the emulated conditions, then begins the first pass.
// Failures end in Finish, which tells the sink from inside this call. Emulated latency is applied
// here once; the later passes, for redirects, credentials or an accepted certificate, call
// StartPass directly.
void HttpTransfer::Start() {
  int error = Prepare();
  if (error != kNetOk) {
    Finish(error);
    return;
  }
  if (context_->conditions().offline) {
    Finish(kNetErrorInternetDisconnected);
    return;
  }
  state_ = State::kWaitingForStart;
  TimeDelta latency = context_->conditions().latency;
  if (latency.is_positive()) {
    SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE,
        BindOnce(&HttpTransfer::StartPass, weak_factory_.GetWeakPtr()),
        latency);
    return;
  }
  StartPass();
}

// Validates |request_| and works out upload_total_. Runs at the start and again for each followed
// redirect, since the URL, headers and body may have changed. Nothing has been sent for the coming
// pass, so an error can go straight to Finish.
int HttpTransfer::Prepare() {
  if (!request_.url.is_valid())
    return kNetErrorInvalidUrl;
  std::string_view scheme = request_.url.scheme();
  if (scheme != "http" && scheme != "https")
    return kNetErrorUnknownUrlScheme;
  if (request_.url.host().empty())
    return kNetErrorInvalidUrl;
  // Nothing reaches the wire that could split the request line or a header.
  if (!IsValidHeaderName(request_.method)) {
    LOG(WARNING) << "refused a request whose method is no HTTP token";
    return kNetErrorInvalidArgument;
  }
  for (const RequestHeaderList::Header& header : request_.headers.headers()) {
    if (!IsValidHeaderName(header.name) || !IsValidHeaderValue(header.value)) {
      LOG(WARNING) << "refused a request with an unusable header";
      return kNetErrorInvalidArgument;
    }
  }
  upload_total_ = 0;
  if (!request_.body)
    return kNetOk;
  for (const UploadElement& element : request_.body->elements()) {
    if (const auto* bytes = std::get_if<UploadBytes>(&element)) {
      upload_total_ += static_cast<int64_t>(bytes->bytes.size());
    } else if (const auto* file = std::get_if<UploadFileRange>(&element)) {
      // The size has to be known before sending, because curl declares it up front. Anything but a
      // regular file is refused, as its st_size would not say how many bytes a read gives.
      struct stat info;
      if (stat(file->path.value().c_str(), &info) != 0 ||
          !S_ISREG(info.st_mode)) {
        return kNetErrorFileNotFound;
      }
      // Compared in whole seconds: st_mtime has no fraction, so a finer expected time would
      // otherwise never match. A null expected time means the caller does not care.
      if (!file->expected_modification_time.is_null() &&
          Time::FromTimeT(info.st_mtime) !=
              Time::FromTimeT(file->expected_modification_time.ToTimeT())) {
        return kNetErrorUploadFileChanged;
      }
      uint64_t size = static_cast<uint64_t>(info.st_size);
      // An offset past the end gives 0 instead of wrapping around. With a file of 100 bytes,
      // offset 40 and length 50, 60 are available and 50 are counted; with offset 80, 20 are.
      uint64_t available = file->offset < size ? size - file->offset : 0;
      upload_total_ +=
          static_cast<int64_t>(std::min<uint64_t>(available, file->length));
    } else {
      return StartStream();
    }
  }
  if (stream_getter_ && !CanResendBody()) {
    // A redirect that keeps the body, after the stream was read: its bytes
    // are gone.
    LOG(WARNING) << "a streamed request body cannot be sent twice";
    return kNetErrorFailed;
  }
  return kNetOk;
}

// Connects a streamed body: takes the getter out of the request, asks it for the size and hands it
// the writing end of a pipe. The size reply and the bytes travel separately and may come in either
// order, which is why ReadStream copes with an unknown size.
int HttpTransfer::StartStream() {
  // The getter can be taken just once, so a later pass keeps the one it has, provided none of its
  // bytes were used.
  if (stream_getter_)
    return CanResendBody() ? kNetOk : kNetErrorFailed;
  if (request_.body->elements().size() != 1) {
    LOG(WARNING) << "a streamed request body must be the whole body";
    return kNetErrorFailed;
  }
  ipc::PendingRemote<ChunkedDataPipeGetter> getter =
      request_.body->TakeChunkedDataPipeGetter(0);
  if (!getter.is_valid()) {
    LOG(WARNING) << "the request body's stream was taken already";
    return kNetErrorFailed;
  }
  std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe(kBodyPipeCapacity);
  if (!pipe)
    return kNetErrorInsufficientResources;
  stream_getter_ =
      std::make_unique<ipc::Remote<ChunkedDataPipeGetter>>(std::move(getter));
  stream_getter_->set_disconnect_handler(
      BindOnce(&HttpTransfer::OnStreamGetterGone, weak_factory_.GetWeakPtr()));
  stream_getter_->Call<ChunkedDataPipeGetSize>(
      {}, BindOnce(&HttpTransfer::OnStreamSize, weak_factory_.GetWeakPtr()));
  stream_getter_->Send<ChunkedDataPipeStartReading>(
      {std::move(pipe->producer)});
  stream_consumer_ = std::move(pipe->consumer);
  upload_total_ = -1;  // sent chunked
  return kNetOk;
}

// The rule for every resend (redirect, credentials, curl's own rewind): in-memory bytes and files
// can be read again, but bytes taken from a stream's pipe are gone. A stream therefore qualifies
// only while nothing has been read and its end has not been seen.
bool HttpTransfer::CanResendBody() const {
  return !stream_getter_ || (stream_read_ == 0 && !stream_ended_);
}

void HttpTransfer::OnStreamSize(
    ipc::CallResult<ChunkedDataPipeSizeReply> result) {
  if (!result.ok()) {
    OnStreamGetterGone();
    return;
  }
  if (result.reply.status != kNetOk) {
    // net errors are negative; a positive status is outside that range and becomes a general
    // failure, so it can't pass for success further on.
    stream_error_ = result.reply.status < 0 ? result.reply.status
                                            : static_cast<int>(kNetErrorFailed);
  } else {
    stream_size_ = result.reply.size;
  }
  // An error also has to wake a paused upload: curl then calls ReadStream again, which sees
  // stream_error_ and aborts.
  OnStreamReadable();  // a read waiting for the size goes on
}

void HttpTransfer::OnStreamGetterGone() {
  // Once the size is known the pipe alone tells the rest.
  if (!stream_size_ && stream_error_ == kNetOk)
    stream_error_ = kNetErrorFailed;
  OnStreamReadable();
}

// Wakes an upload that ReadStream paused. It has three sources: bytes or the end in the pipe, the
// size report, and the loss of the getter. When curl is not paused, or the handle is out of the
// multi, there is nothing to do, since the next read looks at the current state anyway.
void HttpTransfer::OnStreamReadable() {
  if (!upload_paused_ || !in_multi_)
    return;
  upload_paused_ = false;
  ApplyPause();
}

// Feeds curl from the pipe. It returns the bytes read, a pause when there are none yet, 0 at the
// end of the body, or an abort with the reason in local_error_, which OnCurlDone prefers to curl's
// own result.
size_t HttpTransfer::ReadStream(char* data, size_t capacity) {
  if (stream_error_ != kNetOk) {
    local_error_ = stream_error_;
    return CURL_READFUNC_ABORT;
  }
  if (!stream_ended_) {
    size_t read = 0;
    ipc::DataPipeResult result = stream_consumer_.Read(
        std::span<uint8_t>(reinterpret_cast<uint8_t*>(data), capacity), &read);
    if (result == ipc::DataPipeResult::kOk) {
      stream_read_ += read;
      if (stream_size_ && stream_read_ > *stream_size_) {
        local_error_ = kNetErrorFailed;  // more than the getter said
        return CURL_READFUNC_ABORT;
      }
      return read;
    }
    if (result == ipc::DataPipeResult::kShouldWait) {
      // Set before returning, because OnStreamReadable acts just when this flag is set. The first
      // wait creates the watch and later ones re-arm it.
      upload_paused_ = true;
      if (stream_watching_) {
        stream_watcher_.Arm();
      } else {
        stream_watching_ = stream_watcher_.Watch(
            stream_consumer_, BindRepeating(&HttpTransfer::OnStreamReadable,
                                            weak_factory_.GetWeakPtr()));
      }
      return CURL_READFUNC_PAUSE;
    }
    stream_ended_ = true;
    stream_watcher_.Cancel();
    stream_watching_ = false;
  }
  // Returning 0 here would tell curl the body is complete before that is known. OnStreamSize or
  // OnStreamGetterGone resumes the upload, and the next call skips the pipe and comes straight
  // back to this point.
  if (!stream_size_) {
    // The pipe ended; the size report says whether that is the whole body.
    upload_paused_ = true;
    return CURL_READFUNC_PAUSE;
  }
  // With a reported size of 10, reading 10 bytes ends the body normally, while an end after 7
  // aborts, so a cut-off stream is not sent as a complete request.
  if (*stream_size_ != stream_read_) {
    local_error_ = kNetErrorFailed;  // the stream ended short of its size
    return CURL_READFUNC_ABORT;
  }
  return 0;
}

// static
int HttpTransfer::OnSeekBody(void* self, curl_off_t offset, int origin) {
  // curl rewinds to resend a request on a kept-alive connection that turned
  // out to be closed.
  auto* transfer = static_cast<HttpTransfer*>(self);
  // Only a rewind to the very start is supported. Refusing makes curl fail the transfer instead of
  // sending a body with its beginning missing.
  if (origin != SEEK_SET || offset != 0 || !transfer->CanResendBody())
    return CURL_SEEKFUNC_CANTSEEK;
  transfer->body_element_ = 0;
  transfer->body_offset_ = 0;
  transfer->body_file_.Close();
  return CURL_SEEKFUNC_OK;
}

// curl_easy_pause replaces the state of both directions at once, so both flags go into each call.
// If the download waits for room while the upload resumes, the bits must be CURLPAUSE_RECV;
// passing 0 would restart the download too. Callers change the flags first and then call this.
void HttpTransfer::ApplyPause() {
  if (!easy_ || !in_multi_)
    return;
  int bits = (curl_paused_ ? CURLPAUSE_RECV : 0) |
             (upload_paused_ ? CURLPAUSE_SEND : 0);
  curl_easy_pause(easy_, bits);
}

// Begins one attempt at the current URL: choose the proxy, resolve the host, fetch cookies, then
// StartCurl. Used for the first attempt and for each repeat. The state stays kWaitingForStart
// through the asynchronous steps, and their callbacks check it so that a late reply can't start a
// transfer that has moved on.
void HttpTransfer::StartPass() {
  state_ = State::kWaitingForStart;
  origin_host_ = BareHost(request_.url.host());
  bool proxied =
      context_->params().proxy.mode == ProxySettings::Mode::kFixedServers &&
      !ShouldBypassProxy(origin_host_, context_->params().proxy.bypass_list);
  // Kept in |head_| from here on: ConfigureEasy reads it to set the proxy and MapCurlError to
  // choose the error, so StartCurl carries it over when it clears the rest.
  head_.was_fetched_via_proxy = proxied;
  if (proxied || IsIpLiteral(origin_host_)) {
    // The proxy resolves the origin; an address needs no resolution.
    BeginCurl({});
    return;
  }
  context_->ResolveHost(origin_host_, BindOnce(&HttpTransfer::OnHostResolved,
                                               weak_factory_.GetWeakPtr()));
}

void HttpTransfer::OnHostResolved(int error,
                                  std::vector<std::string> addresses) {
  if (state_ != State::kWaitingForStart)
    return;
  if (error != kNetOk || addresses.empty()) {
    Finish(kNetErrorNameNotResolved);
    return;
  }
  BeginCurl(addresses);
}

// Built from |request_| as it is at the moment, so after a redirect both reading and storing
// cookies use the new URL and method.
CookieRequestContext HttpTransfer::MakeCookieRequest() const {
  CookieRequestContext cookie_request;
  cookie_request.url = request_.url;
  cookie_request.site_for_cookies = request_.site_for_cookies;
  cookie_request.is_top_level_navigation = request_.is_top_level_navigation;
  cookie_request.method = request_.method;
  return cookie_request;
}

void HttpTransfer::BeginCurl(const std::vector<std::string>& addresses) {
  cookie_line_.clear();
  // With credentials omitted, no stored cookies are sent. A Cookie header supplied by the caller
  // also wins, because adding the stored line would send the header twice.
  if (request_.credentials_mode == CredentialsMode::kOmit ||
      request_.headers.GetHeader("Cookie")) {
    StartCurl(addresses);
    return;
  }
  context_->GetCookieLine(MakeCookieRequest(),
                          BindOnce(&HttpTransfer::OnCookieLine,
                                   weak_factory_.GetWeakPtr(), addresses));
}

void HttpTransfer::OnCookieLine(const std::vector<std::string>& addresses,
                                std::string line) {
  if (state_ != State::kWaitingForStart)
    return;
  // An unusable line is dropped and the request goes out without cookies. Prepare checks the
  // request's own headers, but this line comes later and needs its own check.
  if (IsValidHeaderValue(line))
    cookie_line_ = std::move(line);
  StartCurl(addresses);
}

// Puts everything that belongs to a single attempt back to its start and hands the handle to curl.
// The stream fields are left alone on purpose, since they record what was consumed across
// attempts, and so are the byte counts in |status_|, which add up over redirects.
void HttpTransfer::StartCurl(const std::vector<std::string>& addresses) {
  if (!easy_) {
    easy_ = context_->TakeEasyHandle();
    if (!easy_) {
      Finish(kNetErrorInsufficientResources);
      return;
    }
  } else {
    // Clears the options of the previous pass, such as a POST body or a custom method, but keeps
    // the handle's live connections.
    curl_easy_reset(easy_);
  }
  raw_head_.clear();
  head_bytes_total_ = 0;
  local_error_ = kNetOk;
  redirect_.reset();
  done_while_holding_.reset();
  chunked_ = false;
  body_element_ = 0;
  body_offset_ = 0;
  body_file_.Close();
  // -1 differs from any real count, so even a report of 0 bytes counts as new in OnProgress.
  last_upload_reported_ = -1;
  bool proxied = head_.was_fetched_via_proxy;
  head_ = LoaderResponseHead();
  head_.was_fetched_via_proxy = proxied;
  head_.timing.request_start = TimeTicks::Now();
  int error = ConfigureEasy(addresses);
  if (error != kNetOk) {
    Finish(error);
    return;
  }
  if (!context_->driver().Add(easy_)) {
    Finish(kNetErrorFailed);
    return;
  }
  // Set once Add has succeeded: RemoveFromMulti and ApplyPause rely on it to know whether curl is
  // driving the handle.
  in_multi_ = true;
  state_ = State::kSending;
}

// Sets all options for one attempt; the handle must be fresh or reset. curl copies string options
// such as the URL, but not the header and resolve lists, so those live in members until the next
// pass or the destructor frees them.
int HttpTransfer::ConfigureEasy(const std::vector<std::string>& addresses) {
  CURL* e = easy_;
  curl_easy_setopt(e, CURLOPT_PRIVATE, this);
  curl_easy_setopt(e, CURLOPT_URL, request_.url.spec().c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Redirects are not left to curl, since each one needs its cookies stored, its target checked
  // and the caller's consent; OnHeadComplete, HandleRedirect and FollowRedirect do that.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Without this, a proxy's reply to CONNECT would reach OnHeaderLine and be taken for the
  // server's response head.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                   CurlHas(CURL_VERSION_HTTP2) ? CURL_HTTP_VERSION_2TLS
                                               : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeaderLine);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBodyData);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  // Larger reads off the socket: a large body takes fewer wake-ups, and
  // fewer writes into the body pipe.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, long{kReceiveBufferSize});

  // Proxy: always set, so the environment's proxy variables never apply.
  const ProxySettings& proxy = context_->params().proxy;
  if (head_.was_fetched_via_proxy) {
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.servers.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_PROXY, "");
  }

  // The context's resolution, pinned into curl's cache for this host and
  // port (each transfer pins again, so a cleared host cache reaches curl).
  curl_slist_free_all(resolve_list_);
  resolve_list_ = nullptr;
  if (!addresses.empty()) {
    // The entry has the form host:port:first,second, with the host and port taken from the URL so
    // that curl finds it when it connects. IPv6 addresses are told apart by their colons and put
    // in brackets, which keeps them distinct from the separators.
    std::string entry = std::string(request_.url.host()) + ":" +
                        std::to_string(request_.url.EffectivePort()) + ":";
    for (size_t i = 0; i < addresses.size(); ++i) {
      const std::string& address = addresses[i];
      if (i > 0)
        entry += ',';
      entry += address.find(':') == std::string::npos ? address
                                                      : "[" + address + "]";
    }
    resolve_list_ = curl_slist_append(resolve_list_, entry.c_str());
    curl_easy_setopt(e, CURLOPT_RESOLVE, resolve_list_);
  }

  // TLS: the system's roots, then the hook above.
  if (request_.url.scheme() == "https") {
    // A new outcome per attempt, so a failure recorded earlier is not read as this one's.
    // Kept-alive connections hold on to the outcome they were set up with.
    certificate_outcome_ = std::make_shared<CertificateOutcome>();
    certificate_outcome_->host = origin_host_;
    certificate_outcome_->decisions = context_->decisions();
    certificate_outcome_->extra_roots = context_->extra_roots();
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The hook checks the name itself, so that a trusted decision can cover
    // a name mismatch too.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &HttpTransfer::OnSslContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
  }

  // Emulated throughput.
  const NetworkConditions& conditions = context_->conditions();
  if (conditions.download_bytes_per_second > 0) {
    curl_easy_setopt(
        e, CURLOPT_MAX_RECV_SPEED_LARGE,
        static_cast<curl_off_t>(conditions.download_bytes_per_second));
  }
  if (conditions.upload_bytes_per_second > 0) {
    curl_easy_setopt(
        e, CURLOPT_MAX_SEND_SPEED_LARGE,
        static_cast<curl_off_t>(conditions.upload_bytes_per_second));
  }

  // The method and body.
  const std::string& method = request_.method;
  // The method alone does not decide: HEAD sends no body, GET with a body goes down the upload
  // path, and a method such as DELETE without a body needs just its name.
  bool has_body = request_.body && !request_.body->elements().empty();
  if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (method == "GET" && !has_body) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (method == "POST" || has_body) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &HttpTransfer::OnReadBody);
    curl_easy_setopt(e, CURLOPT_READDATA, this);
    curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &HttpTransfer::OnSeekBody);
    curl_easy_setopt(e, CURLOPT_SEEKDATA, this);
    // A POST without a body declares 0, so it still goes out as a complete, empty upload.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(has_body ? upload_total_ : 0));
    // CURLOPT_POST selects the upload behaviour and this replaces just the word on the request
    // line, so a PUT with a body is sent as PUT.
    if (method != "POST")
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (has_body) {
      curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::OnProgress);
      curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    }
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // The headers: the request's, then the context's defaults, cookies and
  // credentials; curl's own are switched off.
  curl_slist_free_all(header_list_);
  header_list_ = nullptr;
  const RequestHeaderList& headers = request_.headers;
  auto add = [this](const std::string& name, const std::string& value) {
    // "Name:" would make curl drop the header; "Name;" sends it empty.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    header_list_ = curl_slist_append(header_list_, line.c_str());
  };
  std::optional<std::string> accept_encoding =
      headers.GetHeader("Accept-Encoding");
  for (const RequestHeaderList::Header& header : headers.headers()) {
    // Left out here and passed through CURLOPT_ACCEPT_ENCODING below instead. That option both
    // sends the header and makes curl decode the body; as a plain header, the caller would get
    // compressed bytes.
    if (EqualsIgnoringCase(header.name, "Accept-Encoding"))
      continue;
    add(header.name, header.value);
  }
  const NetworkContextParamsRecord& params = context_->params();
  // The defaults fill gaps and give way to a header the request already has.
  if (!params.user_agent.empty() && !headers.GetHeader("User-Agent"))
    add("User-Agent", params.user_agent);
  if (!params.accept_language.empty() && !headers.GetHeader("Accept-Language"))
    add("Accept-Language", params.accept_language);
  if (!cookie_line_.empty())
    add("Cookie", cookie_line_);
  if (credentials_ && !headers.GetHeader("Authorization")) {
    add("Authorization", "Basic " + Base64(credentials_->username + ":" +
                                           credentials_->password));
  }
  // curl would add Accept itself, Expect on larger uploads, and a form Content-Type on every POST.
  // A line with a name, a colon and no value removes such a header; it is added just where the
  // request has none of its own, so the caller's value survives.
  for (const char* name : {"Accept", "Expect", "Content-Type"}) {
    if (!headers.GetHeader(name))
      header_list_ =
          curl_slist_append(header_list_, (std::string(name) + ":").c_str());
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, header_list_);
  accept_encoding_ = accept_encoding ? *accept_encoding
                                     : std::string(CurlHas(CURL_VERSION_BROTLI)
                                                       ? "gzip, deflate, br"
                                                       : "gzip, deflate");
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, accept_encoding_.c_str());
  if (!header_list_)
    return kNetErrorInsufficientResources;
  return kNetOk;
}

// static
CURLcode HttpTransfer::OnSslContext(CURL* easy, void* ssl_context, void* self) {
  InstallCertificateChecks(
      ssl_context, static_cast<HttpTransfer*>(self)->certificate_outcome_);
  return CURLE_OK;
}

// static
size_t HttpTransfer::OnHeaderLine(char* data,
                                  size_t size,
                                  size_t count,
                                  void* self) {
  auto* transfer = static_cast<HttpTransfer*>(self);
  size_t total = size * count;
  if (transfer->state_ != State::kSending)
    return total;  // trailers after a chunked body
  if (transfer->raw_head_.empty())
    transfer->head_.timing.receive_headers_start = TimeTicks::Now();
  transfer->head_bytes_total_ += total;
  // The limit applies to one head, as OnHeadComplete clears raw_head_ after interim responses too.
  // head_bytes_total_ goes on counting across them, for the encoded length.
  if (transfer->raw_head_.size() + total > kMaxResponseHeadBytes) {
    transfer->local_error_ = kNetErrorResponseHeadersTooBig;
    return 0;
  }
  transfer->raw_head_.append(data, total);
  // The blank line is what ends a head. Testing the length first avoids comparing the longer
  // lines.
  if (total <= 2 && (std::string_view(data, total) == "\r\n" ||
                     std::string_view(data, total) == "\n")) {
    return transfer->OnHeadComplete() == 0 ? 0 : total;
  }
  return total;
}

// Parses a finished head and picks the next state: drain a redirect, hold a 401 for the handler,
// or deliver. It returns 0 to make curl stop and 1 to go on. After an interim response the state
// stays kSending, so the following lines are collected as a new head.
size_t HttpTransfer::OnHeadComplete() {
  ParsedResponseHead parsed;
  int error = ParseResponseHead(raw_head_, &parsed);
  raw_head_.clear();
  if (error != kNetOk) {
    local_error_ = error;
    return 0;
  }
  if (parsed.status_code < 200) {
    return 1;  // an interim response; the real head follows
  }
  head_.timing.receive_headers_end = TimeTicks::Now();
  head_.status_code = parsed.status_code;
  head_.status_text = parsed.status_text;
  head_.http_version = parsed.http_version;
  head_.headers = parsed.headers;
  ParseContentType(HeaderValue(parsed.headers, "Content-Type"),
                   &head_.mime_type, &head_.charset);
  std::string_view length = HeaderValue(parsed.headers, "Content-Length");
  // At most 18 digits are accepted. The largest int64 has 19, so stoll can neither overflow nor
  // throw, and the digit test rules out signs and lists. Any other value leaves content_length as
  // it was.
  if (!length.empty() &&
      length.find_first_not_of("0123456789") == std::string_view::npos &&
      length.size() < 19) {
    head_.content_length = std::stoll(std::string(length));
  }
  // Remembered for MapCurlError, which gives a broken chunked body other errors than one that
  // misses its Content-Length.
  chunked_ = StartsWithIgnoringCase(
      HeaderValue(parsed.headers, "Transfer-Encoding"), "chunked");
  char* ip = nullptr;
  long port = 0;
  if (curl_easy_getinfo(easy_, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip)
    head_.remote_ip = ip;
  if (curl_easy_getinfo(easy_, CURLINFO_PRIMARY_PORT, &port) == CURLE_OK)
    head_.remote_port = static_cast<uint16_t>(port);
  // Read now because curl offers the TLS session only while the transfer is running. The backend
  // check matters: the pointer is an SSL* just when curl was built on OpenSSL.
  curl_tlssessioninfo* tls = nullptr;
  if (request_.url.scheme() == "https" &&
      curl_easy_getinfo(easy_, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK && tls &&
      tls->backend == CURLSSLBACKEND_OPENSSL && tls->internals) {
    SSL* ssl = static_cast<SSL*>(tls->internals);
    TlsConnectionInfo info;
    info.protocol = SSL_get_version(ssl);
    if (const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl))
      info.cipher = SSL_CIPHER_standard_name(cipher);
    if (STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl)) {
      std::vector<CertificateBuffer> buffers;
      CertificateBuffer der;
      for (int i = 0; i < sk_X509_num(chain); ++i) {
        if (EncodeDer(sk_X509_value(chain, i), &der))
          buffers.push_back(der);
      }
      if (!buffers.empty()) {
        // On the client side OpenSSL lists the server's own certificate first, so the front is the
        // leaf and the rest are the intermediates.
        CertificateBuffer leaf = buffers.front();
        buffers.erase(buffers.begin());
        info.certificate = X509CertificateChain::CreateFromBuffers(
            std::move(leaf), std::move(buffers));
      }
    }
    // The page loaded over a chain that failed verification but was accepted by a decision, so the
    // caller still learns which error was overruled.
    if (certificate_outcome_ && certificate_outcome_->accepted_by_decision)
      info.certificate_error = certificate_outcome_->net_error;
    head_.tls = std::move(info);
  }

  // Cookies the response sets, for every response (redirects included).
  if (request_.credentials_mode != CredentialsMode::kOmit) {
    std::vector<std::string> lines;
    for (const ResponseHeaderBlock::Line& line : parsed.headers.lines()) {
      if (EqualsIgnoringCase(line.name, "Set-Cookie"))
        lines.push_back(line.value);
    }
    if (!lines.empty()) {
      // Expires is read against the server's clock when it says what it is.
      Time server_time;
      std::string date(HeaderValue(parsed.headers, "Date"));
      // curl_getdate gives -1 for text it can't read, the same value used here for a missing
      // header, so both leave |server_time| at its default.
      time_t seconds = date.empty() ? -1 : curl_getdate(date.c_str(), nullptr);
      if (seconds >= 0)
        server_time = Time::FromTimeT(seconds);
      context_->SetCookieLines(MakeCookieRequest(), std::move(lines),
                               server_time);
    }
  }

  int status = parsed.status_code;
  bool redirect_status = status == 301 || status == 302 || status == 303 ||
                         status == 307 || status == 308;
  std::string_view location = HeaderValue(parsed.headers, "Location");
  if (redirect_status && !location.empty()) {
    // Followed (or refused) once the response is over; its body is read and
    // dropped meanwhile, so the connection stays reusable.
    UrlRedirectRecord redirect;
    redirect.new_url = request_.url.Resolve(location);
    redirect.status_code = status;
    redirect.new_method = request_.method;
    // 303 turns everything but HEAD into GET, while 301 and 302 do so just for POST. So POST
    // becomes GET after a 302, PUT stays PUT, and 307 and 308 keep any method. FollowRedirect
    // drops the body when the method has changed.
    if ((status == 303 && request_.method != "HEAD") ||
        ((status == 301 || status == 302) && request_.method == "POST")) {
      redirect.new_method = "GET";
    }
    redirect.new_referrer = request_.referrer;
    redirect_ = std::move(redirect);
    state_ = State::kDrainingRedirect;
    return 1;
  }

  // Without a handler, with the attempts used up, or with a scheme other than Basic, the 401 is
  // delivered like any other response.
  if (status == 401 && context_->auth_handler() &&
      auth_attempts_ < kMaxAuthAttempts) {
    std::string_view challenge =
        HeaderValue(parsed.headers, "WWW-Authenticate");
    if (StartsWithIgnoringCase(challenge, "basic")) {
      AuthChallengeRecord record;
      record.url = request_.url;
      record.scheme = "basic";
      record.challenge = std::string(challenge);
      // The 7 skips the length of realm=" itself. In Basic realm="files" the match is at 6, the
      // value begins at 13 and the closing quote is at 18, giving "files". Without a closing quote
      // the realm stays empty.
      size_t realm = challenge.find("realm=\"");
      if (realm != std::string_view::npos) {
        size_t begin = realm + 7;
        size_t end = challenge.find('"', begin);
        if (end != std::string_view::npos)
          record.realm = std::string(challenge.substr(begin, end - begin));
      }
      // From here OnBodyData pauses the body and OnCurlDone keeps its result, so the response can
      // still be delivered whole if no credentials come.
      state_ = State::kHoldingForAuth;
      context_->auth_handler()->OnAuthRequired(
          record, AnswerOnNetworkThread(BindOnce(&HttpTransfer::OnAuthAnswer,
                                                 weak_factory_.GetWeakPtr())));
      return 1;
    }
  }
  DeliverResponse();
  return 1;
}

void HttpTransfer::DeliverResponse() {
  state_ = State::kReadingBody;
  head_delivered_ = true;
  // The head goes out once curl's pass over the connection is over, with the
  // body bytes that arrived with it: held here meanwhile, they go with the
  // head when the body ended in that pass (no pipe at all), else into the
  // pipe made then. Either way a small body is there whole when the caller
  // gets the head, and is read without waiting.
  held_body_.clear();
  head_pending_ = true;
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(&HttpTransfer::SendPendingHead, weak_factory_.GetWeakPtr()));
}

// Sends the head once, from whichever comes first: the posted task or Finish. The later call finds
// head_pending_ cleared, or the sink gone, and does nothing.
void HttpTransfer::SendPendingHead() {
  if (!head_pending_ || !sink_)
    return;
  // Both ends are tested because Finish closes the producer before calling here. If the body had
  // outgrown the held bytes, a valid consumer shows that the pipe exists and holds the data;
  // testing just the producer would replace it with an empty body.
  if (!producer_.is_valid() && !pending_consumer_.is_valid()) {
    if (state_ == State::kDone) {
      pending_consumer_ =
          ipc::DataPipeConsumer::WithBytes(std::move(held_body_));
    } else if (!OpenBodyPipe()) {
      // Only the failure is told.
      head_pending_ = false;
      Finish(local_error_);
      return;
    }
  }
  head_pending_ = false;
  sink_->OnReceiveResponse(head_, std::move(pending_consumer_));
}

// Makes the body pipe and moves the held bytes into it first, so they stay ahead of whatever curl
// delivers next. The consumer waits in pending_consumer_ until the head goes out. On failure the
// reason is in local_error_.
bool HttpTransfer::OpenBodyPipe() {
  std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe(kBodyPipeCapacity);
  if (!pipe) {
    local_error_ = kNetErrorInsufficientResources;
    return false;
  }
  producer_ = std::move(pipe->producer);
  pending_consumer_ = std::move(pipe->consumer);
  // The new pipe holds more than the held bytes can be.
  std::span<const uint8_t> rest(held_body_);
  while (!rest.empty()) {
    size_t written = 0;
    if (producer_.Write(rest, &written) != ipc::DataPipeResult::kOk) {
      local_error_ = kNetErrorInsufficientResources;
      return false;
    }
    rest = rest.subspan(written);
  }
  held_body_ = {};
  return true;
}

void HttpTransfer::OnAuthAnswer(std::optional<AuthCredentials> credentials) {
  if (state_ != State::kHoldingForAuth)
    return;
  // Sending credentials means sending the body again. When that can't be done the answer is
  // treated as a refusal, and the caller gets the 401 itself.
  if (credentials && !CanResendBody()) {
    LOG(WARNING) << "a streamed request body cannot be sent again with "
                    "credentials";
    credentials.reset();
  }
  if (credentials) {
    ++auth_attempts_;
    credentials_ = std::move(credentials);
    // The held 401 is abandoned, and removal also clears the pause flags it left set. The new pass
    // adds the Authorization header from credentials_.
    RemoveFromMulti();
    StartPass();
    return;
  }
  // Using up the attempts stops the handler from being asked again for this URL; FollowRedirect
  // sets the count back to 0.
  auth_attempts_ = kMaxAuthAttempts;
  DeliverResponse();
  if (local_error_ != kNetOk) {
    Finish(local_error_);
    return;
  }
  if (done_while_holding_) {
    // curl will not report this transfer a second time, so the kept result is replayed now that
    // the state is kReadingBody.
    OnCurlDone(*done_while_holding_);
    return;
  }
  // The body was paused when its first bytes came during the hold. Resuming makes curl offer them
  // again, this time to be delivered.
  if (curl_paused_) {
    curl_paused_ = false;
    ApplyPause();
  }
}

// static
size_t HttpTransfer::OnBodyData(char* data,
                                size_t size,
                                size_t count,
                                void* self) {
  auto* transfer = static_cast<HttpTransfer*>(self);
  size_t total = size * count;
  switch (transfer->state_) {
    case State::kDrainingRedirect:
      return total;
    case State::kHoldingForAuth:
      transfer->curl_paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    case State::kReadingBody:
      break;
    default:
      return 0;
  }
  if (transfer->head_pending_ && !transfer->producer_.is_valid()) {
    if (transfer->held_body_.size() + total <= kHeldBodyLimit) {
      transfer->held_body_.insert(transfer->held_body_.end(), data,
                                  data + total);
      // Counted when held, so OpenBodyPipe does not count these bytes again when it moves them.
      transfer->status_.decoded_body_length += static_cast<int64_t>(total);
      return total;
    }
    // Too much to hold: the rest streams through the pipe.
    if (!transfer->OpenBodyPipe())
      return 0;
  }
  if (!transfer->producer_.is_valid())
    return 0;
  // After a pause curl offers the same bytes again, from the first one it
  // was offering; skip those already in the pipe.
  size_t done = std::min(transfer->already_written_, total);
  while (done < total) {
    size_t written = 0;
    ipc::DataPipeResult result = transfer->producer_.Write(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data) + done,
                                 total - done),
        &written);
    if (result == ipc::DataPipeResult::kPeerClosed) {
      // The caller stopped reading: nobody wants the rest.
      transfer->local_error_ = kNetErrorAborted;
      return 0;
    }
    if (result == ipc::DataPipeResult::kShouldWait) {
      // Full: pause until the caller has read some.
      transfer->already_written_ = done;
      transfer->curl_paused_ = true;
      transfer->WaitForRoom();
      return CURL_WRITEFUNC_PAUSE;
    }
    transfer->status_.decoded_body_length += static_cast<int64_t>(written);
    done += written;
  }
  transfer->already_written_ -= std::min(transfer->already_written_, total);
  return total;
}

// The watcher is created on the first full pipe and re-armed afterwards, so each wait leads to a
// new call of OnRoom.
void HttpTransfer::WaitForRoom() {
  if (watching_producer_) {
    producer_watcher_.Arm();
    return;
  }
  watching_producer_ = producer_watcher_.Watch(
      producer_,
      BindRepeating(&HttpTransfer::OnRoom, weak_factory_.GetWeakPtr()));
  if (!watching_producer_)
    local_error_ = kNetErrorInsufficientResources;
}

void HttpTransfer::OnRoom() {
  // Room in the pipe does not override a pause the caller asked for. Nothing is lost by returning,
  // since ResumeReadingBodyFromNet lifts curl's pause itself.
  if (state_ != State::kReadingBody || !curl_paused_ || paused_by_caller_)
    return;
  // Cleared before ApplyPause, because curl may call OnBodyData from within it. If the pipe fills
  // again that call sets the flag, and clearing it afterwards would leave curl paused with nobody
  // aware of it.
  curl_paused_ = false;
  // May hand over the held bytes at once (and pause again).
  ApplyPause();
}

void HttpTransfer::PauseReadingBodyFromNet() {
  if (paused_by_caller_)
    return;
  paused_by_caller_ = true;
  // When curl is already paused for a full pipe, the caller's flag is enough: it keeps OnRoom from
  // resuming.
  if (state_ == State::kReadingBody && !curl_paused_) {
    curl_paused_ = true;
    ApplyPause();
  }
}

void HttpTransfer::ResumeReadingBodyFromNet() {
  if (!paused_by_caller_)
    return;
  paused_by_caller_ = false;
  // This may resume while the pipe is still full. OnBodyData then finds no room, pauses again and
  // waits for OnRoom.
  if (state_ == State::kReadingBody && curl_paused_) {
    curl_paused_ = false;
    ApplyPause();
  }
}

// static
size_t HttpTransfer::OnReadBody(char* data,
                                size_t size,
                                size_t count,
                                void* self) {
  auto* transfer = static_cast<HttpTransfer*>(self);
  size_t capacity = size * count;
  if (transfer->stream_getter_)
    return transfer->ReadStream(data, capacity);
  const std::vector<UploadElement>& elements =
      transfer->request_.body->elements();
  while (transfer->body_element_ < elements.size()) {
    const UploadElement& element = elements[transfer->body_element_];
    if (const auto* bytes = std::get_if<UploadBytes>(&element)) {
      size_t left = bytes->bytes.size() - transfer->body_offset_;
      if (left == 0) {
        ++transfer->body_element_;
        transfer->body_offset_ = 0;
        continue;
      }
      size_t take = std::min(left, capacity);
      std::memcpy(data, bytes->bytes.data() + transfer->body_offset_, take);
      transfer->body_offset_ += take;
      return take;
    }
    const auto& file = std::get<UploadFileRange>(element);
    if (!transfer->body_file_.IsValid()) {
      transfer->body_file_ = File(file.path, File::kFlagOpen | File::kFlagRead);
      if (!transfer->body_file_.IsValid()) {
        transfer->local_error_ = kNetErrorFileNotFound;
        return CURL_READFUNC_ABORT;
      }
    }
    // A range to the end of the file has no length to count down, so each read asks for a full
    // buffer and the end of the file stops it. Otherwise what is left of the range limits the
    // read.
    uint64_t left = file.length == UploadFileRange::kToEndOfFile
                        ? capacity
                        : file.length - transfer->body_offset_;
    size_t take = static_cast<size_t>(std::min<uint64_t>(left, capacity));
    File::IoResult result =
        take == 0
            ? File::IoResult{}
            : transfer->body_file_.Read(
                  static_cast<int64_t>(file.offset + transfer->body_offset_),
                  data, take);
    if (result.error != File::Error::kOk) {
      transfer->local_error_ = kNetErrorFailed;
      return CURL_READFUNC_ABORT;
    }
    // Reached when the range is used up, where nothing is read, or when the file ends. Closing the
    // file here makes the next file element open its own.
    if (result.bytes == 0) {
      transfer->body_file_.Close();
      ++transfer->body_element_;
      transfer->body_offset_ = 0;
      continue;
    }
    transfer->body_offset_ += result.bytes;
    return result.bytes;
  }
  return 0;
}

// static
int HttpTransfer::OnProgress(void* self,
                             curl_off_t download_total,
                             curl_off_t downloaded,
                             curl_off_t upload_total,
                             curl_off_t uploaded) {
  auto* transfer = static_cast<HttpTransfer*>(self);
  if (transfer->state_ != State::kSending)
    return 0;
  int64_t current = static_cast<int64_t>(uploaded);
  if (current != transfer->last_upload_reported_ &&
      (current > 0 || transfer->upload_total_ == 0)) {
    transfer->last_upload_reported_ = current;
    transfer->sink_->OnUploadProgress(current, transfer->upload_total_);
  }
  return 0;
}

// Called when curl is finished with this attempt, successfully or not. It leads to a hold for the
// 401 handler, a question about the certificate, a redirect, or the end.
void HttpTransfer::OnCurlDone(CURLcode result) {
  if (state_ == State::kHoldingForAuth) {
    // The 401 came in whole while the handler thinks.
    done_while_holding_ = result;
    return;
  }
  // Our own error comes first: when a callback aborts, curl reports just a generic read or write
  // failure, while local_error_ says why.
  int error = local_error_;
  if (error == kNetOk && result != CURLE_OK)
    error = MapCurlError(result);
  if (error != kNetOk) {
    // A chain that failed verification: ask, once, whether to trust it.
    if (certificate_outcome_ && certificate_outcome_->net_error != kNetOk &&
        !certificate_outcome_->accepted_by_decision &&
        (result == CURLE_PEER_FAILED_VERIFICATION ||
         result == CURLE_SSL_CONNECT_ERROR) &&
        context_->cert_verifier_client() && !asked_about_certificate_) {
      // Asked once per URL. If the retry fails verification again, for instance because the server
      // now presents another chain, the transfer ends with the error instead of asking in a loop.
      asked_about_certificate_ = true;
      RemoveFromMulti();
      state_ = State::kWaitingForCertificateAnswer;
      CertificateErrorRecord record;
      record.host = certificate_outcome_->host;
      record.net_error = certificate_outcome_->net_error;
      record.verify_result = certificate_outcome_->verify_result;
      if (!certificate_outcome_->chain.empty()) {
        // The chain was stored leaf first, so the first entry is the certificate in question and
        // the others are its intermediates.
        std::vector<CertificateBuffer> rest(
            certificate_outcome_->chain.begin() + 1,
            certificate_outcome_->chain.end());
        record.chain = X509CertificateChain::CreateFromBuffers(
            certificate_outcome_->chain.front(), std::move(rest));
      }
      context_->cert_verifier_client()->OnCertificateError(
          record, AnswerOnNetworkThread(
                      BindOnce(&HttpTransfer::OnCertificateAnswer,
                               weak_factory_.GetWeakPtr(), record.net_error)));
      return;
    }
    if (certificate_outcome_ && certificate_outcome_->net_error != kNetOk &&
        !certificate_outcome_->accepted_by_decision) {
      status_.extended_error_code = certificate_outcome_->verify_result;
    }
    Finish(error);
    return;
  }
  // Read before HandleRedirect or Finish, which take the handle out of the multi or give it back.
  // The sums grow with each redirect, so the final status covers all the hops.
  curl_off_t size = 0;
  if (curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &size) == CURLE_OK)
    status_.encoded_body_length += static_cast<int64_t>(size);
  status_.encoded_data_length +=
      static_cast<int64_t>(head_bytes_total_) + static_cast<int64_t>(size);
  if (state_ == State::kDrainingRedirect) {
    HandleRedirect();
    return;
  }
  if (state_ == State::kSending) {
    // curl finished without a head: nothing came back.
    Finish(kNetErrorEmptyResponse);
    return;
  }
  Finish(kNetOk);
}

void HttpTransfer::OnCertificateAnswer(int net_error, bool accept) {
  if (state_ != State::kWaitingForCertificateAnswer)
    return;
  if (!accept) {
    status_.extended_error_code = certificate_outcome_->verify_result;
    Finish(net_error);
    return;
  }
  // The decision is stored before the new pass, whose handshake runs VerifyChain again and finds
  // it there. The digest must be the one from the failed attempt, so StartPass, which leads to a
  // new outcome, comes afterwards.
  context_->decisions()->Allow(certificate_outcome_->host,
                               certificate_outcome_->digest);
  StartPass();
}

// Runs when the redirect's body has been drained. It either fails the transfer or offers the
// redirect to the sink and waits; nothing more is sent until FollowRedirect is called.
void HttpTransfer::HandleRedirect() {
  UrlRedirectRecord& redirect = *redirect_;
  // A top-level navigation takes its cookie context along to the new page, while a subresource
  // keeps that of the page that asked for it.
  redirect.new_site_for_cookies = request_.is_top_level_navigation
                                      ? redirect.new_url
                                      : request_.site_for_cookies;
  RemoveFromMulti();
  // Counted before the test, so kMaxRedirects redirects are offered and the next one fails.
  if (++redirects_ > kMaxRedirects) {
    Finish(kNetErrorTooManyRedirects);
    return;
  }
  if (request_.redirect_mode == RedirectMode::kError) {
    Finish(kNetErrorFailed);
    return;
  }
  if (!IsAllowedRedirectTarget(redirect.new_url)) {
    Finish(kNetErrorUnsafeRedirect);
    return;
  }
  // Set before the sink is told, so that it may call FollowRedirect from within OnReceiveRedirect.
  state_ = State::kWaitingForFollow;
  sink_->OnReceiveRedirect(redirect, head_);
}

// http and https need a host; other schemes have to be listed by the context. Passing this test
// does not mean the target can be fetched here, as FollowRedirect still ends the transfer for
// schemes other than those two.
bool HttpTransfer::IsAllowedRedirectTarget(const CanonicalUrl& url) const {
  if (!url.is_valid())
    return false;
  std::string_view scheme = url.scheme();
  if (url.SchemeIsHttpOrHttps())
    return !url.host().empty();
  const std::vector<std::string>& extra =
      context_->params().extra_redirect_schemes;
  return std::find(extra.begin(), extra.end(), scheme) != extra.end();
}

// Rewrites |request_| for the new URL and starts another pass. It does nothing unless a redirect
// is waiting, so a second call is harmless. The caller may replace the target, which then has to
// pass the same check as the server's.
void HttpTransfer::FollowRedirect(const FollowRedirectParams& params) {
  if (state_ != State::kWaitingForFollow || !redirect_)
    return;
  // A copy, because the target may be replaced below and the new pass clears redirect_.
  UrlRedirectRecord redirect = *redirect_;
  if (params.new_url) {
    if (!IsAllowedRedirectTarget(*params.new_url)) {
      Finish(kNetErrorUnsafeRedirect);
      return;
    }
    redirect.new_url = *params.new_url;
  }
  std::string_view scheme = redirect.new_url.scheme();
  if (scheme != "http" && scheme != "https") {
    // Allowed by the context, but not a scheme this loader fetches: the
    // caller takes it to the factory of that scheme.
    Finish(kNetErrorUnknownUrlScheme);
    return;
  }
  // Computed before request_.url is overwritten further down, as it compares the old origin with
  // the new one.
  bool cross_origin = !UrlOrigin::Create(redirect.new_url)
                           .IsSameOriginWith(UrlOrigin::Create(request_.url));
  RequestHeaderList headers;
  for (const RequestHeaderList::Header& header : request_.headers.headers()) {
    bool removed =
        std::any_of(params.removed_headers.begin(),
                    params.removed_headers.end(), [&](const std::string& name) {
                      return EqualsIgnoringCase(name, header.name);
                    });
    // Credentials meant for one origin never reach another.
    if (cross_origin && EqualsIgnoringCase(header.name, "Authorization"))
      removed = true;
    // When the method changes the body is dropped, and headers describing that body would be wrong
    // without it.
    if (redirect.new_method != request_.method &&
        (EqualsIgnoringCase(header.name, "Content-Type") ||
         EqualsIgnoringCase(header.name, "Content-Length") ||
         EqualsIgnoringCase(header.name, "Content-Encoding") ||
         EqualsIgnoringCase(header.name, "Content-Language") ||
         EqualsIgnoringCase(header.name, "Content-Location"))) {
      removed = true;
    }
    if (!removed)
      headers.SetHeader(header.name, header.value);
  }
  // Applied last, so a header set by the caller wins over the removals above.
  for (const RequestHeaderList::Header& header :
       params.modified_headers.headers()) {
    headers.SetHeader(header.name, header.value);
  }
  if (redirect.new_method != request_.method)
    request_.body = nullptr;
  if (cross_origin)
    credentials_.reset();
  request_.url = redirect.new_url;
  request_.method = redirect.new_method;
  request_.site_for_cookies = redirect.new_site_for_cookies;
  request_.referrer = redirect.new_referrer;
  request_.headers = std::move(headers);
  // Both limits are per URL: the new one may ask for credentials or present a certificate of its
  // own.
  auth_attempts_ = 0;
  asked_about_certificate_ = false;
  // Checks the caller's changed headers as well, and recomputes the upload size, which is 0 now if
  // the body was dropped.
  int error = Prepare();
  if (error != kNetOk) {
    Finish(error);
    return;
  }
  if (context_->conditions().offline) {
    Finish(kNetErrorInternetDisconnected);
    return;
  }
  StartPass();
}

// Turns curl's result into a net error with the help of |state_| and |chunked_|, so it has to run
// before Finish changes the state. A timeout, for example, is a connection timeout while no head
// has come and a general one after that.
int HttpTransfer::MapCurlError(CURLcode result) {
  bool proxied = head_.was_fetched_via_proxy;
  switch (result) {
    case CURLE_OK:
      return kNetOk;
    case CURLE_UNSUPPORTED_PROTOCOL:  // HTTP/0.9 and other non-HTTP replies
    case CURLE_WEIRD_SERVER_REPLY:
      return kNetErrorInvalidResponse;
    case CURLE_URL_MALFORMAT:
      return kNetErrorInvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kNetErrorProxyConnectionFailed;
    case CURLE_COULDNT_RESOLVE_HOST:
      return kNetErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return proxied ? kNetErrorProxyConnectionFailed
                     : kNetErrorConnectionRefused;
    case CURLE_PARTIAL_FILE:
      return chunked_ ? kNetErrorIncompleteChunkedEncoding
                      : kNetErrorContentLengthMismatch;
    case CURLE_OPERATION_TIMEDOUT:
      return state_ == State::kSending ? kNetErrorConnectionTimedOut
                                       : kNetErrorTimedOut;
    case CURLE_GOT_NOTHING:
      return kNetErrorEmptyResponse;
    case CURLE_SEND_ERROR:
      return kNetErrorConnectionReset;
    case CURLE_RECV_ERROR:
      return chunked_ && state_ == State::kReadingBody
                 ? kNetErrorInvalidChunkedEncoding
                 : kNetErrorConnectionReset;
    case CURLE_BAD_CONTENT_ENCODING:
      return kNetErrorContentDecodingFailed;
    case CURLE_OUT_OF_MEMORY:
      // curl refuses a single header line over its own limit this way.
      return state_ == State::kSending ? kNetErrorResponseHeadersTooBig
                                       : kNetErrorInsufficientResources;
    case CURLE_PEER_FAILED_VERIFICATION:
      return certificate_outcome_ && certificate_outcome_->net_error != kNetOk
                 ? certificate_outcome_->net_error
                 : kNetErrorCertAuthorityInvalid;
    case CURLE_SSL_CONNECT_ERROR:
      return certificate_outcome_ && certificate_outcome_->net_error != kNetOk
                 ? certificate_outcome_->net_error
                 : kNetErrorSslProtocolError;
    default:
      LOG(INFO) << "curl: " << curl_easy_strerror(result);
      return kNetErrorFailed;
  }
}

// The single way out, for success and failure alike; calls after the first do nothing. Callers
// return right after it, as the sink and the context have been told by then that the transfer is
// over.
void HttpTransfer::Finish(int net_error) {
  if (state_ == State::kDone)
    return;
  // Set first, because SendPendingHead below reads it to know that the held bytes are the whole
  // body and need no pipe.
  state_ = State::kDone;
  RemoveFromMulti();
  // Handed back now: the context may be gone by the time this object is.
  if (easy_) {
    context_->ReturnEasyHandle(easy_);
    easy_ = nullptr;
  }
  producer_watcher_.Cancel();
  // Closing the writing end is how a reader of the pipe learns that no more bytes will come.
  producer_.Close();
  status_.error_code = net_error;
  // A transfer that ends within the pass that brought its head.
  SendPendingHead();
  // Moved to a local, so the sink lives through OnComplete and a SendPendingHead task still queued
  // finds sink_ empty. The context is told last, after the final use of members.
  std::unique_ptr<TransferSink> sink = std::move(sink_);
  sink->OnComplete(status_);
  context_->OnTransferFinished(id_);
}

// Can be called at any time; without a handle in the multi it does nothing. The pause flags and
// already_written_ describe the attempt being dropped, and left set they would pause the next one
// or skip the start of its body.
void HttpTransfer::RemoveFromMulti() {
  if (!in_multi_)
    return;
  in_multi_ = false;
  curl_paused_ = false;
  upload_paused_ = false;
  already_written_ = 0;
  context_->driver().Remove(easy_);
}

}  // namespace engine

// A URL loader factory across a process boundary. The process that loads
// (the main process) binds a UrlLoaderFactoryReceiver to a factory pipe made
// for one child; the child wraps its end in a RemoteUrlLoaderFactory, an
// ordinary UrlLoaderFactory whose loaders relay every call over the pipe.
//
//   // Main process, per child:
//   auto host = std::make_unique<UrlLoaderFactoryReceiver>(
//       std::move(receiver), child_id, std::move(routes));
//   // Child:
//   auto factory = MakeRefCounted<RemoteUrlLoaderFactory>(std::move(remote));
//   loader_ = factory->CreateLoaderAndStart(0, 0, request, &client);
//
// The child is not trusted. The receiver checks every request before any
// factory sees it: a record no honest child sends (an invalid URL, a header
// name or value the engine's tests refuse, a file element in the body, a
// follow-up with such headers) is a bad message and cuts the child's channel
// off; a well-formed request for a scheme the routes do not serve fails with
// ERR_DISALLOWED_URL_SCHEME. The site for cookies is the request URL's, never
// the child's.
//
// Threading: each end lives on the thread that made it; the remote factory
// and its loaders are used there only (Clone() shares the pipe and the
// thread).
#ifndef ENGINE_NET_URL_LOADER_FACTORY_IPC_H_
#define ENGINE_NET_URL_LOADER_FACTORY_IPC_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"
#include "engine/base/weak_ptr.h"
#include "engine/ipc/data_pipe.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/pending_remote.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "engine/ipc/scoped_endpoint.h"
#include "engine/net/chunked_data_pipe_getter.h"
#include "engine/net/url_loader.h"

namespace engine {

struct UrlLoaderFactoryInterface {
  static constexpr char kName[] = "vornelle.net.UrlLoaderFactory";
};
struct UrlLoaderInterface {
  static constexpr char kName[] = "vornelle.net.UrlLoader";
};
struct UrlLoaderClientInterface {
  static constexpr char kName[] = "vornelle.net.UrlLoaderClient";
};

struct WireHeader {
  std::string name;
  std::string value;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&WireHeader::name),
                           ipc::RecordField(&WireHeader::value));
  }
};

// One element of a request body. Bytes and streams are all a child can send.
enum class WireBodyElementKind : int32_t {
  kBytes = 0,
  kStream = 1,
  kFile = 2,  // never accepted from a child
  kMaxValue = kFile,
};

struct WireBodyElement {
  WireBodyElementKind kind = WireBodyElementKind::kBytes;
  std::vector<uint8_t> bytes;
  std::string file_path;
  ipc::PendingRemote<ChunkedDataPipeGetter> stream;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&WireBodyElement::kind),
                           ipc::RecordField(&WireBodyElement::bytes),
                           ipc::RecordField(&WireBodyElement::file_path),
                           ipc::RecordField(&WireBodyElement::stream));
  }
};

struct WireRequest {
  std::string method;
  std::string url;
  std::vector<WireHeader> headers;
  bool has_body = false;
  std::vector<WireBodyElement> body;
  RedirectMode redirect_mode = RedirectMode::kFollow;
  CredentialsMode credentials_mode = CredentialsMode::kInclude;
  std::string referrer_url;
  ReferrerPolicy referrer_policy = ReferrerPolicy::kDefault;
  RequestPriority priority = RequestPriority::kMedium;
  RequestDestination destination = RequestDestination::kEmpty;
  int32_t load_flags = 0;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&WireRequest::method),
                           ipc::RecordField(&WireRequest::url),
                           ipc::RecordField(&WireRequest::headers),
                           ipc::RecordField(&WireRequest::has_body),
                           ipc::RecordField(&WireRequest::body),
                           ipc::RecordField(&WireRequest::redirect_mode),
                           ipc::RecordField(&WireRequest::credentials_mode),
                           ipc::RecordField(&WireRequest::referrer_url),
                           ipc::RecordField(&WireRequest::referrer_policy),
                           ipc::RecordField(&WireRequest::priority),
                           ipc::RecordField(&WireRequest::destination),
                           ipc::RecordField(&WireRequest::load_flags));
  }
};

struct WireCreateLoaderParams {
  int32_t request_id = 0;
  uint32_t options = 0;
  WireRequest request;
  ipc::PendingReceiver<UrlLoaderInterface> loader;
  ipc::PendingRemote<UrlLoaderClientInterface> client;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&WireCreateLoaderParams::request_id),
        ipc::RecordField(&WireCreateLoaderParams::options),
        ipc::RecordField(&WireCreateLoaderParams::request),
        ipc::RecordField(&WireCreateLoaderParams::loader),
        ipc::RecordField(&WireCreateLoaderParams::client));
  }
};

struct WireFollowRedirectParams {
  std::vector<std::string> removed_headers;
  std::vector<WireHeader> modified_headers;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&WireFollowRedirectParams::removed_headers),
        ipc::RecordField(&WireFollowRedirectParams::modified_headers));
  }
};

struct WireResponseHead {
  int32_t status_code = 0;
  std::string status_text;
  std::string http_version;
  std::vector<WireHeader> headers;
  std::string mime_type;
  std::string charset;
  int64_t content_length = -1;
  bool did_mime_sniff = false;
  std::string remote_ip;
  uint16_t remote_port = 0;
  bool was_fetched_via_proxy = false;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&WireResponseHead::status_code),
        ipc::RecordField(&WireResponseHead::status_text),
        ipc::RecordField(&WireResponseHead::http_version),
        ipc::RecordField(&WireResponseHead::headers),
        ipc::RecordField(&WireResponseHead::mime_type),
        ipc::RecordField(&WireResponseHead::charset),
        ipc::RecordField(&WireResponseHead::content_length),
        ipc::RecordField(&WireResponseHead::did_mime_sniff),
        ipc::RecordField(&WireResponseHead::remote_ip),
        ipc::RecordField(&WireResponseHead::remote_port),
        ipc::RecordField(&WireResponseHead::was_fetched_via_proxy));
  }
};

struct WireRedirectParams {
  std::string new_url;
  std::string new_method;
  int32_t status_code = 0;
  std::string new_site_for_cookies;
  std::string new_referrer_url;
  ReferrerPolicy new_referrer_policy = ReferrerPolicy::kDefault;
  WireResponseHead head;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&WireRedirectParams::new_url),
        ipc::RecordField(&WireRedirectParams::new_method),
        ipc::RecordField(&WireRedirectParams::status_code),
        ipc::RecordField(&WireRedirectParams::new_site_for_cookies),
        ipc::RecordField(&WireRedirectParams::new_referrer_url),
        ipc::RecordField(&WireRedirectParams::new_referrer_policy),
        ipc::RecordField(&WireRedirectParams::head));
  }
};

struct WireResponseParams {
  WireResponseHead head;
  ipc::DataPipeConsumer body;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&WireResponseParams::head),
                           ipc::RecordField(&WireResponseParams::body));
  }
};

struct WireUploadProgressParams {
  int64_t current = 0;
  int64_t total = 0;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&WireUploadProgressParams::current),
                           ipc::RecordField(&WireUploadProgressParams::total));
  }
};

struct WireCompletionParams {
  int32_t error_code = 0;
  int32_t extended_error_code = 0;
  int64_t encoded_data_length = 0;
  int64_t encoded_body_length = 0;
  int64_t decoded_body_length = 0;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&WireCompletionParams::error_code),
        ipc::RecordField(&WireCompletionParams::extended_error_code),
        ipc::RecordField(&WireCompletionParams::encoded_data_length),
        ipc::RecordField(&WireCompletionParams::encoded_body_length),
        ipc::RecordField(&WireCompletionParams::decoded_body_length));
  }
};

using UrlLoaderFactoryCreateLoader = ipc::
    OneWayMethod<UrlLoaderFactoryInterface, 0x3D7A51C4, WireCreateLoaderParams>;
// Closing the loader pipe cancels the request.
using UrlLoaderFollowRedirect =
    ipc::OneWayMethod<UrlLoaderInterface, 0x1F64B2E9, WireFollowRedirectParams>;
using UrlLoaderClientRedirect =
    ipc::OneWayMethod<UrlLoaderClientInterface, 0x6C0E93A1, WireRedirectParams>;
using UrlLoaderClientResponse =
    ipc::OneWayMethod<UrlLoaderClientInterface, 0x52B8F70D, WireResponseParams>;
using UrlLoaderClientUploadProgress =
    ipc::OneWayMethod<UrlLoaderClientInterface,
                      0x0A93C65E,
                      WireUploadProgressParams>;
using UrlLoaderClientComplete = ipc::
    OneWayMethod<UrlLoaderClientInterface, 0x7E21D4B8, WireCompletionParams>;

// The child's factory over the pipe. A pipe that is gone fails new requests
// (and those still running) with ERR_FAILED.
class RemoteUrlLoaderFactory : public UrlLoaderFactory {
 public:
  explicit RemoteUrlLoaderFactory(
      ipc::PendingRemote<UrlLoaderFactoryInterface> remote);

  std::unique_ptr<UrlLoader> CreateLoaderAndStart(
      int32_t request_id,
      uint32_t options,
      ResourceRequestRecord request,
      UrlLoaderClient* client) override;
  scoped_refptr<UrlLoaderFactory> Clone() override;

 private:
  struct SharedRemote;
  explicit RemoteUrlLoaderFactory(scoped_refptr<SharedRemote> remote);
  ~RemoteUrlLoaderFactory() override;

  scoped_refptr<SharedRemote> remote_;
};

// The schemes a receiver serves, each by its factory (lower-case names). A
// scheme whose factory is null is one that cannot be served any more: its
// requests fail with ERR_FAILED.
using UrlLoaderFactoryRoutes =
    std::map<std::string, scoped_refptr<UrlLoaderFactory>>;

// The loading process's end of one child's factory pipe.
class UrlLoaderFactoryReceiver {
 public:
  UrlLoaderFactoryReceiver(
      ipc::PendingReceiver<UrlLoaderFactoryInterface> receiver,
      int32_t process_id,
      UrlLoaderFactoryRoutes routes);
  // The routes are made when the first request arrives (a child that loads
  // nothing starts no network).
  UrlLoaderFactoryReceiver(
      ipc::PendingReceiver<UrlLoaderFactoryInterface> receiver,
      int32_t process_id,
      OnceCallback<UrlLoaderFactoryRoutes()> make_routes);
  UrlLoaderFactoryReceiver(const UrlLoaderFactoryReceiver&) = delete;
  UrlLoaderFactoryReceiver& operator=(const UrlLoaderFactoryReceiver&) = delete;
  // Cancels every request still running.
  ~UrlLoaderFactoryReceiver();

  int32_t process_id() const { return process_id_; }
  size_t loader_count_for_testing() const { return loaders_.size(); }

  // Turns a child's request into the engine's record. False with `reason`
  // for a record no honest child sends.
  static bool DecodeUntrustedRequest(WireRequest wire,
                                     ResourceRequestRecord* request,
                                     std::string* reason);

 private:
  class HostLoader;

  void OnCreateLoader(WireCreateLoaderParams params);
  void OnLoaderDone(HostLoader* loader);
  void DestroyLoader(HostLoader* loader);

  const int32_t process_id_;
  OnceCallback<UrlLoaderFactoryRoutes()> make_routes_;
  UrlLoaderFactoryRoutes routes_;
  ipc::Receiver<UrlLoaderFactoryInterface> receiver_;
  std::map<HostLoader*, std::unique_ptr<HostLoader>> loaders_;
  WeakPtrFactory<UrlLoaderFactoryReceiver> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_NET_URL_LOADER_FACTORY_IPC_H_

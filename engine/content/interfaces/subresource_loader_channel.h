// SubresourceLoaderChannel: how a committed document loads its
// sub-resources (scripts first). The main process makes one per commit,
// bound to the committing process's rights, and sends it in
// FrameControl.CommitNavigation; the renderer calls it from its main thread.
#ifndef ENGINE_CONTENT_INTERFACES_SUBRESOURCE_LOADER_CHANNEL_H_
#define ENGINE_CONTENT_INTERFACES_SUBRESOURCE_LOADER_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ipc/data_pipe.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct SubresourceLoaderChannel {
  static constexpr char kName[] = "vornelle.content.SubresourceLoader";
};

// What the resource is for.
enum class SubresourceDestination : int32_t {
  kScript = 0,
  kStyle = 1,
  kImage = 2,
  kFetch = 3,
  kXhr = 4,
  // A dedicated worker's script or importScripts: same origin only.
  kWorker = 5,
  kMaxValue = kWorker,
};

// Whether the document reads the response only with the server's consent
// (cors: the main process sends the document's origin, the renderer checks
// the Access-Control-Allow-* answer) or uses it without reading it.
enum class SubresourceRequestMode : int32_t {
  kNoCors = 0,
  kCors = 1,
  kMaxValue = kCors,
};

// Whether cookies go with the request: always, or only to the document's
// own origin (the main process decides what is same-origin).
enum class SubresourceCredentials : int32_t {
  kInclude = 0,
  kSameOrigin = 1,
  // Never (fetch's credentials "omit").
  kOmit = 2,
  kMaxValue = kOmit,
};

// One header line of a request or response, as sent.
struct SubresourceHeaderRecord {
  std::string name;
  std::string value;
  static constexpr auto Fields() {
    using R = SubresourceHeaderRecord;
    return std::make_tuple(ipc::RecordField(&R::name),
                           ipc::RecordField(&R::value));
  }
};

struct SubresourceRequestRecord {
  // Absolute, resolved by the document against its base.
  std::string url;
  SubresourceDestination destination = SubresourceDestination::kScript;
  SubresourceRequestMode mode = SubresourceRequestMode::kNoCors;
  SubresourceCredentials credentials = SubresourceCredentials::kInclude;
  // Script requests (fetch) only; the main process refuses methods and
  // headers pages may not set. Other destinations always GET without
  // author headers.
  std::string method = "GET";
  std::vector<SubresourceHeaderRecord> headers;
  std::string body;
  // Set: instead of the request, its CORS preflight goes out (OPTIONS, no
  // body, no cookies, Access-Control-Request-Method and -Headers naming
  // `method` and `headers`).
  bool preflight = false;
  static constexpr auto Fields() {
    using R = SubresourceRequestRecord;
    return std::make_tuple(
        ipc::RecordField(&R::url), ipc::RecordField(&R::destination),
        ipc::RecordField(&R::mode), ipc::RecordField(&R::credentials),
        ipc::RecordField(&R::method), ipc::RecordField(&R::headers),
        ipc::RecordField(&R::body), ipc::RecordField(&R::preflight));
  }
};

struct SubresourceResponseRecord {
  // 0, or the negative net error the load failed with (then no body).
  int32_t net_error = 0;
  int32_t http_status = 0;
  std::string mime_type;
  std::string charset;
  // The body, closed after its last byte (invalid on failure).
  ipc::DataPipeConsumer body;
  // The URL the response came from, after redirects.
  std::string url;
  // The response's Access-Control-Allow-Origin and -Credentials values as
  // sent; empty when absent.
  std::string access_control_allow_origin;
  std::string access_control_allow_credentials;
  // Every header line of the response, and its status text; whether a
  // redirect led to it.
  std::vector<SubresourceHeaderRecord> headers;
  std::string status_text;
  bool redirected = false;
  static constexpr auto Fields() {
    using R = SubresourceResponseRecord;
    return std::make_tuple(
        ipc::RecordField(&R::net_error), ipc::RecordField(&R::http_status),
        ipc::RecordField(&R::mime_type), ipc::RecordField(&R::charset),
        ipc::RecordField(&R::body), ipc::RecordField(&R::url),
        ipc::RecordField(&R::access_control_allow_origin),
        ipc::RecordField(&R::access_control_allow_credentials),
        ipc::RecordField(&R::headers), ipc::RecordField(&R::status_text),
        ipc::RecordField(&R::redirected));
  }
};

// A dedicated worker's own channel to the document's loads: the same
// origin and rights, called from the worker's thread. The main process
// keeps at most kMaxWorkerLoaders per document; more are closed.
struct WorkerLoaderRecord {
  ipc::PendingReceiver<SubresourceLoaderChannel> loader;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&WorkerLoaderRecord::loader));
  }
};
inline constexpr size_t kMaxWorkerLoaders = 64;

namespace subresource_loader_channel {

// Answers once the response head is in (the body follows in its pipe).
using Load = ipc::CallMethod<SubresourceLoaderChannel,
                             0x4C1D1101,
                             SubresourceRequestRecord,
                             SubresourceResponseRecord>;

using BindWorkerLoader = ipc::OneWayMethod<SubresourceLoaderChannel,
                                           0x4C1D3E00,
                                           WorkerLoaderRecord>;

// A dedicated worker's importScripts, on the worker's own channel only:
// the worker's thread waits for the answer (Load's answer, for a worker
// script of the document's origin; any other request is refused).
using LoadImportedScript = ipc::CallMethod<SubresourceLoaderChannel,
                                           0x4C1D4700,
                                           SubresourceRequestRecord,
                                           SubresourceResponseRecord,
                                           ipc::kSyncCall>;

}  // namespace subresource_loader_channel

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_SUBRESOURCE_LOADER_CHANNEL_H_

// TransferSink: where a transfer on the Network thread reports to its caller.
// The service's implementation posts each call to the caller's sequence; a
// sink destroyed before OnComplete tells the caller ERR_ABORTED.
//
// Threading: called on the Network thread only.
#ifndef ENGINE_NET_SERVICE_TRANSFER_SINK_H_
#define ENGINE_NET_SERVICE_TRANSFER_SINK_H_

#include <cstdint>

#include "engine/ipc/data_pipe.h"
#include "engine/net/url_request_records.h"

namespace engine {

class TransferSink {
 public:
  virtual ~TransferSink() = default;
  virtual void OnReceiveRedirect(const UrlRedirectRecord& redirect,
                                 const LoaderResponseHead& head) = 0;
  virtual void OnReceiveResponse(LoaderResponseHead head,
                                 ipc::DataPipeConsumer body) = 0;
  virtual void OnUploadProgress(int64_t current, int64_t total) = 0;
  virtual void OnComplete(const LoadCompletionStatus& status) = 0;
};

}  // namespace engine

#endif  // ENGINE_NET_SERVICE_TRANSFER_SINK_H_

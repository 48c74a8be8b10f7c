// The two halves that carry a loader's reports from the thread where the work
// happens (the Network thread) to the caller's sequence: ClientRelay, on the
// caller's sequence, hands them to the UrlLoaderClient; RelayingSink, given
// to the work, posts them there. Once the relay is destroyed (the caller
// destroyed its loader) whatever is still in flight is dropped, so the client
// hears nothing after a cancel. A sink destroyed before its OnComplete
// reports ERR_ABORTED.
#ifndef ENGINE_NET_SERVICE_CLIENT_RELAY_H_
#define ENGINE_NET_SERVICE_CLIENT_RELAY_H_

#include <cstdint>
#include <memory>

#include "engine/base/ref_counted.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/weak_ptr.h"
#include "engine/net/service/transfer_sink.h"
#include "engine/net/url_loader.h"

namespace engine {

// Caller's sequence only.
class ClientRelay {
 public:
  explicit ClientRelay(UrlLoaderClient* client);
  ClientRelay(const ClientRelay&) = delete;
  ClientRelay& operator=(const ClientRelay&) = delete;
  virtual ~ClientRelay();

  // A sink for the work, bound to this relay and the current sequence.
  std::unique_ptr<TransferSink> CreateSink();

  void DeliverRedirect(UrlRedirectRecord redirect, LoaderResponseHead head);
  void DeliverResponse(LoaderResponseHead head, ipc::DataPipeConsumer body);
  void DeliverUploadProgress(int64_t current, int64_t total);
  void DeliverComplete(LoadCompletionStatus status);

  bool completed() const { return completed_; }

 private:
  UrlLoaderClient* const client_;
  bool completed_ = false;
  WeakPtrFactory<ClientRelay> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_NET_SERVICE_CLIENT_RELAY_H_

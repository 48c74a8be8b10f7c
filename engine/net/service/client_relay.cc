// Reports carried from the work's thread to the caller's sequence.
#include "engine/net/service/client_relay.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/net/net_errors.h"

namespace engine {

namespace {

// Network thread (or wherever the work runs).
class RelayingSink : public TransferSink {
 public:
  // The weak pointer is only carried on the work's thread; it is for the tasks that run on the
  // caller's sequence to resolve it.
  RelayingSink(scoped_refptr<SequencedTaskRunner> caller,
               WeakPtr<ClientRelay> relay)
      : caller_(std::move(caller)), relay_(std::move(relay)) {}

  // Makes sure the caller hears an end even if the work is dropped midway. A virtual call in a
  // destructor runs this class's own OnComplete, so the abort is posted like any other completion.
  ~RelayingSink() override {
    if (!completed_) {
      LoadCompletionStatus status;
      status.error_code = kNetErrorAborted;
      OnComplete(status);
    }
  }

  // Both records are bound by copy, since the references may be gone when the task runs.
  void OnReceiveRedirect(const UrlRedirectRecord& redirect,
                         const LoaderResponseHead& head) override {
    caller_->PostTask(FROM_HERE, BindOnce(&ClientRelay::DeliverRedirect, relay_,
                                          redirect, head));
  }
  // The pipe's consumer end moves into the task, which owns it until delivery.
  void OnReceiveResponse(LoaderResponseHead head,
                         ipc::DataPipeConsumer body) override {
    caller_->PostTask(FROM_HERE, BindOnce(&ClientRelay::DeliverResponse, relay_,
                                          std::move(head), std::move(body)));
  }
  void OnUploadProgress(int64_t current, int64_t total) override {
    caller_->PostTask(FROM_HERE, BindOnce(&ClientRelay::DeliverUploadProgress,
                                          relay_, current, total));
  }
  // Posted to the same sequence as the earlier reports, so it arrives after them. The flag keeps
  // the destructor from adding an abort.
  void OnComplete(const LoadCompletionStatus& status) override {
    completed_ = true;
    caller_->PostTask(FROM_HERE,
                      BindOnce(&ClientRelay::DeliverComplete, relay_, status));
  }

 private:
  const scoped_refptr<SequencedTaskRunner> caller_;
  const WeakPtr<ClientRelay> relay_;
  bool completed_ = false;
};

}  // namespace

ClientRelay::ClientRelay(UrlLoaderClient* client) : client_(client) {}

ClientRelay::~ClientRelay() = default;

// Call it on the sequence the client lives on: the current default runner becomes the target of
// each report.
std::unique_ptr<TransferSink> ClientRelay::CreateSink() {
  return std::make_unique<RelayingSink>(
      SequencedTaskRunner::GetCurrentDefault(), weak_factory_.GetWeakPtr());
}

void ClientRelay::DeliverRedirect(UrlRedirectRecord redirect,
                                  LoaderResponseHead head) {
  // After completion the client gets no further reports, whichever sink they come from.
  if (!completed_)
    client_->OnReceiveRedirect(redirect, head);
}

void ClientRelay::DeliverResponse(LoaderResponseHead head,
                                  ipc::DataPipeConsumer body) {
  if (!completed_)
    client_->OnReceiveResponse(std::move(head), std::move(body));
}

void ClientRelay::DeliverUploadProgress(int64_t current, int64_t total) {
  if (!completed_)
    client_->OnUploadProgress(current, total);
}

void ClientRelay::DeliverComplete(LoadCompletionStatus status) {
  if (completed_)
    return;
  // Set before the call, so a report delivered from within OnComplete is already held back.
  // Nothing here touches the relay after the client returns.
  completed_ = true;
  client_->OnComplete(status);
}

}  // namespace engine

// The URL loading interfaces: a factory starts loaders, a loader runs one
// request, and the caller's client hears what happens to it.
//
// Threading: a factory may be used from any sequence that has a current
// default task runner; the loader it returns belongs to that sequence, and the
// client is called there only. Ownership: the caller owns the loader and keeps
// the client alive while it does; destroying the loader cancels the request,
// and no client method runs after that (not even for work already done on
// another thread).
#ifndef ENGINE_NET_URL_LOADER_H_
#define ENGINE_NET_URL_LOADER_H_

#include <cstdint>
#include <memory>

#include "engine/base/ref_counted.h"
#include "engine/ipc/data_pipe.h"
#include "engine/net/url_request_records.h"

namespace engine {

class UrlLoaderClient {
 public:
  virtual ~UrlLoaderClient() = default;

  // The loader stopped at a redirect; it continues only on FollowRedirect
  // (destroying the loader cancels). |head| is the redirect response's.
  virtual void OnReceiveRedirect(const UrlRedirectRecord& redirect,
                                 const LoaderResponseHead& head) = 0;
  // The final response's head and its body, which the loader writes as it
  // arrives and closes after the last byte. OnComplete follows; a body that
  // closed early is told apart by its status.
  virtual void OnReceiveResponse(LoaderResponseHead head,
                                 ipc::DataPipeConsumer body) = 0;
  // Bytes of the request body sent so far, of |total| (-1 when unknown). Not
  // called for requests without a body; the last call has current == total
  // for a body of known size.
  virtual void OnUploadProgress(int64_t current, int64_t total) = 0;
  // The end: success (error_code 0, after OnReceiveResponse) or failure (at
  // any point). Nothing else is called after it.
  virtual void OnComplete(const LoadCompletionStatus& status) = 0;
};

class UrlLoader {
 public:
  // Cancels the request if it is still running.
  virtual ~UrlLoader() = default;

  // Continues after OnReceiveRedirect. Ignored at any other time.
  virtual void FollowRedirect(const FollowRedirectParams& params) = 0;
  // |intra_priority| orders requests of equal priority (higher first).
  virtual void SetPriority(RequestPriority priority,
                           int32_t intra_priority) = 0;
  // Stops taking the body off the network (the server then sees the window
  // close), and starts again.
  virtual void PauseReadingBodyFromNet() = 0;
  virtual void ResumeReadingBodyFromNet() = 0;
};

// Options of CreateLoaderAndStart, as bits.
inline constexpr uint32_t kUrlLoadOptionNone = 0;

class UrlLoaderFactory : public RefCountedThreadSafe<UrlLoaderFactory> {
 public:
  // Starts |request|. The result is never null: a request the factory cannot
  // serve still gets a loader, and its client hears OnComplete with the
  // reason.
  virtual std::unique_ptr<UrlLoader> CreateLoaderAndStart(
      int32_t request_id,
      uint32_t options,
      ResourceRequestRecord request,
      UrlLoaderClient* client) = 0;
  // A factory with the same parameters, for another user (or thread).
  virtual scoped_refptr<UrlLoaderFactory> Clone() = 0;

 protected:
  friend class RefCountedThreadSafe<UrlLoaderFactory>;
  virtual ~UrlLoaderFactory() = default;
};

}  // namespace engine

#endif  // ENGINE_NET_URL_LOADER_H_

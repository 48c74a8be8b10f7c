// CurlMultiDriver: one curl multi handle driven by the Network thread's IO
// pump. curl says which sockets to watch (CURLMOPT_SOCKETFUNCTION) and when
// to call it back (CURLMOPT_TIMERFUNCTION); the driver turns those into
// descriptor watchers and a delayed task, so nothing polls or blocks.
// Finished transfers are handed to their Delegate.
//
// Threading: created, used and destroyed on the Network thread (an IO pump).
#ifndef ENGINE_NET_SERVICE_CURL_MULTI_DRIVER_H_
#define ENGINE_NET_SERVICE_CURL_MULTI_DRIVER_H_

#include <curl/curl.h>

#include <map>
#include <memory>

#include "engine/base/file_descriptor_watcher.h"
#include "engine/base/weak_ptr.h"

namespace engine {

class CurlMultiDriver {
 public:
  class Delegate {
   public:
    // |easy| finished with |result|; it is still in the multi handle (the
    // delegate may remove it, or destroy its owner, from here).
    virtual void OnTransferDone(CURL* easy, CURLcode result) = 0;

   protected:
    virtual ~Delegate() = default;
  };

  explicit CurlMultiDriver(Delegate* delegate);
  CurlMultiDriver(const CurlMultiDriver&) = delete;
  CurlMultiDriver& operator=(const CurlMultiDriver&) = delete;
  // Every easy handle must have been removed first.
  ~CurlMultiDriver();

  CURLM* multi() const { return multi_; }
  // False when curl refuses the handle.
  bool Add(CURL* easy);
  void Remove(CURL* easy);

 private:
  struct SocketWatch {
    std::unique_ptr<FileDescriptorWatcher::Controller> readable;
    std::unique_ptr<FileDescriptorWatcher::Controller> writable;
  };

  static int OnSocket(CURL* easy,
                      curl_socket_t socket,
                      int what,
                      void* self,
                      void* socket_data);
  static int OnTimer(CURLM* multi, long timeout_ms, void* self);

  void OnSocketReady(curl_socket_t socket, int event);
  void OnTimeout(uint64_t generation);
  // Runs curl on |socket| (or its timeouts) and hands over finished ones.
  void Drive(curl_socket_t socket, int event);

  Delegate* const delegate_;
  CURLM* multi_ = nullptr;
  std::map<curl_socket_t, SocketWatch> watches_;
  // Bumped whenever curl changes its timer; a delayed task with an old value
  // does nothing.
  uint64_t timer_generation_ = 0;
  WeakPtrFactory<CurlMultiDriver> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_NET_SERVICE_CURL_MULTI_DRIVER_H_

// The multi handle on descriptor watchers and a delayed task.
#include "engine/net/service/curl_multi_driver.h"

#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/logging.h"
#include "engine/base/single_thread_task_runner.h"

namespace engine {

// Drives curl's multi interface from the thread's event loop. Curl names the sockets and the
// timeout it wants through OnSocket and OnTimer, which turn them into descriptor watches and a
// delayed task. When one of these fires, Drive() lets curl work and then reports finished
// transfers to the delegate. Curl holds a raw pointer to this object, so the multi handle must not
// outlive it.
CurlMultiDriver::CurlMultiDriver(Delegate* delegate) : delegate_(delegate) {
  multi_ = curl_multi_init();
  CHECK(multi_) << "curl_multi_init failed";
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION,
                    &CurlMultiDriver::OnSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMultiDriver::OnTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

CurlMultiDriver::~CurlMultiDriver() {
  // Cleanup closes the cached connections, telling OnSocket to stop watching;
  // the watches go with |watches_| anyway.
  curl_multi_cleanup(multi_);
  watches_.clear();
}

// No transfer work is done here: curl asks for a timeout when a handle is added, and the first
// step follows from that task.
bool CurlMultiDriver::Add(CURL* easy) {
  CURLMcode code = curl_multi_add_handle(multi_, easy);
  if (code != CURLM_OK) {
    LOG(ERROR) << "curl refused a transfer: " << curl_multi_strerror(code);
    return false;
  }
  return true;
}

// Only detaches the handle; freeing it is left to the caller.
void CurlMultiDriver::Remove(CURL* easy) {
  curl_multi_remove_handle(multi_, easy);
}

// static
int CurlMultiDriver::OnSocket(CURL* easy,
                              curl_socket_t socket,
                              int what,
                              void* self,
                              void* socket_data) {
  auto* driver = static_cast<CurlMultiDriver*>(self);
  if (what == CURL_POLL_REMOVE) {
    driver->watches_.erase(socket);
    return 0;
  }
  // Creates an empty entry the first time curl names the socket.
  SocketWatch& watch = driver->watches_[socket];
  bool want_read = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
  bool want_write = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
  WeakPtr<CurlMultiDriver> weak = driver->weak_factory_.GetWeakPtr();
  // |what| is the whole wanted state, not a change. Going from CURL_POLL_INOUT to CURL_POLL_OUT
  // drops the read watch and leaves the write watch running.
  if (want_read && !watch.readable) {
    watch.readable = FileDescriptorWatcher::WatchReadable(
        socket, BindRepeating(&CurlMultiDriver::OnSocketReady, weak, socket,
                              CURL_CSELECT_IN));
  } else if (!want_read) {
    watch.readable.reset();
  }
  if (want_write && !watch.writable) {
    watch.writable = FileDescriptorWatcher::WatchWritable(
        socket, BindRepeating(&CurlMultiDriver::OnSocketReady, weak, socket,
                              CURL_CSELECT_OUT));
  } else if (!want_write) {
    watch.writable.reset();
  }
  return 0;
}

// static
int CurlMultiDriver::OnTimer(CURLM* multi, long timeout_ms, void* self) {
  auto* driver = static_cast<CurlMultiDriver*>(self);
  // Counts up before the test for a negative timeout, so a request for no timer also makes a
  // pending task stale.
  uint64_t generation = ++driver->timer_generation_;
  if (timeout_ms < 0)
    return 0;  // no timer
  // Never call curl back from inside its own callback: post, even for 0.
  SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE,
      BindOnce(&CurlMultiDriver::OnTimeout, driver->weak_factory_.GetWeakPtr(),
               generation),
      TimeDelta::FromMilliseconds(timeout_ms));
  return 0;
}

void CurlMultiDriver::OnSocketReady(curl_socket_t socket, int event) {
  Drive(socket, event);
}

void CurlMultiDriver::OnTimeout(uint64_t generation) {
  // Posted tasks are not cancelled. If curl sets a new timer while task 4 is pending, the count is
  // 5 and task 4 returns here.
  if (generation != timer_generation_)
    return;
  Drive(CURL_SOCKET_TIMEOUT, 0);
}

void CurlMultiDriver::Drive(curl_socket_t socket, int event) {
  // The delegate may destroy this driver from OnTransferDone. The loop tests the weak pointer
  // first, so |multi_| is not read after that.
  WeakPtr<CurlMultiDriver> weak = weak_factory_.GetWeakPtr();
  int running = 0;
  curl_multi_socket_action(multi_, socket, event, &running);
  CURLMsg* message;
  int left = 0;
  while (weak && (message = curl_multi_info_read(multi_, &left))) {
    // The result is valid only for this kind of message. Handle and result are passed by value
    // because the message does not survive the removal of its handle, which the delegate may do.
    if (message->msg == CURLMSG_DONE)
      delegate_->OnTransferDone(message->easy_handle, message->data.result);
  }
}

}  // namespace engine

// TestClient: a UrlLoaderClient for tests. It records what its loader tells
// it, reads the body as it arrives (unless told to hold off), and wakes the
// test's run loop on each event; WaitUntil runs the loop until a condition
// holds or a deadline passes (then the test fails instead of hanging).
//
// Threading: the test's thread, which must run an IO pump (the body pipe is
// watched there).
#ifndef ENGINE_NET_TEST_TEST_URL_LOADER_CLIENT_H_
#define ENGINE_NET_TEST_TEST_URL_LOADER_CLIENT_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/test/run_loop_deadline.h"
#include "engine/base/time.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/net/net_errors.h"
#include "engine/net/url_loader.h"

namespace engine::test {

inline constexpr TimeDelta kLoaderTestDeadline = TimeDelta::FromSeconds(30);

// Records what a loader tells it, reads the body as it comes (unless told to
// hold off), and wakes the test on each event.
class TestClient : public UrlLoaderClient {
 public:
  void OnReceiveRedirect(const UrlRedirectRecord& redirect,
                         const LoaderResponseHead& head) override {
    events.push_back("redirect " + std::to_string(redirect.status_code) + " " +
                     redirect.new_url.spec());
    redirects.push_back(redirect);
    Wake();
  }
  void OnReceiveResponse(LoaderResponseHead head,
                         ipc::DataPipeConsumer body) override {
    events.push_back("response " + std::to_string(head.status_code));
    this->head = std::move(head);
    body_held = body.holds_bytes();
    consumer_ = std::move(body);
    if (read_body)
      StartReading();
    Wake();
  }
  void OnUploadProgress(int64_t current, int64_t total) override {
    upload_progress.emplace_back(current, total);
    Wake();
  }
  void OnComplete(const LoadCompletionStatus& status) override {
    events.push_back("complete " + NetErrorToString(status.error_code));
    this->status = status;
    completed = true;
    Wake();
  }

  void StartReading() {
    read_body = true;
    if (!consumer_.is_valid())
      return;
    watcher_.Watch(consumer_,
                   BindRepeating(&TestClient::ReadBody, Unretained(this)));
  }

  // Runs the loop until |done| holds; false at the deadline.
  bool WaitUntil(const std::function<bool()>& done) {
    TimeTicks end = TimeTicks::Now() + kLoaderTestDeadline;
    while (!done()) {
      if (TimeTicks::Now() > end)
        return false;
      RunLoop loop;
      wake_ = loop.QuitClosure();
      if (!RunLoopUntilQuitOrDeadline(loop, end - TimeTicks::Now()))
        return done();
    }
    return true;
  }
  bool WaitForComplete() {
    return WaitUntil(
        [this] { return completed && (!consumer_.is_valid() || body_closed); });
  }
  bool WaitForRedirect(size_t count) {
    return WaitUntil(
        [this, count] { return redirects.size() >= count || completed; });
  }

  // Ends the current wait's loop turn, so WaitUntil looks at its condition
  // again; for conditions other test objects change.
  void Wake() {
    if (wake_)
      wake_.Run();
  }

  std::vector<std::string> events;
  std::vector<UrlRedirectRecord> redirects;
  std::vector<std::pair<int64_t, int64_t>> upload_progress;
  LoaderResponseHead head;
  std::string body;
  // The body came whole with the head, held in memory (no pipe).
  bool body_held = false;
  bool body_closed = false;
  // Times the reader found the pipe empty (it had read all there was).
  size_t drained = 0;
  bool read_body = true;
  bool completed = false;
  LoadCompletionStatus status;

 private:
  void ReadBody() {
    for (;;) {
      uint8_t buffer[65536];
      size_t read = 0;
      ipc::DataPipeResult result = consumer_.Read(buffer, &read);
      if (result == ipc::DataPipeResult::kOk) {
        body.append(reinterpret_cast<char*>(buffer), read);
        continue;
      }
      if (result == ipc::DataPipeResult::kPeerClosed) {
        body_closed = true;
        watcher_.Cancel();
        Wake();
        return;
      }
      ++drained;
      watcher_.Arm();
      Wake();
      return;
    }
  }

  ipc::DataPipeConsumer consumer_;
  ipc::DataPipeWatcher watcher_;
  RepeatingClosure wake_;
};

}  // namespace engine::test

#endif  // ENGINE_NET_TEST_TEST_URL_LOADER_CLIENT_H_

// importScripts' loads on the worker's own channel.
#include "engine/content/renderer/dom_worker_import.h"

#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "engine/content/common/url_origin.h"
#include "engine/ipc/data_pipe.h"
#include "engine/net/net_errors.h"

namespace engine {
namespace {

// Decides which scripts a worker may run and fetches one for importScripts, blocking the calling
// thread. LoadImportedScript sends a synchronous request, checks the answer and its final URL with
// MayRunInWorker, then drains the body pipe in chunks of this size, with WaitForBody sleeping
// whenever the pipe is empty. The caller's script is filled in only after the whole body has
// arrived.
constexpr size_t kReadChunk = 64 * 1024;

enum class BodyWait { kReadable, kCancelled, kFailed };

// Waits until `body` has bytes (or its producer closed) or `cancel_fd` is
// readable.
BodyWait WaitForBody(const ipc::DataPipeConsumer& body, int cancel_fd) {
  for (;;) {
    pollfd fds[2] = {{body.fd(), POLLIN, 0}, {cancel_fd, POLLIN, 0}};
    // A negative cancel_fd leaves the second entry out of the poll; its revents then stays at the
    // 0 set above, so the cancel test below is false.
    const int count = poll(fds, cancel_fd >= 0 ? 2 : 1, -1);
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      return BodyWait::kFailed;
    // Tested before the body, so an ending worker stops even while data keeps arriving.
    if (fds[1].revents & POLLIN)
      return BodyWait::kCancelled;
    // Any event counts, not just POLLIN: a hangup or error also wakes the reader, whose next Read
    // finds out what happened.
    if (fds[0].revents)
      return BodyWait::kReadable;
  }
}

}  // namespace

bool MayRunInWorker(const CanonicalUrl& document, const CanonicalUrl& script) {
  if (!document.is_valid() || !script.is_valid())
    return false;
  // File documents are decided by scheme alone and never reach the origin comparison, which
  // refuses opaque origins.
  if (document.SchemeIs("file"))
    return script.SchemeIs("file");
  const UrlOrigin origin = UrlOrigin::Create(document);
  return !origin.opaque() && origin.IsSameOriginWith(UrlOrigin::Create(script));
}

bool LoadImportedScript(ipc::Remote<SubresourceLoaderChannel>* loader,
                        const CanonicalUrl& document_url,
                        const CanonicalUrl& url,
                        int cancel_fd,
                        ImportedWorkerScript* script,
                        std::string* failure) {
  failure->clear();
  if (!loader || !loader->is_bound()) {
    *failure = "the worker cannot load scripts";
    return false;
  }
  SubresourceRequestRecord request;
  request.url = url.spec();
  request.destination = SubresourceDestination::kWorker;
  request.credentials = SubresourceCredentials::kSameOrigin;
  ipc::CallResult<SubresourceResponseRecord> result =
      loader->CallSync<subresource_loader_channel::LoadImportedScript>(
          std::move(request));
  // Three kinds of failure are told apart: the call itself, a network error in the reply, and an
  // HTTP status of 400 or more, so a 404 page is not run as a script.
  if (!result.ok()) {
    *failure = "the load failed";
    return false;
  }
  SubresourceResponseRecord& response = result.reply;
  if (response.net_error != 0) {
    *failure = NetErrorToString(response.net_error);
    return false;
  }
  if (response.http_status >= 400) {
    *failure = "the server answered " + std::to_string(response.http_status);
    return false;
  }
  const CanonicalUrl final_url(response.url.empty() ? url.spec()
                                                    : response.url);
  // A redirect may not lead the worker to another origin.
  if (!MayRunInWorker(document_url, final_url)) {
    *failure = "the script's URL is not of the document's origin";
    return false;
  }
  if (!response.body.is_valid()) {
    *failure = "the script has no body";
    return false;
  }
  std::string source;
  uint8_t buffer[kReadChunk];
  for (;;) {
    size_t read = 0;
    const ipc::DataPipeResult status = response.body.Read(buffer, &read);
    // The producer closing its end marks the end of the script and is the loop's only way to
    // success.
    if (status == ipc::DataPipeResult::kPeerClosed)
      break;
    if (status == ipc::DataPipeResult::kShouldWait) {
      const BodyWait wait = WaitForBody(response.body, cancel_fd);
      if (wait != BodyWait::kReadable) {
        *failure = wait == BodyWait::kCancelled
                       ? "the worker is ending"
                       : "the script's body could not be read";
        return false;
      }
      continue;
    }
    // Checked before appending, so source never passes the limit: 512 full chunks make exactly 32
    // MiB and are accepted, and one more byte fails.
    if (source.size() + read > kMaxWorkerScriptBytes) {
      *failure = "the script is larger than 32 MiB";
      return false;
    }
    source.append(reinterpret_cast<const char*>(buffer), read);
  }
  script->url = final_url.spec();
  script->source = std::move(source);
  return true;
}

}  // namespace engine

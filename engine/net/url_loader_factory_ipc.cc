// Both ends of a URL loader factory across a process boundary.
#include "engine/net/url_loader_factory_ipc.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/weak_ptr.h"
#include "engine/net/http_token.h"
#include "engine/net/net_errors.h"

namespace engine {

namespace {

// Carries URL loads over message pipes between a child and the process that loads for it. On the
// child's side RemoteUrlLoaderFactory encodes a request and sends it with one end of two new
// pipes, while RemoteUrlLoader keeps the other ends and turns messages into client calls. On the
// serving side UrlLoaderFactoryReceiver decodes the request, picks a factory by URL scheme and
// keeps a HostLoader that relays the load's events back. Completion is sent before the serving
// loader ends, and a pipe that closes early ends the load on the side that notices.
std::vector<WireHeader> HeadersToWire(const ResponseHeaderBlock& block) {
  std::vector<WireHeader> lines;
  lines.reserve(block.lines().size());
  for (const ResponseHeaderBlock::Line& line : block.lines())
    lines.push_back({line.name, line.value});
  return lines;
}

// Serves redirects and final responses alike. HeadFromWire is its mirror, so a field copied in
// just one of the two reaches the client with its default value.
WireResponseHead HeadToWire(const LoaderResponseHead& head) {
  WireResponseHead wire;
  wire.status_code = head.status_code;
  wire.status_text = head.status_text;
  wire.http_version = head.http_version;
  wire.headers = HeadersToWire(head.headers);
  wire.mime_type = head.mime_type;
  wire.charset = head.charset;
  wire.content_length = head.content_length;
  wire.did_mime_sniff = head.did_mime_sniff;
  wire.remote_ip = head.remote_ip;
  wire.remote_port = head.remote_port;
  wire.was_fetched_via_proxy = head.was_fetched_via_proxy;
  return wire;
}

LoaderResponseHead HeadFromWire(const WireResponseHead& wire) {
  LoaderResponseHead head;
  head.status_code = wire.status_code;
  head.status_text = wire.status_text;
  head.http_version = wire.http_version;
  // Lines the engine's tests refuse are dropped (AddHeader refuses them).
  for (const WireHeader& line : wire.headers)
    head.headers.AddHeader(line.name, line.value);
  head.mime_type = wire.mime_type;
  head.charset = wire.charset;
  head.content_length = wire.content_length;
  head.did_mime_sniff = wire.did_mime_sniff;
  head.remote_ip = wire.remote_ip;
  head.remote_port = wire.remote_port;
  head.was_fetched_via_proxy = wire.was_fetched_via_proxy;
  return head;
}

// Taking the request by value does not copy its body, which is shared by reference. Encoding
// therefore changes the caller's body: its stream getters are taken out, and encoding the same
// body again would send an empty byte run for each of those streams.
WireRequest RequestToWire(ResourceRequestRecord request) {
  WireRequest wire;
  wire.method = std::move(request.method);
  wire.url = request.url.spec();
  // The site for cookies stays behind: the loading process takes the URL's.
  for (const RequestHeaderList::Header& header : request.headers.headers())
    wire.headers.push_back({header.name, header.value});
  if (request.body) {
    // Sent apart from the element list so that a body with no elements stays distinct from no body
    // at all.
    wire.has_body = true;
    const std::vector<UploadElement>& elements = request.body->elements();
    for (size_t i = 0; i < elements.size(); ++i) {
      WireBodyElement element;
      if (const auto* bytes = std::get_if<UploadBytes>(&elements[i])) {
        element.kind = WireBodyElementKind::kBytes;
        // Copied, not moved, because others may hold the same body.
        element.bytes = bytes->bytes;
      } else if (const auto* file =
                     std::get_if<UploadFileRange>(&elements[i])) {
        // Sent as what it is; the loading process refuses it.
        element.kind = WireBodyElementKind::kFile;
        element.file_path = file->path.value();
      } else {
        element.kind = WireBodyElementKind::kStream;
        // This replaces element i in place and leaves the vector's size alone, so the elements
        // reference and the loop bound stay good.
        element.stream = request.body->TakeChunkedDataPipeGetter(i);
      }
      wire.body.push_back(std::move(element));
    }
  }
  wire.redirect_mode = request.redirect_mode;
  wire.credentials_mode = request.credentials_mode;
  wire.referrer_url = request.referrer.url.spec();
  wire.referrer_policy = request.referrer.policy;
  wire.priority = request.priority;
  wire.destination = request.destination;
  wire.load_flags = request.load_flags;
  return wire;
}

// A request of a child: its loader pipe on one side, the factory that serves
// it on the other.
class ChildFacingLoader : public UrlLoaderClient {
 public:
  // The handlers hold weak pointers, so a message or disconnect that comes after this object is
  // gone does nothing. An end that is not valid is left unbound.
  ChildFacingLoader(ipc::PendingReceiver<UrlLoaderInterface> receiver,
                    ipc::PendingRemote<UrlLoaderClientInterface> client,
                    OnceClosure done)
      : client_(std::move(client)), done_(std::move(done)) {
    if (receiver.is_valid()) {
      receiver_.Bind(std::move(receiver));
      receiver_.On<UrlLoaderFollowRedirect>(BindRepeating(
          &ChildFacingLoader::OnFollowRedirect, weak_factory_.GetWeakPtr()));
      // The child closed its loader: cancelled.
      receiver_.set_disconnect_handler(
          BindOnce(&ChildFacingLoader::End, weak_factory_.GetWeakPtr()));
    }
    if (client_.is_bound()) {
      // With the client's end closed nobody is left to hear the result, so the load is dropped
      // without a completion.
      client_.set_disconnect_handler(
          BindOnce(&ChildFacingLoader::End, weak_factory_.GetWeakPtr()));
    }
  }

  // The factory's loader keeps a plain pointer to this object as its client. That holds because
  // loader_ is owned here, and a destroyed loader calls its client no more.
  void Start(scoped_refptr<UrlLoaderFactory> factory,
             int32_t request_id,
             uint32_t options,
             ResourceRequestRecord request) {
    loader_ = factory->CreateLoaderAndStart(request_id, options,
                                            std::move(request), this);
  }

  // Set after construction because the owner's callback carries this object's own address.
  void set_done(OnceClosure done) { done_ = std::move(done); }

  // Answers the child at once: the request is refused.
  void Refuse(int error_code) {
    // Used in place of Start, so loader_ is still null and End has just the done callback to run.
    WireCompletionParams completion;
    completion.error_code = error_code;
    if (client_.is_bound())
      client_.Send<UrlLoaderClientComplete>(completion);
    End();
  }

  // UrlLoaderClient:
  void OnReceiveRedirect(const UrlRedirectRecord& redirect,
                         const LoaderResponseHead& head) override {
    WireRedirectParams wire;
    wire.new_url = redirect.new_url.spec();
    wire.new_method = redirect.new_method;
    wire.status_code = redirect.status_code;
    wire.new_site_for_cookies = redirect.new_site_for_cookies.spec();
    wire.new_referrer_url = redirect.new_referrer.url.spec();
    wire.new_referrer_policy = redirect.new_referrer.policy;
    wire.head = HeadToWire(head);
    // Lets one follow-up through; OnFollowRedirect clears it when it passes that follow-up on.
    waiting_for_follow_ = true;
    client_.Send<UrlLoaderClientRedirect>(std::move(wire));
  }
  void OnReceiveResponse(LoaderResponseHead head,
                         ipc::DataPipeConsumer body) override {
    // A body held in memory crosses in a pipe; when none can be made the
    // load fails rather than arrive empty.
    if (body.holds_bytes() && !body.MoveHeldBytesToPipe()) {
      // The child then hears a completion with this error and no response before it.
      LoadCompletionStatus status;
      status.error_code = kNetErrorInsufficientResources;
      OnComplete(status);  // ends this loader
      return;
    }
    WireResponseParams wire;
    wire.head = HeadToWire(head);
    // The reading end travels with the message, so the body's bytes do not pass through this
    // object afterwards.
    wire.body = std::move(body);
    client_.Send<UrlLoaderClientResponse>(std::move(wire));
  }
  void OnUploadProgress(int64_t current, int64_t total) override {
    client_.Send<UrlLoaderClientUploadProgress>({current, total});
  }
  void OnComplete(const LoadCompletionStatus& status) override {
    WireCompletionParams wire;
    wire.error_code = status.error_code;
    wire.extended_error_code = status.extended_error_code;
    wire.encoded_data_length = status.encoded_data_length;
    wire.encoded_body_length = status.encoded_body_length;
    wire.decoded_body_length = status.decoded_body_length;
    // Sent before End, because End leads to the destruction of this object and its pipes.
    client_.Send<UrlLoaderClientComplete>(wire);
    End();
  }

 private:
  void OnFollowRedirect(WireFollowRedirectParams params) {
    // The headers are checked before the waiting flag, so a malformed follow-up is reported even
    // when no redirect waits.
    FollowRedirectParams follow;
    for (const WireHeader& header : params.modified_headers) {
      if (!follow.modified_headers.SetHeader(header.name, header.value)) {
        // The child's own net module never lets such a header through.
        receiver_.ReportBadMessage("invalid header in a redirect follow-up");
        return;
      }
    }
    for (std::string& name : params.removed_headers) {
      if (!IsValidHeaderName(name)) {
        receiver_.ReportBadMessage(
            "invalid header name in a redirect "
            "follow-up");
        return;
      }
      follow.removed_headers.push_back(std::move(name));
    }
    // A follow-up while no redirect waits is ignored, as the loaders do.
    if (!waiting_for_follow_ || !loader_)
      return;
    // Cleared before the call: if the loader reports the next redirect while still inside
    // FollowRedirect, the flag that sets must not be wiped afterwards.
    waiting_for_follow_ = false;
    loader_->FollowRedirect(follow);
  }

  // Reached from a refusal, a completion or the closing of either pipe, and possibly more than
  // once. The done callback is consumed when it runs, so a later call finds nothing left to do.
  void End() {
    // On completion this destroys the loader from within its own call to OnComplete, so a loader
    // must not touch its members after making that call.
    loader_.reset();
    if (done_)
      std::move(done_).Run();
  }

  ipc::Receiver<UrlLoaderInterface> receiver_;
  ipc::Remote<UrlLoaderClientInterface> client_;
  OnceClosure done_;
  // Null before Start, for refused requests and after End.
  std::unique_ptr<UrlLoader> loader_;
  bool waiting_for_follow_ = false;
  // Declared last so that it is destroyed first, which cuts off the weak pointers before the pipes
  // and the loader go.
  WeakPtrFactory<ChildFacingLoader> weak_factory_{this};
};

// The child's loader: every call goes over the pipe, every answer comes back
// to the client on this thread.
class RemoteUrlLoader : public UrlLoader {
 public:
  // Handlers are in place before the factory sends the request, so no answer can come ahead of
  // them. They hold weak pointers because the client may destroy this loader during one of its
  // calls.
  RemoteUrlLoader(UrlLoaderClient* client,
                  ipc::PendingRemote<UrlLoaderInterface> loader,
                  ipc::PendingReceiver<UrlLoaderClientInterface> receiver)
      : client_(client), loader_(std::move(loader)) {
    receiver_.Bind(std::move(receiver));
    receiver_.On<UrlLoaderClientRedirect>(BindRepeating(
        &RemoteUrlLoader::OnRedirect, weak_factory_.GetWeakPtr()));
    receiver_.On<UrlLoaderClientResponse>(BindRepeating(
        &RemoteUrlLoader::OnResponse, weak_factory_.GetWeakPtr()));
    receiver_.On<UrlLoaderClientUploadProgress>(BindRepeating(
        &RemoteUrlLoader::OnUploadProgress, weak_factory_.GetWeakPtr()));
    receiver_.On<UrlLoaderClientComplete>(BindRepeating(
        &RemoteUrlLoader::OnComplete, weak_factory_.GetWeakPtr()));
    // The loading process went away (or cut the pipe) before the end.
    receiver_.set_disconnect_handler(
        BindOnce(&RemoteUrlLoader::OnDisconnected, weak_factory_.GetWeakPtr()));
  }

  // No check is made here that a redirect is waiting; the serving end ignores a follow-up that
  // comes at another time.
  void FollowRedirect(const FollowRedirectParams& params) override {
    if (completed_)
      return;
    WireFollowRedirectParams wire;
    wire.removed_headers = params.removed_headers;
    for (const RequestHeaderList::Header& header :
         params.modified_headers.headers()) {
      wire.modified_headers.push_back({header.name, header.value});
    }
    loader_.Send<UrlLoaderFollowRedirect>(std::move(wire));
  }
  // Priorities and body pausing stay in the loading process.
  void SetPriority(RequestPriority, int32_t) override {}
  void PauseReadingBodyFromNet() override {}
  void ResumeReadingBodyFromNet() override {}

 private:
  void OnRedirect(WireRedirectParams wire) {
    if (completed_)
      return;
    UrlRedirectRecord redirect;
    // URLs cross as text and are parsed again on arrival.
    redirect.new_url = CanonicalUrl(wire.new_url);
    redirect.new_method = std::move(wire.new_method);
    redirect.status_code = wire.status_code;
    redirect.new_site_for_cookies = CanonicalUrl(wire.new_site_for_cookies);
    redirect.new_referrer.url = CanonicalUrl(wire.new_referrer_url);
    redirect.new_referrer.policy = wire.new_referrer_policy;
    // Must stay the last statement, since the client may destroy this loader in response.
    client_->OnReceiveRedirect(redirect, HeadFromWire(wire.head));
  }
  void OnResponse(WireResponseParams wire) {
    if (completed_)
      return;
    client_->OnReceiveResponse(HeadFromWire(wire.head), std::move(wire.body));
  }
  void OnUploadProgress(WireUploadProgressParams wire) {
    if (completed_)
      return;
    client_->OnUploadProgress(wire.current, wire.total);
  }
  // A positive code is turned into a failure: 5 becomes kNetErrorFailed, while 0 and negative
  // codes pass unchanged.
  void OnComplete(WireCompletionParams wire) {
    LoadCompletionStatus status;
    // Success or a net error: nothing else is a completion.
    status.error_code = wire.error_code > 0 ? kNetErrorFailed : wire.error_code;
    status.extended_error_code = wire.extended_error_code;
    status.encoded_data_length = wire.encoded_data_length;
    status.encoded_body_length = wire.encoded_body_length;
    status.decoded_body_length = wire.decoded_body_length;
    Complete(status);
  }
  // Can also run after an ordinary end, when the serving side drops its loader and closes the
  // pipes. Complete then finds completed_ set and reports nothing.
  void OnDisconnected() {
    LoadCompletionStatus status;
    status.error_code = kNetErrorFailed;
    Complete(status);
  }

  // The one place that calls the client's OnComplete, so a completion message and a disconnect
  // together still give a single report.
  void Complete(const LoadCompletionStatus& status) {
    if (completed_)
      return;
    // Set before the client is called: afterwards this object may no longer exist, and a call the
    // client makes back into FollowRedirect must already see the end.
    completed_ = true;
    // The client may destroy this loader.
    client_->OnComplete(status);
  }

  // Not owned; the caller keeps it alive for as long as this loader exists.
  UrlLoaderClient* const client_;
  ipc::Remote<UrlLoaderInterface> loader_;
  ipc::Receiver<UrlLoaderClientInterface> receiver_;
  // Once true, later messages from the pipe are dropped, which keeps OnComplete the client's last
  // call.
  bool completed_ = false;
  WeakPtrFactory<RemoteUrlLoader> weak_factory_{this};
};

}  // namespace

// Holds the one factory pipe that a factory and its clones share by reference count, so destroying
// one of them leaves the pipe open for the others.
struct RemoteUrlLoaderFactory::SharedRemote
    : public RefCountedThreadSafe<SharedRemote> {
  ipc::Remote<UrlLoaderFactoryInterface> remote;

 private:
  friend class RefCountedThreadSafe<SharedRemote>;
  ~SharedRemote() = default;
};

// A remote that is not valid leaves the pipe unbound. The factory still hands out loaders then,
// and each fails through its disconnect handler.
RemoteUrlLoaderFactory::RemoteUrlLoaderFactory(
    ipc::PendingRemote<UrlLoaderFactoryInterface> remote)
    : remote_(MakeRefCounted<SharedRemote>()) {
  if (remote.is_valid())
    remote_->remote.Bind(std::move(remote));
}

RemoteUrlLoaderFactory::RemoteUrlLoaderFactory(
    scoped_refptr<SharedRemote> remote)
    : remote_(std::move(remote)) {}

RemoteUrlLoaderFactory::~RemoteUrlLoaderFactory() = default;

std::unique_ptr<UrlLoader> RemoteUrlLoaderFactory::CreateLoaderAndStart(
    int32_t request_id,
    uint32_t options,
    ResourceRequestRecord request,
    UrlLoaderClient* client) {
  // Two pipes are made for each request: one takes the child's commands to the serving side, the
  // other brings events back. Their peers sit in params, so if the message is not sent they close
  // when this method returns.
  WireCreateLoaderParams params;
  params.request_id = request_id;
  params.options = options;
  params.request = RequestToWire(std::move(request));
  // The loader binds the two ends it keeps; the others travel.
  auto [loader_end, loader_peer] = ipc::ScopedEndpoint::CreatePair();
  auto [client_end, client_peer] = ipc::ScopedEndpoint::CreatePair();
  params.loader =
      ipc::PendingReceiver<UrlLoaderInterface>(std::move(loader_peer));
  params.client =
      ipc::PendingRemote<UrlLoaderClientInterface>(std::move(client_peer));
  // Built before the message goes out, so that its handlers are registered by the time the serving
  // side can answer.
  auto loader = std::make_unique<RemoteUrlLoader>(
      client, ipc::PendingRemote<UrlLoaderInterface>(std::move(loader_end)),
      ipc::PendingReceiver<UrlLoaderClientInterface>(std::move(client_end)));
  // Nothing is answered on a pipe that is gone: the client's end closes with
  // the refused message, and the loader fails with ERR_FAILED.
  if (remote_->remote.is_bound())
    remote_->remote.Send<UrlLoaderFactoryCreateLoader>(std::move(params));
  return loader;
}

// The clone uses the same pipe, not a new one, so its requests reach the same receiver.
scoped_refptr<UrlLoaderFactory> RemoteUrlLoaderFactory::Clone() {
  return scoped_refptr<UrlLoaderFactory>(new RemoteUrlLoaderFactory(remote_));
}

// Gives ChildFacingLoader, which is local to this file, a nested name that the receiver's
// declaration can use for its map of loaders.
class UrlLoaderFactoryReceiver::HostLoader : public ChildFacingLoader {
 public:
  using ChildFacingLoader::ChildFacingLoader;
};

// Wraps a finished table in a callback, so both constructors lead to the same path and routes_ is
// filled in one place, OnCreateLoader.
UrlLoaderFactoryReceiver::UrlLoaderFactoryReceiver(
    ipc::PendingReceiver<UrlLoaderFactoryInterface> receiver,
    int32_t process_id,
    UrlLoaderFactoryRoutes routes)
    : UrlLoaderFactoryReceiver(
          std::move(receiver),
          process_id,
          BindOnce([](UrlLoaderFactoryRoutes routes) { return routes; },
                   std::move(routes))) {}

// The callback is just stored here; it runs at the first request that decodes. A receiver that is
// not valid leaves the object idle, with no handler registered.
UrlLoaderFactoryReceiver::UrlLoaderFactoryReceiver(
    ipc::PendingReceiver<UrlLoaderFactoryInterface> receiver,
    int32_t process_id,
    OnceCallback<UrlLoaderFactoryRoutes()> make_routes)
    : process_id_(process_id), make_routes_(std::move(make_routes)) {
  if (!receiver.is_valid())
    return;
  receiver_.Bind(std::move(receiver));
  // Unretained holds because receiver_ is a member, so its handler does not outlive this object.
  receiver_.On<UrlLoaderFactoryCreateLoader>(BindRepeating(
      &UrlLoaderFactoryReceiver::OnCreateLoader, Unretained(this)));
}

UrlLoaderFactoryReceiver::~UrlLoaderFactoryReceiver() {
  // The loaders' done callbacks point here: take them out first.
  std::map<HostLoader*, std::unique_ptr<HostLoader>> loaders =
      std::move(loaders_);
  // A moved-from map has unspecified contents, so it is emptied explicitly. The local map then
  // destroys the loaders at the end of this body, while the other members still exist.
  loaders_.clear();
}

// On false, reason is set and the request may be partly filled, so the caller must discard it. The
// wire record is taken by value so that byte runs and stream getters can be moved out of it.
bool UrlLoaderFactoryReceiver::DecodeUntrustedRequest(
    WireRequest wire,
    ResourceRequestRecord* request,
    std::string* reason) {
  request->url = CanonicalUrl(wire.url);
  if (!request->url.is_valid()) {
    *reason = "request for an invalid URL";
    return false;
  }
  // A child cannot choose the site its cookies belong to.
  request->site_for_cookies = request->url;
  // The method is checked by the service itself (a bad one fails the
  // request with a net error, as it does for the main process's own).
  request->method = std::move(wire.method);
  for (const WireHeader& header : wire.headers) {
    if (!IsValidHeaderName(header.name) || !IsValidHeaderValue(header.value)) {
      *reason = "request with an invalid header";
      return false;
    }
    request->headers.SetHeader(header.name, header.value);
  }
  // has_body with an empty list gives an empty body, not a null one. RequestToWire sets has_body
  // whenever it adds elements, so elements without it are refused below.
  if (wire.has_body) {
    auto body = MakeRefCounted<UploadBody>();
    for (WireBodyElement& element : wire.body) {
      switch (element.kind) {
        case WireBodyElementKind::kBytes:
          body->AppendBytes(std::move(element.bytes));
          break;
        case WireBodyElementKind::kStream:
          // Checked here so that a reader of the body never meets a stream with nothing behind it.
          if (!element.stream.is_valid()) {
            *reason = "request body stream without a getter";
            return false;
          }
          body->AppendChunkedDataPipe(std::move(element.stream));
          break;
        case WireBodyElementKind::kFile:
          *reason = "request body naming a file";
          return false;
      }
    }
    // Attached once the whole list has passed; a refused element leaves the request without a
    // body.
    request->body = std::move(body);
  } else if (!wire.body.empty()) {
    *reason = "request body elements without a body";
    return false;
  }
  request->redirect_mode = wire.redirect_mode;
  request->credentials_mode = wire.credentials_mode;
  request->referrer.url = CanonicalUrl(wire.referrer_url);
  request->referrer.policy = wire.referrer_policy;
  request->priority = wire.priority;
  request->destination = wire.destination;
  request->load_flags = wire.load_flags;
  return true;
}

void UrlLoaderFactoryReceiver::OnCreateLoader(WireCreateLoaderParams params) {
  // Both ends are required, which is why a started loader can send to its client without first
  // asking whether that pipe is bound.
  if (!params.loader.is_valid() || !params.client.is_valid()) {
    receiver_.ReportBadMessage("request without its loader or client pipe");
    return;
  }
  ResourceRequestRecord request;
  std::string reason;
  if (!DecodeUntrustedRequest(std::move(params.request), &request, &reason)) {
    receiver_.ReportBadMessage(reason);
    return;
  }
  // Made with an empty done callback, because the real one needs the address that exists only from
  // here on.
  auto owned = std::make_unique<HostLoader>(
      std::move(params.loader), std::move(params.client), OnceClosure());
  owned->set_done(BindOnce(&UrlLoaderFactoryReceiver::OnLoaderDone,
                           weak_factory_.GetWeakPtr(), owned.get()));
  // Kept because the unique pointer is moved into the map on the next line, and the loader is
  // still needed below.
  HostLoader* loader = owned.get();
  // The map owns the loader before Refuse or Start runs, since either may lead to its end and so
  // to DestroyLoader, which looks it up here.
  loaders_.emplace(loader, std::move(owned));
  std::string scheme(request.url.scheme());
  // Route keys are matched in lower case, so "HTTPS" finds the entry for "https". The unsigned
  // char parameter matters because tolower is undefined for negative values other than EOF.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  // Runs once: the callback is consumed, and later requests use the stored table. Requests refused
  // as bad messages return before this and do not trigger it.
  if (make_routes_)
    routes_ = std::move(make_routes_).Run();
  auto found = routes_.find(scheme);
  if (found == routes_.end()) {
    // An unrouted scheme is a failed load, not a bad message. Refuse sends the completion, End
    // runs the done callback, and OnLoaderDone posts the removal from the map.
    loader->Refuse(kNetErrorDisallowedUrlScheme);
    return;
  }
  // A route whose factory is gone.
  if (!found->second) {
    loader->Refuse(kNetErrorFailed);
    return;
  }
  // The request was moved out of params earlier, but the id and options are plain numbers and
  // still hold their values.
  loader->Start(found->second, params.request_id, params.options,
                std::move(request));
}

// The loader's End is still on the stack here, so erasing the map entry now would destroy an
// object in the middle of its own method. The weak pointer covers a receiver that is destroyed
// before the task runs.
void UrlLoaderFactoryReceiver::OnLoaderDone(HostLoader* loader) {
  // Called from inside the loader: it goes from a task of its own.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(&UrlLoaderFactoryReceiver::DestroyLoader,
                          weak_factory_.GetWeakPtr(), loader));
}

// The pointer serves only as a key and is not dereferenced. Erasing the entry destroys the loader
// and with it its pipe ends.
void UrlLoaderFactoryReceiver::DestroyLoader(HostLoader* loader) {
  loaders_.erase(loader);
}

}  // namespace engine

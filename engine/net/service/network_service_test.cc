// The network service against loopback servers: what goes on the wire, what
// the client hears, and in which order.
#include "engine/net/service/network_service.h"

#include <brotli/encode.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/run_loop_deadline.h"
#include "engine/base/test/task_environment.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/ipc/receiver.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/http_transfer.h"
#include "engine/net/test/loopback_server.h"
#include "engine/net/test/test_certificate_authority.h"
#include "engine/net/test/test_url_loader_client.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::LoopbackRequest;
using test::LoopbackRoute;
using test::LoopbackServer;
using test::TestCertificateAuthority;

using test::TestClient;

// Only the URL is filled in; the other fields keep the record's defaults, so a test changes what
// it needs on the returned value before moving it into Fetch(). Nothing is checked here: a string
// such as "no url" travels on in the request, and the failure table relies on the loader being the
// one to refuse it.
ResourceRequestRecord Get(const std::string& url) {
  ResourceRequestRecord request;
  request.url = CanonicalUrl(url);
  return request;
}

// Gives each test a started service, one context and a factory made from that context. Members are
// destroyed in reverse order of declaration, so the factory and the context handle go before the
// service, and the task environment, declared first, outlives them all. Keep that order when
// adding members.
class NetworkServiceTest : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so tests use |context_| and |factory_|
  // without checking them. The user agent is a value no library would send by itself, which lets
  // the header tests tell that it came from the context's parameters.
  void SetUp() override {
    ASSERT_TRUE(service_.Start());
    NetworkContextParamsRecord params;
    params.user_agent = "VornelleTest/1";
    context_ = service_.CreateNetworkContext(params);
    ASSERT_TRUE(context_);
    factory_ = context_->CreateUrlLoaderFactory({});
  }

  // Runs |request| to its end (following every redirect) and returns the
  // client.
  std::unique_ptr<TestClient> Fetch(ResourceRequestRecord request) {
    // The loader is local and is destroyed on return, while the client is handed to the caller.
    // That works because the loop below leaves only when the client has its final state, or when a
    // wait has failed and been reported.
    auto client = std::make_unique<TestClient>();
    std::unique_ptr<UrlLoader> loader =
        factory_->CreateLoaderAndStart(1, 0, std::move(request), client.get());
    // Counts redirects already answered. The client's list only grows, so a size above |followed|
    // means one is waiting: after the first redirect the size is 1 against 0, the counter becomes
    // 1, and the next wait needs a second redirect or the end.
    size_t followed = 0;
    while (true) {
      // Completion and the body's end are separate conditions, so with a response both are
      // awaited; stopping at completion alone could return a body that is still missing bytes. A
      // request that failed before any head has status 0 and no body to close, so completion is
      // enough there. The check is EXPECT because a function returning a value cannot use ASSERT;
      // when the wait fails with no new redirect, the loop ends and the unfinished client is
      // returned.
      EXPECT_TRUE(client->WaitUntil([&] {
        return client->redirects.size() > followed ||
               (client->completed &&
                (client->head.status_code == 0 || client->body_closed));
      }));
      if (client->redirects.size() > followed) {
        ++followed;
        loader->FollowRedirect({});
        continue;
      }
      break;
    }
    return client;
  }

  std::unique_ptr<TestClient> Fetch(const std::string& url) {
    return Fetch(Get(url));
  }

  test::TaskEnvironment task_environment_{
      test::TaskEnvironment::MainThreadType::kIO};
  NetworkService service_;
  std::unique_ptr<NetworkContextHandle> context_;
  scoped_refptr<UrlLoaderFactory> factory_;
};

// Runs the same checks over a plain and a TLS server, so that any difference other than the TLS
// details shows as a failure in one of the two traced rounds.
TEST_F(NetworkServiceTest, StatusHeadersAndBodyOverPlainAndTls) {
  TestCertificateAuthority authority;
  auto leaf = authority.IssueLeaf({"127.0.0.1"},
                                  TestCertificateAuthority::LeafKind::kValid);
  ASSERT_TRUE(
      context_->AddTrustedRootCertificates(authority.root_certificate_pem()));
  // Unreadable PEM must be refused without disturbing the root added just before: the https round
  // below succeeds only if that root is still trusted.
  EXPECT_FALSE(context_->AddTrustedRootCertificates("not a certificate"));
  LoopbackServer plain;
  LoopbackServer tls(LoopbackServer::Protocol::kHttps, leaf.certificate_pem,
                     leaf.private_key_pem);
  // The values are chosen to be told apart from defaults: an unusual status with its own reason
  // text, a charset that has to be split from the MIME type, and a name sent twice. The body has
  // 10 bytes, the number expected below for both the content length and the decoded length.
  LoopbackRoute route;
  route.status = 201;
  route.reason = "Made";
  route.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                   {"X-Two", "a"},
                   {"X-Two", "b"}};
  route.body = "hello body";
  for (LoopbackServer* server : {&plain, &tls}) {
    server->AddRoute("/page", route);
    ASSERT_TRUE(server->Start());
  }
  for (LoopbackServer* server : {&plain, &tls}) {
    bool secure = server == &tls;
    SCOPED_TRACE(secure ? "https" : "http");
    auto client = Fetch(server->UrlFor("/page?q=1"));
    EXPECT_EQ(client->events,
              (std::vector<std::string>{"response 201", "complete OK"}));
    const LoaderResponseHead& head = client->head;
    EXPECT_EQ(head.status_text, "Made");
    EXPECT_EQ(head.http_version, "HTTP/1.1");
    EXPECT_EQ(head.mime_type, "text/plain");
    EXPECT_EQ(head.charset, "utf-8");
    EXPECT_EQ(head.content_length, 10);
    EXPECT_EQ(head.remote_ip, "127.0.0.1");
    EXPECT_EQ(head.remote_port, server->port());
    EXPECT_FALSE(head.was_fetched_via_proxy);
    // Repeated response headers have to stay separate lines; joining them into one "a, b" line
    // would give a count of 1.
    int twos = 0;
    for (const auto& line : head.headers.lines())
      twos += line.name == "X-Two";
    EXPECT_EQ(twos, 2);
    EXPECT_EQ(client->body, "hello body");
    EXPECT_EQ(client->status.decoded_body_length, 10);
    // TLS details must be present for https and absent for http, so a plain response cannot pass
    // for a secured one. The certificate is asserted before it is dereferenced.
    EXPECT_EQ(head.tls.has_value(), secure);
    if (secure) {
      EXPECT_FALSE(head.tls->protocol.empty());
      ASSERT_TRUE(head.tls->certificate);
      EXPECT_EQ(head.tls->certificate->GetSubjectName(), "/CN=127.0.0.1");
      EXPECT_EQ(head.tls->certificate_error, 0);
    }
    // Each server has its own log, so one entry per server shows that the fetch was not sent
    // twice. The target includes the query, which the route's path does not.
    ASSERT_EQ(server->RequestLog().size(), 1u);
    EXPECT_EQ(server->RequestLog()[0].target, "/page?q=1");
  }
}

TEST_F(NetworkServiceTest, SendsExactlyTheEngineHeadersAndTheBody) {
  LoopbackServer server;
  server.AddRoute("/echo", LoopbackRoute{.body = "ok"});
  ASSERT_TRUE(server.Start());

  // Each case gives the full list of header names expected on the wire, in order. Comparing the
  // whole list also catches headers that the transfer library might add by itself. In the second
  // case the caller's User-Agent replaces the context's and keeps the caller's position, so the
  // name appears once.
  struct Case {
    const char* method;
    std::string body;
    std::vector<std::pair<std::string, std::string>> extra;
    // The header names expected, in order (curl writes Host and
    // Accept-Encoding first).
    std::vector<std::string> names;
  } cases[] = {
      {"GET", "", {}, {"Host", "Accept-Encoding", "User-Agent"}},
      {"GET",
       "",
       {{"X-Custom", "1"}, {"Accept", "text/html"}, {"User-Agent", "Mine"}},
       {"Host", "Accept-Encoding", "X-Custom", "Accept", "User-Agent"}},
      {"POST",
       "form=1",
       {},
       {"Host", "Accept-Encoding", "User-Agent", "Content-Length"}},
      {"PUT",
       "put body",
       {{"Content-Type", "text/plain"}, {"Empty", ""}},
       {"Host", "Accept-Encoding", "Content-Type", "Empty", "User-Agent",
        "Content-Length"}},
      {"DELETE", "", {}, {"Host", "Accept-Encoding", "User-Agent"}},
  };
  // The server's log runs on across the cases, so |index| is both the number of requests seen
  // before this case and the position of this case's entry.
  size_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + std::string(" ") + c.body);
    ResourceRequestRecord request = Get(server.UrlFor("/echo"));
    request.method = c.method;
    for (const auto& [name, value] : c.extra)
      ASSERT_TRUE(request.headers.SetHeader(name, value));
    // An empty body leaves |request.body| null instead of attaching an empty one. Those cases
    // therefore expect no Content-Length header and no upload progress.
    if (!c.body.empty()) {
      request.body = MakeRefCounted<UploadBody>();
      request.body->AppendBytes(
          std::vector<uint8_t>(c.body.begin(), c.body.end()));
    }
    auto client = Fetch(std::move(request));
    EXPECT_EQ(client->status.error_code, kNetOk);
    ASSERT_EQ(server.RequestLog().size(), index + 1);
    LoopbackRequest seen = server.RequestLog()[index++];
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.body, c.body);
    std::vector<std::string> names;
    for (const auto& [name, value] : seen.headers)
      names.push_back(name);
    EXPECT_EQ(names, c.names) << seen.raw_head;
    for (const auto& [name, value] : c.extra)
      EXPECT_EQ(seen.GetHeader(name), value);
    // The context's user agent is checked only where the caller set no headers. The PUT case sets
    // others but not this one, so there only the presence of the name is covered, by the list
    // above.
    if (c.extra.empty()) {
      EXPECT_EQ(seen.GetHeader("User-Agent"), "VornelleTest/1");
    }
    if (!c.body.empty()) {
      // Progress may be reported in several steps, so only the last one is pinned: sent and total
      // must both equal the body's size, for example 6 and 6 for "form=1".
      ASSERT_FALSE(client->upload_progress.empty());
      EXPECT_EQ(client->upload_progress.back(),
                std::make_pair(static_cast<int64_t>(c.body.size()),
                               static_cast<int64_t>(c.body.size())));
    } else {
      EXPECT_TRUE(client->upload_progress.empty());
    }
  }
}

TEST_F(NetworkServiceTest, RedirectsGoToTheClientOneByOne) {
  LoopbackServer server;
  // The three redirects differ on purpose: an absolute path, a relative "three" that resolves
  // against /two to give /three, and a 303, which turns a POST into a GET.
  server.AddRoute("/one", test::RedirectRoute("/two", 301));
  server.AddRoute("/two", test::RedirectRoute("three", 307));
  server.AddRoute("/three", LoopbackRoute{.body = "arrived"});
  server.AddRoute("/post", test::RedirectRoute("/three", 303));
  ASSERT_TRUE(server.Start());

  // Followed one at a time: each request reaches the server only after the
  // client said so.
  auto client = std::make_unique<TestClient>();
  std::unique_ptr<UrlLoader> loader = factory_->CreateLoaderAndStart(
      1, 0, Get(server.UrlFor("/one")), client.get());
  ASSERT_TRUE(client->WaitForRedirect(1));
  ASSERT_EQ(client->redirects.size(), 1u) << client->events.back();
  EXPECT_EQ(client->redirects[0].status_code, 301);
  EXPECT_EQ(client->redirects[0].new_url.spec(), server.UrlFor("/two"));
  EXPECT_EQ(client->redirects[0].new_method, "GET");
  // Still one request after the redirect was reported: the service must wait for FollowRedirect()
  // and not fetch /two ahead of the client's answer.
  EXPECT_EQ(server.RequestLog().size(), 1u);
  loader->FollowRedirect({});
  ASSERT_TRUE(client->WaitForRedirect(2));
  ASSERT_EQ(client->redirects.size(), 2u) << client->events.back();
  EXPECT_EQ(client->redirects[1].new_url.spec(), server.UrlFor("/three"));
  EXPECT_EQ(server.RequestLog().size(), 2u);
  // The request never carried X-Gone, so naming it as removed has to be harmless. The header added
  // here must show up on the third request.
  FollowRedirectParams params;
  params.removed_headers = {"X-Gone"};
  ASSERT_TRUE(params.modified_headers.SetHeader("X-Added", "yes"));
  loader->FollowRedirect(params);
  ASSERT_TRUE(client->WaitForComplete());
  EXPECT_EQ(client->body, "arrived");
  // Four events: two redirects, the response and the completion. A response event for one of the
  // redirect answers would raise the count.
  EXPECT_EQ(client->events.size(), 4u);
  ASSERT_EQ(server.RequestLog().size(), 3u);
  EXPECT_EQ(server.RequestLog()[2].GetHeader("X-Added"), "yes");
  // Three requests on one kept-alive connection.
  EXPECT_EQ(server.connection_count(), 1);

  // A POST answered by 303 comes back as a GET without its body.
  ResourceRequestRecord post = Get(server.UrlFor("/post"));
  post.method = "POST";
  post.body = MakeRefCounted<UploadBody>();
  post.body->AppendBytes({'x'});
  ASSERT_TRUE(post.headers.SetHeader("Content-Type", "text/plain"));
  auto posted = Fetch(std::move(post));
  EXPECT_EQ(posted->body, "arrived");
  ASSERT_EQ(posted->redirects.size(), 1u);
  EXPECT_EQ(posted->redirects[0].new_method, "GET");
  // The last log entry is the request for /three made after the 303. Besides the method and the
  // body, the Content-Type that described the dropped body must be gone too.
  LoopbackRequest last = server.RequestLog().back();
  EXPECT_EQ(last.method, "GET");
  EXPECT_EQ(last.body, "");
  EXPECT_EQ(last.GetHeader("Content-Type"), "");

  // Cancelled at the redirect: nothing after it, no further request.
  size_t requests = server.RequestLog().size();
  auto cancelled = std::make_unique<TestClient>();
  loader = factory_->CreateLoaderAndStart(1, 0, Get(server.UrlFor("/one")),
                                          cancelled.get());
  ASSERT_TRUE(cancelled->WaitForRedirect(1));
  ASSERT_EQ(cancelled->redirects.size(), 1u);
  // Destroying the loader is how a caller cancels. The order of the next two steps matters: the
  // flush lets the network thread handle the cancellation and whatever it had queued before, and
  // only then does running this thread's loop deliver anything posted back. The other way round, a
  // late event could arrive after the checks.
  loader.reset();
  service_.FlushNetworkThreadForTesting();
  task_environment_.RunUntilIdle();
  EXPECT_EQ(cancelled->events.size(), 1u);
  // One more request than before: /one was fetched, /two was not.
  EXPECT_EQ(server.RequestLog().size(), requests + 1);

  // A redirect mode of "error" fails at the first redirect.
  ResourceRequestRecord strict = Get(server.UrlFor("/one"));
  // In this mode the redirect is not offered to the client at all; the completion with an error is
  // the only event, so Fetch() has nothing to follow.
  strict.redirect_mode = RedirectMode::kError;
  auto refused = Fetch(std::move(strict));
  EXPECT_EQ(refused->events, (std::vector<std::string>{"complete ERR_FAILED"}));
}

// The route points at itself and Fetch() follows whatever it is offered, so only the loader's own
// limit ends the request. The client is shown 20 redirects, and going beyond them yields the error
// instead of a 21st redirect event.
TEST_F(NetworkServiceTest, TooManyRedirects) {
  LoopbackServer server;
  server.AddRoute("/loop", test::RedirectRoute("/loop"));
  ASSERT_TRUE(server.Start());
  auto client = Fetch(server.UrlFor("/loop"));
  EXPECT_EQ(client->status.error_code, kNetErrorTooManyRedirects);
  EXPECT_EQ(client->redirects.size(), static_cast<size_t>(20));
}

// Faults mended in the loader: each fails with its own error, and what could
// harm (a redirect off the network, a request line or header that would
// split) never reaches the client or the wire.
TEST_F(NetworkServiceTest, MendedFailures) {
  LoopbackServer server;
  server.AddRoute("/to-file", test::RedirectRoute("file:///etc/passwd"));
  server.AddRoute("/to-data", test::RedirectRoute("data:text/plain,hi"));
  LoopbackRoute big_head;
  // 300 headers with 1000-byte values make at least 300,000 bytes, above the 262,144 bytes of a
  // 256 KiB limit even before names and separators are counted.
  for (int i = 0; i < 300; ++i)
    big_head.headers.emplace_back("X-Filler-" + std::to_string(i),
                                  std::string(1000, 'a'));
  server.AddRoute("/big-head", big_head);
  // Announces 1000 bytes but holds only 9, so the connection ends with most of the promised body
  // missing. The chunked route below has no length to compare with and is cut short inside its
  // encoding, which is why the two cases expect different errors.
  server.AddRoute("/short",
                  LoopbackRoute{.body = "only this", .declared_length = 1000});
  server.AddRoute("/short-chunked", LoopbackRoute{.body = "abcdefghij",
                                                  .chunked = true,
                                                  .chunk_size = 4,
                                                  .truncate_chunked = true});
  server.AddRoute("/garbage",
                  LoopbackRoute{.raw_reply = "NOT HTTP AT ALL\r\n\r\n"});
  ASSERT_TRUE(server.Start());

  // |reaches_server| and |sees_response| are separate because failures happen at three stages:
  // before anything is sent (bad method, scheme or URL), after the server answered but before the
  // client is told (blocked redirect, oversized head, unreadable reply), and after the head was
  // already delivered (both short bodies).
  struct Case {
    const char* name;
    std::string url;
    std::string method;
    int error;
    bool reaches_server;
    bool sees_response;
  } cases[] = {
      {"redirect to file", server.UrlFor("/to-file"), "GET",
       kNetErrorUnsafeRedirect, true, false},
      {"redirect to data", server.UrlFor("/to-data"), "GET",
       kNetErrorUnsafeRedirect, true, false},
      {"method with a space", server.UrlFor("/short"), "GET /x HTTP/1.1\r\n",
       kNetErrorInvalidArgument, false, false},
      {"empty method", server.UrlFor("/short"), "", kNetErrorInvalidArgument,
       false, false},
      {"head over 256 KiB", server.UrlFor("/big-head"), "GET",
       kNetErrorResponseHeadersTooBig, true, false},
      {"body short of its length", server.UrlFor("/short"), "GET",
       kNetErrorContentLengthMismatch, true, true},
      {"chunked body cut short", server.UrlFor("/short-chunked"), "GET",
       kNetErrorIncompleteChunkedEncoding, true, true},
      {"not HTTP", server.UrlFor("/garbage"), "GET", kNetErrorInvalidResponse,
       true, false},
      {"not a network scheme", "ftp://127.0.0.1/x", "GET",
       kNetErrorUnknownUrlScheme, false, false},
      {"invalid URL", "no url", "GET", kNetErrorInvalidUrl, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is shared by the cases, so only its growth during this one says whether the request
    // went out.
    size_t before = server.RequestLog().size();
    ResourceRequestRecord request = Get(c.url);
    request.method = c.method;
    auto client = Fetch(std::move(request));
    EXPECT_EQ(client->status.error_code, c.error)
        << NetErrorToString(client->status.error_code);
    // For the two redirect cases this is the main check: the target is refused inside the loader
    // and not passed to the client, which could otherwise choose to follow it. A status of 0 in
    // the next check means that no head arrived.
    EXPECT_TRUE(client->redirects.empty());
    EXPECT_EQ(client->head.status_code != 0, c.sees_response);
    EXPECT_EQ(server.RequestLog().size() > before, c.reaches_server);
    EXPECT_EQ(client->events.back(), "complete " + NetErrorToString(c.error));
  }
}

// Records each challenge and answers it at once, inside the call, with the same stored answer.
// |seen_| belongs to the test and has to stay alive for as long as challenges can arrive.
class RecordingAuthHandler : public AuthRequiredHandler {
 public:
  RecordingAuthHandler(std::optional<AuthCredentials> answer,
                       std::vector<AuthChallengeRecord>* seen)
      : answer_(std::move(answer)), seen_(seen) {}
  void OnAuthRequired(
      const AuthChallengeRecord& challenge,
      OnceCallback<void(std::optional<AuthCredentials>)> answer) override {
    seen_->push_back(challenge);
    // |answer_| is passed without being moved from, so a repeated challenge gets the same
    // credentials again; the case with a wrong password depends on that to use up its tries.
    std::move(answer).Run(answer_);
  }

 private:
  std::optional<AuthCredentials> answer_;
  std::vector<AuthChallengeRecord>* seen_;
};

TEST_F(NetworkServiceTest, AuthChallengeAnsweredAndRefused) {
  LoopbackServer server;
  server.AddRoute("/private", LoopbackRoute{.body = "secret",
                                            .basic_auth_user = "user",
                                            .basic_auth_password = "pass",
                                            .auth_realm = "vault"});
  ASSERT_TRUE(server.Start());
  std::vector<AuthChallengeRecord> seen;

  // Without a handler the 401 is the result.
  auto plain = Fetch(server.UrlFor("/private"));
  EXPECT_EQ(plain->head.status_code, 401);
  EXPECT_EQ(plain->body, "who are you");

  // |questions| counts calls to the handler and |requests| counts what the server saw. Right
  // credentials: a 401, one question, then a 200, so 1 and 2. A refusal: the 401 already received
  // is the result, so 1 and 1. A wrong password: the first 401 and two retries each lead to a
  // question, the third retry's 401 is delivered without another, so 3 and 4.
  struct Case {
    std::optional<AuthCredentials> answer;
    int status;
    const char* body;
    size_t questions;
    size_t requests;
  } cases[] = {
      {AuthCredentials{"user", "pass"}, 200, "secret", 1, 2},
      {std::nullopt, 401, "who are you", 1, 1},
      // Wrong credentials are asked for again, up to three tries.
      {AuthCredentials{"user", "wrong"}, 401, "who are you", 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The handlers of all cases write to this one vector, so it is emptied before the next handler
    // is installed.
    seen.clear();
    context_->SetAuthRequiredHandler(
        std::make_unique<RecordingAuthHandler>(c.answer, &seen));
    size_t before = server.RequestLog().size();
    auto client = Fetch(server.UrlFor("/private"));
    // A 401 is a complete HTTP answer, not a network failure, so the error code is OK in the
    // refused cases as well.
    EXPECT_EQ(client->status.error_code, kNetOk);
    EXPECT_EQ(client->head.status_code, c.status);
    EXPECT_EQ(client->body, c.body);
    ASSERT_EQ(seen.size(), c.questions);
    EXPECT_EQ(seen[0].scheme, "basic");
    EXPECT_EQ(seen[0].realm, "vault");
    EXPECT_EQ(server.RequestLog().size() - before, c.requests);
    if (c.answer && c.status == 200) {
      EXPECT_EQ(server.RequestLog().back().GetHeader("Authorization"),
                "Basic dXNlcjpwYXNz");
    }
  }
}

// Notes each certificate error as it is asked about and gives a fixed verdict from a posted task,
// so the connection has to stay on hold until a later turn of the loop instead of relying on an
// answer inside the call.
class ScriptedVerifier : public CertVerifierClient {
 public:
  ScriptedVerifier(bool accept, std::vector<CertificateErrorRecord>* seen)
      : accept_(accept), seen_(seen) {}
  void OnCertificateError(const CertificateErrorRecord& error,
                          OnceCallback<void(bool)> answer) override {
    seen_->push_back(error);
    // Answered later, from a task, as a script would.
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(std::move(answer), accept_));
  }

 private:
  bool accept_;
  std::vector<CertificateErrorRecord>* seen_;
};

TEST_F(NetworkServiceTest, CertificateErrorsAndTheVerifier) {
  TestCertificateAuthority authority;
  // With the authority trusted, the expired and the wrong-host certificates fail for their own
  // reason. Without this step an unknown issuer could hide the date and name errors that the table
  // expects.
  ASSERT_TRUE(
      context_->AddTrustedRootCertificates(authority.root_certificate_pem()));
  using Kind = TestCertificateAuthority::LeafKind;
  struct Case {
    Kind kind;
    int error;
  } cases[] = {
      {Kind::kSelfSigned, kNetErrorCertAuthorityInvalid},
      {Kind::kExpired, kNetErrorCertDateInvalid},
      {Kind::kWrongHost, kNetErrorCertCommonNameInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NetErrorToString(c.error));
    auto leaf = authority.IssueLeaf({"127.0.0.1"}, c.kind);
    LoopbackServer server(LoopbackServer::Protocol::kHttps,
                          leaf.certificate_pem, leaf.private_key_pem);
    server.AddRoute("/", LoopbackRoute{.body = "tls"});
    ASSERT_TRUE(server.Start());

    // No verifier: the request fails.
    context_->SetCertVerifierClient(nullptr);
    auto failed = Fetch(server.UrlFor("/"));
    EXPECT_EQ(failed->status.error_code, c.error);
    EXPECT_EQ(failed->head.status_code, 0);
    // The request itself must not go out before the certificate is accepted: the handshake took
    // place, yet the server logged nothing.
    EXPECT_TRUE(server.RequestLog().empty());

    // A verifier that says no: asked, and the request fails.
    std::vector<CertificateErrorRecord> seen;
    // The refusal ends this request only. It is not remembered, as the accepting verifier
    // installed next is asked about the same chain again.
    context_->SetCertVerifierClient(
        std::make_unique<ScriptedVerifier>(false, &seen));
    auto refused = Fetch(server.UrlFor("/"));
    EXPECT_EQ(refused->status.error_code, c.error);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].net_error, c.error);
    EXPECT_EQ(seen[0].host, "127.0.0.1");
    ASSERT_TRUE(seen[0].chain);

    // A verifier that says yes: asked once, then the decision holds.
    seen.clear();
    context_->SetCertVerifierClient(
        std::make_unique<ScriptedVerifier>(true, &seen));
    // Two fetches but one question. The second is served without asking, whether it reuses the
    // open connection or makes a new one under the stored decision.
    for (int round = 0; round < 2; ++round) {
      auto accepted = Fetch(server.UrlFor("/"));
      EXPECT_EQ(accepted->status.error_code, kNetOk);
      EXPECT_EQ(accepted->body, "tls");
    }
    EXPECT_EQ(seen.size(), 1u);
  }
}

TEST_F(NetworkServiceTest, CancelledAtEveryStageHearsNothingMore) {
  LoopbackServer server;
  server.AddRoute("/redirect", test::RedirectRoute("/slow"));
  // 4000 bytes in pieces of 1000 with a pause of 20 ms between them keep the transfer running long
  // enough for the later stages to cancel it while body data is still to come.
  server.AddRoute("/slow", LoopbackRoute{.body = std::string(4000, 's'),
                                         .slow_piece_bytes = 1000,
                                         .slow_pause_ms = 20});
  ASSERT_TRUE(server.Start());
  // Each predicate describes the point at which the loader is destroyed. The first is true from
  // the start, so the loader goes before the client has heard anything; the last needs some body
  // bytes but not the whole body.
  struct Case {
    const char* stage;
    std::string url;
    // Events the client has seen when the loader is destroyed.
    std::function<bool(const TestClient&)> reached;
  } cases[] = {
      {"at once", server.UrlFor("/slow"),
       [](const TestClient&) { return true; }},
      {"at the redirect", server.UrlFor("/redirect"),
       [](const TestClient& c) { return !c.redirects.empty(); }},
      {"at the head", server.UrlFor("/slow"),
       [](const TestClient& c) { return c.head.status_code != 0; }},
      {"inside the body", server.UrlFor("/slow"),
       [](const TestClient& c) { return !c.body.empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    auto client = std::make_unique<TestClient>();
    std::unique_ptr<UrlLoader> loader =
        factory_->CreateLoaderAndStart(1, 0, Get(c.url), client.get());
    ASSERT_TRUE(client->WaitUntil([&] { return c.reached(*client); }));
    // Snapshot taken just before the cancellation. The flush and the idle run that follow would
    // bring in any stray event, and the list must still be equal afterwards.
    std::vector<std::string> before = client->events;
    loader.reset();
    service_.FlushNetworkThreadForTesting();
    task_environment_.RunUntilIdle();
    EXPECT_EQ(client->events, before);
    // A caller that drops its loader gets no completion, not even an aborted one. That differs
    // from losing the context or stopping the service, where the loader still exists and the
    // client is told.
    EXPECT_FALSE(client->completed);
  }
}

// Compresses in a single call. The window bits are 15 for the largest window plus 16, which makes
// zlib write a gzip wrapper instead of its own. The buffer is sized by deflateBound(), so one
// deflate() with Z_FINISH has room to reach the end of the stream, and the string is then cut to
// the bytes produced.
std::string Gzip(const std::string& text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&stream, text.size()), '\0');
  // zlib declares its input pointer without const; deflate() only reads from it, so the cast does
  // not lead to a change of |text|.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string Brotli(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  // |size| goes in as the capacity of |out| and comes back as the compressed length, which the
  // string is then cut to.
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
      text.size(), reinterpret_cast<const uint8_t*>(text.data()), &size,
      reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST_F(NetworkServiceTest, ChunkedCompressedAndLargeBodies) {
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "line " + std::to_string(i) + "\n";
  // The odd 17 bytes keep the size off any round buffer boundary. In the pattern, i * 7 alone
  // would repeat every 256 bytes, so a lost or swapped block could go unnoticed; adding i / 1000
  // shifts it after each 1000 bytes.
  std::string large(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < large.size(); ++i)
    large[i] = static_cast<char>(i * 7 + i / 1000);
  LoopbackServer server;
  server.AddRoute(
      "/chunked",
      LoopbackRoute{.body = text, .chunked = true, .chunk_size = 1000});
  server.AddRoute("/gzip",
                  LoopbackRoute{.headers = {{"Content-Encoding", "gzip"}},
                                .body = Gzip(text)});
  server.AddRoute("/gzip-chunked",
                  LoopbackRoute{.headers = {{"Content-Encoding", "gzip"}},
                                .body = Gzip(text),
                                .chunked = true,
                                .chunk_size = 333});
  server.AddRoute("/br", LoopbackRoute{.headers = {{"Content-Encoding", "br"}},
                                       .body = Brotli(text)});
  server.AddRoute("/bad-gzip",
                  LoopbackRoute{.headers = {{"Content-Encoding", "gzip"}},
                                .body = "this is not gzip"});
  server.AddRoute("/large", LoopbackRoute{.body = large});
  ASSERT_TRUE(server.Start());

  // All three routes carry the same text in different wrappings, so they share their expectations.
  // The decoded length is that of the text, not of the smaller compressed bytes on the wire.
  for (const char* path : {"/chunked", "/gzip", "/gzip-chunked"}) {
    SCOPED_TRACE(path);
    auto client = Fetch(server.UrlFor(path));
    EXPECT_EQ(client->status.error_code, kNetOk);
    EXPECT_EQ(client->body, text);
    EXPECT_EQ(client->status.decoded_body_length,
              static_cast<int64_t>(text.size()));
  }
  // Entry 0 is the first fetch of the loop above. Brotli must be offered exactly when this build
  // can decode it: offering it without support would invite bodies that cannot be read.
  std::string accepted = server.RequestLog()[0].GetHeader("Accept-Encoding");
  EXPECT_NE(accepted.find("gzip"), std::string::npos);
  EXPECT_EQ(accepted.find("br") != std::string::npos,
            NetworkService::SupportsBrotli());
  // The header promises gzip but the body is plain text. The request has to fail rather than hand
  // the raw bytes to the client.
  EXPECT_EQ(Fetch(server.UrlFor("/bad-gzip"))->status.error_code,
            kNetErrorContentDecodingFailed);
  if (NetworkService::SupportsBrotli()) {
    auto br = Fetch(server.UrlFor("/br"));
    EXPECT_EQ(br->status.error_code, kNetOk);
    EXPECT_EQ(br->body, text);
  }

  // A body larger than the pipe, read only after the head: the transfer
  // waits for the reader and loses nothing. Paused by the caller first, the
  // transfer adds nothing to what the pipe holds until it is resumed.
  auto client = std::make_unique<TestClient>();
  // Leaves the body unread after the head arrives, so the data piles up in the pipe and the
  // transfer has to stop for lack of room.
  client->read_body = false;
  std::unique_ptr<UrlLoader> loader = factory_->CreateLoaderAndStart(
      1, 0, Get(server.UrlFor("/large")), client.get());
  ASSERT_TRUE(client->WaitUntil([&] { return client->head.status_code != 0; }));
  loader->PauseReadingBodyFromNet();
  // The pause is only a message to the network thread. Flushing makes sure it has taken effect
  // before reading starts; otherwise the space freed by the first reads could be filled again.
  service_.FlushNetworkThreadForTesting();
  client->StartReading();
  ASSERT_TRUE(client->WaitUntil([&] { return client->drained > 0; }));
  // What was read so far is what the pipe held at the pause. After another flush and an idle run
  // the number must not move, and it must be below the full size, or the pause would not have been
  // tested.
  size_t paused_size = client->body.size();
  service_.FlushNetworkThreadForTesting();
  task_environment_.RunUntilIdle();
  EXPECT_EQ(client->body.size(), paused_size);
  EXPECT_LT(paused_size, large.size());
  EXPECT_FALSE(client->completed);
  loader->ResumeReadingBodyFromNet();
  ASSERT_TRUE(client->WaitForComplete());
  EXPECT_EQ(client->status.error_code, kNetOk);
  EXPECT_EQ(client->body.size(), large.size());
  // Compared inside EXPECT_TRUE rather than EXPECT_EQ so that a mismatch does not print two
  // strings of 3 MiB each.
  EXPECT_TRUE(client->body == large);
}

TEST_F(NetworkServiceTest, ABodyThatEndsWithItsHeadComesInMemory) {
  // The server writes each answer at once, so a body within the held limit
  // has ended when curl's pass over the head is over; a larger one goes
  // through a pipe, the bytes held until then first.
  struct Case {
    size_t size;
    bool held;
  };
  const Case cases[] = {
      {0, true},
      {1024, true},
      {HttpTransfer::kHeldBodyLimit + 1, false},
      {HttpTransfer::kBodyPipeCapacity * 2 + 3, false},
  };
  LoopbackServer server;
  for (const Case& c : cases) {
    // A pattern that depends on the position, with i / 511 breaking the 256-byte period of i * 13.
    // It matters most where the bytes held at first are followed by those from the pipe: a gap or
    // a repeat there changes the values.
    std::string body(c.size, '\0');
    for (size_t i = 0; i < body.size(); ++i)
      body[i] = static_cast<char>(i * 13 + i / 511);
    server.AddRoute("/" + std::to_string(c.size), LoopbackRoute{.body = body});
  }
  ASSERT_TRUE(server.Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    auto client = Fetch(server.UrlFor("/" + std::to_string(c.size)));
    EXPECT_EQ(client->status.error_code, kNetOk);
    // Asserted before the loop, which indexes the body up to |c.size|. The loop recomputes the
    // pattern byte by byte, so a failure names the first wrong position.
    ASSERT_EQ(client->body.size(), c.size);
    for (size_t i = 0; i < c.size; ++i) {
      ASSERT_EQ(client->body[i], static_cast<char>(i * 13 + i / 511)) << i;
    }
    EXPECT_EQ(client->status.decoded_body_length,
              static_cast<int64_t>(c.size));
    if (c.held)
      EXPECT_TRUE(client->body_held);
    else
      EXPECT_FALSE(client->body_held);
  }
}

TEST_F(NetworkServiceTest, UploadBodiesFromBytesAndFiles) {
  LoopbackServer server;
  server.AddRoute("/upload", LoopbackRoute{.body = "stored"});
  ASSERT_TRUE(server.Start());
  ScopedTempDir directory;
  ASSERT_TRUE(directory.CreateUniqueTempDir());
  NativePath file = directory.GetPath().Append("part.txt");
  // Each byte is the digit of its own offset, so the text that arrives shows which range was read:
  // offset 2 with length 5 gives "23456", and offset 7 to the end gives "789".
  ASSERT_TRUE(WriteFile(file, "0123456789"));
  struct stat info;
  // The time is read back from the file system after writing, so that the expected modification
  // time in the first case matches the file as it is on disk.
  ASSERT_EQ(stat(file.value().c_str(), &info), 0);
  Time modified = Time::FromTimeT(info.st_mtime);

  // |sent| is the body the server should receive, or null when the request must fail before it is
  // sent. A null Time() as the expected modification time means that the file's age is not
  // compared, as in the case that reads to the end.
  struct Case {
    const char* name;
    std::function<void(UploadBody*)> build;
    int error;
    const char* sent;
  } cases[] = {
      {"bytes and a file range",
       [&](UploadBody* body) {
         body->AppendBytes({'<'});
         body->AppendFileRange(file, 2, 5, modified);
         body->AppendBytes({'>'});
       },
       kNetOk, "<23456>"},
      {"a file to its end",
       [&](UploadBody* body) {
         body->AppendFileRange(file, 7, UploadFileRange::kToEndOfFile, Time());
       },
       kNetOk, "789"},
      {"a missing file",
       [&](UploadBody* body) {
         body->AppendFileRange(directory.GetPath().Append("none"), 0,
                               UploadFileRange::kToEndOfFile, Time());
       },
       kNetErrorFileNotFound, nullptr},
      {"a file changed since",
       [&](UploadBody* body) {
         // Claims a modification time 100 seconds earlier than the real one, so the file looks as
         // if it had been changed after it was chosen for upload.
         body->AppendFileRange(file, 0, 3,
                               modified - TimeDelta::FromSeconds(100));
       },
       kNetErrorUploadFileChanged, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = server.RequestLog().size();
    ResourceRequestRecord request = Get(server.UrlFor("/upload"));
    request.method = "PUT";
    request.body = MakeRefCounted<UploadBody>();
    c.build(request.body.get());
    auto client = Fetch(std::move(request));
    EXPECT_EQ(client->status.error_code, c.error);
    if (!c.sent) {
      // Problems with a file are found before the request goes out, so the log has not grown and
      // there is no entry to inspect.
      EXPECT_EQ(server.RequestLog().size(), before);
      continue;
    }
    ASSERT_EQ(server.RequestLog().size(), before + 1);
    EXPECT_EQ(server.RequestLog().back().body, c.sent);
    // The length covers all the parts together: "<23456>" is one byte, five from the file and one
    // more byte, so 7.
    EXPECT_EQ(server.RequestLog().back().GetHeader("Content-Length"),
              std::to_string(std::string(c.sent).size()));
    ASSERT_FALSE(client->upload_progress.empty());
    EXPECT_EQ(client->upload_progress.back().first,
              client->upload_progress.back().second);
  }
}

// The test's side of a streamed body: hands out the pipe's producer and the
// size question when the service asks.
class TestStreamGetter {
 public:
  // Handlers for the two messages only store what they receive and wake the test, which then plays
  // the page's part at its own pace. Unretained is enough because |receiver_| is a member and its
  // handlers go with it; the object must therefore stay where it was built.
  TestStreamGetter() {
    receiver_.On<ChunkedDataPipeGetSize>(BindRepeating(
        [](TestStreamGetter* self, ChunkedDataPipeGetSizeParams,
           ipc::ReplyCallback<ChunkedDataPipeSizeReply> reply) {
          self->size_reply = std::move(reply);
          // |on_change| may still be unset when a message arrives, since the test installs it only
          // after the getter's remote has been handed out.
          if (self->on_change)
            self->on_change.Run();
        },
        Unretained(this)));
    receiver_.On<ChunkedDataPipeStartReading>(BindRepeating(
        [](TestStreamGetter* self, ChunkedDataPipeStartReadingParams params) {
          self->producer = std::move(params.producer);
          if (self->on_change)
            self->on_change.Run();
        },
        Unretained(this)));
  }
  ipc::PendingRemote<ChunkedDataPipeGetter> Remote() {
    return receiver_.BindNewPipeAndPassRemote();
  }
  // Needs the producer, so it may be called only after the service has asked to start reading. The
  // text must fit into the pipe in one go: a partial write fails the test instead of being
  // continued.
  void Write(const std::string& text) {
    size_t written = 0;
    ASSERT_EQ(
        producer.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()),
                                 text.size()),
                       &written),
        ipc::DataPipeResult::kOk);
    ASSERT_EQ(written, text.size());
  }
  // Uses up the stored reply, so it can be called once for each size question received.
  void ReportSize(int32_t status, uint64_t size) {
    std::move(size_reply).Run(ChunkedDataPipeSizeReply{status, size});
  }

  ipc::DataPipeProducer producer;
  ipc::ReplyCallback<ChunkedDataPipeSizeReply> size_reply;
  RepeatingClosure on_change;

 private:
  ipc::Receiver<ChunkedDataPipeGetter> receiver_;
};

TEST_F(NetworkServiceTest, StreamedUploadBodies) {
  LoopbackServer server;
  server.AddRoute("/upload", LoopbackRoute{.body = "streamed"});
  ASSERT_TRUE(server.Start());
  // The getter reports a status and a total size besides the bytes it writes. "hello " and
  // "stream" are 12 bytes and match; "abc" against 100 is short and fails; in the last case the
  // status alone is an error, whatever was written.
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    int32_t size_status;
    uint64_t size;
    int error;
  } cases[] = {
      {"whole", {"hello ", "stream"}, kNetOk, 12, kNetOk},
      {"empty", {}, kNetOk, 0, kNetOk},
      {"short of its size", {"abc"}, kNetOk, 100, kNetErrorFailed},
      {"the getter failed", {"abc"}, kNetErrorFailed, 0, kNetErrorFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStreamGetter getter;
    ResourceRequestRecord request = Get(server.UrlFor("/upload"));
    request.method = "POST";
    request.body = MakeRefCounted<UploadBody>();
    request.body->AppendChunkedDataPipe(getter.Remote());
    auto client = std::make_unique<TestClient>();
    // The client's wait rechecks its condition when the client is woken. The messages to the
    // getter do not pass through the client, so they have to wake it explicitly or the wait below
    // might not notice them.
    getter.on_change =
        BindRepeating(&TestClient::Wake, Unretained(client.get()));
    std::unique_ptr<UrlLoader> loader =
        factory_->CreateLoaderAndStart(1, 0, std::move(request), client.get());
    // Both messages are awaited together, so the test does not depend on which of them the service
    // sends first.
    ASSERT_TRUE(client->WaitUntil([&] {
      return getter.producer.is_valid() && !getter.size_reply.is_null();
    }));
    for (const std::string& text : c.writes)
      getter.Write(text);
    // Closing the producer marks the end of the data. The size is reported after that, so the
    // service has to compare it with a stream that is already complete.
    getter.producer.Close();
    getter.ReportSize(c.size_status, c.size);
    ASSERT_TRUE(client->WaitForComplete());
    EXPECT_EQ(client->status.error_code, c.error)
        << NetErrorToString(client->status.error_code);
    if (c.error != kNetOk)
      continue;
    EXPECT_EQ(client->body, "streamed");
    LoopbackRequest seen = server.RequestLog().back();
    // The total is not known when the request starts, so the body goes out chunked instead of with
    // a Content-Length. This holds for the empty stream as well.
    EXPECT_EQ(seen.GetHeader("Transfer-Encoding"), "chunked");
    std::string sent;
    for (const std::string& text : c.writes)
      sent += text;
    EXPECT_EQ(seen.body, sent);
  }

  // A stream is the whole body or nothing.
  TestStreamGetter getter;
  ResourceRequestRecord mixed = Get(server.UrlFor("/upload"));
  mixed.method = "POST";
  mixed.body = MakeRefCounted<UploadBody>();
  // Plain bytes followed by a stream: the combination is refused, and since Fetch() waits for
  // completion, this also shows that the request does not hang on a getter that nobody answers.
  mixed.body->AppendBytes({'x'});
  mixed.body->AppendChunkedDataPipe(getter.Remote());
  EXPECT_EQ(Fetch(std::move(mixed))->status.error_code, kNetErrorFailed);
}

TEST_F(NetworkServiceTest, KeepAliveReusesOneConnection) {
  LoopbackServer server;
  server.AddRoute("/a", LoopbackRoute{.body = std::string(1024, 'a')});
  server.AddRoute("/closing",
                  LoopbackRoute{.body = "bye", .close_connection = true});
  ASSERT_TRUE(server.Start());
  // The fetches run one after another, each waiting for the body's end, so the connection is free
  // again when the next begins and a single one is enough for all five.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Fetch(server.UrlFor("/a"))->body.size(), 1024u);
  EXPECT_EQ(server.connection_count(), 1);
  for (const LoopbackRequest& request : server.RequestLog())
    EXPECT_EQ(request.connection_id, 1);
  // A server that closes makes the next request open a new connection.
  Fetch(server.UrlFor("/closing"));
  Fetch(server.UrlFor("/a"));
  EXPECT_EQ(server.connection_count(), 2);
}

TEST_F(NetworkServiceTest, Emulation) {
  LoopbackServer server;
  server.AddRoute("/a", LoopbackRoute{.body = std::string(64 * 1024, 'x')});
  server.AddRoute("/upload", LoopbackRoute{.body = "got it"});
  ASSERT_TRUE(server.Start());

  // Offline must fail the request by itself, before the server is contacted, although the loopback
  // server is up and could answer.
  context_->SetNetworkConditions({.offline = true});
  auto offline = Fetch(server.UrlFor("/a"));
  EXPECT_EQ(offline->events,
            (std::vector<std::string>{"complete ERR_INTERNET_DISCONNECTED"}));
  EXPECT_TRUE(server.RequestLog().empty());

  // Latency and caps slow requests down without changing what is sent or
  // received.
  context_->SetNetworkConditions({.latency = TimeDelta::FromMilliseconds(20),
                                  .download_bytes_per_second = 256 * 1024,
                                  .upload_bytes_per_second = 256 * 1024});
  // At 256 KiB per second the 64 KiB body takes about a quarter of a second, and the 32 KiB upload
  // below about an eighth. Only the content is checked, not the time, so a slow machine cannot
  // fail the test.
  EXPECT_EQ(Fetch(server.UrlFor("/a"))->body.size(), 64u * 1024);
  ResourceRequestRecord upload = Get(server.UrlFor("/upload"));
  upload.method = "POST";
  upload.body = MakeRefCounted<UploadBody>();
  upload.body->AppendBytes(std::vector<uint8_t>(32 * 1024, 'u'));
  EXPECT_EQ(Fetch(std::move(upload))->body, "got it");
  // Exactly the upload's size: throttling must neither drop a piece nor send one twice.
  EXPECT_EQ(server.received_body_bytes(), 32 * 1024);

  // Default conditions lift both the caps and the latency again for later requests of the same
  // context.
  context_->SetNetworkConditions({});
  EXPECT_EQ(Fetch(server.UrlFor("/a"))->status.error_code, kNetOk);
}

// Resolves from a fixed table and answers inside the call, as resolvers are allowed to. Each
// question is added to |asked_|, so a name served from the context's cache shows up as a missing
// entry.
class MapResolver : public HostResolver {
 public:
  explicit MapResolver(std::map<std::string, std::string> hosts,
                       std::vector<std::string>* asked)
      : hosts_(std::move(hosts)), asked_(asked) {}
  void Resolve(const std::string& host,
               const HostResolveParameters& parameters,
               ResolveCallback done) override {
    asked_->push_back(host);
    auto found = hosts_.find(host);
    if (found == hosts_.end())
      std::move(done).Run(kNetErrorNameNotResolved, {});
    else
      std::move(done).Run(kNetOk, {found->second});
  }

 private:
  std::map<std::string, std::string> hosts_;
  std::vector<std::string>* asked_;
};

// A TLS server that offers HTTP/2 gets it: answers come back with their
// status, headers and bodies, an upload arrives whole, and requests started
// together share the one connection, each on its own stream.
TEST_F(NetworkServiceTest, Http2OverTlsCarriesRequestsOnOneConnection) {
  TestCertificateAuthority authority;
  ASSERT_TRUE(
      context_->AddTrustedRootCertificates(authority.root_certificate_pem()));
  auto leaf = authority.IssueLeaf({"127.0.0.1"},
                                  TestCertificateAuthority::LeafKind::kValid);
  LoopbackServer server(LoopbackServer::Protocol::kHttps, leaf.certificate_pem,
                        leaf.private_key_pem);
  server.EnableHttp2();
  LoopbackRoute page;
  page.status = 203;
  page.headers = {{"Content-Type", "text/html"}, {"X-Kind", "page"}};
  page.body = "<p>over two</p>";
  server.AddRoute("/page", page);
  // Larger than a stream's first flow-control window (64 KiB).
  server.AddRoute("/large", LoopbackRoute{.body = std::string(300000, 'z')});
  server.AddRoute("/echo", LoopbackRoute{.body = "taken"});
  ASSERT_TRUE(server.Start());

  // Fetched alone and to its end first, so that a connection with HTTP/2 agreed on exists before
  // the three later requests start together. Otherwise they might each open one.
  auto first = Fetch(server.UrlFor("/page"));
  EXPECT_EQ(first->events,
            (std::vector<std::string>{"response 203", "complete OK"}));
  EXPECT_EQ(first->head.http_version, "HTTP/2");
  EXPECT_EQ(first->head.mime_type, "text/html");
  // HTTP/2 carries header names in lower case, so the route's X-Kind is looked for as "x-kind".
  bool has_kind = false;
  for (const auto& line : first->head.headers.lines())
    has_kind = has_kind || (line.name == "x-kind" && line.value == "page");
  EXPECT_TRUE(has_kind);
  EXPECT_EQ(first->body, "<p>over two</p>");

  ResourceRequestRecord post = Get(server.UrlFor("/echo"));
  post.method = "POST";
  post.body = MakeRefCounted<UploadBody>();
  // Bigger than HTTP/2's default flow-control window of 65,535 bytes, so the upload cannot go out
  // in one burst under that window and has to continue as the server grants more.
  const std::string upload(100000, 'u');
  post.body->AppendBytes(std::vector<uint8_t>(upload.begin(), upload.end()));
  // Started together: the connection the first request made carries them.
  std::vector<std::unique_ptr<TestClient>> clients;
  std::vector<std::unique_ptr<UrlLoader>> loaders;
  std::vector<ResourceRequestRecord> requests;
  requests.push_back(Get(server.UrlFor("/large")));
  requests.push_back(Get(server.UrlFor("/page?again")));
  requests.push_back(std::move(post));
  // All loaders are started before any client is waited for, which lets the streams overlap. The
  // clients are held by pointer, so their addresses stay valid for the loaders while the vector
  // grows.
  for (ResourceRequestRecord& request : requests) {
    clients.push_back(std::make_unique<TestClient>());
    loaders.push_back(factory_->CreateLoaderAndStart(
        static_cast<int32_t>(clients.size()), 0, std::move(request),
        clients.back().get()));
  }
  for (auto& client : clients) {
    ASSERT_TRUE(client->WaitUntil(
        [&] { return client->completed && client->body_closed; }));
    EXPECT_EQ(client->status.error_code, kNetOk);
    EXPECT_EQ(client->head.http_version, "HTTP/2");
  }
  EXPECT_EQ(clients[0]->body, std::string(300000, 'z'));
  EXPECT_EQ(clients[1]->body, "<p>over two</p>");
  EXPECT_EQ(clients[2]->body, "taken");

  std::vector<LoopbackRequest> log = server.RequestLog();
  // The first page plus the three started together. With all four on connection 1, four different
  // stream ids in the set mean one stream for each request.
  ASSERT_EQ(log.size(), 4u);
  std::set<int32_t> streams;
  for (const LoopbackRequest& request : log) {
    EXPECT_EQ(request.http_version, "HTTP/2");
    EXPECT_EQ(request.connection_id, 1);
    streams.insert(request.stream_id);
  }
  EXPECT_EQ(streams.size(), 4u);
  // The requests run side by side, so their order in the log is not fixed and the POST has to be
  // searched for.
  auto posted = std::find_if(log.begin(), log.end(), [](const auto& request) {
    return request.method == "POST";
  });
  ASSERT_NE(posted, log.end());
  EXPECT_EQ(posted->body, upload);
  EXPECT_EQ(posted->GetHeader("user-agent"), "VornelleTest/1");
  EXPECT_EQ(server.connection_count(), 1);
}

TEST_F(NetworkServiceTest, TheContextResolvesHostsAndCachesThem) {
  TestCertificateAuthority authority;
  ASSERT_TRUE(
      context_->AddTrustedRootCertificates(authority.root_certificate_pem()));
  auto leaf = authority.IssueLeaf({"site.test"},
                                  TestCertificateAuthority::LeafKind::kValid);
  LoopbackServer plain;
  LoopbackServer tls(LoopbackServer::Protocol::kHttps, leaf.certificate_pem,
                     leaf.private_key_pem);
  for (LoopbackServer* server : {&plain, &tls}) {
    server->AddRoute("/", LoopbackRoute{.body = "named"});
    ASSERT_TRUE(server->Start());
  }
  std::vector<std::string> asked;
  context_->SetHostResolver(std::make_unique<MapResolver>(
      std::map<std::string, std::string>{{"site.test", "127.0.0.1"}}, &asked));

  EXPECT_EQ(Fetch(plain.UrlFor("site.test", "/"))->body, "named");
  EXPECT_EQ(Fetch(tls.UrlFor("site.test", "/"))->body, "named");
  // Two servers on different ports, yet one question: the cache goes by host name alone.
  EXPECT_EQ(asked, std::vector<std::string>{"site.test"});
  EXPECT_EQ(plain.RequestLog()[0].GetHeader("Host"),
            "site.test:" + std::to_string(plain.port()));
  context_->ClearHostCache();
  EXPECT_EQ(Fetch(plain.UrlFor("site.test", "/"))->body, "named");
  // Clearing the cache makes the same name be asked for a second time. The failing lookup further
  // down comes after this check and so does not disturb the count.
  EXPECT_EQ(asked.size(), 2u);

  EXPECT_EQ(Fetch(plain.UrlFor("elsewhere.test", "/"))->status.error_code,
            kNetErrorNameNotResolved);
}

TEST_F(NetworkServiceTest, FixedProxyAndBypassList) {
  LoopbackServer proxy;
  proxy.AddRoute("/via", LoopbackRoute{.body = "from the proxy"});
  ASSERT_TRUE(proxy.Start());
  LoopbackServer direct;
  direct.AddRoute("/via", LoopbackRoute{.body = "direct"});
  ASSERT_TRUE(direct.Start());

  NetworkContextParamsRecord params;
  params.proxy.mode = ProxySettings::Mode::kFixedServers;
  params.proxy.servers = "http://127.0.0.1:" + std::to_string(proxy.port());
  params.proxy.bypass_list = {"127.0.0.1"};
  // A second context, since the proxy settings are given at creation. |factory_| is pointed at it
  // so that Fetch() uses it, and the local handle keeps the context alive until the test ends.
  auto context = service_.CreateNetworkContext(params);
  factory_ = context->CreateUrlLoaderFactory({});

  auto proxied = Fetch("http://far.test/via");
  EXPECT_EQ(proxied->body, "from the proxy");
  EXPECT_TRUE(proxied->head.was_fetched_via_proxy);
  ASSERT_EQ(proxy.RequestLog().size(), 1u);
  // A proxy for plain http gets the whole URL as the target. That name exists nowhere, so the
  // answer also shows that the request was served by the proxy itself.
  EXPECT_EQ(proxy.RequestLog()[0].target, "http://far.test/via");

  auto bypassed = Fetch(direct.UrlFor("/via"));
  EXPECT_EQ(bypassed->body, "direct");
  EXPECT_FALSE(bypassed->head.was_fetched_via_proxy);
  EXPECT_EQ(proxy.RequestLog().size(), 1u);
}

// Hands out one constant cookie line and writes down what it is given to store. An entry reads
// "<url> <line>", followed by " @<seconds>" when the server's time is known, so one string shows
// which response a cookie came from.
class FixedCookies : public CookieAccessDelegate {
 public:
  explicit FixedCookies(std::vector<std::string>* stored) : stored_(stored) {}
  std::string GetCookieLine(const CookieRequestContext& request) override {
    return "session=abc";
  }
  void SetCookieLines(const CookieRequestContext& request,
                      const std::vector<std::string>& lines,
                      Time server_time) override {
    for (const std::string& line : lines) {
      stored_->push_back(request.url.spec() + " " + line +
                         (server_time.is_null()
                              ? std::string()
                              : " @" + std::to_string(server_time.ToTimeT())));
    }
  }

 private:
  std::vector<std::string>* stored_;
};

TEST_F(NetworkServiceTest, CookiesGoThroughTheContextsDelegate) {
  LoopbackServer server;
  server.AddRoute("/set",
                  LoopbackRoute{.headers = {{"Set-Cookie", "a=1; Path=/"},
                                            {"Set-Cookie", "b=2"}},
                                .body = "set"});
  server.AddRoute(
      "/redirect-set",
      LoopbackRoute{.status = 302,
                    .headers = {{"Location", "/set"},
                                {"Date", "Sun, 06 Nov 1994 08:49:37 GMT"},
                                {"Set-Cookie", "r=1"}}});
  ASSERT_TRUE(server.Start());

  // The default delegate keeps nothing and sends nothing.
  Fetch(server.UrlFor("/set"));
  EXPECT_EQ(server.RequestLog()[0].GetHeader("Cookie"), "");

  std::vector<std::string> stored;
  context_->SetCookieAccessDelegate(std::make_unique<FixedCookies>(&stored));
  Fetch(server.UrlFor("/redirect-set"));
  EXPECT_EQ(server.RequestLog()[1].GetHeader("Cookie"), "session=abc");
  // The cookie set by the redirect is stored under the redirect's own URL and before those of the
  // page it leads to. Its Date header becomes 784111777 seconds since 1970; the /set response
  // yields no server time, so its entries have no suffix. The two Set-Cookie lines stay apart.
  EXPECT_EQ(stored, (std::vector<std::string>{
                        server.UrlFor("/redirect-set") + " r=1 @784111777",
                        server.UrlFor("/set") + " a=1; Path=/",
                        server.UrlFor("/set") + " b=2"}));

  stored.clear();
  ResourceRequestRecord omit = Get(server.UrlFor("/set"));
  // Omitting credentials works in both directions: no Cookie header is sent, and the Set-Cookie
  // lines of the answer do not reach the delegate.
  omit.credentials_mode = CredentialsMode::kOmit;
  Fetch(std::move(omit));
  EXPECT_EQ(server.RequestLog().back().GetHeader("Cookie"), "");
  EXPECT_TRUE(stored.empty());
}

TEST_F(NetworkServiceTest, ARecreatedContextFailsOldRequestsAndServesNewOnes) {
  LoopbackServer server;
  server.AddRoute("/a", LoopbackRoute{.body = "fine"});
  server.AddRoute("/slow", LoopbackRoute{.body = std::string(3000, 's'),
                                         .slow_piece_bytes = 1000,
                                         .slow_pause_ms = 50});
  ASSERT_TRUE(server.Start());

  // A request in flight when the context goes ends with ERR_ABORTED.
  auto in_flight = std::make_unique<TestClient>();
  std::unique_ptr<UrlLoader> loader = factory_->CreateLoaderAndStart(
      1, 0, Get(server.UrlFor("/slow")), in_flight.get());
  ASSERT_TRUE(
      in_flight->WaitUntil([&] { return in_flight->head.status_code != 0; }));
  // The head has arrived but the body, three pieces with 50 ms pauses, has not, so the context
  // goes away in the middle of a transfer. The loader is still held, which is why the client has
  // to be told how the request ended.
  context_.reset();
  ASSERT_TRUE(in_flight->WaitForComplete());
  EXPECT_EQ(in_flight->status.error_code, kNetErrorAborted);

  // The old factory fails cleanly while the context is re-created...
  auto during = Fetch(server.UrlFor("/a"));
  EXPECT_EQ(during->events, (std::vector<std::string>{"complete ERR_FAILED"}));
  context_ = service_.CreateNetworkContext({});
  // A new context does not revive the old factory, which stays tied to the one it was made from.
  // Callers have to ask the new context for a factory, as the next lines do.
  EXPECT_EQ(Fetch(server.UrlFor("/a"))->status.error_code, kNetErrorFailed);
  // ...and the new context's factory works.
  factory_ = context_->CreateUrlLoaderFactory({});
  EXPECT_EQ(Fetch(server.UrlFor("/a"))->body, "fine");
}

TEST_F(NetworkServiceTest, StoppingTheServiceEndsEveryRequestOnItsThread) {
  LoopbackServer server;
  server.AddRoute("/slow", LoopbackRoute{.body = std::string(3000, 's'),
                                         .slow_piece_bytes = 1000,
                                         .slow_pause_ms = 50});
  ASSERT_TRUE(server.Start());
  auto client = std::make_unique<TestClient>();
  std::unique_ptr<UrlLoader> loader = factory_->CreateLoaderAndStart(
      1, 0, Get(server.UrlFor("/slow")), client.get());
  ASSERT_TRUE(client->WaitUntil([&] { return client->head.status_code != 0; }));
  // Stops the service with the body still arriving. The completion has to reach the client on this
  // thread even though it is awaited only after Stop() has returned.
  service_.Stop();
  ASSERT_TRUE(client->WaitForComplete());
  EXPECT_EQ(client->status.error_code, kNetErrorAborted);
  // Requests after the stop fail at once.
  auto late = Fetch(server.UrlFor("/slow"));
  // The point is that Fetch() returns at all: a request made after the stop must be completed with
  // an error and not left waiting. Which error it gets is deliberately left open.
  EXPECT_TRUE(late->completed);
  EXPECT_NE(late->status.error_code, kNetOk);
}

}  // namespace
}  // namespace engine

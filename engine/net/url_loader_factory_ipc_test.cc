// A URL loader factory across a pipe: what a child's requests become in the
// loading process, and what that process refuses.
#include "engine/net/url_loader_factory_ipc.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "engine/ipc/channel.h"
#include "engine/ipc/data_pipe.h"
#include "engine/net/net_errors.h"
#include "engine/net/test/test_url_loader_client.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::TestClient;

// Serves requests when the test says so, and remembers them.
class RecordingFactory : public UrlLoaderFactory {
 public:
  // All loaders write into the factory's own `destroyed` and `follows`, so a test can read what
  // happened after the loader itself is gone. The pointers are not owned: the factory has to
  // outlive the loaders it made.
  class Loader : public UrlLoader {
   public:
    Loader(int* destroyed, std::vector<FollowRedirectParams>* follows)
        : destroyed_(destroyed), follows_(follows) {}
    ~Loader() override { ++*destroyed_; }
    // Keeps a copy of the follow-up. An empty list therefore shows that a refused follow-up
    // stopped before the loader.
    void FollowRedirect(const FollowRedirectParams& params) override {
      follows_->push_back(params);
    }
    void SetPriority(RequestPriority, int32_t) override {}
    void PauseReadingBodyFromNet() override {}
    void ResumeReadingBodyFromNet() override {}

   private:
    int* const destroyed_;
    std::vector<FollowRedirectParams>* const follows_;
  };

  // Starts nothing: the request stays open until a test drives its client. Request and client are
  // stored in the same call, so index i in `requests` and `clients` means the same load, and
  // waiting for either list to grow is enough.
  std::unique_ptr<UrlLoader> CreateLoaderAndStart(
      int32_t,
      uint32_t,
      ResourceRequestRecord request,
      UrlLoaderClient* client) override {
    requests.push_back(std::move(request));
    clients.push_back(client);
    return std::make_unique<Loader>(&destroyed, &follows);
  }
  // Hands out the same object, so requests made through a clone land in the same lists.
  scoped_refptr<UrlLoaderFactory> Clone() override { return this; }

  // Answers request `index` with 200 and `body`.
  void Answer(size_t index, const std::string& body) {
    std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe(4096);
    ASSERT_TRUE(pipe);
    size_t written = 0;
    ASSERT_EQ(pipe->producer.Write(
                  {reinterpret_cast<const uint8_t*>(body.data()), body.size()},
                  &written),
              ipc::DataPipeResult::kOk);
    // Closing the writing end marks the end of the body. The bytes already written stay readable,
    // so the consumer gets "served" and then the end instead of waiting for more.
    pipe->producer.Close();
    LoaderResponseHead head;
    head.status_code = 200;
    head.headers.AddHeader("X-Served", "yes");
    clients[index]->OnReceiveResponse(std::move(head),
                                      std::move(pipe->consumer));
    clients[index]->OnComplete(LoadCompletionStatus());
  }

  std::vector<ResourceRequestRecord> requests;
  // Borrowed pointers: a test may call one only while its request is still running.
  std::vector<UrlLoaderClient*> clients;
  std::vector<FollowRedirectParams> follows;
  int destroyed = 0;

 private:
  ~RecordingFactory() override = default;
};

// Both ends of the pipe live on the test's one thread, so running a single loop moves messages in
// both directions. The fixture's receiver routes http and https to the same recorder; tests that
// need other routes build their own receiver.
class UrlLoaderFactoryIpcTest : public testing::Test {
 protected:
  void SetUp() override {
    // Collects bad-message reports as text, so a test can tell a request that merely failed (no
    // report) from one that cut the child off (one report).
    ipc::SetBadMessageObserverForTesting(BindRepeating(
        [](std::vector<std::string>* reports, const std::string& report) {
          reports->push_back(report);
        },
        Unretained(&reports_)));
    auto [host_end, child_end] = ipc::ScopedEndpoint::CreatePair();
    receiver_ = std::make_unique<UrlLoaderFactoryReceiver>(
        ipc::PendingReceiver<UrlLoaderFactoryInterface>(std::move(host_end)),
        /*process_id=*/7,
        UrlLoaderFactoryRoutes{{"http", network_}, {"https", network_}});
    child_end_ = std::move(child_end);
  }
  // The observer holds a bare pointer to `reports_`, so it has to be removed before the fixture's
  // members are destroyed.
  void TearDown() override { ipc::SetBadMessageObserverForTesting({}); }

  // Moves the fixture's child end into the factory, so it can be called once per test.
  scoped_refptr<RemoteUrlLoaderFactory> ChildFactory() {
    return MakeRefCounted<RemoteUrlLoaderFactory>(
        ipc::PendingRemote<UrlLoaderFactoryInterface>(std::move(child_end_)));
  }

  // Runs the loop until `done` or the deadline.
  bool WaitUntil(const std::function<bool()>& done) {
    // This client loads nothing; it only lends its wait loop. Each poll drains the pending tasks
    // before asking `done`, so the condition sees the messages already delivered. The result is
    // false at the deadline, which is why callers wrap it in ASSERT_TRUE.
    TestClient waiter;
    return waiter.WaitUntil([&] {
      RunLoop().RunUntilIdle();
      return done();
    });
  }

  // Declared first, so it exists before the pipes and factories below and is destroyed after them.
  test::TaskEnvironment task_environment_{
      test::TaskEnvironment::MainThreadType::kIO};
  scoped_refptr<RecordingFactory> network_ = MakeRefCounted<RecordingFactory>();
  std::unique_ptr<UrlLoaderFactoryReceiver> receiver_;
  ipc::ScopedEndpoint child_end_;
  std::vector<std::string> reports_;
};

TEST_F(UrlLoaderFactoryIpcTest, ChildRequestsReachTheirSchemesRouteOnly) {
  scoped_refptr<RemoteUrlLoaderFactory> factory = ChildFactory();
  ResourceRequestRecord request;
  request.method = "POST";
  request.url = CanonicalUrl("http://a.test/path?q=1");
  // A child cannot choose whose cookies the request carries.
  request.site_for_cookies = CanonicalUrl("https://bank.test/");
  request.headers.SetHeader("X-Child", "1");
  request.body = MakeRefCounted<UploadBody>();
  request.body->AppendBytes({'h', 'i'});
  request.credentials_mode = CredentialsMode::kOmit;
  TestClient client;
  std::unique_ptr<UrlLoader> loader =
      factory->CreateLoaderAndStart(3, 0, request, &client);
  ASSERT_TRUE(WaitUntil([&] { return network_->requests.size() == 1; }));
  // A reference into the vector, valid as long as no further request is recorded. The refused
  // requests further down add none.
  const ResourceRequestRecord& seen = network_->requests[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.url.spec(), "http://a.test/path?q=1");
  // The child asked for bank.test, yet the record carries the request's own URL.
  EXPECT_EQ(seen.site_for_cookies.spec(), "http://a.test/path?q=1");
  EXPECT_EQ(seen.headers.GetHeader("X-Child"), "1");
  EXPECT_EQ(seen.credentials_mode, CredentialsMode::kOmit);
  ASSERT_TRUE(seen.body);
  ASSERT_EQ(seen.body->elements().size(), 1u);
  EXPECT_EQ(std::get<UploadBytes>(seen.body->elements()[0]).bytes,
            (std::vector<uint8_t>{'h', 'i'}));

  network_->Answer(0, "served");
  ASSERT_TRUE(client.WaitForComplete());
  EXPECT_EQ(client.events,
            (std::vector<std::string>{"response 200", "complete OK"}));
  EXPECT_EQ(client.body, "served");
  // One line means that the head crossed the pipe with X-Served and nothing added to it.
  ASSERT_EQ(client.head.headers.lines().size(), 1u);
  EXPECT_EQ(client.head.headers.lines()[0].value, "yes");

  // Schemes without a route are refused there, and never reach a factory.
  for (const char* url : {"file:///etc/passwd", "data:,x", "custom://x/"}) {
    SCOPED_TRACE(url);
    ResourceRequestRecord refused;
    refused.url = CanonicalUrl(url);
    TestClient refused_client;
    std::unique_ptr<UrlLoader> refused_loader =
        factory->CreateLoaderAndStart(4, 0, refused, &refused_client);
    ASSERT_TRUE(refused_client.WaitForComplete());
    EXPECT_EQ(refused_client.status.error_code, kNetErrorDisallowedUrlScheme);
  }
  // Still the one POST from above: the three refused requests were answered without touching the
  // recorder. They were well formed, so they leave no bad-message report either.
  EXPECT_EQ(network_->requests.size(), 1u);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(UrlLoaderFactoryIpcTest, DroppingTheChildsLoaderCancelsTheRequest) {
  scoped_refptr<RemoteUrlLoaderFactory> factory = ChildFactory();
  ResourceRequestRecord request;
  request.url = CanonicalUrl("https://a.test/");
  // Declared before the loader, so it is destroyed after it: the loader works with a bare pointer
  // to its client.
  TestClient client;
  std::unique_ptr<UrlLoader> loader =
      factory->CreateLoaderAndStart(1, 0, request, &client);
  // The request has to be running on the far side first; otherwise there would be no network
  // loader whose destruction could be counted.
  ASSERT_TRUE(WaitUntil([&] { return network_->requests.size() == 1; }));
  loader.reset();
  ASSERT_TRUE(WaitUntil([&] { return network_->destroyed == 1; }));
  // The child gave the request up itself, so its client hears nothing, not even an error.
  EXPECT_TRUE(client.events.empty());
  // Polled rather than checked at once, so the test does not depend on the receiver dropping its
  // entry in the same task that destroys the network loader.
  EXPECT_TRUE(
      WaitUntil([&] { return receiver_->loader_count_for_testing() == 0; }));
}

TEST_F(UrlLoaderFactoryIpcTest, RunningRequestsFailWhenTheLoadingSideGoes) {
  scoped_refptr<RemoteUrlLoaderFactory> factory = ChildFactory();
  ResourceRequestRecord request;
  request.url = CanonicalUrl("http://a.test/");
  TestClient client;
  std::unique_ptr<UrlLoader> loader =
      factory->CreateLoaderAndStart(1, 0, request, &client);
  ASSERT_TRUE(WaitUntil([&] { return network_->requests.size() == 1; }));
  // Destroying the receiver stands in for the loading process going away while the request is
  // unanswered.
  receiver_.reset();
  ASSERT_TRUE(client.WaitForComplete());
  EXPECT_EQ(client.events, (std::vector<std::string>{"complete ERR_FAILED"}));
  // A request made afterwards fails the same way.
  TestClient later;
  // The factory object outlives its pipe. It still returns from the call, and the failure arrives
  // through the client.
  std::unique_ptr<UrlLoader> later_loader =
      factory->CreateLoaderAndStart(2, 0, request, &later);
  ASSERT_TRUE(later.WaitForComplete());
  EXPECT_EQ(later.status.error_code, kNetErrorFailed);
}

TEST_F(UrlLoaderFactoryIpcTest, RoutesAreMadeForTheFirstRequest) {
  int made = 0;
  auto [host_end, child_end] = ipc::ScopedEndpoint::CreatePair();
  // A second receiver with its own pipe. `made` is declared before it because the bound callback
  // keeps a bare pointer to the counter.
  UrlLoaderFactoryReceiver receiver(
      ipc::PendingReceiver<UrlLoaderFactoryInterface>(std::move(host_end)),
      /*process_id=*/8,
      BindOnce(
          [](int* made, scoped_refptr<RecordingFactory> network) {
            ++*made;
            // https cannot be served any more (its factory is gone).
            return UrlLoaderFactoryRoutes{{"http", network},
                                          {"https", nullptr}};
          },
          Unretained(&made), network_));
  auto factory = MakeRefCounted<RemoteUrlLoaderFactory>(
      ipc::PendingRemote<UrlLoaderFactoryInterface>(std::move(child_end)));
  // Lets the new pipe settle, so the zero below shows that binding alone does not make the routes.
  RunLoop().RunUntilIdle();
  EXPECT_EQ(made, 0);

  // Two different misses: https has an entry whose factory is null and gives ERR_FAILED, while ftp
  // has no entry at all and gives the disallowed-scheme error.
  const struct {
    const char* url;
    int error;
  } cases[] = {
      {"https://a.test/", kNetErrorFailed},
      {"ftp://a.test/", kNetErrorDisallowedUrlScheme},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    ResourceRequestRecord request;
    request.url = CanonicalUrl(c.url);
    TestClient client;
    std::unique_ptr<UrlLoader> loader =
        factory->CreateLoaderAndStart(1, 0, request, &client);
    ASSERT_TRUE(client.WaitForComplete());
    EXPECT_EQ(client.status.error_code, c.error);
  }
  ResourceRequestRecord request;
  request.url = CanonicalUrl("http://a.test/");
  TestClient client;
  std::unique_ptr<UrlLoader> loader =
      factory->CreateLoaderAndStart(1, 0, request, &client);
  ASSERT_TRUE(WaitUntil([&] { return network_->requests.size() == 1; }));
  // Three requests came in (https, ftp, http) and the callback ran once: the first made the
  // routes, even though it failed itself, and the later ones reused them.
  EXPECT_EQ(made, 1);
}

// A child that does not go through its net module: records it never sends
// are bad messages, which cut it off before any factory sees them.
TEST_F(UrlLoaderFactoryIpcTest, ForgedRequestsCutTheChildOff) {
  // Each case spoils one thing in a request that is otherwise complete. `report` is a part of the
  // expected message, not its full text.
  struct Case {
    const char* name;
    void (*forge)(WireCreateLoaderParams* params);
    const char* report;
  };
  const Case cases[] = {
      {"header name with a space",
       [](WireCreateLoaderParams* p) {
         p->request.headers.push_back({"a b", "x"});
       },
       "invalid header"},
      {"header value splitting the request",
       [](WireCreateLoaderParams* p) {
         // The CR LF would end this header line early and make the rest a Host header of its own.
         p->request.headers.push_back({"X-Ok", "1\r\nHost: other.test"});
       },
       "invalid header"},
      {"header value with NUL",
       [](WireCreateLoaderParams* p) {
         // The length is given because a plain literal would stop at the NUL and yield "a", a
         // harmless value.
         p->request.headers.push_back({"X-Ok", std::string("a\0b", 3)});
       },
       "invalid header"},
      {"invalid URL",
       [](WireCreateLoaderParams* p) { p->request.url = "not a url"; },
       "invalid URL"},
      {"a body naming a file",
       [](WireCreateLoaderParams* p) {
         p->request.has_body = true;
         WireBodyElement element;
         element.kind = WireBodyElementKind::kFile;
         element.file_path = "/etc/shadow";
         p->request.body.push_back(std::move(element));
       },
       "naming a file"},
      {"a stream element without its getter",
       [](WireCreateLoaderParams* p) {
         p->request.has_body = true;
         WireBodyElement element;
         // `stream` keeps its default, unbound remote, so the element promises a stream that
         // nothing can supply.
         element.kind = WireBodyElementKind::kStream;
         p->request.body.push_back(std::move(element));
       },
       "without a getter"},
      {"no client pipe",
       [](WireCreateLoaderParams* p) {
         p->client = ipc::PendingRemote<UrlLoaderClientInterface>();
       },
       "without its loader or client"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is shared by all cases, and each expects exactly one report.
    reports_.clear();
    auto [host_end, child_end] = ipc::ScopedEndpoint::CreatePair();
    // Every case needs a fresh receiver and pipe, since the previous case ended with its pipe cut
    // off.
    UrlLoaderFactoryReceiver receiver(
        ipc::PendingReceiver<UrlLoaderFactoryInterface>(std::move(host_end)),
        /*process_id=*/9, UrlLoaderFactoryRoutes{{"http", network_}});
    // A bare remote sends the wire record as it stands, which allows values the ordinary child
    // factory is not meant to produce.
    ipc::Remote<UrlLoaderFactoryInterface> forger(
        ipc::PendingRemote<UrlLoaderFactoryInterface>(std::move(child_end)));
    bool cut_off = false;
    forger.set_disconnect_handler(
        BindOnce([](bool* cut) { *cut = true; }, Unretained(&cut_off)));
    WireCreateLoaderParams params;
    params.request.method = "GET";
    params.request.url = "http://a.test/";
    // The unused ends stay in scope, so neither pipe looks closed and the forged field is the only
    // thing wrong.
    auto [loader_end, loader_peer] = ipc::ScopedEndpoint::CreatePair();
    auto [client_end, client_peer] = ipc::ScopedEndpoint::CreatePair();
    params.loader =
        ipc::PendingReceiver<UrlLoaderInterface>(std::move(loader_peer));
    params.client =
        ipc::PendingRemote<UrlLoaderClientInterface>(std::move(client_peer));
    // Runs after the valid fields are filled in, so a case can also take one away, as the one
    // without a client pipe does.
    c.forge(&params);
    forger.Send<UrlLoaderFactoryCreateLoader>(std::move(params));
    ASSERT_TRUE(WaitUntil([&] { return cut_off; }));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find(c.report), std::string::npos) << reports_[0];
    EXPECT_TRUE(network_->requests.empty());
    EXPECT_EQ(receiver.loader_count_for_testing(), 0u);
  }
}

// A redirect waits for the child's follow-up; one whose headers the checks
// refuse cuts the child off instead of reaching the loader.
TEST_F(UrlLoaderFactoryIpcTest, RedirectFollowUpsAreChecked) {
  for (bool forged : {false, true}) {
    SCOPED_TRACE(forged ? "forged follow-up" : "honest follow-up");
    reports_.clear();
    // The honest pass runs first and leaves one follow-up behind; without this the forged pass
    // would find it and fail its check for an empty list.
    network_->follows.clear();
    auto [host_end, child_end] = ipc::ScopedEndpoint::CreatePair();
    UrlLoaderFactoryReceiver receiver(
        ipc::PendingReceiver<UrlLoaderFactoryInterface>(std::move(host_end)),
        /*process_id=*/10, UrlLoaderFactoryRoutes{{"http", network_}});
    ipc::Remote<UrlLoaderFactoryInterface> child(
        ipc::PendingRemote<UrlLoaderFactoryInterface>(std::move(child_end)));
    ipc::Remote<UrlLoaderInterface> loader;
    ipc::Receiver<UrlLoaderClientInterface> client;
    int redirects = 0;
    client.On<UrlLoaderClientRedirect>(
        BindRepeating([](int* redirects, WireRedirectParams) { ++*redirects; },
                      Unretained(&redirects)));
    WireCreateLoaderParams params;
    params.request.method = "GET";
    params.request.url = "http://a.test/";
    params.loader = loader.BindNewPipeAndPassReceiver();
    params.client = client.BindNewPipeAndPassRemote();
    // In one process the report closes the loader's pipe; across processes
    // it cuts the whole channel.
    bool cut_off = false;
    loader.set_disconnect_handler(
        BindOnce([](bool* cut) { *cut = true; }, Unretained(&cut_off)));
    child.Send<UrlLoaderFactoryCreateLoader>(std::move(params));
    // `clients` is not cleared between passes, so the new entry's index is the size before the
    // loop runs: 0 in the first pass, 1 in the second. Sending does not deliver the message yet;
    // WaitUntil does.
    size_t index = network_->clients.size();
    ASSERT_TRUE(WaitUntil([&] { return network_->clients.size() > index; }));
    UrlRedirectRecord redirect;
    redirect.new_url = CanonicalUrl("http://a.test/next");
    redirect.status_code = 302;
    network_->clients[index]->OnReceiveRedirect(redirect, LoaderResponseHead());
    // The child answers only after the redirect has crossed the pipe, as a real client would.
    ASSERT_TRUE(WaitUntil([&] { return redirects == 1; }));
    WireFollowRedirectParams follow;
    // The forged value would turn one header into two, X-Next and X-Smuggled.
    follow.modified_headers.push_back(
        {"X-Next", forged ? "1\r\nX-Smuggled: 2" : "1"});
    loader.Send<UrlLoaderFollowRedirect>(std::move(follow));
    if (forged) {
      ASSERT_TRUE(WaitUntil([&] { return cut_off; }));
      ASSERT_EQ(reports_.size(), 1u);
      EXPECT_NE(reports_[0].find("redirect follow-up"), std::string::npos);
      // The report alone would not prove this: the follow-up must also not have reached the
      // network loader.
      EXPECT_TRUE(network_->follows.empty());
    } else {
      ASSERT_TRUE(WaitUntil([&] { return network_->follows.size() == 1; }));
      EXPECT_EQ(network_->follows[0].modified_headers.GetHeader("X-Next"), "1");
      EXPECT_TRUE(reports_.empty());
    }
  }
}

}  // namespace
}  // namespace engine

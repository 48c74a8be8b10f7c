// Web sockets of the network service against loopback servers: the
// handshake on the wire, messages both ways, the closing handshake from
// either side, and every way a server or a caller can get it wrong.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/test/run_loop_deadline.h"
#include "engine/base/test/task_environment.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/network_service.h"
#include "engine/net/test/loopback_server.h"
#include "engine/net/test/test_certificate_authority.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::LoopbackRoute;
using test::LoopbackServer;
using test::LoopbackWebSocket;
using test::LoopbackWebSocketFrame;
using test::TestCertificateAuthority;

// Opens sockets through a NetworkContextHandle and compares what the caller heard with what a
// loopback server logged. The fixture starts the service and a context; a test adds its routes,
// starts the server, and creates a socket with a RecordingClient. Callbacks append to that
// client's lists and quit the run loop turn that WaitUntil is sitting in, so a test sleeps until
// its condition holds or the deadline passes. Scripted verifier, handshake and cookie classes
// stand in for the embedder's decisions. Server logs accumulate over a server's life, so tests
// that reuse one server count entries or compare against an earlier size.
constexpr TimeDelta kDeadline = TimeDelta::FromSeconds(30);

// One message as the client heard it. The defaulted comparison covers type and data, so a text
// message that came back as binary with the same bytes counts as a difference.
struct Received {
  WebSocketMessageType type;
  std::string data;
  bool operator==(const Received&) const = default;
};

// Records what its WebSocket tells it and wakes the test on each call.
class RecordingClient : public WebSocketClient {
 public:
  // The event text ends in the protocol, so a socket that negotiated none records "established "
  // with a trailing space, which the expectations spell out.
  void OnConnectionEstablished(
      const std::string& selected_protocol,
      const std::string& extensions,
      const WebSocketHandshakeResponseRecord& response) override {
    events.push_back("established " + selected_protocol);
    protocol = selected_protocol;
    // The parameter hides the field of the same name, so the field has to be reached through this.
    this->extensions = extensions;
    this->response = response;
    established = true;
    Wake();
  }
  // Messages go in their own list and leave no trace in events, so an exact match on events stays
  // valid however many messages arrive.
  void OnMessage(WebSocketMessageType type, std::string data) override {
    messages.push_back({type, std::move(data)});
    Wake();
  }
  void OnClosingHandshake() override {
    events.push_back("closing");
    Wake();
  }
  // Records for example "failure ERR_INVALID_RESPONSE 101". The free-form message is kept apart in
  // failure_message, so the event strings depend only on the error and the response code.
  void OnFailure(const std::string& message,
                 int net_error,
                 int response_code) override {
    events.push_back("failure " + NetErrorToString(net_error) + " " +
                     std::to_string(response_code));
    failure_message = message;
    Wake();
  }
  // Records for example "drop clean 1000 bye". An empty reason leaves the space after the code, as
  // in "drop unclean 1006 ". Setting dropped is what ends WaitForEnd, and it also releases
  // WaitForOpen when a handshake fails.
  void OnDropChannel(bool was_clean,
                     uint16_t code,
                     const std::string& reason) override {
    events.push_back(std::string("drop ") +
                     (was_clean ? "clean " : "unclean ") +
                     std::to_string(code) + " " + reason);
    dropped = true;
    Wake();
  }
  // Reports are added up, so a test compares the sum with the bytes it sent and does not depend on
  // how many reports they came in.
  void OnSendDataDrained(uint64_t bytes) override {
    drained += bytes;
    Wake();
  }

  // Runs the loop until done() holds. The condition is tested before the first turn, so one that
  // is already true returns at once. Each wake only ends the current turn and the condition is
  // then tested again, so unrelated callbacks do no harm. Returns false when the deadline passes
  // first.
  bool WaitUntil(const std::function<bool()>& done) {
    // One end time covers the whole wait; a steady trickle of wakes cannot extend it.
    TimeTicks end = TimeTicks::Now() + kDeadline;
    while (!done()) {
      if (TimeTicks::Now() > end)
        return false;
      // A fresh loop for each turn, with wake_ pointed at it before it runs, so that a callback
      // arriving during the turn quits this loop and not an earlier one.
      RunLoop loop;
      wake_ = loop.QuitClosure();
      // On a timeout the condition gets one last look, so a change that came without a wake still
      // counts.
      if (!test::RunLoopUntilQuitOrDeadline(loop, end - TimeTicks::Now()))
        return done();
    }
    return true;
  }
  // Waits for the drop and not for the failure, because a failing connection reports both and the
  // tests compare the two events together.
  bool WaitForEnd() {
    return WaitUntil([this] { return dropped; });
  }
  // A drop ends the wait too, so a refused handshake returns false right away without using up the
  // deadline.
  bool WaitForOpen() {
    return WaitUntil([this] { return established || dropped; }) && established;
  }

  // Handshake, closing, failure and drop notices in order of arrival. Messages and drained byte
  // counts are kept in the fields below.
  std::vector<std::string> events;
  std::vector<Received> messages;
  std::string protocol;
  std::string extensions;
  WebSocketHandshakeResponseRecord response;
  std::string failure_message;
  uint64_t drained = 0;
  bool established = false;
  bool dropped = false;

  // Ends the current wait's loop turn, for conditions other objects change.
  void Wake() {
    // The closure is empty until the first wait, and a callback may come before that.
    if (wake_)
      wake_.Run();
  }

 private:
  // Quits the loop of the latest turn in WaitUntil, which replaces it on every pass.
  RepeatingClosure wake_;
};

// Sets the URL and the offered protocols and leaves the rest of the record at its defaults; tests
// change further fields, such as origin or max_message_size, on the returned copy.
WebSocketRequestRecord Request(const std::string& url,
                               std::vector<std::string> protocols = {}) {
  WebSocketRequestRecord request;
  request.url = CanonicalUrl(url);
  request.requested_protocols = std::move(protocols);
  return request;
}

// "ws://127.0.0.1:<port><path>" (wss for TLS).
std::string WsUrl(const LoopbackServer& server, const std::string& path) {
  std::string url = server.UrlFor(path);
  return "ws" + url.substr(4);
}

// With no argument the route accepts the handshake and echoes messages. Tests override single
// fields of the socket to script a departure from that.
LoopbackRoute WebSocketRoute(LoopbackWebSocket socket = {}) {
  LoopbackRoute route;
  route.websocket = std::move(socket);
  return route;
}

class WebSocketTest : public testing::Test {
 protected:
  // The service has to be running before a context is made from it. The user agent set here is the
  // value the handshake tests look for on the wire.
  void SetUp() override {
    ASSERT_TRUE(service_.Start());
    NetworkContextParamsRecord params;
    params.user_agent = "VornelleTest/1";
    context_ = service_.CreateNetworkContext(params);
    ASSERT_TRUE(context_);
  }

  // Declared first so that it is built before the service and context and destroyed after them;
  // the context in turn goes before the service that made it.
  test::TaskEnvironment task_environment_{
      test::TaskEnvironment::MainThreadType::kIO};
  NetworkService service_;
  std::unique_ptr<NetworkContextHandle> context_;
};

TEST_F(WebSocketTest, EchoesMessagesOfEverySizeOverPlainAndTls) {
  TestCertificateAuthority authority;
  auto leaf = authority.IssueLeaf({"127.0.0.1"},
                                  TestCertificateAuthority::LeafKind::kValid);
  ASSERT_TRUE(
      context_->AddTrustedRootCertificates(authority.root_certificate_pem()));
  LoopbackServer plain;
  LoopbackServer tls(LoopbackServer::Protocol::kHttps, leaf.certificate_pem,
                     leaf.private_key_pem);
  // The server pings first, and sends its echoes in 16 KiB fragments.
  LoopbackWebSocket echo{
      .after_handshake = LoopbackWebSocketFrame(0x89, "heartbeat"),
      .echo_fragment_bytes = 16 * 1024};
  for (LoopbackServer* server : {&plain, &tls}) {
    server->AddRoute("/echo", WebSocketRoute(echo));
    ASSERT_TRUE(server->Start());
  }

  std::string all_bytes;
  // Seven shares no factor with 256, so each run of 256 bytes holds every byte value once, and 64
  // KiB repeats that run 256 times.
  for (int i = 0; i < 64 * 1024; ++i)
    all_bytes.push_back(static_cast<char>(i * 7));
  std::string large(1024 * 1024, '\0');
  // A period of 251 does not line up with the fragment size: the first 16 KiB piece starts at
  // value 0 and the second at 16384 % 251 = 69. Pieces that were swapped, lost or doubled would
  // therefore change the data.
  for (size_t i = 0; i < large.size(); ++i)
    large[i] = static_cast<char>(i % 251);
  using T = WebSocketMessageType;
  // Covers an empty message, text with two, three and four byte UTF-8 sequences, and binary data
  // with a zero byte, which needs the explicit length 3 because a plain literal would end there.
  // The order matters, since the log check further down picks out an entry by position.
  const std::vector<Received> sent = {
      {T::kText, "hello"},
      {T::kText, ""},
      {T::kText, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {T::kBinary, std::string("\0\x01\xff", 3)},
      {T::kBinary, all_bytes},
      {T::kBinary, large},
      {T::kText, std::string(200 * 1024, 'x')},
  };

  for (LoopbackServer* server : {&plain, &tls}) {
    SCOPED_TRACE(server == &tls ? "wss" : "ws");
    RecordingClient client;
    std::unique_ptr<WebSocket> socket = context_->CreateWebSocket(
        Request(WsUrl(*server, "/echo")), &client, nullptr);
    ASSERT_TRUE(client.WaitForOpen()) << client.failure_message;
    EXPECT_EQ(client.response.http_status, 101);
    EXPECT_EQ(client.response.remote_ip, "127.0.0.1");
    EXPECT_EQ(client.response.remote_port, server->port());
    EXPECT_EQ(client.extensions, "");
    // Payload bytes only, without frame headers. It must match the sum of the drained reports
    // exactly; here that is 1318934 bytes.
    uint64_t total = 0;
    for (const Received& message : sent) {
      ASSERT_TRUE(socket->SendMessage(message.type, message.data));
      total += message.data.size();
    }
    // The test runs no loop between the sends and this check, so some of the data is still
    // expected to be queued. The amount must be back at zero once drained has reached total.
    EXPECT_GT(socket->buffered_amount(), 0u);
    // Stopping on a drop as well makes a lost connection fail at the comparison below without
    // waiting out the deadline.
    ASSERT_TRUE(client.WaitUntil([&] {
      return client.messages.size() >= sent.size() || client.dropped;
    }));
    EXPECT_TRUE(client.messages == sent);
    ASSERT_TRUE(client.WaitUntil([&] { return client.drained == total; }));
    EXPECT_EQ(socket->buffered_amount(), 0u);

    ASSERT_TRUE(socket->StartClosingHandshake(1000, "done"));
    ASSERT_TRUE(client.WaitForEnd());
    // There is no "closing" entry, because that notice belongs to a close begun by the server.
    EXPECT_EQ(client.events, (std::vector<std::string>{
                                 "established ", "drop clean 1000 done"}));
    // The server saw masked frames (it refuses others), put the 64 KiB
    // fragments back together, and had its ping answered.
    ASSERT_TRUE(server->WaitForWebSocketLog(sent.size() + 2));
    // Nine entries: the pong, seven messages and the close. Each server keeps its own log, so the
    // second pass starts counting from nothing.
    std::vector<std::string> log = server->WebSocketLog();
    ASSERT_EQ(log.size(), sent.size() + 2);
    EXPECT_EQ(log.front(), "pong");
    // The pong takes index 0, so message n of the list, counted from one, sits at index n. The
    // sixth is the 1 MiB one, and 1024 * 1024 is 1048576.
    EXPECT_EQ(log[6], "binary 1048576");
    EXPECT_EQ(log.back(), "close 1000 done");
  }
}

// Notes each certificate error and gives the same scripted answer to all of them. The list belongs
// to the test and must outlive the verifier, which is handed to the context.
class ScriptedVerifier : public CertVerifierClient {
 public:
  ScriptedVerifier(bool accept, std::vector<CertificateErrorRecord>* seen)
      : accept_(accept), seen_(seen) {}
  void OnCertificateError(const CertificateErrorRecord& error,
                          OnceCallback<void(bool)> answer) override {
    seen_->push_back(error);
    // The answer is posted as a separate task, so it arrives after this call has returned and the
    // connection has to wait for it.
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(std::move(answer), accept_));
  }

 private:
  bool accept_;
  std::vector<CertificateErrorRecord>* seen_;
};

// More than the receive window in one burst: reading stops while the caller
// has not taken the messages and starts again as it does, losing nothing.
TEST_F(WebSocketTest, ALongBurstFromTheServerArrivesWhole) {
  constexpr int kMessages = 40;
  std::string burst;
  for (int i = 0; i < kMessages; ++i) {
    // Each message is one complete binary frame of 1 MiB filled with a single letter, 'a' for the
    // first, 'b' for the second and 'a' again for the 27th. Neighbours differ, so a lost or
    // swapped message shows up in the loop below.
    burst += LoopbackWebSocketFrame(
        0x82, std::string(1024 * 1024, static_cast<char>('a' + i % 26)));
  }
  LoopbackServer server;
  server.AddRoute("/burst", WebSocketRoute({.after_handshake = burst}));
  ASSERT_TRUE(server.Start());
  RecordingClient client;
  auto socket = context_->CreateWebSocket(Request(WsUrl(server, "/burst")),
                                          &client, nullptr);
  ASSERT_TRUE(client.WaitUntil(
      [&] { return client.messages.size() >= kMessages || client.dropped; }));
  ASSERT_EQ(client.messages.size(), static_cast<size_t>(kMessages));
  for (int i = 0; i < kMessages; ++i) {
    ASSERT_EQ(client.messages[i].data,
              std::string(1024 * 1024, static_cast<char>('a' + i % 26)))
        << i;
  }
  // The socket is still open after 40 MiB: neither a failure nor a drop was reported along the
  // way.
  EXPECT_EQ(client.events, (std::vector<std::string>{"established "}));
}

// Walks one context through three states: no verifier, one that refuses and one that accepts. The
// order matters, because an accepted certificate stays accepted for later connections.
TEST_F(WebSocketTest, CertificateErrorsAskTheVerifierAsForHttp) {
  TestCertificateAuthority authority;
  auto leaf = authority.IssueLeaf(
      {"127.0.0.1"}, TestCertificateAuthority::LeafKind::kSelfSigned);
  LoopbackServer server(LoopbackServer::Protocol::kHttps, leaf.certificate_pem,
                        leaf.private_key_pem);
  server.AddRoute("/echo", WebSocketRoute());
  ASSERT_TRUE(server.Start());
  // Opens a socket, waits for its outcome and hands back only the client. The socket is destroyed
  // on return, so each call makes a connection of its own, while the client and its recorded
  // events live on in the caller's expression.
  auto open = [&] {
    auto client = std::make_unique<RecordingClient>();
    auto socket = context_->CreateWebSocket(Request(WsUrl(server, "/echo")),
                                            client.get(), nullptr);
    EXPECT_TRUE(client->WaitUntil(
        [&] { return client->established || client->dropped; }));
    return client;
  };

  // No verifier, then one that says no: the connection fails.
  EXPECT_EQ(open()->events.front(), "failure ERR_CERT_AUTHORITY_INVALID 0");
  std::vector<CertificateErrorRecord> seen;
  context_->SetCertVerifierClient(
      std::make_unique<ScriptedVerifier>(false, &seen));
  EXPECT_EQ(open()->events.front(), "failure ERR_CERT_AUTHORITY_INVALID 0");
  // Flushing first lets work already queued on the network thread finish, so that a second
  // question to the verifier would be counted here.
  service_.FlushNetworkThreadForTesting();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].host, "127.0.0.1");
  EXPECT_EQ(seen[0].port, server.port());
  // The connection stops at the certificate, before any HTTP request is sent, which is also why
  // the failures above carry response code 0.
  EXPECT_TRUE(server.RequestLog().empty());

  // One that says yes: asked once, and the decision holds for the next.
  seen.clear();
  context_->SetCertVerifierClient(
      std::make_unique<ScriptedVerifier>(true, &seen));
  EXPECT_EQ(open()->events.front(), "established ");
  EXPECT_EQ(open()->events.front(), "established ");
  service_.FlushNetworkThreadForTesting();
  // One question for two connections. The earlier refusal was not remembered, or the first of
  // these would have failed without asking.
  EXPECT_EQ(seen.size(), 1u);
}

// Checks the request from the server's side, header by header. The route is registered without a
// query, yet the target must still carry "?room=1".
TEST_F(WebSocketTest, HandshakeRequestAndProtocolNegotiation) {
  LoopbackServer server;
  server.AddRoute("/chat",
                  WebSocketRoute({.choose_first_offered_protocol = true}));
  ASSERT_TRUE(server.Start());

  WebSocketRequestRecord request =
      Request(WsUrl(server, "/chat?room=1"), {"chat", "v2"});
  request.origin = "https://app.example";
  ASSERT_TRUE(request.headers.SetHeader("X-Extra", "yes"));
  RecordingClient client;
  std::unique_ptr<WebSocket> socket =
      context_->CreateWebSocket(std::move(request), &client, nullptr);
  ASSERT_TRUE(client.WaitForOpen()) << client.failure_message;
  EXPECT_EQ(client.protocol, "chat");

  ASSERT_EQ(server.RequestLog().size(), 1u);
  // Taken as a copy, so it can still be compared after the second connection has added to the log.
  const test::LoopbackRequest sent = server.RequestLog()[0];
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.target, "/chat?room=1");
  EXPECT_EQ(sent.GetHeader("Host"),
            "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(sent.GetHeader("Upgrade"), "websocket");
  EXPECT_EQ(sent.GetHeader("Connection"), "Upgrade");
  EXPECT_EQ(sent.GetHeader("Sec-WebSocket-Version"), "13");
  // The key is the base64 form of 16 random bytes, and 16 bytes always encode to 24 characters,
  // padding included.
  EXPECT_EQ(sent.GetHeader("Sec-WebSocket-Key").size(), 24u);
  EXPECT_EQ(sent.GetHeader("Sec-WebSocket-Protocol"), "chat, v2");
  // No extension is offered, so a server that answers with one is refused; EachHandshakeFailure
  // has that case.
  EXPECT_EQ(sent.GetHeader("Sec-WebSocket-Extensions"), "");
  EXPECT_EQ(sent.GetHeader("Origin"), "https://app.example");
  EXPECT_EQ(sent.GetHeader("User-Agent"), "VornelleTest/1");
  EXPECT_EQ(sent.GetHeader("X-Extra"), "yes");
  // This context has no cookie delegate, so there is nothing to send.
  EXPECT_EQ(sent.GetHeader("Cookie"), "");

  // Each connection gets a key of its own.
  RecordingClient second;
  std::unique_ptr<WebSocket> again = context_->CreateWebSocket(
      Request(WsUrl(server, "/chat")), &second, nullptr);
  ASSERT_TRUE(second.WaitForOpen());
  // The route picks the first offered protocol, but this request offers none, so none is selected.
  EXPECT_EQ(second.protocol, "");
  EXPECT_NE(server.RequestLog()[1].GetHeader("Sec-WebSocket-Key"),
            sent.GetHeader("Sec-WebSocket-Key"));
}

// Each route spoils the handshake in one way. The response code is the HTTP status if a full
// header block was read and 0 if not: "/bad-accept" gives 101, while "/cut" gives 0 although its
// status line says 101, because the blank line that ends the headers never comes.
TEST_F(WebSocketTest, EachHandshakeFailure) {
  LoopbackServer server;
  server.AddRoute("/ok-http", LoopbackRoute{.body = "not a socket"});
  server.AddRoute("/bad-accept", WebSocketRoute({.bad_accept = true}));
  server.AddRoute("/other-protocol", WebSocketRoute({.protocol = "other"}));
  server.AddRoute("/no-protocol", WebSocketRoute());
  server.AddRoute("/extension",
                  LoopbackRoute{.headers = {{"Sec-WebSocket-Extensions",
                                             "permessage-deflate"}},
                                .websocket = LoopbackWebSocket()});
  server.AddRoute("/garbage",
                  LoopbackRoute{.raw_reply = "hello there\r\n\r\n"});
  server.AddRoute("/cut",
                  LoopbackRoute{.raw_reply = "HTTP/1.1 101 Switching\r\n"});
  server.AddRoute("/huge",
                  LoopbackRoute{.raw_reply = "HTTP/1.1 101 OK\r\nX: " +
                                             std::string(300000, 'h')});
  ASSERT_TRUE(server.Start());

  struct Case {
    const char* path;
    std::vector<std::string> protocols;
    int error;
    int response_code;
  };
  // A protocol must be answered exactly when one was offered. "/other-protocol" fails both for a
  // client that asked for "chat" and for one that asked for nothing, and "/no-protocol" fails
  // because the offer went unanswered.
  const Case cases[] = {
      {"/ok-http", {}, kNetErrorInvalidResponse, 200},
      {"/missing", {}, kNetErrorInvalidResponse, 404},
      {"/bad-accept", {}, kNetErrorInvalidResponse, 101},
      {"/other-protocol", {"chat"}, kNetErrorInvalidResponse, 101},
      {"/other-protocol", {}, kNetErrorInvalidResponse, 101},
      {"/no-protocol", {"chat"}, kNetErrorInvalidResponse, 101},
      {"/extension", {}, kNetErrorInvalidResponse, 101},
      {"/garbage", {}, kNetErrorInvalidResponse, 0},
      {"/cut", {}, kNetErrorConnectionClosed, 0},
      {"/huge", {}, kNetErrorResponseHeadersTooBig, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RecordingClient client;
    std::unique_ptr<WebSocket> socket = context_->CreateWebSocket(
        Request(WsUrl(server, c.path), c.protocols), &client, nullptr);
    ASSERT_TRUE(client.WaitForEnd());
    // The whole list is compared, so "established" must not appear. 1006 is the code for a
    // connection that ended without a close frame.
    EXPECT_EQ(client.events, (std::vector<std::string>{
                                 "failure " + NetErrorToString(c.error) + " " +
                                     std::to_string(c.response_code),
                                 "drop unclean 1006 "}));
    EXPECT_FALSE(client.failure_message.empty());
    EXPECT_FALSE(socket->SendMessage(WebSocketMessageType::kText, "late"));
  }

  // Nobody listening.
  LoopbackServer gone;
  // Started only to obtain a real port and stopped again before the connection attempt, so that
  // the port has no listener.
  ASSERT_TRUE(gone.Start());
  std::string url = WsUrl(gone, "/");
  gone.Stop();
  RecordingClient refused;
  auto socket = context_->CreateWebSocket(Request(url), &refused, nullptr);
  ASSERT_TRUE(refused.WaitForEnd());
  EXPECT_EQ(refused.events.front(), "failure ERR_CONNECTION_REFUSED 0");
}

// CreateWebSocket takes these requests and reports the problem through the client, as OnFailure
// followed by OnDropChannel. All but the malformed URL point at the running server, so its empty
// log at the end shows that nothing went out.
TEST_F(WebSocketTest, UnusableRequestsFailBeforeAnythingIsSent) {
  LoopbackServer server;
  server.AddRoute("/echo", WebSocketRoute());
  ASSERT_TRUE(server.Start());
  const std::string good = WsUrl(server, "/echo");

  // Setting these headers succeeds; it is the socket that refuses them. The lower case "upgrade"
  // case checks that names are matched without regard to case.
  auto with_header = [&](const char* name) {
    WebSocketRequestRecord request = Request(good);
    EXPECT_TRUE(request.headers.SetHeader(name, "x"));
    return request;
  };
  struct Case {
    const char* label;
    WebSocketRequestRecord request;
    int error;
  };
  // Not const, because the loop moves each request out of its case.
  Case cases[] = {
      {"not a URL", Request("ws://"), kNetErrorInvalidUrl},
      {"http scheme", Request(server.UrlFor("/echo")),
       kNetErrorUnknownUrlScheme},
      {"protocol not a token", Request(good, {"a b"}),
       kNetErrorInvalidArgument},
      {"protocol twice", Request(good, {"chat", "chat"}),
       kNetErrorInvalidArgument},
      {"own key", with_header("Sec-WebSocket-Key"), kNetErrorInvalidArgument},
      {"own upgrade", with_header("upgrade"), kNetErrorInvalidArgument},
      {"own host", with_header("Host"), kNetErrorInvalidArgument},
  };
  // Replaces the URL given in the table, so the first case runs with "not a url".
  cases[0].request.url = CanonicalUrl("not a url");
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingClient client;
    auto socket =
        context_->CreateWebSocket(std::move(c.request), &client, nullptr);
    ASSERT_TRUE(client.WaitForEnd());
    ASSERT_EQ(client.events.size(), 2u);
    EXPECT_EQ(client.events[0], "failure " + NetErrorToString(c.error) + " 0");
  }
  EXPECT_TRUE(server.RequestLog().empty());
}

// Two views of one failure: the client always hears a protocol error and an unclean 1006, while
// the specific close code goes to the server.
TEST_F(WebSocketTest, BadFramesFromTheServerFailTheConnection) {
  LoopbackServer server;
  struct Case {
    const char* path;
    std::string frames;
    const char* close_sent;
  };
  // The first byte of a frame holds the final-fragment bit, three reserved bits and the opcode.
  // 0xC1 sets a reserved bit, 0x83 uses an undefined opcode, 0x09 is a ping without the final bit,
  // and 0x80 continues a message that was never begun. A server may not mask its frames, and a
  // close payload needs two bytes for its code, so a single byte is an error.
  const Case cases[] = {
      {"/masked", std::string("\x81\x81\x00\x00\x00\x00x", 7), "close 1002 "},
      {"/reserved", LoopbackWebSocketFrame(0xC1, "x"), "close 1002 "},
      {"/opcode", LoopbackWebSocketFrame(0x83, "x"), "close 1002 "},
      {"/fragmented-ping", LoopbackWebSocketFrame(0x09, "p"), "close 1002 "},
      {"/lone-continuation", LoopbackWebSocketFrame(0x80, "x"), "close 1002 "},
      {"/bad-utf8",
       LoopbackWebSocketFrame(0x81, "ok") +
           LoopbackWebSocketFrame(0x81, "\xc3\x28"),
       "close 1007 "},
      {"/too-big", LoopbackWebSocketFrame(0x82, std::string(2000, 'b')),
       "close 1009 "},
      {"/bad-close", LoopbackWebSocketFrame(0x88, "\x03"), "close 1002 "},
  };
  for (const Case& c : cases)
    server.AddRoute(c.path, WebSocketRoute({.after_handshake = c.frames}));
  ASSERT_TRUE(server.Start());

  size_t log_size = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WebSocketRequestRecord request = Request(WsUrl(server, c.path));
    // Puts the 2000 byte message over the limit and leaves the other payloads well below it.
    request.max_message_size = 1024;
    RecordingClient client;
    auto socket =
        context_->CreateWebSocket(std::move(request), &client, nullptr);
    ASSERT_TRUE(client.WaitForEnd());
    EXPECT_EQ(client.events,
              (std::vector<std::string>{"established ",
                                        "failure ERR_WS_PROTOCOL_ERROR 0",
                                        "drop unclean 1006 "}));
    // Messages before the bad frame still arrived.
    if (std::string(c.path) == "/bad-utf8") {
      EXPECT_TRUE(client.messages ==
                  (std::vector<Received>{{WebSocketMessageType::kText, "ok"}}));
    }
    // The client told the server why.
    ASSERT_TRUE(server.WaitForWebSocketLog(++log_size));
    EXPECT_EQ(server.WebSocketLog().back(), c.close_sent);
  }
}

TEST_F(WebSocketTest, ClosingFromEitherSide) {
  LoopbackServer server;
  server.AddRoute("/echo", WebSocketRoute());
  server.AddRoute(
      "/server-closes",
      WebSocketRoute({.close_code = 4001, .close_reason = "server says bye"}));
  server.AddRoute(
      "/server-closes-bare",
      WebSocketRoute({.after_handshake = LoopbackWebSocketFrame(0x88, "")}));
  ASSERT_TRUE(server.Start());

  // The client closes, with a code and reason and without.
  struct ClientCase {
    uint16_t code;
    std::string reason;
    std::string drop;
    std::string server_saw;
  };
  // The longest reason that fits: a control frame carries at most 125 bytes and the code takes two
  // of them. BadSendsAndClosesAreRefused tries 124.
  const std::string longest(123, 'r');
  // Code 0 with an empty reason sends a close frame without a payload. The server logs a bare
  // "close", and the client reports 1005, the code for "no status received".
  const ClientCase client_cases[] = {
      {1000, "bye", "drop clean 1000 bye", "close 1000 bye"},
      {4999, longest, "drop clean 4999 " + longest, "close 4999 " + longest},
      {0, "", "drop clean 1005 ", "close"},
  };
  size_t log_size = 0;
  for (const ClientCase& c : client_cases) {
    SCOPED_TRACE(c.code);
    RecordingClient client;
    auto socket = context_->CreateWebSocket(Request(WsUrl(server, "/echo")),
                                            &client, nullptr);
    ASSERT_TRUE(client.WaitForOpen());
    ASSERT_TRUE(socket->StartClosingHandshake(c.code, c.reason));
    // Nothing more may be sent or closed once closing started.
    EXPECT_FALSE(socket->SendMessage(WebSocketMessageType::kText, "late"));
    EXPECT_FALSE(socket->StartClosingHandshake(1000, ""));
    ASSERT_TRUE(client.WaitForEnd());
    ASSERT_TRUE(server.WaitForWebSocketLog(++log_size));
    EXPECT_EQ(client.events.back(), c.drop);
    EXPECT_EQ(server.WebSocketLog().back(), c.server_saw);
  }

  // The server closes: the client hears it, answers with the same code, and
  // the channel drops cleanly with the server's code and reason.
  {
    RecordingClient client;
    auto socket = context_->CreateWebSocket(
        Request(WsUrl(server, "/server-closes")), &client, nullptr);
    ASSERT_TRUE(client.WaitForEnd());
    EXPECT_EQ(client.events,
              (std::vector<std::string>{"established ", "closing",
                                        "drop clean 4001 server says bye"}));
    ASSERT_TRUE(server.WaitForWebSocketLog(++log_size));
    // The answer repeats the server's code but not its reason, hence the empty text after 4001.
    EXPECT_EQ(server.WebSocketLog().back(), "close 4001 ");
  }
  {
    RecordingClient client;
    auto socket = context_->CreateWebSocket(
        Request(WsUrl(server, "/server-closes-bare")), &client, nullptr);
    ASSERT_TRUE(client.WaitForEnd());
    // The server's close frame was empty, so there is no code to repeat: the client reports 1005
    // and answers with an empty close of its own.
    EXPECT_EQ(client.events.back(), "drop clean 1005 ");
    ASSERT_TRUE(server.WaitForWebSocketLog(++log_size));
    EXPECT_EQ(server.WebSocketLog().back(), "close");
  }
}

// Refused calls return false and leave the connection as it was, which the message sent afterwards
// proves.
TEST_F(WebSocketTest, BadSendsAndClosesAreRefused) {
  LoopbackServer server;
  server.AddRoute("/echo", WebSocketRoute());
  server.AddRoute("/held", WebSocketRoute({.hold_handshake = true}));
  ASSERT_TRUE(server.Start());
  RecordingClient client;
  auto socket = context_->CreateWebSocket(Request(WsUrl(server, "/echo")),
                                          &client, nullptr);
  // Not yet open.
  EXPECT_FALSE(socket->SendMessage(WebSocketMessageType::kText, "early"));
  ASSERT_TRUE(client.WaitForOpen());
  // Text has to be valid UTF-8, and these two bytes are not. The binary message after it is one
  // byte over 64 MiB.
  EXPECT_FALSE(socket->SendMessage(WebSocketMessageType::kText, "\xff\xfe"));
  EXPECT_FALSE(socket->SendMessage(WebSocketMessageType::kBinary,
                                   std::string(64 * 1024 * 1024 + 1, 'b')));
  struct Close {
    uint16_t code;
    std::string reason;
  };
  // 1005 and 1006 are only for local reporting and never travel in a frame. 999 and 5000 lie
  // outside the usable codes, and 1001 is not open to callers. The rest fail on the reason: one
  // byte too long, not UTF-8, or given without a code.
  for (const Close& bad :
       {Close{1005, ""}, Close{1006, ""}, Close{999, ""}, Close{1001, ""},
        Close{5000, ""}, Close{1000, std::string(124, 'r')},
        Close{1000, "\xff"}, Close{0, "reason"}}) {
    EXPECT_FALSE(socket->StartClosingHandshake(bad.code, bad.reason))
        << bad.code;
  }
  // None of that reached the server; the connection still works.
  ASSERT_TRUE(socket->SendMessage(WebSocketMessageType::kBinary, "fine"));
  ASSERT_TRUE(client.WaitUntil([&] { return !client.messages.empty(); }));
  EXPECT_EQ(client.messages[0].data, "fine");
  // The single entry shows that no refused message or close got through.
  EXPECT_EQ(server.WebSocketLog(), (std::vector<std::string>{"binary 4"}));

  // Closing before the handshake is done abandons it.
  RecordingClient early;
  auto held = context_->CreateWebSocket(Request(WsUrl(server, "/held")), &early,
                                        nullptr);
  // The "/echo" handshake above was the first request, so the second means "/held" has arrived and
  // its handshake is under way.
  ASSERT_TRUE(server.WaitForRequests(2));
  ASSERT_TRUE(held->StartClosingHandshake(1000, ""));
  ASSERT_TRUE(early.WaitForEnd());
  // With no open connection there is no closing handshake to perform, so even code 1000 ends as an
  // abort and an unclean drop.
  EXPECT_EQ(early.events, (std::vector<std::string>{"failure ERR_ABORTED 0",
                                                    "drop unclean 1006 "}));
}

// Answers the handshake hooks as told, keeping what it saw.
class ScriptedHandshakeClient : public WebSocketHandshakeClient {
 public:
  // Has three outcomes. With hold it stores the answer for the test to run later, with drop_answer
  // it returns and lets the answer be destroyed without being run, and otherwise it answers at
  // once. hold is tested first and wins if both are set.
  void OnBeforeSendHeaders(const CanonicalUrl& url,
                           const RequestHeaderList& headers,
                           BeforeSendHeadersAnswer answer) override {
    // Saved before "X-Hooked" is added, so seen_request shows what the socket proposed and the
    // server's log shows what was sent.
    seen_request = headers;
    if (hold) {
      held_before_send = std::move(answer);
      if (on_hold)
        on_hold();
      return;
    }
    if (drop_answer)
      return;
    RequestHeaderList changed = headers;
    changed.SetHeader("X-Hooked", "1");
    std::move(answer).Run(before_send_result, changed);
  }
  void OnHeadersReceived(const CanonicalUrl& url,
                         const std::string& raw_headers,
                         HeadersReceivedAnswer answer) override {
    seen_response = raw_headers;
    // An empty replacement keeps the server's headers; a set one takes their place in the
    // handshake check.
    std::move(answer).Run(headers_received_result, replacement);
  }

  int before_send_result = kNetOk;
  int headers_received_result = kNetOk;
  std::optional<std::string> replacement;
  bool hold = false;
  bool drop_answer = false;
  std::function<void()> on_hold;
  BeforeSendHeadersAnswer held_before_send;
  RequestHeaderList seen_request;
  std::string seen_response;
};

TEST_F(WebSocketTest, HandshakeHooksSeeAndChangeBothHalves) {
  LoopbackServer server;
  server.AddRoute("/echo",
                  WebSocketRoute({.choose_first_offered_protocol = true}));
  ASSERT_TRUE(server.Start());
  const std::string url = WsUrl(server, "/echo");

  {
    ScriptedHandshakeClient hooks;
    RecordingClient client;
    auto socket =
        context_->CreateWebSocket(Request(url, {"chat"}), &client, &hooks);
    ASSERT_TRUE(client.WaitForOpen()) << client.failure_message;
    EXPECT_EQ(hooks.seen_request.GetHeader("Sec-WebSocket-Protocol"), "chat");
    EXPECT_EQ(hooks.seen_request.GetHeader("User-Agent"), "VornelleTest/1");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(hooks.seen_response.rfind("HTTP/1.1 101 ", 0), 0u);
    EXPECT_NE(hooks.seen_response.find("Sec-WebSocket-Protocol: chat\r\n"),
              std::string::npos);
    EXPECT_EQ(server.RequestLog().back().GetHeader("X-Hooked"), "1");
    // Messages flow as without hooks.
    ASSERT_TRUE(socket->SendMessage(WebSocketMessageType::kText, "hooked"));
    ASSERT_TRUE(client.WaitUntil([&] { return !client.messages.empty(); }));
  }

  // A replacement answer is what the handshake is checked against.
  {
    ScriptedHandshakeClient hooks;
    // The server's real answer was good, but this one lacks Sec-WebSocket-Accept and so fails the
    // check. The 101 in the failure is read from the replacement.
    hooks.replacement = "HTTP/1.1 101 Switching Protocols\r\n\r\n";
    RecordingClient client;
    auto socket = context_->CreateWebSocket(Request(url), &client, &hooks);
    ASSERT_TRUE(client.WaitForEnd());
    EXPECT_EQ(client.events.front(), "failure ERR_INVALID_RESPONSE 101");
  }

  // Refusals fail with the hook's error; a dropped answer with ERR_ABORTED.
  struct Case {
    const char* label;
    int before_send;
    int headers_received;
    bool drop;
    const char* failure;
    size_t requests_sent;
  };
  // Refusing before the send, or dropping the answer, keeps the request off the wire, so no
  // request is counted. Refusing the response comes after one was sent, and its failure still
  // carries code 0 although the server had answered.
  const Case cases[] = {
      {"before send", kNetErrorBlockedByClient, kNetOk, false,
       "failure ERR_BLOCKED_BY_CLIENT 0", 0},
      {"headers received", kNetOk, kNetErrorBlockedByClient, false,
       "failure ERR_BLOCKED_BY_CLIENT 0", 1},
      {"dropped", kNetOk, kNetOk, true, "failure ERR_ABORTED 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The log also holds the requests of the blocks above, so the loop checks its growth and not
    // its size.
    size_t before = server.RequestLog().size();
    ScriptedHandshakeClient hooks;
    hooks.before_send_result = c.before_send;
    hooks.headers_received_result = c.headers_received;
    hooks.drop_answer = c.drop;
    RecordingClient client;
    auto socket = context_->CreateWebSocket(Request(url), &client, &hooks);
    ASSERT_TRUE(client.WaitForEnd());
    EXPECT_EQ(client.events,
              (std::vector<std::string>{c.failure, "drop unclean 1006 "}));
    EXPECT_EQ(server.RequestLog().size(), before + c.requests_sent);
  }
}

// Destroying the WebSocket is silent: its client gets neither a failure nor a drop. The three
// parts do so while the server holds the response, while a hook holds its answer, and after the
// socket has opened.
TEST_F(WebSocketTest, CancelledMidHandshakeHearsNothingMore) {
  LoopbackServer server;
  server.AddRoute("/held", WebSocketRoute({.hold_handshake = true}));
  server.AddRoute("/echo", WebSocketRoute());
  ASSERT_TRUE(server.Start());

  // While the server sits on the request.
  RecordingClient client;
  auto socket = context_->CreateWebSocket(Request(WsUrl(server, "/held")),
                                          &client, nullptr);
  ASSERT_TRUE(server.WaitForRequests(1));
  socket.reset();

  // While a hook holds its answer; the late answer goes nowhere.
  ScriptedHandshakeClient hooks;
  hooks.hold = true;
  RecordingClient hooked;
  // The condition waited for below is changed by the hooks object, which the client would not
  // otherwise notice.
  hooks.on_hold = [&] { hooked.Wake(); };
  auto held = context_->CreateWebSocket(Request(WsUrl(server, "/echo")),
                                        &hooked, &hooks);
  ASSERT_TRUE(
      hooked.WaitUntil([&] { return !hooks.held_before_send.is_null(); }));
  held.reset();
  // Run only after the socket is gone. It says to proceed with unchanged headers, so a request
  // reaching the server would show up in the count at the end.
  std::move(hooks.held_before_send).Run(kNetOk, std::nullopt);

  // An open socket dropped by its owner.
  RecordingClient open;
  auto dropped = context_->CreateWebSocket(Request(WsUrl(server, "/echo")),
                                           &open, nullptr);
  ASSERT_TRUE(open.WaitForOpen());
  dropped->SendMessage(WebSocketMessageType::kText, "unanswered");
  dropped.reset();
  ASSERT_TRUE(server.WaitForWebSocketLog(1));

  // Finishes the network thread's work first and then the main thread's, so that a notification
  // still on its way would be delivered before the lists are checked.
  service_.FlushNetworkThreadForTesting();
  RunLoop().RunUntilIdle();
  EXPECT_TRUE(client.events.empty());
  EXPECT_TRUE(hooked.events.empty());
  EXPECT_EQ(open.events, (std::vector<std::string>{"established "}));
  // Only the first two handshakes reached the server.
  EXPECT_EQ(server.RequestLog().size(), 2u);
}

TEST_F(WebSocketTest, ADestroyedContextEndsItsSockets) {
  LoopbackServer server;
  server.AddRoute("/echo", WebSocketRoute());
  ASSERT_TRUE(server.Start());
  RecordingClient client;
  auto socket = context_->CreateWebSocket(Request(WsUrl(server, "/echo")),
                                          &client, nullptr);
  ASSERT_TRUE(client.WaitForOpen());
  // The socket object is still alive here. Unlike resetting the socket itself, taking its context
  // away is reported to the client, as an abort and an unclean drop.
  context_.reset();
  ASSERT_TRUE(client.WaitForEnd());
  EXPECT_EQ(client.events,
            (std::vector<std::string>{"established ", "failure ERR_ABORTED 0",
                                      "drop unclean 1006 "}));
}

// Both schemes go through a CONNECT tunnel, plain ws included. The certificate is issued for
// far.test, the name in the URL, and not for the loopback address the server really listens on.
TEST_F(WebSocketTest, AFixedProxyCarriesTheSocketThroughATunnel) {
  TestCertificateAuthority authority;
  auto leaf = authority.IssueLeaf({"far.test"},
                                  TestCertificateAuthority::LeafKind::kValid);
  LoopbackServer plain;
  LoopbackServer tls(LoopbackServer::Protocol::kHttps, leaf.certificate_pem,
                     leaf.private_key_pem);
  for (LoopbackServer* server : {&plain, &tls}) {
    server->AddRoute("/echo", WebSocketRoute());
    ASSERT_TRUE(server->Start());
  }
  LoopbackServer proxy;
  proxy.AllowTunnels();
  ASSERT_TRUE(proxy.Start());
  LoopbackServer refusing;
  ASSERT_TRUE(refusing.Start());

  // Makes a separate context for each proxy, since the proxy is set when a context is created. The
  // test root has to be added to each one as well.
  auto context_through = [&](const LoopbackServer& server) {
    NetworkContextParamsRecord params;
    params.proxy.mode = ProxySettings::Mode::kFixedServers;
    params.proxy.servers = "http://127.0.0.1:" + std::to_string(server.port());
    auto context = service_.CreateNetworkContext(params);
    EXPECT_TRUE(
        context->AddTrustedRootCertificates(authority.root_certificate_pem()));
    return context;
  };

  // Through the tunnel the host is never resolved here (far.test exists
  // nowhere) and TLS is checked end to end against its name.
  auto context = context_through(proxy);
  for (LoopbackServer* server : {&plain, &tls}) {
    bool secure = server == &tls;
    SCOPED_TRACE(secure ? "wss" : "ws");
    std::string url = std::string(secure ? "wss" : "ws") +
                      "://far.test:" + std::to_string(server->port()) + "/echo";
    RecordingClient client;
    auto socket = context->CreateWebSocket(Request(url), &client, nullptr);
    ASSERT_TRUE(client.WaitForOpen()) << client.failure_message;
    ASSERT_TRUE(socket->SendMessage(WebSocketMessageType::kText, "via"));
    ASSERT_TRUE(client.WaitUntil([&] { return !client.messages.empty(); }));
    EXPECT_EQ(client.messages[0].data, "via");
    EXPECT_EQ(server->RequestLog().back().GetHeader("Host"),
              "far.test:" + std::to_string(server->port()));
  }
  // One CONNECT for each socket, in the order of the loop, so entry 0 belongs to the plain server.
  // The proxy sees only the tunnel request and not the handshake inside it.
  ASSERT_EQ(proxy.RequestLog().size(), 2u);
  EXPECT_EQ(proxy.RequestLog()[0].method, "CONNECT");
  EXPECT_EQ(proxy.RequestLog()[0].target,
            "far.test:" + std::to_string(plain.port()));

  // A proxy that refuses the tunnel fails the connection with its error.
  auto refused_context = context_through(refusing);
  RecordingClient refused;
  auto socket = refused_context->CreateWebSocket(Request("ws://far.test/chat"),
                                                 &refused, nullptr);
  ASSERT_TRUE(refused.WaitForEnd());
  EXPECT_EQ(refused.events.front(), "failure ERR_PROXY_CONNECTION_FAILED 0");
  ASSERT_EQ(refusing.RequestLog().size(), 1u);
  // The URL names no port, so the tunnel request carries the ws default, 80.
  EXPECT_EQ(refusing.RequestLog()[0].target, "far.test:80");
}

// Gives the same cookie line for every request and notes each stored line behind the URL it was
// stored for, so a test can see which URL the socket used. The list belongs to the test and must
// outlive the delegate.
class FixedCookies : public CookieAccessDelegate {
 public:
  explicit FixedCookies(std::vector<std::string>* stored) : stored_(stored) {}
  std::string GetCookieLine(const CookieRequestContext& request) override {
    return "session=abc";
  }
  void SetCookieLines(const CookieRequestContext& request,
                      const std::vector<std::string>& lines,
                      Time server_time) override {
    for (const std::string& line : lines)
      stored_->push_back(request.url.spec() + " " + line);
  }

 private:
  std::vector<std::string>* stored_;
};

TEST_F(WebSocketTest, CookiesAreSentAndStoredAsForHttp) {
  LoopbackServer server;
  server.AddRoute("/echo", LoopbackRoute{.headers = {{"Set-Cookie", "ws=1"}},
                                         .websocket = LoopbackWebSocket()});
  ASSERT_TRUE(server.Start());
  std::vector<std::string> stored;
  context_->SetCookieAccessDelegate(std::make_unique<FixedCookies>(&stored));

  RecordingClient client;
  auto socket = context_->CreateWebSocket(Request(WsUrl(server, "/echo")),
                                          &client, nullptr);
  ASSERT_TRUE(client.WaitForOpen());
  EXPECT_EQ(server.RequestLog()[0].GetHeader("Cookie"), "session=abc");
  // Lets pending work on the network thread finish before the stored list is read.
  service_.FlushNetworkThreadForTesting();
  // Matched as the http URL of the same place.
  EXPECT_EQ(stored,
            (std::vector<std::string>{server.UrlFor("/echo") + " ws=1"}));

  stored.clear();
  WebSocketRequestRecord without = Request(WsUrl(server, "/echo"));
  // Turns off both directions: no Cookie header is sent, and the Set-Cookie in the response is not
  // stored, though the route still sends it.
  without.send_cookies = false;
  RecordingClient second;
  auto other = context_->CreateWebSocket(std::move(without), &second, nullptr);
  ASSERT_TRUE(second.WaitForOpen());
  EXPECT_EQ(server.RequestLog()[1].GetHeader("Cookie"), "");
  service_.FlushNetworkThreadForTesting();
  EXPECT_TRUE(stored.empty());
}

}  // namespace
}  // namespace engine

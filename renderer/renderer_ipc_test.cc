// A page's messages to the main process and the main process's to the page,
// in real renderers running the runtime's clients: the message module's
// argument rules and channel-gone cases, replies of requests, transferred
// ports both ways, delivery to the runtime's world of the page and heap
// snapshots. The main process's side is a test receiver that records each
// call and sends values back, so that what a page sent is read by a page.
#include <fcntl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/embedder_browser_client.h"
#include "common/api/renderer_channel_interface.h"
#include "common/api/renderer_ipc_interface.h"
#include "common/archive/archive_test_util.h"
#include "common/renderer_preference_switches.h"
#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/content_client.h"
#include "engine/content/common/content_switches.h"
#include "engine/content/interfaces/message_port_channel.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/child_process_test_environment.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "engine/net/test/loopback_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// The structured clone of a short one-byte string, as a page's serialiser
// writes it.
std::vector<uint8_t> CloneOfString(const std::string& text) {
  // The length takes a single byte, so this serves only short texts; the longest used here has 10
  // characters. "hello" gives the header bytes, then 5, then its five letters, 11 bytes in all.
  std::vector<uint8_t> bytes = {0xFF, 0x13, 0xFF,
                                0x0F, '"',  static_cast<uint8_t>(text.size())};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// Passes the switches a test has collected on to child processes, which is how a preload path or
// an isolation setting reaches the renderer. They are read when a child's command line is built,
// so a test has to fill them before it loads a page.
class TestBrowserClient : public EmbedderBrowserClient {
 public:
  void AppendExtraCommandLineSwitches(engine::ProcessCommandLine* command_line,
                                      int child_process_id) override {
    // The base class adds its switches first and the test's follow.
    EmbedderBrowserClient::AppendExtraCommandLineSwitches(command_line,
                                                          child_process_id);
    for (const auto& [name, value] : switches_)
      command_line->AppendSwitchNative(name, value);
  }
  // Name and value pairs; a switch that is only on or off has an empty value.
  std::vector<std::pair<std::string, std::string>> switches_;
};

// The far end of a page's message port: logs each message as
// "<label> message".
class PortRecorder {
 public:
  // The handler keeps its own copy of the label but only a pointer to the log, so the log must
  // outlive the recorder.
  PortRecorder(engine::ipc::ScopedEndpoint end,
               std::string label,
               std::vector<std::string>* log)
      : receiver_(engine::ipc::PendingReceiver<engine::MessagePortChannel>(
            std::move(end))) {
    // What the message holds is ignored: the tests care only which port it came through.
    receiver_.On<engine::message_port_channel::PostMessage>(
        engine::BindRepeating(
            [](std::string label, std::vector<std::string>* log,
               engine::PortMessageRecord) {
              log->push_back(label + " message");
            },
            std::move(label), log));
  }

 private:
  engine::ipc::Receiver<engine::MessagePortChannel> receiver_;
};

class RendererIpcTest : public ::testing::Test {
 protected:
  // The content client has to be in place before a test creates web contents. The slot makes a
  // frame's request for the message interface end in BindReceiver. It is bound to the bare fixture
  // pointer and ignores the frame, so the calls of all receivers share one log.
  RendererIpcTest() {
    engine::ContentClientInitializer::SetBrowser(&content_, &client_);
    engine::SetContentClient(&content_);
    client_.frame_interface_slots().renderer_ipc = {
        RendererIpcInterface::kName,
        engine::BindRepeating(
            [](RendererIpcTest* test, engine::RenderFrameHost* frame,
               engine::ipc::ScopedEndpoint end) {
              test->BindReceiver(std::move(end));
            },
            this)};
  }
  ~RendererIpcTest() override {
    // The recorders and receivers hold pointers to the log and to the fixture, so they go while
    // both are whole. Left to member destruction they would outlive main_log_, which is declared
    // last and so destroyed first. The content client is unset only after the web contents are
    // gone.
    ports_.clear();
    receivers_.clear();
    sender_.reset();
    recorder_.reset();
    contents_.reset();
    engine::SetContentClient(nullptr);
  }

  // The main process's end of a page's messages: each call becomes a line
  // of main_log_. A message on a channel starting "echo" comes back to the
  // page on "back-<channel>"; requests answer with their own arguments,
  // except on "drop" (the answer is dropped) and, for synchronous ones, on
  // "empty" (an empty answer).
  void BindReceiver(engine::ipc::ScopedEndpoint end) {
    // One receiver is made for each end that arrives, so a page that makes several FrameIpc
    // objects has several here.
    auto receiver =
        std::make_unique<engine::ipc::Receiver<RendererIpcInterface>>(
            engine::ipc::PendingReceiver<RendererIpcInterface>(std::move(end)));
    namespace m = renderer_ipc;
    receiver->On<m::SendMessage>(engine::BindRepeating(
        [](RendererIpcTest* test, RendererMessageParams params) {
          // to_string turns the flag into 1 or 0, so post(1, 'echo-flag', ...) is logged as "post
          // 1 echo-flag".
          test->main_log_.push_back("post " + std::to_string(params.internal) +
                                    " " + params.channel);
          // With a start position of 0, rfind can match only at the very beginning, which makes
          // this a prefix test. The flag travels back unchanged, letting a test see how its
          // truthiness was read.
          if (params.channel.rfind("echo", 0) == 0) {
            test->Deliver(params.internal, "back-" + params.channel,
                          params.arguments);
          }
        },
        this));
    receiver->On<m::SendHostMessage>(engine::BindRepeating(
        [](RendererIpcTest* test, RendererHostMessageParams params) {
          test->main_log_.push_back("embedder " + params.channel);
          // Messages for the embedder have no internal flag, so the echo is sent with false.
          test->Deliver(false, "back-" + params.channel, params.arguments);
        },
        this));
    receiver->On<m::InvokeWithReply>(engine::BindRepeating(
        [](RendererIpcTest* test, RendererMessageParams params,
           engine::ipc::ReplyCallback<RendererReplyParams> reply) {
          test->main_log_.push_back("request " +
                                    std::to_string(params.internal) + " " +
                                    params.channel);
          // For "drop" the reply callback is destroyed unrun when the handler returns. The page's
          // promise must then reject with the channel-gone Error and not stay pending.
          if (params.channel != "drop")
            std::move(reply).Run({std::move(params.arguments)});
        },
        this));
    receiver->On<m::SendMessageSync>(engine::BindRepeating(
        [](RendererIpcTest* test, RendererMessageParams params,
           engine::ipc::ReplyCallback<RendererReplyParams> reply) {
          test->main_log_.push_back("sync " + std::to_string(params.internal) +
                                    " " + params.channel);
          // An answer without bytes is a successful reply that the page reads as null; any other
          // channel gets its own argument bytes back.
          if (params.channel == "empty")
            std::move(reply).Run({});
          else
            std::move(reply).Run({std::move(params.arguments)});
        },
        this));
    receiver->On<m::PostMessageWithPorts>(engine::BindRepeating(
        [](RendererIpcTest* test, RendererPortMessageParams params) {
          test->main_log_.push_back(
              "ports " + params.channel + " " +
              std::to_string(params.message.ports.size()));
          // The index in the label is the port's place in the transfer list: the second port sent
          // on "two" logs as "two#1 message". That lets a test check the order of the ports and
          // not only their number.
          for (size_t i = 0; i < params.message.ports.size(); ++i) {
            test->ports_.push_back(std::make_unique<PortRecorder>(
                std::move(params.message.ports[i]),
                params.channel + "#" + std::to_string(i), &test->main_log_));
          }
          // Only the value goes back; the ports stay here with their recorders.
          test->Deliver(false, "back-" + params.channel, params.message.data);
        },
        this));
    // The receiver must be kept, since its end of the channel closes when it is destroyed.
    receivers_.push_back(std::move(receiver));
  }

  // The main process's sender to the page's main frame, opened on first use.
  engine::ipc::Remote<RendererChannel>& Sender() {
    // Opened once and then reused, so it stays tied to the main frame it was opened for. A test
    // that loads another page has to reset sender_ first, or its messages would still go to the
    // old one. contents_ must be set by then.
    if (!sender_) {
      auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
      contents_->GetPrimaryMainFrame()->GetRemoteAssociatedInterface(
          RendererChannel::kName, std::move(theirs));
      sender_ = std::make_unique<engine::ipc::Remote<RendererChannel>>(
          engine::ipc::PendingRemote<RendererChannel>(std::move(ours)));
    }
    return *sender_;
  }
  void Deliver(bool internal,
               const std::string& channel,
               std::vector<uint8_t> arguments) {
    // Messages from one sender arrive in the order they were sent, which lets a test use a later
    // message as proof that the earlier ones were dealt with.
    Sender().Send<renderer_channel::Deliver>(
        {internal, channel, std::move(arguments)});
  }

  // Must run before Load, as the preload path reaches the renderer as a switch. Each call adds
  // another entry, so a test that sets up several pages clears switches_ in between.
  void SetUpPage(const std::string& preload, const std::string& page) {
    test::WriteBytes(directory_.Child("preload.js"), preload);
    test::WriteBytes(directory_.Child("page.html"), page);
    client_.switches_.push_back(
        {kPreloadScriptsSwitch, directory_.Child("preload.js")});
  }

  // Loads the page (the file written, or `url`); the channel to it is
  // opened at once, before the page can take calls.
  void Load(const std::string& url = std::string()) {
    engine::WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    // A recorder is made for each page, so console lines of a page loaded earlier cannot satisfy a
    // wait for this one. It is made before the load begins so that no line is missed.
    contents_ = engine::WebContents::Create(params);
    recorder_ =
        std::make_unique<engine::test::WebContentsRecorder>(contents_.get());
    // A failed ASSERT in a helper leaves only the helper; the test itself goes on and fails at its
    // first wait.
    ASSERT_TRUE(contents_->LoadUrl(engine::CanonicalUrl(
        url.empty() ? "file://" + directory_.Child("page.html") : url)));
    Sender();
  }

  bool HasConsoleText(const std::string& text) const {
    // Compares whole lines, not parts: a missing full stop is enough for no match.
    std::vector<std::string> texts = recorder_->ConsoleTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  bool HasMainLine(const std::string& line) const {
    return std::find(main_log_.begin(), main_log_.end(), line) !=
           main_log_.end();
  }
  // Waits until the page logged `text`.
  void WaitForConsole(const std::string& text) {
    // An EXPECT, so a line that never comes is reported together with what was logged, and the
    // test goes on to its other checks.
    EXPECT_TRUE(recorder_->WaitUntil([&] { return HasConsoleText(text); }))
        << text << " not in "
        << ::testing::PrintToString(recorder_->ConsoleTexts());
  }

  // Declared first, so it is set up before the other members and outlives them all.
  engine::test::BrowserTestEnvironment environment_;
  TestBrowserClient client_;
  engine::ContentClient content_;
  test::TempDir directory_;
  std::unique_ptr<engine::WebContents> contents_;
  std::unique_ptr<engine::test::WebContentsRecorder> recorder_;
  // One entry for each channel opened by a page; entries stay until the fixture goes.
  std::vector<std::unique_ptr<engine::ipc::Receiver<RendererIpcInterface>>>
      receivers_;
  std::vector<std::unique_ptr<PortRecorder>> ports_;
  std::unique_ptr<engine::ipc::Remote<RendererChannel>> sender_;
  // What the main process's end received, in order of arrival, with the messages on transferred
  // ports mixed in.
  std::vector<std::string> main_log_;
};

// Shared by the preloads: the module, the delivery listener (logging what
// arrives) and a runner of cases that logs what each throws.
constexpr char kPreloadPrelude[] = R"(
const { createForFrame, createForServiceWorker } =
    process._linkedBinding('vornelle_renderer_ipc');
const delivery = process._linkedBinding('vornelle_v8_util')
    .getHiddenValue(globalThis, 'messageDelivery');
const show = (value) => value instanceof Error ?
    'Error(' + value.message + ')' : String(JSON.stringify(value));
delivery.listeners.add((internal, channel, ports, args) => console.log(
    ['delivered', internal, channel, ports.length, show(args),
     typeof window.pageValue].join(' ')));
const thrown = (name, run) => {
  try { run(); console.log(name + ': no throw'); }
  catch (error) { console.log(name + ': ' + error.name + ' ' + error.message); }
};
)";

// Each case logs one line that starts with its name. The flag is given as 1, undefined, 'yes' and
// 0 to show that only its truthiness counts. The pair "no value" and "explicit undefined" shows
// that an argument must be there but may be undefined. Object.create(ipc) inherits the methods
// without being a wrapper, and its request throws at the call instead of giving a rejected
// promise. The last post shows that the failures before it did not harm the object.
constexpr char kArgumentCases[] = R"(
const ipc = createForFrame();
thrown('flag 1', () => ipc.post(1, 'echo-flag', 'one'));
thrown('flag undefined', () => ipc.post(undefined, 'echo-clear', 'two'));
thrown('number channel', () => ipc.post(false, 5, 'x'));
thrown('no value', () => ipc.post(false, 'missing'));
thrown('no arguments', () => ipc.post());
thrown('explicit undefined', () => ipc.post(false, 'echo-undefined', undefined));
thrown('function in args', () => ipc.post(false, 'function', [() => 1]));
thrown('wrong receiver', () => ipc.post.call({}, false, 'receiver', 1));
thrown('inherited receiver',
       () => ipc.request.call(Object.create(ipc), false, 'receiver', 1));
thrown('embedder', () => ipc.postToEmbedder('echo-host', {a: [1, 'b']}));
thrown('embedder function', () => ipc.postToEmbedder('function', () => 1));
thrown('sync function', () => ipc.requestSync(false, 'function', [() => 1]));
console.log('sync ' + show(ipc.requestSync('yes', 'sync-echo', {n: [1, 'two']})));
console.log('sync empty ' + show(ipc.requestSync(false, 'empty', 1)));
ipc.request(0, 'invoke', new Error('as a value')).then(
    (value) => console.log('request resolved ' + show(value)),
    (error) => console.log('request rejected ' + error.message));
ipc.request(false, 'drop', 1).then(
    () => console.log('dropped resolved'),
    (error) => console.log('dropped rejected ' + error.name + ' ' +
                           error.message));
thrown('service worker', () => createForServiceWorker());
thrown('own receiver is kept', () => ipc.post(false, 'last', 1));
)";

// Checks three things in one page: what each bad call throws, what comes back to the page, and
// that the main process saw the good calls and nothing else.
TEST_F(RendererIpcTest, ArgumentsAreCheckedAndValuesTravelBothWays) {
  SetUpPage(std::string(kPreloadPrelude) + kArgumentCases,
            "<script>var pageValue = 1</script>");
  Load();
  // This line depends on a reply that is dropped and comes from a promise handler, so it is logged
  // after the synchronous cases. The echo waited for next takes a different way back and needs a
  // wait of its own.
  WaitForConsole(
      "dropped rejected Error The channel to the main process has "
      "closed.");
  WaitForConsole("delivered false back-echo-host 0 {\"a\":[1,\"b\"]} number");
  const std::vector<std::string> texts = recorder_->ConsoleTexts();
  // Written without its full stop, which the two checks that use it add.
  const std::string kind_error =
      "TypeError Illegal invocation: the receiver is not an object of class "
      "FrameIpc";
  for (const std::string& line : {
           std::string("flag 1: no throw"),
           std::string("flag undefined: no throw"),
           std::string("no value: TypeError Not enough arguments."),
           std::string("no arguments: TypeError Not enough arguments."),
           std::string("explicit undefined: no throw"),
           std::string("function in args: Error The value could not be "
                       "cloned."),
           std::string("embedder: no throw"),
           std::string("embedder function: Error The value could not be "
                       "cloned."),
           std::string("sync function: Error The value could not be cloned."),
           std::string("sync {\"n\":[1,\"two\"]}"),
           std::string("sync empty null"),
           std::string("request resolved Error(as a value)"),
           std::string("service worker: Error Messages to the main process "
                       "from a service worker need its preload realm, which "
                       "this context is not."),
           std::string("own receiver is kept: no throw"),
           // Messages the main process got before the page was ready wait
           // for its document, then arrive in order.
           std::string("delivered true back-echo-flag 0 \"one\" number"),
           std::string("delivered false back-echo-clear 0 \"two\" number"),
           std::string("delivered false back-echo-undefined 0 undefined "
                       "number"),
       }) {
    // The lines are looked up one by one and not as a list, because promise results and deliveries
    // come by different routes.
    EXPECT_THAT(texts, Contains(line));
  }
  // Only the start of the text is compared. The index counts from 0, so the channel, which is the
  // second argument, is 1.
  EXPECT_THAT(texts, Contains(::testing::StartsWith(
                         "number channel: TypeError Cannot convert the "
                         "argument at index 1")));
  EXPECT_THAT(texts, Contains("wrong receiver: " + kind_error + "."));
  EXPECT_THAT(texts, Contains("inherited receiver: " + kind_error + "."));
  // Nothing that threw was sent.
  EXPECT_THAT(main_log_,
              ElementsAre("post 1 echo-flag", "post 0 echo-clear",
                          "post 0 echo-undefined", "embedder echo-host",
                          "sync 1 sync-echo", "sync 0 empty",
                          "request 0 invoke", "request 0 drop", "post 0 last"));
}

// A frame's IPC objects lose their channel with the context they were made
// in (another context of the frame keeps its own) and with their frame.
constexpr char kLifetimePreload[] = R"(
const { createForFrame, liveFrameIpcCountForTesting } =
    process._linkedBinding('vornelle_renderer_ipc');
if (window === top) {
  window.mainIpc = createForFrame();
  window.liveIpcCount = liveFrameIpcCountForTesting;
} else
  parent.childLoaded(createForFrame());
)";
// The child frame's preload hands its FrameIpc to childLoaded, so the script has to stand before
// the iframe. The first call navigates the child, which releases the context of ipcs[0]. The
// second call, from the new document, tries every method of ipcs[0], uses ipcs[1] once and then
// removes the frame, so that ipcs[1] fails as well. The timeouts let the calling preload finish
// before its frame is navigated or removed. mainIpc belongs to the page itself and must work to
// the end.
constexpr char kLifetimePage[] = R"(<script>
const thrown = (name, run) => {
  try { run(); console.log(name + ': no throw'); }
  catch (error) { console.log(name + ': ' + error.name + ' ' + error.message); }
};
const ipcs = [];
window.childLoaded = (ipc) => {
  ipcs.push(ipc);
  if (ipcs.length === 1) {
    setTimeout(() => { document.getElementById('child').src = 'second.html'; });
    return;
  }
  setTimeout(() => {
    for (const method of ['post', 'requestSync', 'request'])
      thrown('released context ' + method, () => ipcs[0][method](false, 'a', 1));
    thrown('released context postToEmbedder',
           () => ipcs[0].postToEmbedder('a', 1));
    thrown('released context postWithPorts',
           () => ipcs[0].postWithPorts('a', 1));
    thrown('next context', () => ipcs[1].post(false, 'b', 1));
    document.getElementById('child').remove();
    setTimeout(() => {
      thrown('destroyed frame', () => ipcs[1].request(false, 'c', 1));
      thrown('main frame', () => mainIpc.post(false, 'main', 1));
      console.log('live objects: ' + liveIpcCount());
      console.log('done');
    });
  });
};
</script><iframe id=child src=child.html></iframe>)";

// Covers the two ways an object loses its channel, release of its context and destruction of its
// frame, and checks by count that the objects are deleted although the page still holds their
// wrappers.
TEST_F(RendererIpcTest, AChannelGoesWithItsContextAndItsFrame) {
  // Same-origin frames, so that the page reaches its child's objects.
  engine::test::LoopbackServer server;
  for (const auto& [path, body] :
       {std::pair<std::string, std::string>{"/page.html", kLifetimePage},
        {"/child.html", "<p>child"},
        {"/second.html", "<p>second"}}) {
    server.AddRoute(path,
                    {.headers = {{"Content-Type", "text/html"}}, .body = body});
  }
  ASSERT_TRUE(server.Start());
  // Makes the preload run in the child frame too; without it childLoaded would not be called and
  // the page would never log "done".
  client_.switches_.push_back({kNodeIntegrationInSubFramesSwitch, ""});
  // The count function is exported only with this switch, and the page calls it near its end.
  client_.switches_.push_back({engine::switches::kEngineTestControl, ""});
  // Only the preload matters here: the page written to disk is empty and is not loaded, as the
  // server supplies the documents.
  SetUpPage(kLifetimePreload, "");
  Load(server.UrlFor("/page.html"));
  WaitForConsole("done");
  const std::string gone = "Error The channel to the main process has closed.";
  // "done" is the page's last line, so the whole console can be compared in order. The post from
  // the second document does not throw although no receiver gets it. Of the three objects made,
  // the two of the child frame are gone, which leaves 1.
  EXPECT_THAT(recorder_->ConsoleTexts(),
              ElementsAre("released context post: " + gone,
                          "released context requestSync: " + gone,
                          "released context request: " + gone,
                          "released context postToEmbedder: " + gone,
                          "released context postWithPorts: " + gone,
                          "next context: no throw", "destroyed frame: " + gone,
                          "main frame: no throw",
                          // The objects of the released context and of the
                          // removed frame went with them; the kept wrappers
                          // above lead nowhere but still answer as before.
                          "live objects: 1", "done"));
  // Only the main frame is given the interface.
  EXPECT_TRUE(HasMainLine("post 0 main"));
}

// c.port1 goes through all the refused lists and is sent for real only at the end, so "kept port"
// passes only if no refusal touched it. In "throwing element" the getter runs while the argument
// is being built, before postWithPorts is called, so its own "no" comes out. In "getter" the error
// is raised while the module reads entry 1 and is turned into the invalid-transfer TypeError.
// a.port1 is refused the second time because "two ports" has already sent it.
constexpr char kTransferCases[] = R"(
const ipc = createForFrame();
const a = new MessageChannel(), b = new MessageChannel();
const c = new MessageChannel();
thrown('no list', () => ipc.postWithPorts('none', 1));
thrown('undefined list', () => ipc.postWithPorts('undefined', 1, undefined));
thrown('empty list', () => ipc.postWithPorts('empty', 1, []));
thrown('null list', () => ipc.postWithPorts('x', 1, null));
thrown('object list', () => ipc.postWithPorts('x', 1, {length: 1, 0: c.port1}));
thrown('number in list', () => ipc.postWithPorts('x', 1, [5]));
thrown('port then object', () => ipc.postWithPorts('x', 1, [c.port1, {}]));
thrown('port twice', () => ipc.postWithPorts('x', 1, [c.port1, c.port1]));
thrown('throwing element', () => ipc.postWithPorts('x', 1,
    [c.port1, Object.defineProperty([], 0, {get() { throw new Error('no'); }})[0]]));
thrown('getter', () => {
  const list = [c.port1];
  Object.defineProperty(list, 1, {get() { throw new Error('no'); }});
  ipc.postWithPorts('x', 1, list);
});
thrown('unclonable value', () => ipc.postWithPorts('x', () => 1, [c.port1]));
thrown('two ports', () => ipc.postWithPorts('two', 'value', [a.port1, b.port1]));
thrown('transferred port', () => ipc.postWithPorts('x', 1, [a.port1]));
thrown('kept port', () => ipc.postWithPorts('kept', 'after', [c.port1]));
b.port2.postMessage('to the second');
c.port2.postMessage('to the kept one');
console.log('posted');
)";

// Each refused list must leave its ports usable and send nothing, and each accepted one must carry
// them over in order. The first is read from the page's console and the second from the main
// process's log.
TEST_F(RendererIpcTest, TransferListsAreCheckedWholeBeforeAnyPortMoves) {
  SetUpPage(std::string(kPreloadPrelude) + kTransferCases, "<p>page");
  Load();
  WaitForConsole("posted");
  // The ports' messages travel ahead of the page's last console line.
  const std::string invalid =
      "TypeError The transfer list must be an array of MessagePort objects, "
      "each at most once.";
  std::vector<std::string> texts = recorder_->ConsoleTexts();
  // Drops "posted", the line waited for, so that just the results of the cases remain to compare.
  texts.pop_back();
  EXPECT_THAT(
      texts,
      ElementsAre("no list: no throw", "undefined list: no throw",
                  "empty list: no throw", "null list: " + invalid,
                  "object list: " + invalid, "number in list: " + invalid,
                  "port then object: " + invalid, "port twice: " + invalid,
                  "throwing element: Error no", "getter: " + invalid,
                  "unclonable value: Error The value could not be "
                  "cloned.",
                  "two ports: no throw", "transferred port: " + invalid,
                  "kept port: no throw"));
  // b.port1 was second in its list, so what b.port2 posts is logged under index 1; c.port1 was
  // alone in its list and has index 0. Both recorders hearing a message shows that the transferred
  // ends are still joined to the ports the page kept.
  EXPECT_TRUE(HasMainLine("two#1 message"));
  EXPECT_TRUE(HasMainLine("kept#0 message"));
  // The ports arrive in list order; a refused list left its ports usable.
  EXPECT_THAT(
      std::vector<std::string>(main_log_.begin(), main_log_.begin() + 5),
      ElementsAre("ports none 0", "ports undefined 0", "ports empty 0",
                  "ports two 2", "ports kept 1"));
  // Nothing was posted on a.port2, so a line for index 0 would mean that the two ports had changed
  // places.
  EXPECT_THAT(main_log_, Not(Contains("two#0 message")));
}

// The page logs each delivery with the type of the main world's pageValue:
// "undefined" when the message reached the isolated world.
constexpr char kDeliveryPreload[] = R"(
let received = 0;
delivery.listeners.add((internal, channel, ports, args) => {
  if (channel === 'ports') {
    ports[0].postMessage('back on the first');
    console.log('posted back');
    return;
  }
  if (channel === 'break')
    delivery.onMessage = 5;
});
const onMessage = delivery.onMessage;
window.restoreDelivery = () => { delivery.onMessage = onMessage; };
)";
// The inline script sets the value in the page's own world, where a preload in an isolated world
// cannot see it. "loaded" tells the test that the page is complete before it sends anything.
constexpr char kDeliveryPage[] =
    "<script>var pageValue = 1; addEventListener('load', () => "
    "console.log('loaded'))</script>";

// Runs the same deliveries with and without Node and with and without an isolated world, as the
// way to the listener may differ while the result may not.
TEST_F(RendererIpcTest, MessagesReachTheRuntimesWorldOfThePage) {
  struct Case {
    const char* name;
    bool node;
    bool isolated;
    const char* world_value;
  };
  // The last column is what the listener's typeof must give: "number" when preload and page share
  // a world, "undefined" when they do not.
  for (const Case& c : {Case{"sandboxed", false, false, "number"},
                        Case{"sandboxed, isolated", false, true, "undefined"},
                        Case{"Node", true, false, "number"},
                        Case{"Node, isolated", true, true, "undefined"}}) {
    SCOPED_TRACE(c.name);
    // Each case starts clean: leftover switches would carry over into the next renderer, and old
    // log lines could satisfy its checks. The sender is bound to the previous page's frame, and
    // Load would reuse it if it were still set.
    client_.switches_.clear();
    main_log_.clear();
    ports_.clear();
    sender_.reset();
    if (c.node)
      client_.switches_.push_back({kNodeIntegrationSwitch, ""});
    if (c.isolated)
      client_.switches_.push_back({kContextIsolationSwitch, ""});
    SetUpPage(std::string(kPreloadPrelude) + kDeliveryPreload, kDeliveryPage);
    Load();
    WaitForConsole("loaded");
    const std::string world = c.world_value;
    Deliver(true, "first", CloneOfString("hello"));
    WaitForConsole("delivered true first 0 \"hello\" " + world);

    // Two ports with one value: the value comes wrapped in an array, the
    // ports in message order, entangled with the main process's ends.
    auto [first_ours, first_theirs] = engine::ipc::ScopedEndpoint::CreatePair();
    auto [second_ours, second_theirs] =
        engine::ipc::ScopedEndpoint::CreatePair();
    // The test keeps one end of each pair and sends the other, so anything the page posts on a
    // port shows up under that port's name.
    ports_.push_back(std::make_unique<PortRecorder>(std::move(first_ours),
                                                    "first", &main_log_));
    ports_.push_back(std::make_unique<PortRecorder>(std::move(second_ours),
                                                    "second", &main_log_));
    RendererDeliverWithPortsParams with_ports;
    with_ports.channel = "ports";
    with_ports.message.data = CloneOfString("with ports");
    with_ports.message.ports.push_back(std::move(first_theirs));
    with_ports.message.ports.push_back(std::move(second_theirs));
    Sender().Send<renderer_channel::DeliverWithPorts>(std::move(with_ports));
    // The internal flag is not set on these parameters and is heard as false. The value is a bare
    // string when sent, and the listener must see it inside an array.
    WaitForConsole("delivered false ports 2 [\"with ports\"] " + world);
    // The port's message travels ahead of the console line.
    WaitForConsole("posted back");
    // The listener posts on ports[0] alone, so just the first recorder may have a line. A "second
    // message" would mean that the order was lost on the way.
    EXPECT_TRUE(HasMainLine("first message"));
    EXPECT_FALSE(HasMainLine("second message"));

    // In an isolated world restoreDelivery is a property the page's own script cannot see, so the
    // rest is run only where preload and page share one world.
    if (c.isolated)
      continue;
    // A delivery object without an onMessage function gets nothing (an
    // error is logged); the page goes on and hears the messages once it is
    // restored.
    Deliver(false, "break", CloneOfString("x"));
    // The message that breaks delivery is itself still heard. Waiting for its line makes sure that
    // onMessage is already 5 when the next message is sent.
    WaitForConsole("delivered false break 0 \"x\" " + world);
    Deliver(false, "unheard", CloneOfString("x"));
    // Waits for the script's result, so that onMessage is a function again before the next two
    // messages leave.
    engine::RunLoop restored;
    contents_->GetPrimaryMainFrame()->ExecuteScript(
        {.source = "restoreDelivery()"},
        engine::BindOnce(
            [](engine::OnceClosure quit, engine::FrameScriptResult) {
              std::move(quit).Run();
            },
            restored.QuitClosure()));
    ASSERT_TRUE(engine::test::WaitFor(restored));
    // Bytes that do not read as a value arrive as undefined.
    Sender().Send<renderer_channel::Deliver>({false, "unreadable", {1, 2}});
    Deliver(false, "restored", CloneOfString("y"));
    // "restored" was sent last, so once it is heard the two messages before it have been dealt
    // with. The checks below need no wait of their own, and the absence of "unheard" means
    // something.
    WaitForConsole("delivered false restored 0 \"y\" " + world);
    EXPECT_FALSE(HasConsoleText("delivered false unheard 0 \"x\" " + world));
    EXPECT_TRUE(
        HasConsoleText("delivered false unreadable 0 undefined " + world));
  }
}

// Ends the main process opens before the page is ready are bound as they
// come and their calls wait: a newer end of the page's channel replaces the
// one before (which closes; what it brought still arrives, in order), and an
// interface the frame does not serve is closed at once.
TEST_F(RendererIpcTest, EarlyEndsAreBoundAndTheirCallsWaitForThePage) {
  // The preload is the prelude alone: its listener logs what arrives, and nothing else writes to
  // the console.
  SetUpPage(kPreloadPrelude, "<script>var pageValue = 1</script>");
  Load();
  // Load has already opened one end. Moving it out leaves sender_ empty, so the next Deliver opens
  // a second end to the same frame while the first is still held here.
  std::unique_ptr<engine::ipc::Remote<RendererChannel>> first =
      std::move(sender_);
  engine::RunLoop closed;
  int closed_count = 0;
  // Two closings are expected, in either order: that of the replaced first end and that of the
  // interface the frame does not serve. The loop ends at the second one.
  auto count_close = [&] {
    if (++closed_count == 2)
      closed.Quit();
  };
  first->set_disconnect_handler(engine::BindOnce(count_close));
  first->Send<renderer_channel::Deliver>(
      {false, "from the first", CloneOfString("1")});
  // This opens the newer end, and so it must come after the first end's message was sent.
  Deliver(false, "from the second", CloneOfString("2"));
  auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
  contents_->GetPrimaryMainFrame()->GetRemoteAssociatedInterface(
      "vornelle.test.Unserved", std::move(theirs));
  // The type serves only to get a disconnect handler; no call is made on this end, and the name it
  // was asked under is what counts.
  engine::ipc::Remote<RendererChannel> unserved(
      engine::ipc::PendingRemote<RendererChannel>(std::move(ours)));
  unserved.set_disconnect_handler(engine::BindOnce(count_close));
  ASSERT_TRUE(engine::test::WaitFor(closed));
  // The page is ready at its document element, before its own scripts.
  WaitForConsole("delivered false from the second 0 \"2\" undefined");
  // The exact list shows that the replaced end's message was neither lost nor heard twice, and
  // that it came before the newer one's. The value reads "undefined" because the page's script has
  // not run yet.
  EXPECT_THAT(recorder_->ConsoleTexts(),
              ElementsAre("delivered false from the first 0 \"1\" undefined",
                          "delivered false from the second 0 \"2\" undefined"));
}

// Two halves: a ready page writes a snapshot into a file it is handed, and a page closed before it
// was ready still answers the request.
TEST_F(RendererIpcTest, AHeapSnapshotIsWrittenAndAGoneFrameAnswersFalse) {
  SetUpPage("",
            "<script>addEventListener('load', () => "
            "console.log('loaded'))</script>");
  Load();
  WaitForConsole("loaded");
  const std::string path = directory_.Child("page.heapsnapshot");
  // Opened here and passed on as a descriptor, so the renderer needs no path. ScopedFd takes
  // ownership with the call, and the test must not close it.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Empty until the callback runs, so the later comparison with true fails both for no answer and
  // for a refusal.
  std::optional<bool> written;
  engine::RunLoop loop;
  Sender().Call<renderer_channel::WriteHeapSnapshot>(
      {engine::ScopedFd(fd)},
      engine::BindOnce(
          [](std::optional<bool>* written, engine::OnceClosure quit,
             engine::ipc::CallResult<RendererHeapSnapshotReply> result) {
            *written = result.ok() && result.reply.success;
            std::move(quit).Run();
          },
          &written, loop.QuitClosure()));
  ASSERT_TRUE(engine::test::WaitFor(loop));
  EXPECT_EQ(written, true);
  // A start position of 0 again makes this a prefix test: the file must begin like a snapshot, and
  // what follows is not checked.
  EXPECT_EQ(test::ReadBytes(path).rfind("{\"snapshot\":", 0), 0u);

  // A frame that never became ready still holds the request when it goes:
  // the answer is false, not a dropped reply.
  std::unique_ptr<engine::WebContents> blank =
      engine::WebContents::Create(engine::WebContents::CreateParams());
  // Sender() works on contents_, so the blank page needs an end opened by hand. No address is ever
  // loaded in it, which keeps its frame from becoming ready.
  auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
  blank->GetPrimaryMainFrame()->GetRemoteAssociatedInterface(
      RendererChannel::kName, std::move(theirs));
  engine::ipc::Remote<RendererChannel> blank_sender(
      engine::ipc::PendingRemote<RendererChannel>(std::move(ours)));
  // The file exists from the first half, so no creation flag or mode is needed.
  int second_fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(second_fd, 0);
  // Keeps the whole result and not just the flag, because two outcomes have to be told apart: a
  // dropped reply has ok() false, while the expected answer has ok() true with success false.
  std::optional<engine::ipc::CallResult<RendererHeapSnapshotReply>> answer;
  engine::RunLoop second_loop;
  blank_sender.Call<renderer_channel::WriteHeapSnapshot>(
      {engine::ScopedFd(second_fd)},
      engine::BindOnce(
          [](std::optional<engine::ipc::CallResult<RendererHeapSnapshotReply>>*
                 answer,
             engine::OnceClosure quit,
             engine::ipc::CallResult<RendererHeapSnapshotReply> result) {
            *answer = result;
            std::move(quit).Run();
          },
          &answer, second_loop.QuitClosure()));
  // The request travels ahead of the page's closing.
  blank.reset();
  ASSERT_TRUE(engine::test::WaitFor(second_loop));
  // An ASSERT, since the next lines read through the optional and must not run when it is empty.
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->ok());
  EXPECT_FALSE(answer->reply.success);
}

}  // namespace
}  // namespace vornelle

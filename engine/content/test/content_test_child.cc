// The children of the content test main.
#include "engine/content/test/content_test_child.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/content/app/content_main.h"
#include "engine/content/app/content_main_delegate.h"
#include "engine/content/common/content_gpu_client.h"
#include "engine/content/common/content_renderer_client.h"
#include "engine/content/common/content_utility_client.h"
#include "engine/content/interfaces/frame_storage_messages.h"
#include "engine/content/interfaces/frame_close_messages.h"
#include "engine/content/interfaces/frame_file_chooser.h"
#include "engine/content/interfaces/page_damage_messages.h"
#include "engine/content/interfaces/page_view_messages.h"
#include "engine/content/renderer/render_thread.h"
#include "engine/content/interfaces/frame_window_requests.h"
#include "engine/content/interfaces/frame_child_messages.h"
#include "engine/content/interfaces/frame_page_requests.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/renderer_frame_observer.h"
#include "engine/content/renderer/renderer_ipc_test_binding.h"
#include "engine/content/renderer/widget_input.h"
#include "engine/content/renderer/web_local_frame.h"
#include "engine/content/test/forged_web_socket_requests.h"
#include "engine/content/test/test_service.h"
#include "engine/content/utility/service_factory_table.h"
#include "engine/content/utility/utility_main.h"
#include "engine/ipc/endpoint_client.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "engine/process/process_switches.h"

namespace engine::test {
namespace {

// Runs the test binary as a child process whose clients record what they are told and act on
// request. RunContentTestChild reads the child's type from the command line and hands ContentMain
// a delegate that supplies the GPU, renderer and utility clients. In a utility process, services
// answer the test's calls. In a renderer, an observer per frame writes notifications to the page's
// console, and markers in the document's URL choose further actions, such as sending messages that
// no ordinary page causes. Results reach the main process as console lines or as replies.
void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop goes on from what is done. A zero or an
    // error ends it, and the rest is dropped without a report.
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0)
      return;
    done += size_t(n);
  }
}

// Serves ContentTestService for one bind; lives until the process ends.
class TestService {
 public:
  // Handlers are registered here for the one endpoint this object serves. hooks is borrowed from
  // the client and must outlive the object.
  TestService(ipc::ScopedEndpoint end, const std::vector<std::string>* hooks)
      : receiver_(ipc::PendingReceiver<ContentTestService>(std::move(end))),
        hooks_(hooks) {
    namespace m = content_test_service;
    receiver_.On<m::Echo>(BindRepeating(
        [](TestTextRecord text, ipc::ReplyCallback<TestTextRecord> reply) {
          std::move(reply).Run(std::move(text));
        }));
    // The pointer is bound, not a copy of the list, so the reply holds the hooks recorded up to
    // the moment of the call.
    receiver_.On<m::GetHooks>(BindRepeating(
        [](const std::vector<std::string>* hooks, ChildControlEmptyRecord,
           ipc::ReplyCallback<TestHooksRecord> reply) {
          std::move(reply).Run(TestHooksRecord{*hooks});
        },
        hooks_));
    receiver_.On<m::GetProcessInfo>(
        BindRepeating([](ChildControlEmptyRecord,
                         ipc::ReplyCallback<ChildProcessInfoRecord> reply) {
          ChildProcessInfoRecord info;
          info.pid = getpid();
          info.parent_pid = UtilityParentPid();
          info.argv = ProcessCommandLine::ForCurrentProcess()->argv();
          std::move(reply).Run(std::move(info));
        }));
    receiver_.On<m::Print>(
        BindRepeating([](TestTextRecord text,
                         ipc::ReplyCallback<ChildControlEmptyRecord> reply) {
          // The same text goes to both streams so that a test can tell them apart: "hi" puts "hi"
          // on descriptor 1 and "err:hi" on descriptor 2. The reply follows both writes, so a
          // caller that has it need not wait for output still to be written.
          WriteAll(1, text.text);
          WriteAll(2, "err:" + text.text);
          std::move(reply).Run({});
        }));
    receiver_.On<m::CloseAndExit>(BindRepeating(
        [](TestService* self, CloseAndExitRecord record) {
          // The pipe is closed with its reason before the process exits; the other way round the
          // peer would see a plain disconnect. Unretained works for self because receiver_, which
          // holds the handler, is a member of it.
          self->receiver_.ResetWithReason(record.reason_code,
                                          record.reason_text);
          UtilityProcessExit(record.exit_code);
        },
        Unretained(this)));
  }

 private:
  ipc::Receiver<ContentTestService> receiver_;
  const std::vector<std::string>* hooks_;
};

// A second interface beside ContentTestService, for the hook that registers more services. The
// "more:" put before the echoed text shows which service answered: "hi" comes back as "more:hi".
class MoreService {
 public:
  explicit MoreService(ipc::ScopedEndpoint end)
      : receiver_(
            ipc::PendingReceiver<ContentTestMoreService>(std::move(end))) {
    receiver_.On<content_test_service::MoreEcho>(BindRepeating(
        [](TestTextRecord text, ipc::ReplyCallback<TestTextRecord> reply) {
          std::move(reply).Run(TestTextRecord{"more:" + text.text});
        }));
  }

 private:
  ipc::Receiver<ContentTestMoreService> receiver_;
};

// Notes each registration hook in the order it is called and offers the two test services from the
// hooks meant for them. TestService hands the list to the test, which can check the order from
// outside the process.
class RecordingUtilityClient : public ContentUtilityClient {
 public:
  void ExposeInterfaces(ServiceFactoryTable* table) override {
    // Only recorded; the table gets nothing from this hook, so a test sees that it ran by its name
    // in the list alone.
    hooks_.push_back("ExposeInterfaces");
  }
  void RegisterServices(ServiceFactoryTable* table) override {
    hooks_.push_back("RegisterServices");
    // The factory keeps a bare pointer to this client. That holds because the client is a member
    // of the delegate, which stays on the stack of RunContentTestChild until ContentMain returns.
    table->Add(ContentTestService::kName,
               BindRepeating(&RecordingUtilityClient::StartTestService,
                             Unretained(this)));
  }
  void RegisterMoreServices(ServiceFactoryTable* table) override {
    hooks_.push_back("RegisterMoreServices");
    table->Add(ContentTestMoreService::kName,
               BindRepeating(&RecordingUtilityClient::StartMoreService,
                             Unretained(this)));
  }

 private:
  void StartTestService(ipc::ScopedEndpoint end) {
    // Each bind request gets an object of its own. Nothing is taken out of the list when a pipe
    // closes, so the objects stay until the client goes.
    services_.push_back(std::make_unique<TestService>(std::move(end), &hooks_));
  }
  void StartMoreService(ipc::ScopedEndpoint end) {
    more_.push_back(std::make_unique<MoreService>(std::move(end)));
  }

  // Declared ahead of services_, so it is destroyed after them: every TestService holds a pointer
  // to this list.
  std::vector<std::string> hooks_;
  std::vector<std::unique_ptr<TestService>> services_;
  std::vector<std::unique_ptr<MoreService>> more_;
};

// Form submissions no page makes: another method, a GET with a body, a
// POST to another scheme or of a type no form sends, an oversized body.
BeginNavigationRecord ForgedFormSubmission(const std::string& what) {
  // Starts as an ordinary form POST with the body "a=1"; each name then changes one field, so that
  // a refusal can be put down to that field. A name not listed below leaves the ordinary
  // submission as it is.
  BeginNavigationRecord record{"http://127.0.0.1:1/done"};
  record.method = "POST";
  record.content_type = "application/x-www-form-urlencoded";
  record.body = "a=1";
  if (what == "form-put") {
    record.method = "PUT";
  } else if (what == "form-get-with-body") {
    // Only the method changes; the body set above stays, and that makes the mismatch.
    record.method = "GET";
  } else if (what == "form-post-to-data") {
    record.url = "data:text/html,<p>posted";
  } else if (what == "form-post-of-other-type") {
    record.content_type = "text/html";
  } else if (what == "form-post-oversized") {
    // One byte more than 16 MiB, that is 16777217 bytes.
    record.body.assign(16 * 1024 * 1024 + 1, 'a');
  }
  return record;
}

// A navigation carrying `size` bytes of srcdoc text to `url`.
BeginNavigationRecord ForgedSrcdocNavigation(const std::string& url,
                                             size_t size) {
  // The length alone matters, so the text is a run of one letter. Forge passes either a small size
  // with a URL that does not fit or the right URL with a size over the limit.
  BeginNavigationRecord record{url};
  record.srcdoc = std::string(size, 'x');
  return record;
}

// Chosen-file records no page sends: a submission or a read naming a file
// the chooser never gave the renderer, a submission of another type.
void ForgeFileHostRecord(RendererFrame* frame, const std::string& what) {
  ipc::Remote<FrameFileHost>& files = frame->file_host_for_testing();
  // A multipart body of two parts: the first holds literal text, the second an empty text and a
  // file path. No chooser has granted that path.
  FormSubmissionRecord submission{"http://127.0.0.1:1/done",
                                  "multipart/form-data; boundary=b",
                                  {{"--b\r\n", ""}, {"", "/etc/hostname"}}};
  if (what == "files-submit-ungranted") {
    files.Send<FrameFileHostSubmitForm>(std::move(submission));
  } else if (what == "files-submit-of-other-type") {
    submission.content_type = "text/html";
    // Without the file part nothing but the content type is out of order, so this case is not
    // mixed up with the ungranted file of the one before.
    submission.parts.pop_back();
    files.Send<FrameFileHostSubmitForm>(std::move(submission));
  } else if (what == "files-read-ungranted") {
    // The call waits for its answer but the result is dropped; a test has to look for the effect
    // in the main process.
    files.CallSync<FrameFileHostReadChosenFile>(
        ChosenFileReadRecord{"/etc/hostname", 0, 16});
  }
}

// Reports the main process's answer to a forged request as a console line
// of the frame (when it is still there).
void ReportForgedAnswer(int32_t routing_id, std::string text) {
  // Looks the frame up by its id because an answer may arrive after the frame, or the render
  // thread object, is gone. A pointer kept since the request could dangle; here the text is just
  // not logged.
  RenderThread* thread = RenderThread::Get();
  if (RendererFrame* frame = thread ? thread->FrameFromRoutingId(routing_id)
                                    : nullptr) {
    frame->AddConsoleMessage(ConsoleMessageLevel::kInfo, std::move(text), 0,
                             "");
  }
}

// The page requests a compromised renderer would make without the user's
// gesture or past its checks; true when `what` named one.
bool ForgePageRequest(RendererFrame* frame, const std::string& what) {
  namespace p = frame_page_requests;
  ipc::Remote<FramePageRequests>* requests = frame->GetPageRequests();
  // Taken by value for the callbacks below, which must not hold on to the frame.
  const int32_t routing_id = frame->routing_id();
  // Shared by the requests answered with a PageRequestReply. It captures nothing, and the id and
  // name are bound per call. A call that failed counts as not allowed, so the line reads "forged
  // fullscreen allowed=0" both for a refusal and for a lost answer.
  auto report = [](int32_t routing_id, const char* name,
                   ipc::CallResult<PageRequestReply> result) {
    ReportForgedAnswer(routing_id,
                       std::string("forged ") + name + " allowed=" +
                           (result.ok() && result.reply.allowed ? "1" : "0"));
  };
  if (what == "fullscreen-without-gesture") {
    requests->Call<p::EnterFullscreen>(
        PageRequestEmptyRecord{},
        BindOnce(report, routing_id, "fullscreen"));
  } else if (what == "clipboard-without-gesture") {
    // Writing and reading are asked for separately and each logs a line of its own, so one may be
    // refused and the other not.
    requests->Call<p::WriteClipboardText>(
        PageClipboardTextRecord{"forged"},
        BindOnce(report, routing_id, "clipboard-write"));
    requests->Call<p::ReadClipboardText>(
        PageRequestEmptyRecord{},
        BindOnce(report, routing_id, "clipboard-read"));
  } else if (what == "clipboard-text-too-long") {
    // One byte over kMaxPageClipboardTextBytes, the smallest text that breaks the limit.
    requests->Call<p::WriteClipboardText>(
        PageClipboardTextRecord{std::string(kMaxPageClipboardTextBytes + 1,
                                            'x')},
        BindOnce(report, routing_id, "clipboard-write"));
  } else if (what == "worker-script-of-another-origin") {
    ipc::Remote<SubresourceLoaderChannel>* loader =
        frame->GetFetchEnvironment().loader;
    // Returns true although nothing was sent: the name was recognised, and false would make the
    // caller try it elsewhere.
    if (!loader)
      return true;
    SubresourceRequestRecord request;
    request.url = "http://elsewhere.test/worker.js";
    request.destination = SubresourceDestination::kWorker;
    loader->Call<subresource_loader_channel::Load>(
        std::move(request),
        BindOnce(
            [](int32_t routing_id,
               ipc::CallResult<SubresourceResponseRecord> result) {
              // Logs the net error of the answer, or 1 when the call itself failed and there is no
              // answer to read.
              ReportForgedAnswer(
                  routing_id,
                  "forged worker load " +
                      std::to_string(result.ok() ? result.reply.net_error
                                                 : 1));
            },
            routing_id));
  } else if (what == "imported-script-not-for-a-worker") {
    // A worker's own channel asked to wait for a load that is no worker
    // script.
    ipc::Remote<SubresourceLoaderChannel>* loader =
        frame->GetFetchEnvironment().loader;
    if (!loader)
      return true;
    ipc::Remote<SubresourceLoaderChannel> worker_loader;
    WorkerLoaderRecord record;
    // The receiving end travels over the frame's own loader channel, which leaves worker_loader
    // connected as a worker's loader would be. Both ends exist before the message is sent.
    record.loader = worker_loader.BindNewPipeAndPassReceiver();
    loader->Send<subresource_loader_channel::BindWorkerLoader>(
        std::move(record));
    SubresourceRequestRecord request;
    // The document's own URL is used so that the address gives no ground for refusal; what does
    // not fit is the kScript destination on a channel meant for workers.
    request.url = frame->GetFetchEnvironment().document_url;
    request.destination = SubresourceDestination::kScript;
    // Called synchronously because worker_loader is a local that goes at the end of this branch,
    // so the answer has to be in hand before that.
    ipc::CallResult<SubresourceResponseRecord> result =
        worker_loader.CallSync<subresource_loader_channel::LoadImportedScript>(
            std::move(request));
    ReportForgedAnswer(
        routing_id,
        "forged imported script " +
            std::to_string(result.ok() ? result.reply.net_error : 1));
  } else {
    // The name belongs to none of the cases here, so Forge goes on to its other helpers.
    return false;
  }
  return true;
}

// The icon candidates and theme colours a compromised renderer would send;
// true when `what` named one.
bool ForgePageResources(RendererFrame* frame, const std::string& what) {
  namespace r = frame_page_resources;
  ipc::Remote<FramePageResources>* resources = frame->GetPageResources();
  // Records carry the id of the navigation they speak for. This is the committed one, which keeps
  // every case below plausible except where another id is the point.
  const int64_t id = frame->GetCommittedNavigationId();
  FaviconCandidate icon;
  icon.url = "http://127.0.0.1/icon.png";
  FaviconCandidatesRecord icons{id, {}};
  if (what == "icons-too-many") {
    // One candidate more than kMaxFaviconCandidates, each a copy of the same valid icon, so only
    // the count is over.
    icons.candidates.assign(kMaxFaviconCandidates + 1, icon);
  } else if (what == "icon-javascript-url") {
    icon.url = "javascript:alert(1)";
    icons.candidates.push_back(icon);
  } else if (what == "icon-invalid-url") {
    icon.url = "not a url";
    icons.candidates.push_back(icon);
  } else if (what == "icon-without-type") {
    // The URL stays the valid one from above; only the type is wrong.
    icon.icon_type = FaviconIconType::kInvalid;
    icons.candidates.push_back(icon);
  } else if (what == "icons-of-another-navigation") {
    // The candidate is valid and only the id is moved, by 1000, away from the committed
    // navigation.
    icons.navigation_id = id + 1000;
    icons.candidates.push_back(icon);
  } else if (what == "theme-colour-malformed") {
    // Sends false together with a colour value, whereas the next case sends true with the same
    // colour and moves only the id.
    resources->Send<r::DidChangeThemeColor>(
        ThemeColorRecord{id, false, 0xFF00FF00u});
    // The theme colour cases have sent their own message and must not reach the icon message at
    // the end.
    return true;
  } else if (what == "theme-colour-of-another-navigation") {
    resources->Send<r::DidChangeThemeColor>(
        ThemeColorRecord{id + 1000, true, 0xFF00FF00u});
    return true;
  } else {
    return false;
  }
  // Reached by the icon cases only, which differ in how they filled the record.
  resources->Send<r::UpdateFaviconCandidates>(std::move(icons));
  return true;
}

// Sends what a compromised renderer would, named by `what`: a page whose URL
// ends in "#forge-<what>" makes its frame send it once its load is reported.
void Forge(RendererFrame* frame, const std::string& what) {
  namespace m = frame_host_channel;
  ipc::Remote<FrameHostChannel>& host =
      frame->frame_host_channel_for_testing();
  const int64_t id = frame->GetCommittedNavigationId();
  // Each helper returns true for a name it knows and the || stops there, so a name is handled in
  // one place. A name unknown to all of them goes on to the chain below, which sends nothing when
  // it finds no match either.
  if (ForgePageRequest(frame, what) || ForgeWebSocketRequest(frame, what) ||
      ForgePageResources(frame, what))
    return;
  // id + 1000 names a navigation other than the committed one. The "twice" cases use the right id
  // instead, so that only the repetition is out of order.
  if (what == "load-of-another-navigation")
    host.Send<m::DidFinishLoad>(FrameLoadRecord{id + 1000});
  else if (what == "load-twice")
    host.Send<m::DidFinishLoad>(FrameLoadRecord{id});
  else if (what == "ready-twice")
    host.Send<m::DocumentReady>(FrameLoadRecord{id});
  else if (what == "commit-not-sent")
    host.Send<m::DidCommitNavigation>(DidCommitNavigationRecord{
        id + 1, "file:///etc/passwd", "null", 200, "GET"});
  else if (what == "layout-twice")
    host.Send<m::DidMeaningfulLayout>(MeaningfulLayoutRecord{
        id, MeaningfulLayoutKind::kFinishedLoading});
  else if (what == "blob-frame-of-another-origin") {
    BeginNavigationRecord record{"blob:http://elsewhere.test/0000", false};
    record.srcdoc = "<p>forged";
    host.Send<m::BeginNavigation>(std::move(record));
  } else if (what == "blob-document-of-an-opaque-origin") {
    BeginNavigationRecord record{"blob:null/0000", false};
    record.srcdoc = "<p>forged";
    host.Send<m::BeginNavigation>(std::move(record));
  } else if (what == "title-of-another-navigation")
    host.Send<m::UpdateTitle>(FrameTitleRecord{id + 1000, "forged"});
  else if (what == "begin-file-navigation")
    host.Send<m::BeginNavigation>(BeginNavigationRecord{"file:///etc/passwd"});
  else if (what == "begin-invalid-navigation")
    host.Send<m::BeginNavigation>(BeginNavigationRecord{"not a url"});
  else if (what.rfind("form-", 0) == 0)
    host.Send<m::BeginNavigation>(ForgedFormSubmission(what));
  else if (what.rfind("files-", 0) == 0)
    ForgeFileHostRecord(frame, what);
  else if (what == "file-chooser-empty-type")
    host.Call<m::RunFileChooser>(
        FileChooserRecord{FileChooserMode::kOpen, {""}},
        BindOnce([](ipc::CallResult<FileChooserReply>) {}));
  else if (what == "interface-without-name")
    host.Send<m::GetInterface>(
        InterfaceRequestRecord{"", ipc::ScopedEndpoint::CreatePair().first});
  else if (what == "interface-without-end")
    host.Send<m::GetInterface>(
        InterfaceRequestRecord{"vornelle.test.Named", ipc::ScopedEndpoint()});
  else if (what == "same-document-other-origin")
    host.Send<m::DidCommitSameDocumentNavigation>(
        DidCommitSameDocumentNavigationRecord{id, 0, "http://elsewhere.test/",
                                              "", false});
  else if (what == "same-document-other-path")
    host.Send<m::DidCommitSameDocumentNavigation>(
        DidCommitSameDocumentNavigationRecord{id, 0, "file:///etc/passwd", "",
                                              false});
  else if (what == "same-document-of-another-document")
    host.Send<m::DidCommitSameDocumentNavigation>(
        DidCommitSameDocumentNavigationRecord{
            id + 1000, 0, frame->GetDocumentUrl(), "", false});
  else if (what == "same-document-move-not-sent")
    host.Send<m::DidCommitSameDocumentNavigation>(
        DidCommitSameDocumentNavigationRecord{id, id + 1000,
                                              frame->GetDocumentUrl(), "",
                                              false});
  else if (what == "new-window-for-another-frame")
    host.CallSync<m::CreateNewWindow>(CreateNewWindowRecord{
        frame->routing_id() + 1000, "", "", "", false, false});
  else if (what == "new-window-with-file")
    host.CallSync<m::CreateNewWindow>(CreateNewWindowRecord{
        frame->routing_id(), "file:///etc/passwd", "", "", false, false});
  else if (what == "opener-navigation-to-file")
    host.Send<m::NavigateOpener>(OpenerNavigationRecord{"file:///etc/passwd"});
  else if (what == "window-navigation-to-invalid-url")
    host.Send<m::NavigateOpenedWindow>(
        OpenedWindowNavigationRecord{1, "not a url"});
  else if (what == "storage-of-another-origin")
    host.CallSync<m::OpenStorageArea>(OpenStorageAreaRecord{
        StorageAreaKind::kLocal, "http://elsewhere.test"});
  else if (what == "storage-change-of-another-origin")
    host.Send<m::ChangeStorageArea>(StorageChangeRecord{
        StorageAreaKind::kSession, "http://elsewhere.test",
        StorageChangeKind::kSet, u"k", u"v"});
  else if (what == "storage-of-an-opaque-origin")
    host.CallSync<m::OpenStorageArea>(
        OpenStorageAreaRecord{StorageAreaKind::kLocal, "null"});
  else if (what == "console-level-out-of-range")
    host.Send<m::AddConsoleMessage>(ConsoleMessageRecord{
        static_cast<ConsoleMessageLevel>(99), "forged", 0, ""});
  else if (what == "background-colour-malformed")
    host.Send<m::DidChangeBackgroundColor>(
        BackgroundColorRecord{id, false, 0xFFFF0000u});
  else if (what == "background-colour-of-another-navigation")
    host.Send<m::DidChangeBackgroundColor>(
        BackgroundColorRecord{id + 1000, true, 0xFFFF0000u});
  else if (what == "damage-of-no-navigation")
    host.Send<m::DidDamagePage>(
        PageDamageRecord{0, PageDamageReason::kMutation});
  else if (what == "damage-of-another-navigation")
    host.Send<m::DidDamagePage>(
        PageDamageRecord{id + 1000, PageDamageReason::kMutation});
  else if (what == "context-menu-invalid-link")
    host.Send<m::ShowContextMenu>(
        ContextMenuRecord{id, 0, 0, "not a url", "", false, ""});
  else if (what == "context-menu-of-another-navigation")
    host.Send<m::ShowContextMenu>(
        ContextMenuRecord{id + 1000, 0, 0, "", "", false, ""});
  else if (what == "execute-script-reply") {
    // An answer to an ExecuteScript call the main process never made.
    ipc::ResponderState responder(frame->frame_control_core_for_testing(),
                                  frame_control::ExecuteScript::kId,
                                  /*request_id=*/0x7F000001, /*sync=*/false);
    // The answer itself is an ordinary success; what is wrong is only the request id given to the
    // responder above, for which no call is waiting.
    ExecuteScriptReplyRecord reply;
    reply.succeeded = true;
    responder.Reply(reply);
  }
  else if (what == "dialog-message-too-long")
    (void)host.CallSync<m::RunScriptDialog>(ScriptDialogRecord{
        ScriptDialogKind::kAlert,
        std::string(kMaxScriptDialogTextBytes + 1, 'x'), ""});
  else if (what == "move-resize-negative")
    host.Send<m::RequestMoveResize>(WindowRectRecord{0, 0, -1, 10});
  else if (what == "beforeunload-answer-not-asked")
    host.Send<m::DidDispatchBeforeUnload>(BeforeUnloadAnswerRecord{1, true});
  else if (what == "child-of-another-frame")
    (void)host.CallSync<m::CreateChildFrame>(
        CreateChildFrameRecord{frame->routing_id() + 1000, ""});
  else if (what == "child-name-too-long")
    (void)host.CallSync<m::CreateChildFrame>(CreateChildFrameRecord{
        frame->routing_id(), std::string(kMaxFrameNameBytes + 1, 'x')});
  else if (what == "detach-not-a-child")
    host.Send<m::DetachChildFrame>(
        DetachChildFrameRecord{frame->routing_id()});
  else if (what == "srcdoc-in-main-frame")
    host.Send<m::BeginNavigation>(ForgedSrcdocNavigation("about:srcdoc", 3));
  else if (what == "srcdoc-oversized" || what == "srcdoc-with-other-url") {
    // Sent on the channel of the page's first child frame.
    std::vector<RendererFrame*> children = frame->child_frames();
    // A page without child frames has no such channel, so nothing is sent.
    if (children.empty())
      return;
    // Each name departs in one point: one byte over kMaxSrcdocBytes with the about:srcdoc URL, or
    // three bytes of text with an http URL.
    children.front()->frame_host_channel_for_testing().Send<m::BeginNavigation>(
        what == "srcdoc-oversized"
            ? ForgedSrcdocNavigation("about:srcdoc", kMaxSrcdocBytes + 1)
            : ForgedSrcdocNavigation("http://127.0.0.1:1/", 3));
  }
}

// Test pages' window-global functions (world 0), reaching what the frame
// keeps from script:
//   testHasUserActivation(): whether the frame has transient activation;
//   testForgeInputAck(sequence, type, state): sends an input ack as a
//   compromised renderer would.
void InstallTestFunctions(RendererFrame* frame,
                          v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  // The functions carry the frame as a bare pointer, so they may run only while the frame exists.
  v8::Local<v8::External> data = v8::External::New(isolate, frame);
  // A V8 callback is a plain function pointer and cannot capture, so the callbacks below get the
  // frame back from data. When a function cannot be created it is left out, while a failed Set on
  // the global ends the process through Check.
  auto install = [&](const char* name, v8::FunctionCallback callback) {
    v8::Local<v8::Function> function;
    if (!v8::Function::New(context, callback, data).ToLocal(&function))
      return;
    context->Global()
        ->Set(context,
              v8::String::NewFromUtf8(isolate, name).ToLocalChecked(),
              function)
        .Check();
  };
  InstallRendererIpcTestBinding(frame, context);
  install("testHasUserActivation",
          [](const v8::FunctionCallbackInfo<v8::Value>& info) {
            auto* frame = static_cast<RendererFrame*>(
                info.Data().As<v8::External>()->Value());
            info.GetReturnValue().Set(frame->HasTransientUserActivation());
          });
  install("testForgeInputAck",
          [](const v8::FunctionCallbackInfo<v8::Value>& info) {
            auto* frame = static_cast<RendererFrame*>(
                info.Data().As<v8::External>()->Value());
            v8::Local<v8::Context> context =
                info.GetIsolate()->GetCurrentContext();
            WidgetInput* input = frame->widget_input_for_testing();
            // Without widget input there is no host to send to; the script gets undefined and no
            // error.
            if (!input)
              return;
            InputEventAckRecord ack;
            // An absent argument reads as undefined and converts to 0; the FromMaybe values apply
            // only when the conversion throws. A negative sequence wraps, so -1 is sent as the
            // largest 64-bit value.
            ack.sequence =
                uint64_t(info[0]->IntegerValue(context).FromMaybe(0));
            ack.type = info[1]->Int32Value(context).FromMaybe(-1);
            // The number is cast without a range check, which lets a test send states that the
            // enum does not define.
            ack.state = static_cast<InputEventAckState>(
                info[2]->Int32Value(context).FromMaybe(0));
            input->host_for_testing()
                .Send<widget_input_handler_host::InputEventAck>(ack);
          });
}

// One hook for the whole process, null for none. It is read whenever a script context is created,
// so contexts made before it was set are not shown to it.
ScriptContextHookForTesting g_script_context_hook = nullptr;

// Looks for the marker anywhere in the URL, not only at its end. A marker that begins like a
// longer one is therefore found in both: "#async-script" is also part of "#async-script-blocking".
bool UrlHasMarker(RendererFrame* frame, const char* marker) {
  return frame->GetDocumentUrl().find(marker) != std::string::npos;
}

// Logs a frame's notifications to the page's console at the verbose level as
// "observer: <name>", so that the main process's tests read their order
// beside the frame's own reports.
//
// A document whose URL has "#isolated" is set up as the runtime sets up a
// context-isolated page: the main world's context is forced when the window
// is cleared (a no-op script), and its creation runs a no-op script in
// isolated world 999. One with "#freeze" gets its loader frozen at commit.
class RecordingFrameObserver : public RendererFrameObserver {
 public:
  explicit RecordingFrameObserver(RendererFrame* frame) : frame_(frame) {
    frame_->AddObserver(this);
  }
  ~RecordingFrameObserver() override {
    // frame_ is null once the frame has reported its end, and then there is no observer list to
    // leave.
    if (frame_)
      frame_->RemoveObserver(this);
  }
  // Does nothing once the frame is gone, so late callbacks may call it freely. Level and prefix
  // must stay as they are: WebContentsRecorder sorts messages into its observer log by exactly
  // these two.
  void Log(const std::string& name) {
    if (frame_) {
      frame_->AddConsoleMessage(ConsoleMessageLevel::kVerbose,
                                "observer: " + name, 0, "");
    }
  }

 private:
  void DidCommitNavigation(const std::string& url) override {
    Log("DidCommitNavigation");
    // Logged first and frozen second, so the commit entry is on its way before the loader stops.
    if (url.find("#freeze") != std::string::npos)
      frame_->SetLoaderFreezeState(LoaderFreezeState::kStrictFrozen);
  }
  void DidClearWindowObject() override {
    Log("DidClearWindowObject");
    if (UrlHasMarker(frame_, "#isolated"))
      frame_->ExecuteScript("void 0", "");
  }
  void DidCreateScriptContext(v8::Local<v8::Context> context,
                              int world_id) override {
    // World 0 only, since the functions are for the page's own scripts. This comes before the
    // hook, which thus finds them already on the global object.
    if (world_id == 0 && frame_)
      InstallTestFunctions(frame_, context);
    // Unlike the functions above, the hook is called for contexts of any world and gets the id to
    // choose by.
    if (g_script_context_hook && frame_)
      g_script_context_hook(frame_, context, world_id);
    Log("DidCreateScriptContext " + std::to_string(world_id));
    // The world_id test also ends the recursion: the script run below may bring a notification for
    // world 999, and that one does not start another run. The initial empty document is left out
    // even when its URL would match.
    if (world_id == 0 && !frame_->IsInitialEmptyDocument() &&
        UrlHasMarker(frame_, "#isolated")) {
      // The origin and name of world 999 are set before its first script, so its context is
      // created with them.
      frame_->GetWebFrame()->SetIsolatedWorldInfo(
          999, IsolatedWorldInfo{frame_->GetSecurityOrigin(), "",
                                 "isolated test world"});
      frame_->GetWebFrame()->ExecuteScriptInIsolatedWorld(
          999, ScriptSource{"void 0", ""});
    }
    // What the embedder sees of a window's initial empty document.
    if (frame_ && frame_->IsInitialEmptyDocument() && world_id == 0)
      Log("InitialDocumentUrl " + frame_->GetDocument().Url());
  }
  void WillReleaseScriptContext(v8::Local<v8::Context> context,
                                int world_id) override {
    Log("WillReleaseScriptContext " + std::to_string(world_id));
  }
  void OnDocumentElementCreated() override {
    Log("OnDocumentElementCreated");
    // The longer marker is tested on its own because its URL also contains the shorter one. Either
    // starts the request; the longer one also holds back the load event.
    const bool blocking = UrlHasMarker(frame_, "#async-script-blocking");
    if (blocking || UrlHasMarker(frame_, "#async-script"))
      RequestAsyncScript(blocking);
  }
  void DidFinishDocument() override { Log("DidFinishDocument"); }
  void DidFinishLoad() override {
    Log("DidFinishLoad");
    if (UrlHasMarker(frame_, "#call-function"))
      CallPageFunction();
  }
  void DidMeaningfulLayout(MeaningfulLayoutKind kind) override {
    Log("DidMeaningfulLayout " + std::to_string(int(kind)));
  }
  void OnPageVisibilityChanged() override {
    Log(std::string("OnPageVisibilityChanged throttled=") +
        (frame_->IsHiddenAndThrottled() ? "1" : "0"));
  }
  // From here on the destructor and Log leave the frame alone. The observer object itself stays in
  // the client's list.
  void OnFrameDestroyed() override { frame_ = nullptr; }

  // Three asynchronous sources in world 5, the second throwing; logs
  // "async script ran <each value> / <the error>".
  void RequestAsyncScript(bool blocks_load_event) {
    ScriptExecutionParams params;
    params.world_id = 5;
    params.sources.push_back(ScriptSource{"document.readyState", ""});
    params.sources.push_back(ScriptSource{"throw new Error('second')", ""});
    params.sources.push_back(ScriptSource{"'third'", ""});
    params.timing = ScriptEvaluationTiming::kAsynchronous;
    params.blocks_load_event = blocks_load_event;
    // Without this the callback below would have no values to log.
    params.want_result = true;
    frame_->GetWebFrame()->RequestExecuteScript(
        std::move(params),
        BindOnce(
            [](RecordingFrameObserver* self,
               const ScriptExecutionResult& result) {
              v8::Isolate* isolate = v8::Isolate::GetCurrent();
              std::string text;
              // Every value is followed by a space, also one that cannot be turned into text and
              // counts as empty, so the positions still match the sources. Values a and b with the
              // error E give "async script ran a b / E".
              for (v8::Local<v8::Value> value : result.values) {
                v8::String::Utf8Value utf8(isolate, value);
                text += std::string(*utf8 ? *utf8 : "") + " ";
              }
              // self is a bare pointer; the client keeps its observers until it is destroyed
              // itself, and Log copes with a frame that went before the scripts ran.
              self->Log("async script ran " + text + "/ " + result.error);
            },
            Unretained(this)));
  }

  // Calls the page's pageFunction('arg') without a receiver and logs
  // "called <its result>".
  void CallPageFunction() {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    // This runs from a load notification and not from a script's callback, so it opens its own
    // handle scope and enters the page's context before touching values.
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = frame_->ScriptContextForWorld(0);
    v8::Context::Scope context_scope(context);
    v8::Local<v8::Value> function;
    if (!context->Global()
             ->Get(context,
                   v8::String::NewFromUtf8Literal(isolate, "pageFunction"))
             .ToLocal(&function) ||
        !function->IsFunction()) {
      // Covers both a page that defines no pageFunction and one that uses the name for something
      // else. The entry lets a waiting test go on in either case.
      Log("called nothing");
      return;
    }
    v8::Local<v8::Value> argv[] = {
        v8::String::NewFromUtf8Literal(isolate, "arg")};
    // Takes an exception of the page's function here, so that it can be logged and does not count
    // as uncaught.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> result;
    if (!frame_->GetWebFrame()
             ->CallFunctionWithoutReceiver(function.As<v8::Function>(), 1, argv)
             .ToLocal(&result)) {
      // An empty result means the function threw. A page that throws new Error('x') is logged as
      // "called and caught Error: x".
      v8::String::Utf8Value error(isolate, try_catch.Exception());
      Log(std::string("called and caught ") + (*error ? *error : ""));
      return;
    }
    v8::String::Utf8Value text(isolate, result);
    // The result is logged as text: a function that returns its argument with "!" added gives
    // "called arg!".
    Log(std::string("called ") + (*text ? *text : ""));
  }

  // Not owned; null after OnFrameDestroyed.
  RendererFrame* frame_;
};

// Logs the document hooks in the same form as the frame observer, so both appear in one sequence.
// At document idle it also reads the URL for markers that ask for a forged message, an interface,
// a walk of the frame tree or a script.
class RecordingRendererClient : public ContentRendererClient {
 public:
  void RenderFrameCreated(RendererFrame* frame) override {
    // One observer per frame, kept until the client goes even when its frame ends earlier, because
    // callbacks may still hold a pointer to it.
    observers_.push_back(std::make_unique<RecordingFrameObserver>(frame));
    ServeRendererChannelForTesting(frame);
  }
  void RunScriptsAtDocumentStart(RendererFrame* frame) override {
    Log(frame, "RunScriptsAtDocumentStart");
  }
  void RunScriptsAtDocumentEnd(RendererFrame* frame) override {
    Log(frame, "RunScriptsAtDocumentEnd");
  }
  void RunScriptsAtDocumentIdle(RendererFrame* frame) override {
    Log(frame, "RunScriptsAtDocumentIdle");
    const std::string& url = frame->GetDocumentUrl();
    // Everything after the last "#forge-" is the name, 7 characters on:
    // "page.html#forge-load-twice" sends "load-twice". The hook's own entry is logged before, so a
    // test sees it ahead of the effects.
    size_t at = url.rfind("#forge-");
    if (at != std::string::npos)
      Forge(frame, url.substr(at + 7));
    // "#log-web-frames": the frame's children as LocalWebFrame walks them,
    // and whether their relations lead back.
    if (url.size() > 15 && url.compare(url.size() - 15, 15, "#log-web-frames") == 0)
      LogWebFrames(frame);
    at = url.rfind("#bind-");
    // "#bind-" is 6 characters long; the rest of the URL is the interface name, where
    // "associated-" may still come first.
    if (at != std::string::npos)
      RequestInterface(frame, url.substr(at + 6));
    // Script in documents that have none of their own (error documents).
    constexpr std::string_view kTryHistory = "#try-history-api";
    // The marker must end the URL. The length is tested first because the subtraction is unsigned
    // and would wrap for a shorter URL.
    if (url.size() >= kTryHistory.size() &&
        url.compare(url.size() - kTryHistory.size(), kTryHistory.size(),
                    kTryHistory) == 0) {
      // pushState may throw in such a document, and then the error's name is logged in place of
      // "pushed". The hash assignment stands outside the try and runs in both cases.
      frame->ExecuteScript(
          "try { history.pushState(null, '', '#pushed'); console.log('pushed'); "
          "} catch (e) { console.log(e.name); }"
          "location.hash = 'moved';",
          "test:");
    }
  }

 private:
  void Log(RendererFrame* frame, const std::string& name) {
    frame->AddConsoleMessage(ConsoleMessageLevel::kVerbose,
                             "observer: " + name, 0, "");
  }
  void LogWebFrames(RendererFrame* frame) {
    LocalWebFrame* top = frame->GetWebFrame();
    int children = 0;
    // The top frame has to be its own top and have no parent, and each child must then confirm the
    // links back to it. One mismatch keeps the result false for good.
    bool related = top->Top() == top && !top->Parent();
    // Walks the direct children only. Two of them with all links right give "web frames 2
    // related", and a page without child frames reports 0.
    for (WebFrame* child = top->FirstChild(); child;
         child = child->NextSibling()) {
      ++children;
      related = related && child->Parent() == top && child->Top() == top &&
                !child->IsMainFrame();
    }
    frame->AddConsoleMessage(ConsoleMessageLevel::kInfo,
                             "web frames " + std::to_string(children) +
                                 (related ? " related" : " unrelated"),
                             0, "");
  }
  // A page whose URL ends in "#bind-<name>" (or "#bind-associated-<name>")
  // asks the main process for that interface; the frame logs "observer:
  // closed <name>" when the main process closes the pipe instead.
  void RequestInterface(RendererFrame* frame, std::string name) {
    const std::string associated = "associated-";
    const bool is_associated = name.compare(0, associated.size(),
                                            associated) == 0;
    // Cuts off the marker word, so "associated-foo" asks for "foo" and the closing entry names
    // "foo" as well.
    if (is_associated)
      name = name.substr(associated.size());
    // The main process gets one end; the other stays here and shows whether it was taken or
    // closed.
    auto [ours, theirs] = ipc::ScopedEndpoint::CreatePair();
    if (is_associated)
      frame->GetAssociatedBrowserInterface(name, std::move(theirs));
    else
      frame->GetBrowserInterface(name, std::move(theirs));
    auto remote = std::make_unique<ipc::Remote<ContentTestService>>(
        ipc::PendingRemote<ContentTestService>(std::move(ours)));
    // Set after the request is already on its way. The routing id is bound in place of the frame,
    // which may be gone when the pipe closes; in that case nothing is logged.
    remote->set_disconnect_handler(BindOnce(
        [](int32_t routing_id, const std::string& name) {
          if (RendererFrame* frame =
                  RenderThread::Get()->FrameFromRoutingId(routing_id)) {
            frame->AddConsoleMessage(ConsoleMessageLevel::kVerbose,
                                     "observer: closed " + name, 0, "");
          }
        },
        frame->routing_id(), name));
    // The remote has to outlive this function: dropping it would close our end at once, and no
    // closing by the main process could be seen.
    requested_.push_back(std::move(remote));
  }
  std::vector<std::unique_ptr<RecordingFrameObserver>> observers_;
  std::vector<std::unique_ptr<ipc::Remote<ContentTestService>>> requested_;
};

// Owns the three clients and gives out pointers to them, so they must not be used once the
// delegate is gone. Each process uses the client that fits its type.
class TestContentDelegate : public ContentMainDelegate {
 public:
  ContentGpuClient* CreateContentGpuClient() override { return &gpu_; }
  ContentRendererClient* CreateContentRendererClient() override {
    return &renderer_;
  }
  ContentUtilityClient* CreateContentUtilityClient() override {
    return &utility_;
  }

 private:
  ContentGpuClient gpu_;
  RecordingRendererClient renderer_;
  RecordingUtilityClient utility_;
};

}  // namespace

// Replaces any earlier hook; null takes it away. It has to be set before the renderer creates its
// first context if that one is to be seen.
void SetScriptContextHookForTesting(ScriptContextHookForTesting hook) {
  g_script_context_hook = hook;
}

std::optional<int> RunContentTestChild(int argc, char** argv) {
  std::optional<std::string> type =
      FindSwitchInArgv(argc, argv, kProcessTypeSwitch);
  // No type switch means that this is the main process: the empty result tells the caller to go on
  // with the tests, while a number is the exit code of a child that has run.
  if (!type)
    return std::nullopt;
  // A type other than the three served here gives 1 at once, without entering ContentMain.
  if (*type != "renderer" && *type != "utility" && *type != "gpu-process")
    return 1;
  // Lives on this stack frame for the whole run of the child, which the bare pointers to its
  // clients depend on.
  TestContentDelegate delegate;
  ContentMainParams params(&delegate);
  params.argc = argc;
  params.argv = argv;
  return ContentMain(params);
}

}  // namespace engine::test

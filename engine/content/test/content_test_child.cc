// The children of the content test main.
#include "engine/content/test/content_test_child.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/content/app/content_main.h"
#include "engine/content/app/content_main_delegate.h"
#include "engine/content/common/content_gpu_client.h"
#include "engine/content/common/content_renderer_client.h"
#include "engine/content/common/content_utility_client.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/renderer_frame_observer.h"
#include "engine/content/test/test_service.h"
#include "engine/content/utility/service_factory_table.h"
#include "engine/content/utility/utility_main.h"
#include "engine/ipc/receiver.h"
#include "engine/process/process_switches.h"

namespace engine::test {
namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0)
      return;
    done += size_t(n);
  }
}

// Serves ContentTestService for one bind; lives until the process ends.
class TestService {
 public:
  TestService(ipc::ScopedEndpoint end, const std::vector<std::string>* hooks)
      : receiver_(ipc::PendingReceiver<ContentTestService>(std::move(end))),
        hooks_(hooks) {
    namespace m = content_test_service;
    receiver_.On<m::Echo>(BindRepeating(
        [](TestTextRecord text, ipc::ReplyCallback<TestTextRecord> reply) {
          std::move(reply).Run(std::move(text));
        }));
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
          WriteAll(1, text.text);
          WriteAll(2, "err:" + text.text);
          std::move(reply).Run({});
        }));
    receiver_.On<m::CloseAndExit>(BindRepeating(
        [](TestService* self, CloseAndExitRecord record) {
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

class RecordingUtilityClient : public ContentUtilityClient {
 public:
  void ExposeInterfaces(ServiceFactoryTable* table) override {
    hooks_.push_back("ExposeInterfaces");
  }
  void RegisterServices(ServiceFactoryTable* table) override {
    hooks_.push_back("RegisterServices");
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
    services_.push_back(std::make_unique<TestService>(std::move(end), &hooks_));
  }
  void StartMoreService(ipc::ScopedEndpoint end) {
    more_.push_back(std::make_unique<MoreService>(std::move(end)));
  }

  std::vector<std::string> hooks_;
  std::vector<std::unique_ptr<TestService>> services_;
  std::vector<std::unique_ptr<MoreService>> more_;
};

// Sends what a compromised renderer would, named by `what`: a page whose URL
// ends in "#forge-<what>" makes its frame send it once its load is reported.
void Forge(RendererFrame* frame, const std::string& what) {
  namespace m = frame_host_channel;
  ipc::Remote<FrameHostChannel>& host =
      frame->frame_host_channel_for_testing();
  const int64_t id = frame->GetCommittedNavigationId();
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
  else if (what == "title-of-another-navigation")
    host.Send<m::UpdateTitle>(FrameTitleRecord{id + 1000, "forged"});
  else if (what == "begin-file-navigation")
    host.Send<m::BeginNavigation>(BeginNavigationRecord{"file:///etc/passwd"});
  else if (what == "begin-invalid-navigation")
    host.Send<m::BeginNavigation>(BeginNavigationRecord{"not a url"});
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
  else if (what == "console-level-out-of-range")
    host.Send<m::AddConsoleMessage>(ConsoleMessageRecord{
        static_cast<ConsoleMessageLevel>(99), "forged", 0, ""});
}

// Logs a frame's notifications to the page's console at the verbose level as
// "observer: <name>", so that the main process's tests read their order
// beside the frame's own reports.
class RecordingFrameObserver : public RendererFrameObserver {
 public:
  explicit RecordingFrameObserver(RendererFrame* frame) : frame_(frame) {
    frame_->AddObserver(this);
  }
  ~RecordingFrameObserver() override {
    if (frame_)
      frame_->RemoveObserver(this);
  }
  void Log(const std::string& name) {
    if (frame_) {
      frame_->AddConsoleMessage(ConsoleMessageLevel::kVerbose,
                                "observer: " + name, 0, "");
    }
  }

 private:
  void DidCommitNavigation(const std::string& url) override {
    Log("DidCommitNavigation");
  }
  void DidClearWindowObject() override { Log("DidClearWindowObject"); }
  void DidCreateScriptContext(v8::Local<v8::Context> context,
                              int world_id) override {
    Log("DidCreateScriptContext " + std::to_string(world_id));
    // What the embedder sees of a window's initial empty document.
    if (frame_ && frame_->IsInitialEmptyDocument() && world_id == 0)
      Log("InitialDocumentUrl " + frame_->GetDocument().Url());
  }
  void WillReleaseScriptContext(v8::Local<v8::Context> context,
                                int world_id) override {
    Log("WillReleaseScriptContext " + std::to_string(world_id));
  }
  void OnDocumentElementCreated() override { Log("OnDocumentElementCreated"); }
  void DidFinishDocument() override { Log("DidFinishDocument"); }
  void DidFinishLoad() override {
    Log("DidFinishLoad");
  }
  void DidMeaningfulLayout(MeaningfulLayoutKind kind) override {
    Log("DidMeaningfulLayout " + std::to_string(int(kind)));
  }
  void OnFrameDestroyed() override { frame_ = nullptr; }

  RendererFrame* frame_;
};

class RecordingRendererClient : public ContentRendererClient {
 public:
  void RenderFrameCreated(RendererFrame* frame) override {
    observers_.push_back(std::make_unique<RecordingFrameObserver>(frame));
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
    size_t at = url.rfind("#forge-");
    if (at != std::string::npos)
      Forge(frame, url.substr(at + 7));
  }

 private:
  void Log(RendererFrame* frame, const std::string& name) {
    frame->AddConsoleMessage(ConsoleMessageLevel::kVerbose,
                             "observer: " + name, 0, "");
  }
  std::vector<std::unique_ptr<RecordingFrameObserver>> observers_;
};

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

std::optional<int> RunContentTestChild(int argc, char** argv) {
  std::optional<std::string> type =
      FindSwitchInArgv(argc, argv, kProcessTypeSwitch);
  if (!type)
    return std::nullopt;
  if (*type != "renderer" && *type != "utility" && *type != "gpu-process")
    return 1;
  TestContentDelegate delegate;
  ContentMainParams params(&delegate);
  params.argc = argc;
  params.argv = argv;
  return ContentMain(params);
}

}  // namespace engine::test

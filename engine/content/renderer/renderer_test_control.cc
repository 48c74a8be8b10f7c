// A renderer's test controls for its frames.
#include "engine/content/renderer/renderer_test_control.h"

#include <optional>
#include <string>
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/renderer/autofill_field_test_binding.h"
#include "engine/content/renderer/frame_ready_queue.h"
#include "engine/content/renderer/render_thread.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/renderer_frame_observer.h"
#include "engine/content/renderer/renderer_ipc_test_binding.h"
#include "engine/content/renderer/spelling_markers_test_binding.h"
#include "engine/content/renderer/web_local_frame.h"

namespace engine {

// One frame's notification log and ready queue.
class RendererTestControlService::FrameRecord : public RendererFrameObserver {
 public:
  explicit FrameRecord(RendererFrame* frame) : frame_(frame) {
    // The record starts observing before its queue is made, so it is already listening when the
    // queue first deals with the frame.
    frame_->AddObserver(this);
    ready_queue_ = std::make_unique<FrameReadyQueue>(frame);
  }
  ~FrameRecord() override {
    // Undone in the reverse order of construction: the queue goes first, then the observer. The
    // frame is left alone if OnFrameDestroyed has already cleared the pointer.
    ready_queue_.reset();
    if (frame_)
      frame_->RemoveObserver(this);
  }

  // Null once the frame is destroyed, which is how Find and OnFrameCreated recognise a dead
  // record.
  RendererFrame* frame() const { return frame_; }
  FrameReadyQueue* ready_queue() { return ready_queue_.get(); }
  const std::vector<TestNotificationRecord>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // An entry at the depth of the notification running now (0 outside one).
  void Add(std::string text, int extra_depth = 0) {
    // The depth is read from the frame, so nothing is logged after the frame has gone.
    if (frame_) {
      // With an extra depth of 1, text added during a notification at depth 1 is logged at depth
      // 2, which shows it as nested in that notification.
      log_.push_back(TestNotificationRecord{
          frame_->notification_depth() + extra_depth, std::move(text)});
    }
  }

 private:
  void DidCommitNavigation(const std::string& url) override {
    Add("DidCommitNavigation");
  }
  void DidClearWindowObject() override { Add("DidClearWindowObject"); }
  void DidCreateScriptContext(v8::Local<v8::Context> context,
                              int world_id) override {
    Add("DidCreateScriptContext " + std::to_string(world_id));
    // The test bindings go into world 0 alone; contexts of other worlds are only logged.
    if (world_id == 0 && frame_) {
      InstallRendererIpcTestBinding(frame_, context);
      InstallSpellingMarkersTestBinding(context);
      InstallAutofillFieldTestBinding(context);
    }
  }
  void WillReleaseScriptContext(v8::Local<v8::Context> context,
                                int world_id) override {
    Add("WillReleaseScriptContext " + std::to_string(world_id));
  }
  void OnDocumentElementCreated() override { Add("OnDocumentElementCreated"); }
  void DidFinishDocument() override { Add("DidFinishDocument"); }
  void DidFinishLoad() override { Add("DidFinishLoad"); }
  void DidMeaningfulLayout(MeaningfulLayoutKind kind) override {
    Add("DidMeaningfulLayout " + std::to_string(int(kind)));
  }
  // The record only forgets the frame here. It stays in the service's map, because erasing it now
  // would destroy an observer in the middle of its own notification.
  void OnFrameDestroyed() override { frame_ = nullptr; }

  RendererFrame* frame_;
  std::unique_ptr<FrameReadyQueue> ready_queue_;
  std::vector<TestNotificationRecord> log_;
};

RendererTestControlService::RendererTestControlService(
    RenderThread* render_thread)
    : render_thread_(render_thread) {
  // The hook holds a plain pointer to the service, so the destructor has to take it back.
  render_thread_->SetFrameCreatedHookForTesting(BindRepeating(
      &RendererTestControlService::OnFrameCreated, Unretained(this)));
}

RendererTestControlService::~RendererTestControlService() {
  // New frames are cut off first, then messages, and the records go last, since both the hook and
  // the message handlers reach into `frames_`.
  render_thread_->SetFrameCreatedHookForTesting({});
  receivers_.clear();
  frames_.clear();
}

void RendererTestControlService::Bind(ipc::ScopedEndpoint end) {
  // Each endpoint gets a receiver of its own, kept until the service goes, so several clients can
  // be bound side by side and see the same records.
  auto receiver = std::make_unique<ipc::Receiver<RendererTestControl>>(
      ipc::PendingReceiver<RendererTestControl>(std::move(end)));
  namespace m = renderer_test_control;
  receiver->On<m::GetFrameSnapshot>(BindRepeating(
      &RendererTestControlService::OnGetFrameSnapshot, Unretained(this)));
  receiver->On<m::ClearNotifications>(BindRepeating(
      &RendererTestControlService::OnClearNotifications, Unretained(this)));
  receiver->On<m::SetLoaderFreezeState>(BindRepeating(
      &RendererTestControlService::OnSetLoaderFreezeState, Unretained(this)));
  receiver->On<m::CallWhenReady>(BindRepeating(
      &RendererTestControlService::OnCallWhenReady, Unretained(this)));
  receivers_.push_back(std::move(receiver));
}

void RendererTestControlService::OnFrameCreated(RendererFrame* frame) {
  // Records of frames that went are dropped here, outside their
  // notifications.
  for (auto it = frames_.begin(); it != frames_.end();) {
    if (!it->second->frame())
      it = frames_.erase(it);
    else
      ++it;
  }
  // Keyed by routing id: a new frame under an id still in the map replaces the older record, log
  // included.
  frames_[frame->routing_id()] = std::make_unique<FrameRecord>(frame);
}

RendererTestControlService::FrameRecord* RendererTestControlService::Find(
    int32_t routing_id) {
  auto it = frames_.find(routing_id);
  // A record whose frame has gone counts as not found, even though it remains in the map until the
  // next frame is created. Callers may therefore use `frame()` without a null check.
  if (it == frames_.end() || !it->second->frame())
    return nullptr;
  return it->second.get();
}

void RendererTestControlService::OnGetFrameSnapshot(
    TestFrameRecord request,
    ipc::ReplyCallback<TestFrameSnapshotRecord> reply) {
  TestFrameSnapshotRecord snapshot;
  FrameRecord* record = Find(request.routing_id);
  // An unknown frame is still answered, with a snapshot in which nothing was filled in, so the
  // caller is not left waiting.
  if (!record) {
    std::move(reply).Run(std::move(snapshot));
    return;
  }
  RendererFrame* frame = record->frame();
  snapshot.found = true;
  snapshot.ready = record->ready_queue()->is_ready();
  snapshot.has_transient_user_activation =
      frame->GetWebFrame()->HasTransientUserActivation();
  snapshot.freeze_state = int32_t(frame->GetLoaderFreezeState());
  snapshot.document_url = frame->GetDocumentUrl();
  snapshot.html = frame->GetDocument().Html();
  // The log is copied and not emptied; entries pile up across snapshots until ClearNotifications.
  snapshot.notifications = record->log();
  LocalWebFrame* web_frame = frame->GetWebFrame();
  snapshot.security_origin = web_frame->GetSecurityOrigin();
  snapshot.frame_token_high = web_frame->GetFrameToken().high;
  snapshot.frame_token_low = web_frame->GetFrameToken().low;
  snapshot.initial_empty_document = web_frame->IsInitialEmptyDocument();
  // Starts true only for a main frame without a parent. The loop below then turns it false if the
  // context of any listed world leads back to a different frame.
  snapshot.contexts_know_their_frame =
      web_frame->IsMainFrame() && web_frame->Parent() == nullptr;
  // The lookups below create local handles, which need a handle scope. The scope is optional
  // because it can only be opened when the thread has a current isolate.
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  std::optional<v8::HandleScope> scope;
  if (isolate)
    scope.emplace(isolate);
  for (auto [world, count] : frame->GetWorldWrapperCounts()) {
    snapshot.worlds.push_back(TestWorldWrappersRecord{world, count});
    // The context exists: this only looks it up.
    v8::Local<v8::Context> context = web_frame->ScriptContextForWorld(world);
    if (LocalWebFrame::FrameForContext(context) != web_frame)
      snapshot.contexts_know_their_frame = false;
  }
  std::move(reply).Run(std::move(snapshot));
}

void RendererTestControlService::OnClearNotifications(TestFrameRecord request) {
  if (FrameRecord* record = Find(request.routing_id))
    record->ClearLog();
}

void RendererTestControlService::OnSetLoaderFreezeState(
    TestFreezeStateRecord request,
    ipc::ReplyCallback<TestFoundRecord> reply) {
  FrameRecord* record = Find(request.routing_id);
  // The number is checked against the enum's range before the cast. One outside it changes
  // nothing.
  if (record && request.freeze_state >= 0 &&
      request.freeze_state <= int32_t(LoaderFreezeState::kMaxValue)) {
    record->frame()->SetLoaderFreezeState(
        static_cast<LoaderFreezeState>(request.freeze_state));
  }
  // The reply tells whether the frame was found, not whether the state was applied: a live frame
  // sent -1 keeps its state and still answers true.
  std::move(reply).Run(TestFoundRecord{record != nullptr});
}

void RendererTestControlService::OnCallWhenReady(TestReadyCallRecord request) {
  // A call for a frame that is unknown or gone is dropped without a log entry.
  FrameRecord* record = Find(request.routing_id);
  if (!record)
    return;
  // Logged one level below the notification it runs in, if any.
  record->ready_queue()->Run(
      BindOnce([](FrameRecord* record,
                  std::string label) { record->Add("ready-call " + label, 1); },
               Unretained(record), std::move(request.label)));
}

}  // namespace engine

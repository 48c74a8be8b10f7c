// The renderer's pages and its isolate.
#include "engine/content/renderer/dom_uncaught_errors.h"
#include "engine/content/renderer/render_thread.h"

#include <uv.h>

#include <optional>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/file_descriptor_watcher.h"
#include "engine/base/logging.h"
#include "engine/base/process_wide.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/content/common/content_renderer_client.h"
#include "engine/content/renderer/page_task_checks.h"
#include "engine/content/renderer/renderer_call_stack_reporter.h"
#include "engine/content/renderer/renderer_frame.h"
#include "node.h"
#include "v8.h"

namespace engine {
namespace {

// Keeps the renderer's frames and the V8 isolate they run on. One map owns each frame by its
// routing id, another leads from a page's routing id to its frame's, and MakePage and ClosePage
// change the two together. Pages are asked for by control messages or by direct calls, and each
// path checks ids and ends before MakePage. The first call of GetIsolate starts V8 and the
// after-task checks; the destructor takes down what uses the isolate before the isolate itself.
RegisteredInstance<RenderThread> g_render_thread;

}  // namespace

// Node's platform (V8 with it), the loop it wants beside the isolate, and
// the isolate with the binding kit's data, entered for the thread's life.
struct RenderThread::V8State {
  std::unique_ptr<node::InitializationResult> initialization;
  uv_loop_t loop;
  node::ArrayBufferAllocator* allocator = nullptr;
  v8::Isolate* isolate = nullptr;
  std::optional<v8::Isolate::Scope> isolate_scope;
  std::unique_ptr<BindingPerIsolateData> per_isolate_data;
  // Node's platform posts the isolate's foreground tasks (finalisers, GC
  // follow-ups) to `loop`; the main thread's pump runs them when the loop's
  // descriptor says so.
  std::unique_ptr<FileDescriptorWatcher::Controller> loop_watch;

  // Runs what is ready and returns without waiting, so the main thread's pump is never held up
  // here.
  void RunLoopTasks() {
    uv_run(&loop, UV_RUN_NOWAIT);
  }

  bool Start(const std::vector<std::string>& arguments) {
    // A page needs V8 (and ICU for its text), not OpenSSL: that start-up
    // work is left out.
    initialization = node::InitializeOncePerProcess(
        arguments,
        {node::ProcessInitializationFlags::kNoInitOpenSSL,
         node::ProcessInitializationFlags::kNoStdioInitialization,
         node::ProcessInitializationFlags::kNoDefaultSignalHandling,
         node::ProcessInitializationFlags::kDisableNodeOptionsEnv,
         node::ProcessInitializationFlags::kNoAdjustResourceLimits,
         node::ProcessInitializationFlags::kNoUseLargePages,
         node::ProcessInitializationFlags::kNoPrintHelpOrVersionOutput,
         node::ProcessInitializationFlags::kNoParseGlobalDebugVariables});
    // Errors alone do not stop the start; only an early return or a missing platform does.
    for (const std::string& error : initialization->errors())
      LOG(ERROR) << "V8 start-up in the renderer: " << error;
    if (initialization->early_return() || !initialization->platform())
      return false;
    if (uv_loop_init(&loop) != 0)
      return false;
    // The start-up snapshot is part of the library's own read-only image:
    // summing it again at every renderer start only costs time.
    v8::V8::SetFlagsFromString("--no-verify-snapshot-checksum");
    allocator = node::CreateArrayBufferAllocator();
    isolate = node::NewIsolate(allocator, &loop, initialization->platform());
    if (!isolate)
      return false;
    // V8 no longer runs microtasks by itself when a script call ends: they wait for an explicit
    // checkpoint, such as the one PageTaskChecks makes after a task.
    isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
    TrackUnhandledPromiseRejections(isolate);
    // Stays entered until the destructor, which is why later code such as MakePage opens only a
    // HandleScope.
    isolate_scope.emplace(isolate);
    {
      v8::HandleScope scope(isolate);
      per_isolate_data = BindingPerIsolateData::Create(isolate);
    }
    // Unretained holds because this object owns the watch and its destructor resets it before
    // anything else.
    loop_watch = FileDescriptorWatcher::WatchReadable(
        uv_backend_fd(&loop),
        BindRepeating(&V8State::RunLoopTasks, Unretained(this)));
    // Handles what was queued on the loop before the watch existed. libuv also adds new watchers
    // to its backend descriptor only while the loop runs, so without this turn the descriptor
    // might not signal for them.
    RunLoopTasks();
    return true;
  }

  ~V8State() {
    loop_watch.reset();
    if (!isolate)
      return;
    // The binding data goes while its isolate is still entered; the isolate is then left, because
    // V8 does not allow an entered isolate to be disposed.
    per_isolate_data.reset();
    isolate_scope.reset();
    node::MultiIsolatePlatform* platform = initialization->platform();
    // Runs the tasks still waiting for this isolate while it exists to run them.
    platform->DrainTasks(isolate);
    platform->UnregisterIsolate(isolate);
    isolate->Dispose();
    // Freed after the isolate, whose array buffers may still hold memory from this allocator until
    // Dispose.
    node::FreeArrayBufferAllocator(allocator);
    // Runs until no active handle is left, so pending close callbacks finish; uv_loop_close
    // refuses a loop that still has open handles.
    uv_run(&loop, UV_RUN_DEFAULT);
    uv_loop_close(&loop);
  }
};

RenderThread::RenderThread(ContentRendererClient* client) : client_(client) {
  g_render_thread.Register(this, "RenderThread");
}

RenderThread::~RenderThread() {
  // The order matters: frames were made with the isolate, and the task checks take their callback
  // off it when they go, so both must end before v8_. The call stack reporter is told to forget
  // the isolate for the same reason.
  frames_.clear();
  task_checks_.reset();
  control_.reset();
  RendererCallStackReporter::SetPageIsolate(nullptr);
  v8_.reset();
  g_render_thread.Unregister(this);
}

// static
RenderThread* RenderThread::Get() {
  return g_render_thread.GetIfExists();
}

// Answers as soon as Node's initialization result exists, even if no isolate came of it;
// GetNodePlatform also wants the isolate. Neither starts V8.
node::MultiIsolatePlatform* RenderThread::GetV8Platform() const {
  return v8_ && v8_->initialization ? v8_->initialization->platform()
                                    : nullptr;
}

void RenderThread::BindRendererControl(ipc::ScopedEndpoint end) {
  if (control_) {
    // The main process binds it once; a second end is closed.
    return;
  }
  // The handlers below take `this` Unretained: the receiver belongs to this object and is reset in
  // its destructor.
  control_ = std::make_unique<ipc::Receiver<RendererControl>>(
      ipc::PendingReceiver<RendererControl>(std::move(end)));
  namespace m = renderer_control;
  control_->On<m::CreatePage>(
      BindRepeating(&RenderThread::OnCreatePage, Unretained(this)));
  control_->On<m::ClosePage>(
      BindRepeating(&RenderThread::OnClosePage, Unretained(this)));
  control_->On<m::BindWidgetInput>(
      BindRepeating(&RenderThread::OnBindWidgetInput, Unretained(this)));
  control_->On<m::UpdatePagePreferences>(BindRepeating(
      &RenderThread::OnUpdatePagePreferences, Unretained(this)));
  control_->On<m::BindFrameAssociatedInterface>(BindRepeating(
      &RenderThread::OnBindFrameAssociatedInterface, Unretained(this)));
}

RendererFrame* RenderThread::FrameFromRoutingId(int32_t routing_id) const {
  auto it = frames_.find(routing_id);
  return it == frames_.end() ? nullptr : it->second.get();
}

// A snapshot of plain pointers: frames made later are not in it, and a pointer is good only while
// its frame stays in frames_.
std::vector<RendererFrame*> RenderThread::Frames() const {
  std::vector<RendererFrame*> frames;
  for (auto& [id, frame] : frames_)
    frames.push_back(frame.get());
  return frames;
}

node::MultiIsolatePlatform* RenderThread::GetNodePlatform() const {
  return v8_ && v8_->isolate ? v8_->initialization->platform() : nullptr;
}

v8::Isolate* RenderThread::GetIsolate() {
  // v8_ is set before the start is tried and kept if it fails, so V8 is started at most once and
  // later calls return null again.
  if (!v8_) {
    v8_ = std::make_unique<V8State>();
    if (!v8_->Start(client_->GetNodeProcessArguments())) {
      LOG(ERROR) << "The renderer cannot start V8";
      v8_->isolate = nullptr;
    }
    RendererCallStackReporter::SetPageIsolate(v8_->isolate);
    if (v8_->isolate) {
      task_checks_ = std::make_unique<PageTaskChecks>(
          v8_->isolate, BindRepeating(&RenderThread::CheckFramesAfterScript,
                                      Unretained(this)));
    }
  }
  return v8_->isolate;
}

void RenderThread::CheckFramesAfterScript() {
  // Called from a task observer, after the task and outside script, so no handle scope can be
  // counted on.
  v8::HandleScope scope(v8_->isolate);
  for (RendererFrame* frame : Frames())
    frame->DidRunEmbedderScript();
}

void RenderThread::OnCreatePage(CreatePageRecord record) {
  // Both ids must be new because emplace keeps an existing entry: a second frame under a used id
  // would be destroyed at once, leaving MakePage with a dangling pointer.
  if (frames_.count(record.main_frame_routing_id) ||
      page_frames_.count(record.page_routing_id) ||
      !record.frame.is_valid() || !record.frame_host.is_valid()) {
    control_->ReportBadMessage("CreatePage with ids in use or without ends");
    return;
  }
  MakePage(record);
}

RendererFrame* RenderThread::CreatePageForWindow(CreatePageRecord record) {
  // The same conditions as for OnCreatePage, but the caller learns of a refusal through null and
  // no bad message is reported.
  if (frames_.count(record.main_frame_routing_id) ||
      page_frames_.count(record.page_routing_id) ||
      !record.frame.is_valid() || !record.frame_host.is_valid()) {
    return nullptr;
  }
  return MakePage(record);
}

RendererFrame* RenderThread::CreateChildFramePage(CreatePageRecord record,
                                                 RendererFrame* parent) {
  if (!parent || frames_.count(record.main_frame_routing_id) ||
      page_frames_.count(record.page_routing_id) ||
      !record.frame.is_valid() || !record.frame_host.is_valid()) {
    return nullptr;
  }
  return MakePage(record, parent);
}

RendererFrame* RenderThread::MakePage(CreatePageRecord& record,
                                      RendererFrame* parent) {
  v8::Isolate* isolate = GetIsolate();
  // A failed V8 start ends the process here, at the first page, and not in GetIsolate, which only
  // returns null.
  CHECK(isolate) << "no V8 in this renderer";
  v8::HandleScope scope(isolate);
  const int32_t page_id = record.page_routing_id;
  const int32_t frame_id = record.main_frame_routing_id;
  auto frame = std::make_unique<RendererFrame>(isolate, client_, record);
  RendererFrame* made = frame.get();
  // Attached before the hook and the client see the frame, so they find its parent in place.
  if (parent)
    made->AttachToParent(parent);
  // Both maps are filled before the hook and the client run, so either can already look the frame
  // up by its id.
  frames_.emplace(frame_id, std::move(frame));
  page_frames_.emplace(page_id, frame_id);
  if (frame_created_hook_)
    frame_created_hook_.Run(made);
  if (client_)
    client_->RenderFrameCreated(made);
  return made;
}

void RenderThread::OnClosePage(ClosePageRecord record) {
  ClosePage(record.page_routing_id);
}

void RenderThread::ClosePage(int32_t page_routing_id) {
  auto it = page_frames_.find(page_routing_id);
  if (it == page_frames_.end())
    return;  // closed already (the main process does not wait for it)
  // v8_ is set whenever a page is found, since MakePage went through GetIsolate to make it.
  v8::HandleScope scope(v8_->isolate);
  // Its document goes with it: pagehide and unload run first (what they
  // send the main process may no longer reach anyone).
  const int32_t frame_id = it->second;
  if (RendererFrame* frame = FrameFromRoutingId(frame_id))
    frame->RunUnloadHandlers();
  // Unload handlers run script, which may close this page or change the map, so the old iterator
  // is not reused. If the page is gone now, a nested call has finished the work.
  it = page_frames_.find(page_routing_id);
  if (it == page_frames_.end())
    return;
  // Out of the maps first: a frame going closes its child frames' pages.
  auto frame = frames_.find(it->second);
  std::unique_ptr<RendererFrame> closing;
  if (frame != frames_.end()) {
    closing = std::move(frame->second);
    frames_.erase(frame);
  }
  page_frames_.erase(it);
  // Neither iterator may be used from here on, as nested ClosePage calls can change both maps.
  closing.reset();
}

void RenderThread::OnBindWidgetInput(BindWidgetInputRecord record) {
  auto it = page_frames_.find(record.page_routing_id);
  if (it == page_frames_.end() || !record.handler.is_valid() ||
      !record.host.is_valid()) {
    // A page closed meanwhile: its ends close here.
    return;
  }
  // at() finds the frame because a page's entry and its frame's are added together in MakePage and
  // erased together in ClosePage.
  frames_.at(it->second)->BindWidgetInput(std::move(record));
}

void RenderThread::OnBindFrameAssociatedInterface(
    FrameInterfaceBindRecord record) {
  // A frame gone meanwhile: the end closes here.
  if (RendererFrame* frame = FrameFromRoutingId(record.frame_routing_id))
    frame->OnAssociatedInterfaceRequest(record.name, std::move(record.end));
}

void RenderThread::OnUpdatePagePreferences(UpdatePagePreferencesRecord record) {
  auto it = page_frames_.find(record.page_routing_id);
  if (it == page_frames_.end())
    return;  // closed meanwhile
  if (RendererFrame* frame = FrameFromRoutingId(it->second))
    frame->SetWebPreferences(record.preferences);
}

}  // namespace engine

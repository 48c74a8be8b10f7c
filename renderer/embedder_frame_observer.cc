// The runtime's observer of each renderer frame.
#include "renderer/embedder_frame_observer.h"

#include <tuple>
#include <utility>

#include "common/api/frame_utility_interface.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/script_execution.h"
#include "engine/content/renderer/web_local_frame.h"
#include "engine/ipc/remote.h"
#include "renderer/embedder_renderer_client_base.h"
#include "renderer/renderer_web_preferences.h"

namespace vornelle {
namespace {

constexpr char kAboutBlank[] = "about:blank";

bool IsolatesFrame(const RendererWebPreferences& preferences,
                   engine::RendererFrame* frame) {
  return preferences.context_isolation &&
         (frame->is_main_frame() || preferences.node_integration_in_subframes);
}

}  // namespace

EmbedderFrameObserver::EmbedderFrameObserver(engine::RendererFrame* frame,
                                             EmbedderRendererClientBase* client)
    : frame_(frame), client_(client) {
  frame_->AddObserver(this);
}

EmbedderFrameObserver::~EmbedderFrameObserver() = default;

bool EmbedderFrameObserver::IsClientWorld(int world_id) const {
  const RendererWebPreferences& preferences = RendererWebPreferences::Get();
  if (preferences.node_integration_in_subframes && !frame_->is_main_frame() &&
      frame_->GetDocumentUrl() == kAboutBlank) {
    return false;
  }
  if (IsolatesFrame(preferences, frame_))
    return world_id == kRuntimeIsolatedWorldId;
  return world_id == kMainWorldId;
}

void EmbedderFrameObserver::DidCreateScriptContext(
    v8::Local<v8::Context> context,
    int world_id) {
  // A window opened by script for a URL gets its bindings with the document
  // of that URL, not with the initial empty one its opener may touch first.
  if (frame_->opener() && frame_->IsInitialEmptyDocument()) {
    if (frame_->GetDocument().Url() != kAboutBlank) {
      delayed_bindings_ = true;
      return;
    }
  }
  delayed_bindings_ = false;
  v8::MicrotasksScope microtasks(context->GetIsolate(),
                                 v8::MicrotasksScope::kDoNotRunMicrotasks);
  if (IsClientWorld(world_id))
    client_->OnFrameContextCreated(context, frame_);
  if (world_id == kMainWorldId &&
      IsolatesFrame(RendererWebPreferences::Get(), frame_)) {
    SetUpIsolatedWorld();
    if (!client_->IsGuestViewFrame(context, frame_))
      client_->RunIsolatedWorldBundle(context, frame_);
  }
}

void EmbedderFrameObserver::DidClearWindowObject() {
  if (delayed_bindings_ && !frame_->IsInitialEmptyDocument()) {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    // Making the document's main-world context announces it, and that
    // announcement (nested in this call) equips it already; only a context
    // that existed before (a reused window) is equipped here.
    v8::Local<v8::Context> context =
        frame_->ScriptContextForWorld(kMainWorldId);
    if (delayed_bindings_) {
      v8::MicrotasksScope microtasks(context->GetIsolate(),
                                     v8::MicrotasksScope::kDoNotRunMicrotasks);
      v8::Context::Scope context_scope(context);
      DidCreateScriptContext(context, kMainWorldId);
    }
  }
  EmbedderRendererClientBase::EnsureMainWorldContext(frame_);
}

void EmbedderFrameObserver::WillReleaseScriptContext(
    v8::Local<v8::Context> context,
    int world_id) {
  if (IsClientWorld(world_id))
    client_->OnFrameContextReleasing(context, frame_);
}

void EmbedderFrameObserver::SetUpIsolatedWorld() {
  engine::LocalWebFrame* web_frame = frame_->GetWebFrame();
  web_frame->SetIsolatedWorldInfo(
      kRuntimeIsolatedWorldId,
      engine::IsolatedWorldInfo{web_frame->GetSecurityOrigin(), std::string(),
                                kRuntimeIsolatedWorldName});
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  // Making world 999's context announces it to the observers (this one
  // hands it to the client), nested in this call.
  std::ignore = frame_->ScriptContextForWorld(kRuntimeIsolatedWorldId);
}

void EmbedderFrameObserver::DidMeaningfulLayout(
    engine::MeaningfulLayoutKind kind) {
  if (kind != engine::MeaningfulLayoutKind::kVisuallyNonEmpty)
    return;
  auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
  frame_->GetAssociatedBrowserInterface(FrameUtilityInterface::kName,
                                        std::move(theirs));
  engine::ipc::Remote<FrameUtilityInterface> utility(
      engine::ipc::PendingRemote<FrameUtilityInterface>(std::move(ours)));
  utility.Send<frame_utility::NotifyFirstLayout>({});
}

void EmbedderFrameObserver::OnFrameDestroyed() {
  frame_->RemoveObserver(this);
  delete this;
}

}  // namespace vornelle

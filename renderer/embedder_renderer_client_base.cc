// The renderer clients' shared base and the process-wide pointer to it.
#include "renderer/embedder_renderer_client_base.h"

#include <string_view>
#include <tuple>
#include <vector>

#include "common/builtin_script.h"
#include "common/embedder_schemes.h"
#include "engine/base/command_line.h"
#include "engine/base/process_wide.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/script_execution.h"
#include "engine/content/renderer/web_local_frame.h"
#include "renderer/datalist_suggestion_agent.h"
#include "renderer/frame_content_settings_client.h"
#include "renderer/frame_renderer_channel.h"
#include "renderer/renderer_ipc_module.h"
#include "renderer/renderer_web_preferences.h"
#include "renderer/script_text.h"

namespace vornelle {
namespace {

// Main thread only.
engine::RegisteredInstance<EmbedderRendererClientBase> g_renderer_client;

// Does nothing; running it makes the engine create a world's context.
constexpr char kNoOpScript[] = "void 0";

bool SchemeIs(const std::string& url, std::string_view scheme) {
  // The length test keeps the index in range, and the colon test stops a longer scheme from
  // matching its prefix: for scheme "abc", "abc:x" matches, while "abcd:x" has 'd' at index 3 and
  // does not. The comparison is case-sensitive.
  return url.size() > scheme.size() && url[scheme.size()] == ':' &&
         std::string_view(url).substr(0, scheme.size()) == scheme;
}

void DefineReadOnly(v8::Local<v8::Context> context,
                    v8::Local<v8::Object> object,
                    std::string_view name,
                    v8::Local<v8::Value> value) {
  v8::Isolate* isolate = context->GetIsolate();
  // The property can be neither reassigned nor deleted but stays enumerable. Check ends the
  // process when the definition throws; a definition that merely returns false passes.
  object
      ->DefineOwnProperty(
          context, ScriptString(isolate, name), value,
          static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete))
      .Check();
}

// allowEmbedderElementDefinition(object, fn): runs fn (receiver null, no
// arguments) in the creation context of `object` when that context is a
// frame's.
void AllowEmbedderElementDefinition(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 2 || !info[0]->IsObject() || !info[1]->IsFunction()) {
    isolate->ThrowException(v8::Exception::TypeError(
        ScriptString(isolate,
                     "allowEmbedderElementDefinition needs an object and a "
                     "function")));
    return;
  }
  v8::Local<v8::Context> context;
  // An object whose context belongs to no frame is not an error: the function is not run and the
  // caller gets undefined.
  if (!info[0].As<v8::Object>()->GetCreationContext().ToLocal(&context) ||
      !engine::RendererFrame::FromContext(context)) {
    return;
  }
  v8::Context::Scope scope(context);
  // The result is dropped, but there is no TryCatch here, so an exception thrown by the function
  // reaches the script that called this one.
  std::ignore =
      info[1].As<v8::Function>()->Call(context, v8::Null(isolate), 0, nullptr);
}

// markGuestViewElement(object): sets the object's hidden guest-view marker.
void MarkGuestViewElement(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 1 || !info[0]->IsObject()) {
    isolate->ThrowException(v8::Exception::TypeError(
        ScriptString(isolate, "markGuestViewElement needs an object")));
    return;
  }
  // ForApi returns the same private symbol for the same name throughout the isolate, which is how
  // IsGuestViewFrame finds the marker again. Private symbols do not show up in the object's
  // ordinary property listings.
  v8::Local<v8::Private> key = v8::Private::ForApi(
      isolate, ScriptString(isolate, kGuestViewElementMarkerKey));
  std::ignore = info[0].As<v8::Object>()->SetPrivate(
      isolate->GetCurrentContext(), key, v8::True(isolate));
}

}  // namespace

EmbedderRendererClientBase::EmbedderRendererClientBase() {
  // A process without an initialized command line leaves the id at its default, and context ids
  // are then built from that.
  if (engine::ProcessCommandLine::InitializedForCurrentProcess()) {
    renderer_client_id_ =
        engine::ProcessCommandLine::ForCurrentProcess()->GetSwitchValueASCII(
            kRendererClientIdSwitch);
  }
  // The main delegate destroys an earlier client before it makes a new one.
  g_renderer_client.Register(this, "renderer client");
  AddRendererModuleInstallers();
}

EmbedderRendererClientBase::~EmbedderRendererClientBase() {
  g_renderer_client.Unregister(this);
}

// static
EmbedderRendererClientBase* EmbedderRendererClientBase::Get() {
  // Null while no client is registered, that is before the constructor and after the destructor
  // have run.
  return g_renderer_client.GetIfExists();
}

void EmbedderRendererClientBase::RenderFrameCreated(
    engine::RendererFrame* frame) {
  // The per-frame agents of the runtime join here as they are built.
  new FrameRendererChannel(frame);
  new FrameContentSettingsClient(frame);
  // Created with a bare `new` because the agent deletes itself once its frame goes.
  new DatalistSuggestionAgent(frame);
}

bool EmbedderRendererClientBase::ShouldInstallBindings(
    v8::Local<v8::Context> context,
    engine::RendererFrame* frame) {
  const RendererWebPreferences& preferences = RendererWebPreferences::Get();
  // Main frames, extension documents and, with the subframe preference, all other subframes
  // qualify, unless they are guest views. An ordinary subframe without that preference is refused
  // before its frame element is looked at.
  if (frame->is_main_frame() ||
      SchemeIs(frame->GetDocumentUrl(), kExtensionScheme) ||
      preferences.node_integration_in_subframes) {
    return !IsGuestViewFrame(context, frame);
  }
  return false;
}

bool EmbedderRendererClientBase::IsGuestViewFrame(
    v8::Local<v8::Context> context,
    engine::RendererFrame* frame) {
  // A main frame is answered before any context is requested, so for it ShouldInstallBindings is
  // true.
  if (frame->is_main_frame())
    return false;
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> script_context = GetFrameScriptContext(frame);
  if (script_context.IsEmpty())
    return false;
  v8::Context::Scope scope(script_context);
  // Reading `frameElement` can throw, and such an exception must not leak into the caller. A throw
  // counts as "not a guest view", as does the null that the HTML standard prescribes for a parent
  // of another origin.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> element;
  if (!script_context->Global()
           ->Get(script_context, ScriptString(isolate, "frameElement"))
           .ToLocal(&element) ||
      !element->IsObject()) {
    return false;
  }
  v8::Local<v8::Private> key = v8::Private::ForApi(
      isolate, ScriptString(isolate, kGuestViewElementMarkerKey));
  v8::Local<v8::Value> marker;
  // An element that was never marked reads as undefined, so only the exact value true set by
  // MarkGuestViewElement counts.
  return element.As<v8::Object>()
             ->GetPrivate(script_context, key)
             .ToLocal(&marker) &&
         marker->IsTrue();
}

// static
v8::Local<v8::Context> EmbedderRendererClientBase::GetFrameScriptContext(
    engine::RendererFrame* frame) {
  // World 999 with context isolation, world 0 without. A context that does not exist yet is made
  // by this call, which also announces it to the frame's observers. The handle returned lives in
  // the caller's HandleScope, so one must be open.
  return frame->ScriptContextForWorld(
      RendererWebPreferences::Get().context_isolation ? kRuntimeIsolatedWorldId
                                                      : kMainWorldId);
}

void EmbedderRendererClientBase::BindProcessInfo(v8::Isolate* isolate,
                                                 v8::Local<v8::Object> process,
                                                 engine::RendererFrame* frame) {
  // The counter is raised before use, so with client id "7" the first context gets "7-1" and the
  // next "7-2"; a number is never given twice by the same client.
  const std::string context_id =
      renderer_client_id_ + "-" + std::to_string(++next_context_id_);
  // The caller must have entered the context that owns `process`, as OnFrameContextCreated does.
  // The values are fixed at this moment and do not follow later changes.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  DefineReadOnly(context, process, "isMainFrame",
                 v8::Boolean::New(isolate, frame->is_main_frame()));
  DefineReadOnly(context, process, "contextIsolated",
                 v8::Boolean::New(
                     isolate, RendererWebPreferences::Get().context_isolation));
  DefineReadOnly(context, process, "contextId",
                 ScriptString(isolate, context_id));
}

// static
void EmbedderRendererClientBase::EnsureMainWorldContext(
    engine::RendererFrame* frame) {
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  // Making the context is what counts; the no-op script keeps the order the
  // engine announces it in the same as for a page's own first script.
  v8::Local<v8::Context> context = frame->ScriptContextForWorld(kMainWorldId);
  v8::Context::Scope context_scope(context);
  // Whatever compiling or running the script throws is swallowed: the context already exists by
  // then, and that is all the caller relies on.
  v8::TryCatch try_catch(context->GetIsolate());
  v8::Local<v8::Script> script;
  if (v8::Script::Compile(context,
                          ScriptString(context->GetIsolate(), kNoOpScript))
          .ToLocal(&script)) {
    std::ignore = script->Run(context);
  }
}

void EmbedderRendererClientBase::RunIsolatedWorldBundle(
    v8::Local<v8::Context> main_world_context,
    engine::RendererFrame* frame) {
  // Despite the bundle's name it runs in the page's main world. EmbedderFrameObserver calls this
  // for isolated frames that are not guest views, after world 999 has been set up; without the
  // guest-view preference the main world gets nothing.
  if (!RendererWebPreferences::Get().guest_view_tag)
    return;
  v8::Isolate* isolate = main_world_context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(main_world_context);
  // The object is handed to the bundle as a parameter and never put on the global, so page scripts
  // cannot reach it by name.
  v8::Local<v8::Object> api = v8::Object::New(isolate);
  auto set_function = [&](std::string_view name,
                          v8::FunctionCallback callback) {
    v8::Local<v8::Function> function;
    // If V8 cannot make the function, the member is left out and the bundle still runs.
    if (v8::Function::New(main_world_context, callback).ToLocal(&function)) {
      std::ignore =
          api->Set(main_world_context, ScriptString(isolate, name), function);
    }
  };
  set_function("allowEmbedderElementDefinition",
               &AllowEmbedderElementDefinition);
  set_function("markGuestViewElement", &MarkGuestViewElement);
  // Parameter names and values pair up by position, so an addition to one list needs its
  // counterpart in the other.
  std::ignore = CompileAndCallBuiltinScript(
      main_world_context, kIsolatedWorldBundle,
      {ScriptString(isolate, "isolatedApi")}, {api});
}

}  // namespace vornelle

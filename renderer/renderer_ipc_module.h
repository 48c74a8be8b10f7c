// The renderer's message module: what the runtime's own page library sends
// to the application's main script through. Its factory makes a FrameIpc,
// the script object bound to one end of RendererIpcInterface
// (common/api/renderer_ipc_interface.h) asked of the frame that owns the
// calling context.
//
// A FrameIpc's channel is gone once its frame is destroyed or the context it
// was made in is released; every method then throws the channel-gone Error
// and sends nothing, and a request still waiting for its answer rejects with
// that Error.
//
// Ownership: a FrameIpc belongs to its script wrapper until its channel goes;
// it is deleted then (once a call of its own in progress returns), since a
// renderer's shutdown runs no collection. A kept wrapper leads nowhere after,
// and its methods throw the channel-gone Error. Threading: the renderer main
// thread.
#ifndef RENDERER_RENDERER_IPC_MODULE_H_
#define RENDERER_RENDERER_IPC_MODULE_H_

#include <optional>
#include <string>

#include "common/api/renderer_ipc_interface.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/content/renderer/renderer_frame_observer.h"
#include "engine/ipc/remote.h"
#include "v8.h"

namespace engine {
class BindingArgumentCursor;
class RendererFrame;
}  // namespace engine

namespace vornelle {

inline constexpr char kRendererIpcModuleName[] = "vornelle_renderer_ipc";

// Fixed texts of the module's errors.
inline constexpr char kIpcChannelGoneError[] =
    "The channel to the main process has closed.";
inline constexpr char kIpcInvalidTransferError[] =
    "The transfer list must be an array of MessagePort objects, each at most "
    "once.";
inline constexpr char kIpcNotAFrameContextError[] =
    "Messages to the main process can only be sent from a frame's document.";
inline constexpr char kIpcNotAServiceWorkerRealmError[] =
    "Messages to the main process from a service worker need its preload "
    "realm, which this context is not.";

class JsFrameIpc final : public engine::BindingWrappable,
                         public engine::RendererFrameObserver {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"FrameIpc"};

  JsFrameIpc(const JsFrameIpc&) = delete;
  JsFrameIpc& operator=(const JsFrameIpc&) = delete;

  // The wrapper of a new object bound through the frame of the isolate's
  // current context. Throws kIpcNotAFrameContextError and gives empty when
  // that context is no frame's document; empty (nothing thrown) when no
  // wrapper could be made.
  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate);

  bool is_connected() const { return channel_.is_bound(); }

  // The objects not yet deleted.
  static int LiveCountForTesting();

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

 private:
  JsFrameIpc(engine::RendererFrame* frame, v8::Local<v8::Context> context);
  ~JsFrameIpc() override;

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;
  // engine::RendererFrameObserver:
  void WillReleaseScriptContext(v8::Local<v8::Context> context,
                                int world_id) override;
  void OnFrameDestroyed() override;

  // Script members; `internal` is read by its truthiness.
  void Post(engine::BindingArgumentCursor* cursor,
            v8::Local<v8::Value> internal,
            std::string channel,
            v8::Local<v8::Value> args);
  void RequestSync(engine::BindingArgumentCursor* cursor,
                   v8::Local<v8::Value> internal,
                   std::string channel,
                   v8::Local<v8::Value> args);
  void PostToEmbedder(engine::BindingArgumentCursor* cursor,
                      std::string channel,
                      v8::Local<v8::Value> args);
  void Request(engine::BindingArgumentCursor* cursor,
               v8::Local<v8::Value> internal,
               std::string channel,
               v8::Local<v8::Value> args);
  void PostWithPorts(engine::BindingArgumentCursor* cursor,
                     std::string channel,
                     v8::Local<v8::Value> message,
                     std::optional<v8::Local<v8::Value>> transfer);

  // Throws the channel-gone Error and answers false when the channel is gone.
  bool RequireChannel(v8::Isolate* isolate) const;
  // The message of a call with the internal flag: false, with the error
  // thrown, when the channel is gone or `args` does not serialise.
  bool MakeMessage(v8::Isolate* isolate,
                   v8::Local<v8::Value> internal,
                   std::string channel,
                   v8::Local<v8::Value> args,
                   RendererMessageParams* params) const;
  void DropChannel();
  // Drops the channel and deletes this, or marks it for deletion when one of
  // its calls is in progress (script inside it released the context).
  void Release();

  // The live object behind the receiver of a call; null with the channel-gone
  // Error thrown for a FrameIpc wrapper whose object is deleted, or with the
  // wrong-receiver TypeError for anything else.
  static JsFrameIpc* FromReceiver(engine::BindingArgumentCursor* cursor);
  // Runs `method` on the receiver's live object; a Release() asked for
  // meanwhile takes effect once it returns.
  template <typename... Args, typename... Values>
  static void Dispatch(
      void (JsFrameIpc::*method)(engine::BindingArgumentCursor*, Args...),
      engine::BindingArgumentCursor* cursor,
      Values&&... values);

  engine::RendererFrame* frame_;
  v8::Global<v8::Context> creation_context_;
  engine::ipc::AssociatedRemote<RendererIpcInterface> channel_;
  int calls_in_progress_ = 0;
  bool released_ = false;
};

// Sets on `exports`:
// clang-format off
//   createForFrame() -> FrameIpc
//       bound through the frame of the calling context (a frame's document)
//   createForServiceWorker()
//       throws: no context of this renderer is a service worker's preload
//       realm
//   liveFrameIpcCountForTesting() -> number
//       the FrameIpc objects not yet deleted; only in a renderer started
//       with the test-control switch
// clang-format on
// The linked-binding signature; `module` and `priv` are unused.
void InitializeRendererIpcModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv);

// Adds the installer that gives a sandboxed page's runtime context the
// world bridge and message modules (a context with Node reaches them through
// process._linkedBinding). Main thread, before the first page's context.
void AddRendererModuleInstallers();

}  // namespace vornelle

#endif  // RENDERER_RENDERER_IPC_MODULE_H_

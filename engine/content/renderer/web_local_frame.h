// WebFrame and LocalWebFrame: the embedder's view of a frame in this
// renderer: its relations, document, security origin and token; its script
// contexts per world (made on demand, announced to the frame's observers
// nested in the call that made them); the isolated worlds' settings; and
// script run by the embedder: ExecuteScriptInIsolatedWorld,
// RequestExecuteScript and CallFunctionWithoutReceiver.
//
// Only main frames exist for now: a frame has no parent, children or
// siblings and is its own top.
//
// Ownership: a LocalWebFrame is made and owned by its RendererFrame.
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_WEB_LOCAL_FRAME_H_
#define ENGINE_CONTENT_RENDERER_WEB_LOCAL_FRAME_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/renderer/editable_text_checker.h"
#include "engine/content/renderer/script_execution.h"
#include "engine/content/renderer/web_document.h"
#include "v8.h"

namespace engine {

class LocalWebFrame;
class WebFormFieldClient;
class RendererFrame;
class WebContentSettingsClient;

// A frame's token (a random 128-bit value from the main process).
struct WebFrameToken {
  uint64_t high = 0;
  uint64_t low = 0;
  bool operator==(const WebFrameToken&) const = default;
};

// What an isolated world is: the origin its script acts for, the content
// security policy its own script runs under instead of the page's, and the
// name tools show for it.
struct IsolatedWorldInfo {
  std::string security_origin;
  std::string content_security_policy;
  std::string human_readable_name;
};

class WebFrame {
 public:
  virtual ~WebFrame() = default;

  virtual bool IsLocalFrame() const = 0;
  virtual LocalWebFrame* ToLocalFrame() = 0;

  // Relations that exist (null when there is none).
  virtual WebFrame* Parent() const { return nullptr; }
  virtual WebFrame* Top() = 0;
  virtual WebFrame* Opener() const { return nullptr; }
  virtual WebFrame* FirstChild() const { return nullptr; }
  virtual WebFrame* NextSibling() const { return nullptr; }
  bool IsMainFrame() { return Top() == this; }

  virtual WebFrameToken GetFrameToken() const = 0;
};

class LocalWebFrame : public WebFrame {
 public:
  // How long a user gesture gives the frame transient activation.
  static constexpr TimeDelta kTransientActivationDuration =
      TimeDelta::FromSeconds(5);

  explicit LocalWebFrame(RendererFrame* frame);
  LocalWebFrame(const LocalWebFrame&) = delete;
  LocalWebFrame& operator=(const LocalWebFrame&) = delete;
  ~LocalWebFrame() override;

  // The frame whose context `context` is (any world), or null.
  static LocalWebFrame* FrameForContext(v8::Local<v8::Context> context);

  RendererFrame* renderer_frame() const { return frame_; }

  // WebFrame:
  bool IsLocalFrame() const override { return true; }
  LocalWebFrame* ToLocalFrame() override { return this; }
  // The frame tree of the renderer's sub-frames (renderer_child_frames.cc).
  WebFrame* Top() override;
  WebFrame* Parent() const override;
  WebFrame* FirstChild() const override;
  WebFrame* NextSibling() const override;
  WebFrameToken GetFrameToken() const override;

  WebDocument GetDocument() const;
  // The committed document's origin, serialised ("null" when opaque).
  const std::string& GetSecurityOrigin() const;
  // The embedder's answers about the frame's content uses (null: none).
  void SetContentSettingsClient(WebContentSettingsClient* client);
  // True until the frame's first commit.
  bool IsInitialEmptyDocument() const;

  // The current document's context of `world_id` (>= 0), made on first use
  // (observers hear DidCreateScriptContext(context, world_id) within this
  // call). Empty for a negative id.
  v8::Local<v8::Context> ScriptContextForWorld(int world_id);

  // Settings of isolated world `world_id` (> 0) in this frame, kept across
  // its documents; false for an id that is no isolated world's.
  bool SetIsolatedWorldInfo(int world_id, IsolatedWorldInfo info);
  // The world's settings, or null when none were set.
  const IsolatedWorldInfo* GetIsolatedWorldInfo(int world_id) const;

  // Runs `source` in isolated world `world_id` (> 0) of the current document
  // now; its completion value, or empty when it threw (reported to the
  // console) or the id is no isolated world's. Runs the microtasks after.
  v8::Local<v8::Value> ExecuteScriptInIsolatedWorld(int world_id,
                                                    const ScriptSource& source);

  // Runs `params.sources` in the world as `params` says and calls
  // `completion` once, always: with the values, the first error, or why the
  // execution could not run (the document went first: "the document went
  // away before the script ran").
  void RequestExecuteScript(ScriptExecutionParams params,
                            ScriptExecutionCallback completion);

  // Calls `function` with undefined as its receiver in the function's own
  // context; empty when it threw (the exception left to the caller's
  // TryCatch).
  v8::MaybeLocal<v8::Value> CallFunctionWithoutReceiver(
      v8::Local<v8::Function> function,
      int argc,
      v8::Local<v8::Value> argv[]);

  // The embedder's client of the frame's text fields; null for none.
  void SetFormFieldClient(WebFormFieldClient* client) {
    form_field_client_ = client;
  }
  WebFormFieldClient* form_field_client() const { return form_field_client_; }

  // Transient user activation: given by a user gesture, it lasts
  // kTransientActivationDuration.
  void NotifyUserActivation();
  bool HasTransientUserActivation() const;

  // Spell checking (text_check_client.h): the client that checks the text
  // of the frame's editable fields after the user's edits, and the one of
  // the spelling panel; neither owned, null for none.
  void SetTextCheckClient(TextCheckClient* client) {
    text_checker_.SetClient(client);
  }
  TextCheckClient* GetTextCheckClient() const {
    return text_checker_.client();
  }
  void SetSpellCheckPanelClient(SpellCheckPanelClient* client) {
    spell_check_panel_client_ = client;
  }
  SpellCheckPanelClient* GetSpellCheckPanelClient() const {
    return spell_check_panel_client_;
  }
  // The checker the frame's documents report their edits to.
  EditableTextChecker* text_checker() { return &text_checker_; }

  // From the frame: its document goes. Executions still running complete
  // with an error; text checks still to come are dropped.
  void WillReleaseDocument();
  // From ScriptExecution: a number for a new execution; the running one
  // with that number (null when it completed or its document went); it
  // completed.
  uint64_t NextExecutionId() { return ++last_execution_id_; }
  ScriptExecution* FindExecution(uint64_t id) const;
  void DidCompleteExecution(uint64_t id);

 private:
  void RunAsyncExecution(uint64_t id);

  RendererFrame* const frame_;
  std::map<int, IsolatedWorldInfo> isolated_worlds_;
  std::map<uint64_t, std::unique_ptr<ScriptExecution>> executions_;
  uint64_t last_execution_id_ = 0;
  std::optional<TimeTicks> last_activation_;
  EditableTextChecker text_checker_;
  SpellCheckPanelClient* spell_check_panel_client_ = nullptr;
  WebFormFieldClient* form_field_client_ = nullptr;
  WeakPtrFactory<LocalWebFrame> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_WEB_LOCAL_FRAME_H_

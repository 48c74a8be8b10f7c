// DomWindowClient: what a window's script context asks of the frame that
// holds it: console messages, script dialogs, the window's name and
// geometry, moving and resizing, and whether its timers are throttled. The
// renderer's frame implements it; a context without one (tests) keeps its
// name itself, drops console messages and answers dialogs as if nobody
// could be asked.
//
// Ownership: not owned by the context; the frame outlives its contexts.
// Threading: the thread of its context (a dedicated worker's global scope
// is the client of the worker's context, on the worker's thread).
#ifndef ENGINE_CONTENT_RENDERER_DOM_WINDOW_CLIENT_H_
#define ENGINE_CONTENT_RENDERER_DOM_WINDOW_CLIENT_H_

#include <cstdint>
#include <string>
#include <utility>

#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/content/interfaces/frame_page_requests.h"
#include "engine/content/interfaces/frame_storage_messages.h"
#include "engine/content/interfaces/frame_web_socket.h"
#include "engine/content/interfaces/frame_window_requests.h"
#include "engine/content/renderer/dom_fetch.h"
#include "engine/content/renderer/web_content_settings_client.h"

namespace engine {

class DomStorageArea;

struct ScriptDialogAnswer {
  bool accepted = false;
  std::string user_input;
};

class DomWindowClient {
 public:
  virtual void AddConsoleMessage(ConsoleMessageLevel level,
                                 std::string text,
                                 int32_t line,
                                 std::string source) = 0;
  // An uncaught error no error handler of the context prevented: a console
  // error (a worker's goes on to its Worker object instead).
  virtual void ReportUncaughtError(std::string text,
                                   int32_t line,
                                   int32_t column,
                                   std::string source) {
    AddConsoleMessage(ConsoleMessageLevel::kError, std::move(text), line,
                      std::move(source));
  }
  // Blocks until the user (or the embedder) answered.
  virtual ScriptDialogAnswer RunScriptDialog(
      ScriptDialogKind kind,
      const std::string& message,
      const std::string& default_prompt_text) = 0;
  // window.name, kept for the page across its documents.
  virtual const std::string& GetWindowName() const = 0;
  virtual void SetWindowName(std::string name) = 0;
  virtual const ScreenInfoRecord& GetScreenInfo() const = 0;
  // New outer bounds for the window, width and height at least 0.
  virtual void RequestMoveResize(const WindowRectRecord& bounds) = 0;
  // Whether the page is hidden with background throttling on (timers at
  // most once a second, no animation frames).
  virtual bool IsHiddenAndThrottled() const = 0;
  // document.cookie: what script sees (the page waits for it), and one
  // Set-Cookie line written by script. Without a frame: none, ignored.
  virtual std::string GetDocumentCookie() { return std::string(); }
  virtual void SetDocumentCookie(const std::string& line) {}
  // The document's storage area of `kind`, loaded (the page waiting) on
  // first use; null when the document may keep none.
  virtual DomStorageArea* GetStorageArea(StorageAreaKind kind) {
    return nullptr;
  }
  // What the window's fetches load through; without a frame, nothing.
  virtual DomFetchEnvironment GetFetchEnvironment() {
    return DomFetchEnvironment();
  }
  // Up to `length` bytes at `offset` of a file the user chose, read by the
  // main process (the page waiting); false when it could not be read.
  virtual bool ReadChosenFile(const std::string& path,
                              uint64_t offset,
                              uint64_t length,
                              std::string* bytes) {
    return false;
  }
  // The frame's navigator, clipboard, fullscreen and notification requests
  // to the main process; null without a frame.
  virtual ipc::Remote<FramePageRequests>* GetPageRequests() { return nullptr; }
  // What the frame's current document's navigator says, as the main
  // process sent it with the frame and its commits; null without a frame.
  virtual const NavigatorInfoRecord* GetNavigatorInfo() { return nullptr; }
  // The frame's web-socket requests to the main process; null without a
  // frame (the page's sockets then fail to connect).
  virtual ipc::Remote<FrameWebSocketHost>* GetWebSocketHost() {
    return nullptr;
  }
  // Transient user activation of the frame (see RendererFrame).
  virtual bool HasTransientUserActivation() const { return false; }
  // Whether the document may use `use` (web_content_settings_client.h).
  virtual bool AllowsContentUse(WebContentUse use) { return true; }
  // Holds the document's load event (an image or style sheet loading) until
  // the token is passed back; a token of an older document is ignored.
  virtual uint64_t BlockLoadEvent() { return 0; }
  virtual void UnblockLoadEvent(uint64_t token) {}

 protected:
  virtual ~DomWindowClient() = default;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_WINDOW_CLIENT_H_

// What a window asks of the main process beyond its document: navigator
// (user agent, languages, platform, onLine, cookieEnabled,
// hardwareConcurrency, clipboard.readText/writeText), Notification (the
// main process has no notification service yet: permission is "denied",
// requestPermission resolves "denied", a new notification fires "error")
// and fullscreen (element.requestFullscreen, document.exitFullscreen,
// document.fullscreenElement, fullscreenchange and fullscreenerror).
//
// The main process decides every request (FramePageRequests); the renderer
// only refuses early what the main process would refuse too (a fullscreen
// request without user activation). A request's promise settles in a later
// task, and never after its context went.
//
// Ownership: one per window context, owned by its DomScriptContext.
// Threading: the thread of its context (a worker's has only navigator).
#ifndef ENGINE_CONTENT_RENDERER_DOM_PAGE_REQUESTS_H_
#define ENGINE_CONTENT_RENDERER_DOM_PAGE_REQUESTS_H_

#include <optional>
#include <string>

#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/interfaces/frame_page_requests.h"
#include "engine/content/renderer/dom_mutation_hook.h"
#include "v8.h"

namespace engine {

class DomDocument;
class DomElement;
class DomEvent;
struct DomMemberRow;
class DomScriptContext;

class DomPageRequests : private DomMutationListener {
 public:
  explicit DomPageRequests(DomScriptContext* context);
  DomPageRequests(const DomPageRequests&) = delete;
  DomPageRequests& operator=(const DomPageRequests&) = delete;
  ~DomPageRequests() override;

  // navigator and Notification on a window's global template.
  static void AddWindowMembers(v8::Isolate* isolate,
                               v8::Local<v8::ObjectTemplate> global);
  // navigator (a WorkerNavigator: no clipboard, no cookieEnabled) on a
  // dedicated worker's global template.
  static void AddWorkerMembers(v8::Isolate* isolate,
                               v8::Local<v8::ObjectTemplate> global);
  // requestFullscreen on elements; exitFullscreen, fullscreenElement and
  // fullscreenEnabled on documents.
  static void AddFullscreenRows(v8::Isolate* isolate,
                                v8::Local<v8::FunctionTemplate> element,
                                v8::Local<v8::FunctionTemplate> document);

  DomScriptContext* context() const { return context_; }
  // The user agent and languages the main process sent with the frame or
  // the document's commit (no call to it), kept for the context's life.
  const NavigatorInfoRecord& navigator_info();
  // The same answer from a later task: `done` never runs after this object
  // went.
  void GetNavigatorInfoAsync(OnceCallback<void(NavigatorInfoRecord)> done);
  // A worker's context has no main-process channel: its window's answer.
  void set_navigator_info(NavigatorInfoRecord info);
  // The page's notification permission: the one the main process sent
  // with the frame's navigator facts, or its last requestPermission answer.
  // The main process sends no news of a change otherwise.
  PageNotificationPermission notification_permission();
  void set_notification_permission(PageNotificationPermission permission);
  // The element shown fullscreen, while it is in this context's document.
  // Leaving the document ends fullscreen: "fullscreenchange" at the
  // document from a task, and the main process hears of it.
  DomElement* fullscreen_element();
  void set_fullscreen_element(DomElement* element);
  // The main process ended the page's fullscreen: the element is dropped
  // and "fullscreenchange" fires at it (at the document when it left).
  void LeaveFullscreenFromBrowser();

  // The navigator object, made on first use.
  v8::Local<v8::Object> Navigator();
  v8::Local<v8::Object> Clipboard();

  WeakPtr<DomPageRequests> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  // The one object of a navigator member's interface, made on first read.
  v8::Local<v8::Object> MemberObject(v8::Global<v8::Object>* slot,
                                     const char* class_name,
                                     const DomMemberRow* rows,
                                     size_t count);
  // DomMutationListener (while an element is fullscreen):
  void ElementConnectionChanged(DomElement* element, bool connected) override;
  void LeaveRemovedFullscreenElement();

  DomScriptContext* const context_;
  std::optional<NavigatorInfoRecord> navigator_info_;
  std::optional<PageNotificationPermission> notification_permission_;
  scoped_refptr<DomElement> fullscreen_element_;
  // The document listened to while an element is fullscreen.
  scoped_refptr<DomDocument> listened_document_;
  v8::Global<v8::Object> navigator_;
  v8::Global<v8::Object> clipboard_;
  WeakPtrFactory<DomPageRequests> weak_factory_{this};
};

// Whether `value` is an event target of a window outside the tree made
// with MarkPageEventTarget (a Notification, a Worker): its own listeners
// alone hear what is dispatched at it.
bool IsPageEventTarget(v8::Local<v8::Value> value);
void MarkPageEventTarget(v8::Local<v8::Context> context,
                         v8::Local<v8::Object> object);
// Adds the on<type> handler property of such targets to `object_template`.
void AddPageEventHandlerProperty(v8::Isolate* isolate,
                                 v8::Local<v8::ObjectTemplate> object_template,
                                 const char* type);
// Runs the target's on<type> handler, then its listeners, for `event`
// (whose wrapper in `context` is `event_wrapper`); reports what they throw.
void FirePageEvent(DomScriptContext* context,
                   v8::Local<v8::Object> target,
                   DomEvent* event,
                   v8::Local<v8::Object> event_wrapper);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_PAGE_REQUESTS_H_

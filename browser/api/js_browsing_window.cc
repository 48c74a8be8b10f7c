// The browsing window's native half: a window whose content is a page. The
// script class BrowsingWindow (lib/browser) makes a Window and a
// WebContentsView and ties them here: the page's close road decides whether
// the window closes, the page's title becomes the window's, and each ends
// with the other.
#include "browser/api/js_browsing_window.h"

#include <memory>
#include <string>

#include "browser/api/js_web_contents.h"
#include "browser/api/js_web_contents_view.h"
#include "browser/api/js_window.h"
#include "browser/ui/shell_window.h"
#include "browser/ui/shell_window_observer.h"
#include "browser/ui/shell_window_views.h"
#include "common/api/module_function.h"
#include "common/event_emission.h"
#include "common/script_arguments.h"
#include "engine/base/supports_user_data.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_watcher.h"

namespace vornelle {

namespace {

const int kBrowsingWindowPageKey = 0;

// Ties one native window to the page it shows. User data of the native
// window: it goes with the window, after the window closed.
class BrowsingWindowPage : public engine::SupportsUserData::Data,
                           public ShellWindowObserver,
                           public JsWebContentsObserver,
                           public engine::WebContentsWatcher {
 public:
  BrowsingWindowPage(v8::Isolate* isolate,
                     ShellWindow* window,
                     JsWebContents* contents,
                     JsWebContentsView* view)
      : isolate_(isolate),
        window_(window),
        window_id_(window->id()),
        contents_(contents->GetWeakPtr()),
        web_contents_(contents->web_contents()),
        view_(view->GetWeakPtr()) {
    window_->AddObserver(this);
    contents->AddObserver(this);
    web_contents_->AddWatcher(this);
    view->SetHostWindow(window);
    contents->SetOwnerWindow(window);
  }

  // The native window is going (its user data goes last): it is not
  // touched; it said it closed before (OnWindowClosed).
  ~BrowsingWindowPage() override { Detach(); }

 private:
  // Stops hearing the page.
  void Detach() {
    if (JsWebContents* contents = contents_.get())
      contents->RemoveObserver(this);
    if (web_contents_)
      web_contents_->RemoveWatcher(this);
    web_contents_ = nullptr;
  }

  // ShellWindowObserver:
  void OnWindowClose(bool* prevent) override {
    // After the window's own "close" event (its listeners may keep the
    // window): the page decides. Its beforeunload and unload handlers run,
    // and a page that goes closes the window (WebContentsDestroyed); a page
    // that stays cancels the close (OnCloseCancelled), a quit with it. A
    // page that never answers goes after the engine's before-unload timeout.
    if (*prevent || !web_contents_ || page_let_go_)
      return;
    *prevent = true;
    web_contents_->ClosePage();
  }

  void OnWindowClosed() override {
    window_->RemoveObserver(this);
    // The window asks its providers no more: the view's page is going.
    if (JsView* view = view_.get())
      window_->RemoveDraggableRegionProvider(
          static_cast<JsWebContentsView*>(view));
    // The window's end is its page's end.
    JsWebContents* contents = contents_.get();
    Detach();
    if (contents)
      contents->Destroy();
  }

  // JsWebContentsObserver:
  void OnPageTitleUpdated(const std::string& title,
                          bool explicit_set) override {
    JsWindow* window = JsWindow::FromId(window_id_);
    if (!window)
      return;
    engine::WeakPtr<JsWindow> weak = window->GetWeakPtr();
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Object> wrapper;
    v8::Local<v8::Context> context;
    bool prevented = false;
    if (window->GetExistingWrapper(isolate_).ToLocal(&wrapper) &&
        wrapper->GetCreationContext().ToLocal(&context)) {
      v8::Context::Scope context_scope(context);
      prevented = EmitPreventableEvent(isolate_, wrapper,
                                       web_contents_events::kPageTitleUpdated,
                                       title, explicit_set);
    }
    if (!prevented && weak && weak->window())
      weak->window()->SetTitle(title);
  }

  void OnCloseCancelled() override { window_->NotifyWindowCloseCancelled(); }

  // The page moves or resizes its window (window.moveTo and friends). Only
  // a window a page opened is the page's to move: the application's own
  // windows stay where it put them.
  void OnContentsBoundsRequested(const engine::Rect& bounds) override {
    if (web_contents_ && web_contents_->WasOpenedByScript() &&
        !window_->IsClosed()) {
      window_->SetBounds(bounds, /*animate=*/false);
    }
  }

  // engine::WebContentsWatcher:
  void WebContentsDestroyed() override {
    Detach();
    // The page went: so does its window, now. (After the window closed this
    // object no longer watches the page.)
    if (!window_->IsClosed()) {
      page_let_go_ = true;
      window_->CloseNow();
    }
  }

  v8::Isolate* const isolate_;
  ShellWindow* const window_;
  const int32_t window_id_;
  engine::WeakPtr<JsWebContents> contents_;
  engine::WebContents* web_contents_ = nullptr;
  // The view showing the page (a JsWebContentsView).
  engine::WeakPtr<JsView> view_;
  bool page_let_go_ = false;
};

}  // namespace

void InitializeBrowsingWindowModule(v8::Local<v8::Object> exports,
                                    v8::Local<v8::Value> module,
                                    v8::Local<v8::Context> context,
                                    void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  // attachPage(window, view): makes `window` the browsing window of the page
  // `view` shows (once per window).
  SetModuleFunction(
      context, exports, "attachPage",
      [](v8::Isolate* isolate, ScriptArguments* arguments) {
        std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
        JsWindow* window = nullptr;
        if (values.size() < 1 ||
            !engine::IsBindingWrapperOfType(values[0],
                                            &JsWindow::kBindingTypeInfo) ||
            !engine::UnwrapBindingObject(isolate, values[0], &window) ||
            !window || !window->window()) {
          ThrowArgumentType(arguments, 0, "window", "a live Window");
          return;
        }
        JsWebContentsView* view =
            values.size() < 2
                ? nullptr
                : JsWebContentsView::FromScriptValue(isolate, values[1]);
        if (!view || !view->contents() || !view->contents()->web_contents()) {
          ThrowArgumentType(arguments, 1, "view",
                            "a WebContentsView showing a page");
          return;
        }
        ShellWindow* native = window->window();
        if (native->GetUserData(&kBrowsingWindowPageKey)) {
          arguments->ThrowErrorWithMessage("The window shows a page already");
          return;
        }
        native->SetUserData(&kBrowsingWindowPageKey,
                            std::make_unique<BrowsingWindowPage>(
                                isolate, native, view->contents(), view));
      });
}

}  // namespace vornelle

// The frames' suggestion popup hosts of the main process.
#include "browser/autofill_driver.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/process_wide.h"
#include "engine/content/browser/navigation_handle.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/geometry/rect_f.h"
#include "engine/ipc/pending_receiver.h"

namespace vornelle {
namespace {

// Only the address matters: it is the key of the factory in the page's user data, and no other
// file can name it.
const char kFactoryKey = 0;

engine::HookSlot<AutofillAnchorProvider> g_anchor_provider;

// A null frame gives false too, because the cast of a null pointer is null.
bool IsLive(engine::RenderFrameHost* frame) {
  auto* host = dynamic_cast<engine::RenderFrameHostImpl*>(frame);
  return host && host->IsRenderFrameLive();
}

}  // namespace

// The frame is kept as a plain pointer; the factory erases the driver in RenderFrameDeleted(),
// before that pointer could go stale.
AutofillDriver::AutofillDriver(engine::RenderFrameHost* frame)
    : frame_(frame) {}

AutofillDriver::~AutofillDriver() = default;

void AutofillDriver::Bind(engine::ipc::ScopedEndpoint end) {
  // A new endpoint replaces the earlier connection, and an invalid one leaves the driver unbound.
  receiver_.reset();
  if (!end.is_valid())
    return;
  receiver_.Bind(engine::ipc::PendingReceiver<SuggestionPopupHostInterface>(
      std::move(end)));
  // The handlers hold a plain pointer to the driver, which relies on receiver_ being its member
  // and going away with it.
  receiver_.On<suggestion_popup::ShowPopup>(engine::BindRepeating(
      &AutofillDriver::ShowPopup, engine::Unretained(this)));
  receiver_.On<suggestion_popup::HidePopup>(
      engine::BindRepeating([](AutofillDriver* driver,
                               HideSuggestionsParams) { driver->HidePopup(); },
                            engine::Unretained(this)));
  // Once the renderer's end is gone, no hide message can arrive, so the popup is taken down here.
  receiver_.set_disconnect_handler(
      engine::BindOnce([](AutofillDriver* driver) { driver->HidePopup(); },
                       engine::Unretained(this)));
}

void AutofillDriver::ShowPopup(ShowSuggestionsParams params) {
  // The validator returns null for good parameters and the reason otherwise. It runs before
  // anything is used, since the values come from a renderer.
  if (const char* refusal = ValidateShowSuggestionsParams(params)) {
    // No renderer of ours sends one: only that renderer ends.
    HidePopup();
    // Looked up by id, so the process may already be gone; then there is nobody to report.
    if (engine::RenderProcessHost* process =
            engine::RenderProcessHost::FromId(frame_->GetProcessId())) {
      process->ReportBadMessage(refusal);
    }
    return;
  }
  engine::View* anchor =
      AutofillDriverFactory::FindAnchor(frame_->GetWebContents());
  if (!anchor) {
    HidePopup();
    return;  // a page without a window shows no popup
  }
  popup_.ShowAtElement(
      frame_, anchor,
      engine::RectF(params.x, params.y, params.width, params.height));
  // The lists are moved out, so params must not be read for them after this.
  popup_.SetSuggestions(std::move(params.values), std::move(params.labels));
  AutofillPopup::NotifyChangedForTesting();
}

void AutofillDriver::HidePopup() {
  popup_.Hide();
}

AutofillDriverFactory::AutofillDriverFactory(engine::WebContents* contents)
    : contents_(contents) {
  contents_->AddWatcher(this);
}

AutofillDriverFactory::~AutofillDriverFactory() {
  // Drivers, and their popups with them, go before the factory stops watching the page.
  drivers_.clear();
  // Null once WebContentsDestroyed() has run, which has already removed the watcher.
  if (contents_)
    contents_->RemoveWatcher(this);
}

// static
void AutofillDriverFactory::SetAnchorProvider(
    AutofillAnchorProvider* provider) {
  g_anchor_provider.Install(provider);
}

// static
engine::View* AutofillDriverFactory::FindAnchor(engine::WebContents* contents) {
  AutofillAnchorProvider* provider = g_anchor_provider.Get();
  // A null page or an empty provider slot gives null, which ShowPopup() treats as a page without a
  // window.
  return contents && provider ? provider->AnchorViewFor(contents) : nullptr;
}

// static
AutofillDriverFactory* AutofillDriverFactory::FromWebContents(
    engine::WebContents* contents) {
  // The static cast holds because GetOrCreate() is the only place that stores anything under this
  // key.
  return contents ? static_cast<AutofillDriverFactory*>(
                        contents->GetUserData(&kFactoryKey))
                  : nullptr;
}

// static
AutofillDriverFactory* AutofillDriverFactory::GetOrCreate(
    engine::WebContents* contents) {
  if (!contents)
    return nullptr;
  if (AutofillDriverFactory* factory = FromWebContents(contents))
    return factory;
  auto owned = std::unique_ptr<AutofillDriverFactory>(
      new AutofillDriverFactory(contents));
  // Taken before the move, which leaves `owned` empty. From then on the page's user data owns the
  // factory.
  AutofillDriverFactory* factory = owned.get();
  contents->SetUserData(&kFactoryKey, std::move(owned));
  return factory;
}

// static
void AutofillDriverFactory::BindDriver(engine::RenderFrameHost* frame,
                                       engine::ipc::ScopedEndpoint end) {
  AutofillDriverFactory* factory =
      frame ? GetOrCreate(frame->GetWebContents()) : nullptr;
  AutofillDriver* driver = factory ? factory->DriverForFrame(frame) : nullptr;
  if (driver)
    driver->Bind(std::move(end));
  // Otherwise `end` closes: the renderer sees a disconnected host.
}

AutofillDriver* AutofillDriverFactory::DriverForFrame(
    engine::RenderFrameHost* frame) {
  // An existing driver is returned without the live check; only creating one requires a live
  // frame.
  auto it = drivers_.find(frame);
  if (it != drivers_.end())
    return it->second.get();
  if (!IsLive(frame))
    return nullptr;
  // This inserts an empty entry, filled on the next line. Nothing may return in between, since the
  // loops below use every driver without a null check.
  auto& driver = drivers_[frame];
  driver = std::make_unique<AutofillDriver>(frame);
  return driver.get();
}

void AutofillDriverFactory::HideAllPopups() {
  for (auto& [frame, driver] : drivers_)
    driver->HidePopup();
}

AutofillPopup* AutofillDriverFactory::ShowingPopup() {
  for (auto& [frame, driver] : drivers_) {
    if (driver->popup()->IsShowing())
      return driver->popup();
  }
  return nullptr;
}

// Destroys the frame's driver with its connection and popup; a frame that never had one is
// ignored.
void AutofillDriverFactory::RenderFrameDeleted(engine::RenderFrameHost* frame) {
  drivers_.erase(frame);
}

void AutofillDriverFactory::DidFinishNavigation(
    engine::NavigationHandle* navigation) {
  // Navigations of subframes, and those that never commit, leave the page in place, so popups
  // stay.
  if (navigation->HasCommitted() && navigation->IsInMainFrame())
    HideAllPopups();
}

void AutofillDriverFactory::WebContentsDestroyed() {
  drivers_.clear();
  contents_->RemoveWatcher(this);
  // Tells the destructor that the watcher is already removed and the page must not be touched.
  contents_ = nullptr;
}

}  // namespace vornelle

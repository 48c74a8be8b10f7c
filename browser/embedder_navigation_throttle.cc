// The application's say over navigations: the web contents object's
// navigation events.
#include "browser/embedder_navigation_throttle.h"

#include "browser/api/js_web_contents.h"
#include "browser/embedder_browser_client.h"
#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/content/browser/navigation_handle.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/page_transition.h"

namespace vornelle {

namespace {

// Whether a navigation the page did not start counts as the page's: one of
// the transitions a page makes, in a window a page opened whose opener
// still lives (its navigations follow what the opener asked for).
bool CountsAsPageNavigation(engine::NavigationHandle* navigation) {
  // The transition kind is tested before the opener, so a window opened by a page still counts as
  // the application's when it is navigated by any other kind of transition.
  switch (engine::PageTransitionCoreType(navigation->GetPageTransition())) {
    case engine::kPageTransitionLink:
    case engine::kPageTransitionAutoSubframe:
    case engine::kPageTransitionManualSubframe:
    case engine::kPageTransitionFormSubmit:
      break;
    default:
      return false;
  }
  // No opener means that no page opened the window or that the one which did is gone; either way
  // the navigation is the application's own.
  return navigation->GetWebContents()->GetOpener() != nullptr;
}

}  // namespace

EmbedderNavigationThrottle::EmbedderNavigationThrottle(
    engine::NavigationHandle* navigation)
    : engine::NavigationThrottle(navigation) {}

EmbedderNavigationThrottle::~EmbedderNavigationThrottle() = default;

// static
void EmbedderNavigationThrottle::Register() {
  EmbedderBrowserClient* client = EmbedderBrowserClient::Get();
  // Without a client there is no slot to fill, so the throttle stays unregistered until a later
  // call finds one.
  if (!client)
    return;
  // The slot keeps a factory, not a throttle: it makes a new throttle for the navigation it is
  // given. It captures nothing, so registering again merely replaces it with an equal one.
  client->navigation_throttle_slots().embedder_navigation_throttle =
      engine::BindRepeating([](engine::NavigationHandle* navigation)
                                -> std::unique_ptr<engine::NavigationThrottle> {
        return std::make_unique<EmbedderNavigationThrottle>(navigation);
      });
}

engine::NavigationThrottle::ThrottleCheckResult
EmbedderNavigationThrottle::OnRequestStart() {
  engine::NavigationHandle* navigation = navigation_handle();
  engine::WebContents* contents = navigation->GetWebContents();
  CHECK(contents);
  JsWebContents* object = JsWebContents::FromEngineContents(contents);
  if (!object)
    return kProceed;
  // A navigation started by the application goes ahead without an event. A link transition started
  // outside the renderer is still announced when the window's opener lives.
  if (!navigation->IsRendererInitiated() && !CountsAsPageNavigation(navigation))
    return kProceed;
  // Taken before the first event, because a listener is application code and may destroy the web
  // contents object while it runs.
  engine::WeakPtr<JsWebContents> weak = object->GetWeakPtr();
  if (object->EmitNavigationEvent(web_contents_events::kWillFrameNavigate,
                                  navigation)) {
    return kCancel;
  }
  // The weak pointer is tested first: once the object is gone, neither it nor the navigation is
  // touched again.
  if (!weak || !navigation->IsInMainFrame())
    return kProceed;
  if (object->EmitNavigationEvent(web_contents_events::kWillNavigate,
                                  navigation)) {
    return kCancel;
  }
  return kProceed;
}

engine::NavigationThrottle::ThrottleCheckResult
EmbedderNavigationThrottle::OnRequestRedirect() {
  engine::NavigationHandle* navigation = navigation_handle();
  engine::WebContents* contents = navigation->GetWebContents();
  CHECK(contents);
  JsWebContents* object = JsWebContents::FromEngineContents(contents);
  if (!object)
    return kProceed;
  // Unlike the start of a navigation, nothing is asked here about who began it or in which frame,
  // so redirects of the application's own loads are announced too.
  return object->EmitNavigationEvent(web_contents_events::kWillRedirect,
                                     navigation)
             ? kCancel
             : kProceed;
}

std::string_view EmbedderNavigationThrottle::NameForLogs() const {
  return "EmbedderNavigationThrottle";
}

}  // namespace vornelle

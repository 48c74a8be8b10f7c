// Which URLs are the runtime's built-in pages, and the controllers made for
// them.
#include "browser/embedder_web_ui_controller_factory.h"

#include <memory>

#include "browser/accessibility_page_controller.h"
#include "browser/devtools_web_ui_controller.h"
#include "engine/content/browser/browser_context.h"
#include "engine/content/browser/web_ui.h"
#include "engine/content/browser/web_ui_controller.h"
#include "engine/content/common/canonical_url.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// What a case expects of its URL; kNone means that the factory has no type and no controller for
// it.
enum class Page { kNone, kAccessibility, kDevTools };

// The factory only passes the context on, so an empty path will do. The test compares contexts by
// address.
class TestBrowserContext : public engine::BrowserContext {
 public:
  engine::NativePath GetPath() const override { return engine::NativePath(); }
  bool IsOffTheRecord() const override { return true; }
};

// Each URL goes through all three factory methods, so that a host known to one but not to another
// fails here. The scheme, port, user, path, query and fragment vary while the expected page
// follows from the host alone.
TEST(EmbedderWebUiControllerFactoryTest, BuiltInPagesByHostOnly) {
  struct Case {
    const char* url;
    Page page;
  } const kCases[] = {
      {"app://devtools/bundled/inspector.html", Page::kDevTools},
      {"https://devtools:8080/x?y#z", Page::kDevTools},
      {"file://devtools/", Page::kDevTools},
      {"app://accessibility", Page::kAccessibility},
      // Canonical hosts are lower case.
      {"app://DevTools/", Page::kDevTools},
      {"app://user@accessibility:1/", Page::kAccessibility},
      // Only the whole host counts.
      {"app://devtools2/", Page::kNone},
      {"app://devtools.example/", Page::kNone},
      {"app://accessibilit/", Page::kNone},
      {"app://x/devtools", Page::kNone},
      {"about:devtools", Page::kNone},
      {"app:///devtools", Page::kNone},
      {"not a url", Page::kNone},
      {"", Page::kNone},
  };
  EmbedderWebUiControllerFactory* factory =
      EmbedderWebUiControllerFactory::GetInstance();
  // The instance must stay the same because its address is the type id that GetWebUiType()
  // returns.
  EXPECT_EQ(EmbedderWebUiControllerFactory::GetInstance(), factory);
  // The developer-tools controller gets the web UI's browser context.
  TestBrowserContext browser_context;
  engine::BrowserContext* context = &browser_context;
  engine::WebUi web_ui(nullptr, context);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    engine::CanonicalUrl url(c.url);
    const bool built_in = c.page != Page::kNone;
    EXPECT_EQ(factory->GetWebUiType(context, url),
              built_in ? static_cast<engine::WebUiTypeId>(factory)
                       : engine::kNoWebUi);
    EXPECT_EQ(factory->UseWebUiForUrl(context, url), built_in);

    std::unique_ptr<engine::WebUiController> controller =
        factory->CreateWebUiControllerForUrl(&web_ui, url);
    EXPECT_EQ(controller != nullptr, built_in);
    // A kNone case ends here, since the checks below read the controller.
    if (!controller)
      continue;
    EXPECT_EQ(controller->web_ui(), &web_ui);
    // The casts tell the two controllers apart: exactly one of them succeeds for a built-in page,
    // so a swapped pair would fail.
    auto* devtools = dynamic_cast<DevToolsWebUiController*>(controller.get());
    EXPECT_EQ(devtools != nullptr, c.page == Page::kDevTools);
    EXPECT_EQ(
        dynamic_cast<AccessibilityPageController*>(controller.get()) != nullptr,
        c.page == Page::kAccessibility);
    if (devtools) {
      EXPECT_EQ(devtools->browser_context(), context);
    }
  }
}

}  // namespace
}  // namespace vornelle

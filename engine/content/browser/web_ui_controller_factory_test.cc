// The process-wide registry of web-UI controller factories.
#include "engine/content/browser/web_ui_controller_factory.h"

#include "engine/content/browser/web_ui_controller.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Registers two factories that claim no URL, then checks their order in the list, the death on a
// repeated registration and the empty list after removal.
class NoPagesFactory : public WebUiControllerFactory {
 public:
  WebUiTypeId GetWebUiType(BrowserContext*, const CanonicalUrl&) override {
    return kNoWebUi;
  }
  bool UseWebUiForUrl(BrowserContext*, const CanonicalUrl&) override {
    return false;
  }
  std::unique_ptr<WebUiController> CreateWebUiControllerForUrl(
      WebUi*,
      const CanonicalUrl&) override {
    return nullptr;
  }
};

// The factories are locals, so both must be unregistered before the test returns or the
// process-wide list would keep dangling pointers.
TEST(WebUiControllerFactoryTest, FactoriesAreAskedInRegistrationOrder) {
  NoPagesFactory first;
  NoPagesFactory second;
  WebUiControllerFactory::RegisterFactory(&first);
  WebUiControllerFactory::RegisterFactory(&second);
  EXPECT_EQ(WebUiControllerFactory::GetFactories(),
            (std::vector<WebUiControllerFactory*>{&first, &second}));
  // The statement runs in a child process, so this process's list still holds just the two.
  EXPECT_DEATH(WebUiControllerFactory::RegisterFactory(&first),
               "registered once");
  WebUiControllerFactory::UnregisterFactoryForTesting(&first);
  WebUiControllerFactory::UnregisterFactoryForTesting(&second);
  EXPECT_TRUE(WebUiControllerFactory::GetFactories().empty());
}

}  // namespace
}  // namespace engine

// Test main of vornelle_renderer_unittests: re-executed with --type=renderer
// the binary is a renderer running the runtime's sandboxed renderer client
// (with the built-in module tables installed); with --type=utility or
// gpu-process it is the content test main's child; otherwise it runs the
// tests.
#include <optional>
#include <string>

#include "builtin_modules/builtin_module_tables.h"
#include "engine/content/app/content_main.h"
#include "engine/content/app/content_main_delegate.h"
#include "engine/content/test/content_test_child.h"
#include "engine/process/process_switches.h"
#include "gtest/gtest.h"
#include "renderer/embedder_sandboxed_renderer_client.h"

namespace {

class RuntimeRendererDelegate : public engine::ContentMainDelegate {
 public:
  engine::ContentRendererClient* CreateContentRendererClient() override {
    client_.emplace();
    return &*client_;
  }

 private:
  std::optional<vornelle::EmbedderSandboxedRendererClient> client_;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> type =
      engine::FindSwitchInArgv(argc, argv, engine::kProcessTypeSwitch);
  if (type && *type == "renderer") {
    vornelle::InstallBuiltinModuleTables();
    RuntimeRendererDelegate delegate;
    engine::ContentMainParams params(&delegate);
    params.argc = argc;
    params.argv = argv;
    return engine::ContentMain(params);
  }
  if (std::optional<int> code = engine::test::RunContentTestChild(argc, argv))
    return *code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

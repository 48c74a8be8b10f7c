// Test main of vornelle_renderer_unittests: re-executed with --type=renderer
// the binary is a renderer running the runtime's renderer client (the one
// with Node when it has the Node switch, else the sandboxed one) with the
// built-in module tables installed; with --type=utility or gpu-process it is
// the content test main's child; otherwise it runs the tests.
#include <memory>
#include <optional>
#include <string>

#include "builtin_modules/builtin_module_tables.h"
#include "common/renderer_preference_switches.h"
#include "engine/base/command_line.h"
#include "engine/content/app/content_main.h"
#include "engine/content/app/content_main_delegate.h"
#include "engine/content/test/content_test_child.h"
#include "engine/process/process_switches.h"
#include "gtest/gtest.h"
#include "renderer/embedder_renderer_client.h"
#include "renderer/embedder_sandboxed_renderer_client.h"

namespace {

// The sandboxed client, or the one with Node for renderers whose pages get
// Node (as the main delegate chooses).
class RuntimeRendererDelegate : public engine::ContentMainDelegate {
 public:
  engine::ContentRendererClient* CreateContentRendererClient() override {
    client_.reset();
    if (engine::ProcessCommandLine::ForCurrentProcess()->HasSwitch(
            vornelle::kNodeIntegrationSwitch)) {
      client_ = std::make_unique<vornelle::EmbedderRendererClient>();
    } else {
      client_ = std::make_unique<vornelle::EmbedderSandboxedRendererClient>();
    }
    return client_.get();
  }

 private:
  std::unique_ptr<vornelle::EmbedderRendererClientBase> client_;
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

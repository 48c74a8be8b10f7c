// The common modules as script reaches them: registered from the built-in
// module table into a real Node environment and read back by name.
#include "builtin_modules/builtin_module_tables.h"
#include "common/test/node_test_environment.h"
#include "engine/base/environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using CommonModulesRegistrationTest = test::NodeTest;

TEST_F(CommonModulesRegistrationTest, EveryModuleLoadsByItsName) {
  AddBuiltinModules(node_env().env(), CommonBuiltinModules());
  EXPECT_EQ(RunToString(R"js(
    ['vornelle_clipboard', 'vornelle_command_line', 'vornelle_crash_support',
     'vornelle_environment', 'vornelle_build_features',
     'vornelle_native_image', 'vornelle_shell', 'vornelle_v8_util'].map(
        name => name + ':' + Object.keys(process._linkedBinding(name)).length)
        .join()
  )js"),
            "vornelle_clipboard:20,vornelle_command_line:5,"
            "vornelle_crash_support:0,vornelle_environment:3,"
            "vornelle_build_features:6,vornelle_native_image:1,"
            "vornelle_shell:7,vornelle_v8_util:7");
  // A module is loaded once per environment; its functions work.
  EXPECT_EQ(RunToString(R"js(
    const env = process._linkedBinding('vornelle_environment');
    env.setEnv('VORNELLE_TEST_REGISTERED', 'yes');
    [env === process._linkedBinding('vornelle_environment'),
     env.getEnv('VORNELLE_TEST_REGISTERED')].join()
  )js"),
            "true,yes");
  engine::ProcessEnvironment::Unset("VORNELLE_TEST_REGISTERED");
}

// What main() does: once the tables are installed, the Node integration's
// registration step finds the common group (every process kind has it).
TEST_F(CommonModulesRegistrationTest, InstalledTablesReachTheRegistrationStep) {
  InstallBuiltinModuleTables();
  RegisterAllBuiltinModules(node_env().env());
  EXPECT_EQ(RunToString(R"js(
    ['vornelle_archive', 'vornelle_environment'].map(
        name => typeof process._linkedBinding(name)).join()
  )js"),
            "object,object");
}

}  // namespace
}  // namespace vornelle

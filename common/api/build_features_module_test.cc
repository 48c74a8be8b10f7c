// Tests of the build-features and crash-support modules, from script.
#include "common/api/build_features_module.h"

#include "common/api/crash_support_module.h"
#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using BuildFeaturesModuleTest = test::NodeTest;

// Calls the initialiser directly on a plain object instead of going through the module table. An
// undefined `module` and a null `priv` are enough because the initialiser reads neither.
TEST_F(BuildFeaturesModuleTest, ConstantAnswersInOrder) {
  v8::Local<v8::Object> exports = v8::Object::New(isolate());
  InitializeBuildFeaturesModule(exports, v8::Undefined(isolate()), context(),
                                nullptr);
  // Script can reach the object only by a global name. Object.keys then lists the functions in the
  // order they were set, so the joined text checks order and answers together.
  node_env().SetGlobal("features", exports);
  const char kExpected[] =
      "isBuiltinSpellCheckerEnabled=true,isPdfViewerEnabled=true,"
      "isFakeLocationProviderEnabled=false,isPrintingEnabled=true,"
      "isPluginsEnabled=false,isExtensionsEnabled=true";
  // The same answers on every call, whatever the arguments.
  EXPECT_EQ(RunToString("Object.keys(features).map(k => k + '=' + "
                        "features[k]()).join()"),
            kExpected);
  // The second pass adds a null receiver and surplus arguments, which must neither throw nor
  // change an answer.
  EXPECT_EQ(RunToString("Object.keys(features).map(k => k + '=' + "
                        "features[k].call(null, 1, 'x', {})).join()"),
            kExpected);
}

TEST_F(BuildFeaturesModuleTest, CrashSupportExportsNothing) {
  v8::Local<v8::Object> exports = v8::Object::New(isolate());
  InitializeCrashSupportModule(exports, v8::Undefined(isolate()), context(),
                               nullptr);
  node_env().SetGlobal("crashSupport", exports);
  // Reflect.ownKeys also counts symbol and non-enumerable keys, so a hidden property would fail
  // this where Object.keys would miss it.
  EXPECT_EQ(RunToString("Reflect.ownKeys(crashSupport).length"), "0");
}

}  // namespace
}  // namespace vornelle

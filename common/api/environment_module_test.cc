// Tests of the environment-variables module, from script.
#include "common/api/environment_module.h"

#include <string>
#include <thread>
#include <vector>

#include "common/test/node_test_environment.h"
#include "engine/base/environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// The module's exports are the global `env`. Each test uses variables of its
// own and removes them.
class EnvironmentModuleTest : public test::NodeTest {
 protected:
  // The base fixture is set up before its isolate, context and node environment are used.
  void SetUp() override {
    test::NodeTest::SetUp();
    v8::Local<v8::Object> exports = v8::Object::New(isolate());
    InitializeEnvironmentModule(exports, v8::Undefined(isolate()), context(),
                                nullptr);
    node_env().SetGlobal("env", exports);
  }
  void TearDown() override {
    // The environment belongs to the process and outlives a test, so a leftover VORNELLE_TEST_A
    // would break the null check that opens SetGetTestAndUnset.
    for (const char* name : {"VORNELLE_TEST_A", "VORNELLE_TEST_EMPTY",
                             "VORNELLE_TEST_UTF8", "VORNELLE_TEST_THREAD"}) {
      engine::ProcessEnvironment::Unset(name);
    }
    test::NodeTest::TearDown();
  }
};

TEST_F(EnvironmentModuleTest, MembersInOrder) {
  EXPECT_EQ(RunToString("Object.keys(env).join()"), "getEnv,hasEnv,setEnv");
}

TEST_F(EnvironmentModuleTest, SetGetTestAndUnset) {
  // The comparison with null happens inside script because join() writes null as an empty string,
  // which would hide the difference from a variable set to "".
  EXPECT_EQ(RunToString("[env.getEnv('VORNELLE_TEST_A') === null,"
                        " env.hasEnv('VORNELLE_TEST_A')].join()"),
            "true,false");
  EXPECT_EQ(RunToString("env.setEnv('VORNELLE_TEST_A', 'one')"), "true");
  EXPECT_EQ(engine::ProcessEnvironment::Get("VORNELLE_TEST_A"), "one");
  EXPECT_EQ(RunToString("[env.getEnv('VORNELLE_TEST_A'),"
                        " env.hasEnv('VORNELLE_TEST_A')].join()"),
            "one,true");
  // An empty value is set, present and read back as "", not null.
  EXPECT_EQ(RunToString("env.setEnv('VORNELLE_TEST_EMPTY', '')"), "true");
  // JSON.stringify keeps the quotes, so an empty string shows as "" while null would come out of
  // join() as the word null.
  EXPECT_EQ(RunToString("[JSON.stringify(env.getEnv('VORNELLE_TEST_EMPTY')),"
                        " env.hasEnv('VORNELLE_TEST_EMPTY')].join()"),
            "\"\",true");
  // UTF-8 both ways.
  Run("env.setEnv('VORNELLE_TEST_UTF8', 'gr\u00fc\u00dfe \u2603')");
  // The literal is split before the "e" because a hex escape takes in every hex digit that follows
  // it, and "e" is one.
  EXPECT_EQ(engine::ProcessEnvironment::Get("VORNELLE_TEST_UTF8"),
            "gr\xc3\xbc\xc3\x9f"
            "e \xe2\x98\x83");
  EXPECT_EQ(RunToString("env.getEnv('VORNELLE_TEST_UTF8') === "
                        "'gr\u00fc\u00dfe \u2603'"),
            "true");
  // Removed natively: gone for script too.
  engine::ProcessEnvironment::Unset("VORNELLE_TEST_A");
  // Here join() turns the null into nothing, hence the leading comma; the String() check after it
  // tells null from an empty value.
  EXPECT_EQ(RunToString("[env.getEnv('VORNELLE_TEST_A'),"
                        " env.hasEnv('VORNELLE_TEST_A')].join()"),
            ",false");
  EXPECT_EQ(RunToString("String(env.getEnv('VORNELLE_TEST_A'))"), "null");
}

TEST_F(EnvironmentModuleTest, RefusedNamesAndBadArguments) {
  // Names the environment cannot hold: false, nothing set.
  EXPECT_EQ(RunToString("[env.setEnv('', 'x'), env.setEnv('A=B', 'x'),"
                        " env.setEnv('VORNELLE_TEST_A', 'nul\\0inside'),"
                        " env.hasEnv('A=B'), String(env.getEnv(''))].join()"),
            "false,false,false,false,null");
  EXPECT_FALSE(engine::ProcessEnvironment::Has("VORNELLE_TEST_A"));
  // A missing argument or one of the wrong type throws, unlike the string values above, which are
  // refused with false.
  for (const char* script :
       {"env.getEnv(1)", "env.hasEnv()", "env.setEnv('VORNELLE_TEST_A')",
        "env.setEnv('VORNELLE_TEST_A', 3)", "env.setEnv(null, 'x')"}) {
    SCOPED_TRACE(script);
    // Searching backwards from position 0 can match only at the start, so 0 means the message
    // begins with the prefix.
    EXPECT_EQ(RunExpectingException(script).rfind("TypeError: ", 0), 0u);
  }
  EXPECT_FALSE(engine::ProcessEnvironment::Has("VORNELLE_TEST_A"));
}

TEST_F(EnvironmentModuleTest, ScriptWritesWhileAnotherThreadReads) {
  // Readers on another thread go through the same lock as the module.
  std::atomic<bool> done{false};
  std::thread reader([&done] {
    while (!done.load()) {
      std::optional<std::string> value =
          engine::ProcessEnvironment::Get("VORNELLE_TEST_THREAD");
      if (value) {
        // Only the two complete values are accepted: 5 characters or 200. A value read
        // half-written would most likely match neither.
        EXPECT_TRUE(*value == "short" || value->size() == 200) << *value;
      }
    }
  });
  // Even steps write 200 characters and odd ones write "short", so the length changes on each
  // write.
  Run("for (let i = 0; i < 2000; ++i)"
      "  env.setEnv('VORNELLE_TEST_THREAD', i % 2 ? 'short' : "
      "'x'.repeat(200));");
  // The flag must be set before join(), or the reader's loop would not end.
  done.store(true);
  reader.join();
}

}  // namespace
}  // namespace vornelle

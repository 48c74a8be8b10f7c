// One-shot callbacks as script functions.
#include "browser/api/once_callback_function.h"

#include <string>

#include "common/test/node_test_environment.h"
#include "engine/base/bind.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

class OnceCallbackFunctionTest : public test::NodeTest {};

TEST_F(OnceCallbackFunctionTest, RunsOnceWithTheFirstCallsArguments) {
  v8::HandleScope scope(isolate());
  // The callback gets bare pointers to these locals, which is sound because the function is called
  // only while this test body runs.
  int runs = 0;
  std::string seen;
  node_env().SetGlobal(
      "once",
      OnceCallbackToScriptFunction(
          isolate(),
          engine::BindOnce(
              [](int* runs, std::string* seen, ScriptArguments* arguments) {
                ++*runs;
                // Reads the argument through the cursor of the call that triggered the callback,
                // so the text shows which call that was.
                arguments->GetNext(seen);
              },
              engine::Unretained(&runs), engine::Unretained(&seen))));
  // The second call is ignored without an exception.
  EXPECT_EQ(RunToString("[once('first'), once('second')].map(String).join()"),
            "undefined,undefined");
  EXPECT_EQ(runs, 1);
  // "second" here would mean that the later call had reached the callback too.
  EXPECT_EQ(seen, "first");

  // A null callback still gives a callable function: the call finds nothing to run and returns
  // undefined.
  node_env().SetGlobal("empty", OnceCallbackToScriptFunction(
                                    isolate(), ScriptArgumentsOnceCallback()));
  EXPECT_EQ(RunToString("String(empty(1))"), "undefined");
}

}  // namespace
}  // namespace vornelle

// Tests of free-standing native functions, the runtime's error thrower and
// argument cursor.
#include "common/native_function.h"

#include <memory>
#include <string>

#include "common/native_function_template.h"
#include "common/script_arguments.h"
#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using NativeFunctionTest = test::NodeTest;

// Counts calls and tells, through a weak pointer, whether the callback still
// exists.
struct CallbackState {
  int calls = 0;
};

// The lambda holds its own shared pointer to the state, so the state lives at least as long as the
// callback. Once a test gives up its pointer, an expired weak pointer means that the callback has
// been destroyed.
NativeFunctionCallback CountingCallback(
    const std::shared_ptr<CallbackState>& state) {
  return [state](ScriptArguments* arguments) {
    ++state->calls;
    std::string text;
    // The call is counted even when there is no string to read; the function then sets no return
    // value.
    if (arguments->GetNext(&text))
      arguments->Return(text + "!");
  };
}

TEST_F(NativeFunctionTest, OneShotFunctionRunsOnceAndDropsItsCallback) {
  auto state = std::make_shared<CallbackState>();
  std::weak_ptr<CallbackState> alive = state;
  node_env().SetGlobal(
      "once", CreateFunctionFromNativeCallback(
                  isolate(), CountingCallback(state), /*one_time=*/true));
  // From here on the callback holds the last strong reference, which makes `alive` follow the
  // callback's lifetime and nothing else.
  state.reset();
  EXPECT_EQ(RunToString("once('hi')"), "hi!");
  EXPECT_TRUE(alive.expired()) << "the callback must go right after the call";
  EXPECT_EQ(RunExpectingException("once('again')"),
            "TypeError: One-time callback was called more than once");
  // Called without arguments as well, to show that the refusal does not depend on what is passed.
  EXPECT_EQ(RunExpectingException("once()"),
            "TypeError: One-time callback was called more than once");
}

TEST_F(NativeFunctionTest, RepeatingFunctionRunsUntilCollected) {
  auto state = std::make_shared<CallbackState>();
  std::weak_ptr<CallbackState> alive = state;
  {
    // Closes before the collection below. A local handle to the function in the test's outer scope
    // would keep it alive there, and the last check would fail.
    v8::HandleScope scope(isolate());
    node_env().SetGlobal("again", CreateFunctionFromNativeCallback(
                                      isolate(), CountingCallback(state)));
  }
  EXPECT_EQ(RunToString("[again('a'), again('b'), again('c')].join()"),
            "a!,b!,c!");
  EXPECT_EQ(state->calls, 3);
  state.reset();
  // The test's reference is gone and three calls have been made, yet the global still holds the
  // function, so the callback must still exist.
  EXPECT_FALSE(alive.expired());
  // Removes the last script reference; only then may the collection destroy the function.
  Run("again = null; delete globalThis.again");
  node_env().CollectGarbage();
  EXPECT_TRUE(alive.expired())
      << "a dropped function's callback is destroyed with it";
}

TEST_F(NativeFunctionTest, ReplacedBindSeesNothingOfTheFunctions) {
  // The replacement counts its calls in `seen`, so any use of the script-visible bind while the
  // function is made or called would show up as a number above 0.
  Run("globalThis.seen = 0; Function.prototype.bind = function() { ++seen; "
      "return this; };");
  node_env().SetGlobal("f", CreateFunctionFromNativeCallback(
                                isolate(), [](ScriptArguments* arguments) {
                                  arguments->Return(std::string("ran"));
                                }));
  // The operands are evaluated from left to right, so `seen` is read after the call: "ran"
  // followed by 0.
  EXPECT_EQ(RunToString("f() + seen"), "ran0");
}

TEST_F(NativeFunctionTest, ThrowerAndArgumentErrors) {
  // An ErrorThrower without an isolate throws into the current one; Error and
  // TypeError.
  node_env().SetGlobal(
      "fail", CreateFunctionFromNativeCallback(
                  isolate(), [](ScriptArguments* arguments) {
                    std::string kind;
                    arguments->GetNext(&kind);
                    if (kind == "error")
                      ErrorThrower().ThrowError("plain failure");
                    else if (kind == "type")
                      ErrorThrower().ThrowTypeError("type failure");
                    else
                      arguments->ThrowErrorWithMessage("cursor failure");
                  }));
  EXPECT_EQ(RunExpectingException("fail('error')"), "Error: plain failure");
  // The value of a try statement that throws is the value of its catch block, here false because
  // ThrowError makes a plain Error.
  EXPECT_EQ(
      RunToString("try { fail('error') } catch (e) { e instanceof TypeError }"),
      "false");
  EXPECT_EQ(RunExpectingException("fail('type')"), "TypeError: type failure");
  EXPECT_EQ(RunExpectingException("fail('cursor')"), "Error: cursor failure");

  // ThrowArgumentError moves past the argument being read, except for a
  // property access.
  node_env().SetGlobal("check", CreateFunctionFromNativeCallback(
                                    isolate(), [](ScriptArguments* arguments) {
                                      int first = 0;
                                      if (!arguments->GetNext(&first))
                                        return arguments->ThrowArgumentError();
                                      // Looks at the second argument without
                                      // taking it, then rejects it.
                                      arguments->ThrowArgumentError();
                                    }));
  // The 1 has been read successfully, so the error names the next argument, index 1. In the call
  // below the first read itself fails, and index 0 is named.
  EXPECT_EQ(RunExpectingException("check(1, 'x')"),
            "TypeError: Cannot convert the argument at index 1 (a string).");
  EXPECT_EQ(RunExpectingException("check('x')"),
            "TypeError: Cannot convert the argument at index 0 (a string).");
  // With nothing left to read, the message is about the number of arguments and not about a
  // conversion.
  EXPECT_EQ(RunExpectingException("check()"),
            "TypeError: Not enough arguments.");

  // Starts at a value the setter is not expected to produce, so the final 0 also proves that the
  // setter ran to its end.
  int moved = -1;
  v8::Local<v8::FunctionTemplate> setter = CreateScriptFunctionTemplate(
      isolate(),
      [&moved](ScriptArguments* arguments) {
        int before = arguments->next();
        arguments->ThrowArgumentError();
        moved = arguments->next() - before;
      },
      ScriptInvokerOptions{false, nullptr, true});
  v8::Local<v8::ObjectTemplate> object_template =
      v8::ObjectTemplate::New(isolate());
  // The getter is left empty; the assignment below needs only the setter.
  object_template->SetAccessorProperty(
      Str("value"), v8::Local<v8::FunctionTemplate>(), setter);
  node_env().SetGlobal(
      "holder", object_template->NewInstance(context()).ToLocalChecked());
  EXPECT_EQ(RunExpectingException("holder.value = 1"),
            "TypeError: Invalid value for the property.");
  EXPECT_EQ(moved, 0);
}

}  // namespace
}  // namespace vornelle

// Tests of the command-line module, from script.
#include "common/api/command_line_module.h"

#include "common/test/node_test_environment.h"
#include "engine/base/command_line.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// The module's exports are the global `commandLine`.
class CommandLineModuleTest : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    v8::Local<v8::Object> exports = v8::Object::New(isolate());
    InitializeCommandLineModule(exports, v8::Undefined(isolate()), context(),
                                nullptr);
    node_env().SetGlobal("commandLine", exports);
    // The module sets the command line up itself when needed; the test reads
    // it before the module's first call.
    if (!engine::ProcessCommandLine::InitializedForCurrentProcess())
      engine::ProcessCommandLine::Init(0, nullptr);
  }

  engine::ProcessCommandLine& command_line() {
    return *engine::ProcessCommandLine::ForCurrentProcess();
  }
};

TEST_F(CommandLineModuleTest, MembersInOrder) {
  EXPECT_EQ(RunToString("Object.keys(commandLine).join()"),
            "hasSwitch,getSwitchValue,appendSwitch,removeSwitch,"
            "appendArgument");
}

TEST_F(CommandLineModuleTest, SwitchNamesAreFoldedToLowerCase) {
  Run("commandLine.appendSwitch('Upper-CASE', 'Value')");
  EXPECT_TRUE(command_line().HasSwitch("upper-case"));
  EXPECT_EQ(command_line().GetSwitchValueNative("upper-case"), "Value");
  EXPECT_EQ(RunToString("[commandLine.hasSwitch('upper-case'),"
                        " commandLine.hasSwitch('UPPER-case'),"
                        " commandLine.getSwitchValue('uPPer-CaSe')].join()"),
            "true,true,Value");
  Run("commandLine.appendSwitch('lower-first')");
  EXPECT_EQ(RunToString("[commandLine.hasSwitch('LOWER-FIRST'),"
                        " JSON.stringify(commandLine.getSwitchValue("
                        "'Lower-First'))].join()"),
            "true,\"\"");
  // Non-ASCII bytes are not folded.
  Run("commandLine.appendSwitch('\u00c4-x', 'v')");
  EXPECT_TRUE(command_line().HasSwitch("\xc3\x84-x"));
}

TEST_F(CommandLineModuleTest, OptionalValueIsTakenOnlyWithTheRightType) {
  struct Case {
    const char* script;
    const char* name;
    const char* value;
  };
  const Case kCases[] = {
      {"commandLine.appendSwitch('plain-text', 'abc')", "plain-text", "abc"},
      {"commandLine.appendSwitch('plain-number', 5)", "plain-number", ""},
      {"commandLine.appendSwitch('plain-null', null)", "plain-null", ""},
      {"commandLine.appendSwitch('plain-empty', '')", "plain-empty", ""},
      // Path switches: the suffix in any case, or the network-log switch.
      {"commandLine.appendSwitch('dump-path', '/tmp/x')", "dump-path",
       "/tmp/x"},
      {"commandLine.appendSwitch('Dump-PATH', '/tmp/y')", "dump-path",
       "/tmp/y"},
      {"commandLine.appendSwitch('other-path', undefined)", "other-path", ""},
      {"commandLine.appendSwitch('log-net-log', '/tmp/net.json')",
       "log-net-log", "/tmp/net.json"},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.script);
    Run(test.script);
    EXPECT_TRUE(command_line().HasSwitch(test.name));
    EXPECT_EQ(command_line().GetSwitchValueNative(test.name), test.value);
  }
  // A number given to a path switch is not consumed: the switch has an
  // empty value, and the function never throws for its second argument.
  Run("commandLine.appendSwitch('number-path', 42)");
  EXPECT_TRUE(command_line().HasSwitch("number-path"));
  EXPECT_EQ(command_line().GetSwitchValueNative("number-path"), "");
  EXPECT_EQ(RunToString("String(commandLine.appendSwitch('x-path', {}))"),
            "undefined");
}

TEST_F(CommandLineModuleTest, RemovalAndPlainArguments) {
  Run("commandLine.appendSwitch('going-away', 'soon')");
  Run("commandLine.removeSwitch('Going-Away')");
  EXPECT_EQ(RunToString("[commandLine.hasSwitch('going-away'),"
                        " JSON.stringify(commandLine.getSwitchValue("
                        "'going-away'))].join()"),
            "false,\"\"");
  EXPECT_FALSE(command_line().HasSwitch("going-away"));
  // Plain arguments keep their case and stay plain even when they look like
  // a switch.
  Run("commandLine.appendArgument('KeepCase.TXT');"
      "commandLine.appendArgument('--not-a-switch')");
  const auto args = command_line().GetArgs();
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(args[args.size() - 2], "KeepCase.TXT");
  EXPECT_EQ(args.back(), "--not-a-switch");
  EXPECT_FALSE(command_line().HasSwitch("not-a-switch"));
}

TEST_F(CommandLineModuleTest, BadArgumentsThrowTypeErrorsAndChangeNothing) {
  const auto before = command_line().argv();
  for (const char* script : {
           "commandLine.hasSwitch(1)",
           "commandLine.getSwitchValue()",
           "commandLine.appendSwitch({})",
           "commandLine.removeSwitch(null)",
           "commandLine.appendArgument(Symbol())",
       }) {
    SCOPED_TRACE(script);
    EXPECT_EQ(RunExpectingException(script).rfind("TypeError: ", 0), 0u);
  }
  EXPECT_EQ(command_line().argv(), before);
  // Names the command line cannot hold are refused quietly.
  Run("commandLine.appendSwitch('');"
      "commandLine.appendSwitch('a=b', 'c');"
      "commandLine.appendArgument('nul\\0inside')");
  EXPECT_EQ(command_line().argv(), before);
  EXPECT_EQ(RunToString("commandLine.hasSwitch('')"), "false");
}

}  // namespace
}  // namespace vornelle

// The main process's global crash parameters on a child's command line: the
// main process writes them, the child reads them back whole, and a switch of
// another shape (or one given from outside) changes nothing.
#include "app/crash_reporter_start.h"

#include <map>
#include <string>

#include "app/embedder_crash_client.h"
#include "engine/base/command_line.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using Parameters = std::map<std::string, std::string>;

class CrashSwitchesTest : public ::testing::Test {
 protected:
  ~CrashSwitchesTest() override {
    EmbedderCrashClient::Get()->SetExtraParameters({});
  }
  static const Parameters& Current() {
    return EmbedderCrashClient::Get()->extra_parameters();
  }
};

TEST_F(CrashSwitchesTest, ChildReadsTheMainProcessesParametersWhole) {
  const Parameters kSent = {
      {"channel", "beta"},
      {"quoted", "a \"b\" \\ c"},
      {"unicode", "\xC3\xA9t\xC3\xA9"},
      {"line", "one\ntwo"},
      {"--looks-like-a-switch", "=value"},
  };
  EmbedderCrashClient::Get()->SetExtraParameters(kSent);
  // A switch of the same name from outside (a script's Node arguments) is
  // replaced.
  engine::ProcessCommandLine line(engine::ProcessCommandLine::StringVector{
      "child", "--type=utility", "--crash-global-parameters={\"forged\":\"1\"}",
      "plain"});
  AppendChildCrashSwitches(&line);
  EXPECT_EQ(line.GetArgs(), engine::ProcessCommandLine::StringVector{"plain"});

  EmbedderCrashClient::Get()->SetExtraParameters({});
  ReadChildCrashSwitches(engine::ProcessCommandLine(line.argv()));
  EXPECT_EQ(Current(), kSent);
}

TEST_F(CrashSwitchesTest, NoParametersNoSwitch) {
  engine::ProcessCommandLine line(engine::ProcessCommandLine::StringVector{
      "child", "--crash-global-parameters={\"forged\":\"1\"}"});
  AppendChildCrashSwitches(&line);
  EXPECT_FALSE(line.HasSwitch(kCrashGlobalParametersSwitch));
}

TEST_F(CrashSwitchesTest, SwitchesOfAnotherShapeAreIgnored) {
  const char* const kValues[] = {
      "",
      "not json",
      "[\"a\"]",
      "\"text\"",
      "{\"a\":1}",
      "{\"a\":{}}",
      "{\"a\":\"ok\",\"b\":null}",
      "{\"a\":",
  };
  for (const char* value : kValues) {
    SCOPED_TRACE(value);
    EmbedderCrashClient::Get()->SetExtraParameters({{"kept", "yes"}});
    engine::ProcessCommandLine line(engine::ProcessCommandLine::StringVector{
        "child", std::string("--crash-global-parameters=") + value});
    ReadChildCrashSwitches(line);
    EXPECT_EQ(Current(), (Parameters{{"kept", "yes"}}));
  }
}

}  // namespace
}  // namespace vornelle

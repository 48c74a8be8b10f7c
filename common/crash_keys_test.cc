// Tests of the runtime's crash keys: limits, registration and the fixed keys.
#include "common/crash_keys.h"

#include <string>

#include "common/environment_variables.h"
#include "common/fuses.h"
#include "common/test/node_test_environment.h"
#include "engine/base/environment.h"
#include "engine/base/logging.h"
#include "engine/crash/crash_key_registry.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

std::map<std::string, std::string> Keys() {
  std::map<std::string, std::string> keys;
  GetCrashKeys(&keys);
  return keys;
}

// The value the crash store would report for a key, or "<absent>".
std::string Reported(std::string_view name) {
  for (const auto& [key, value] :
       engine::CrashKeyRegistry::GetInstance().Snapshot()) {
    if (key == name) {
      return value;
    }
  }
  return "<absent>";
}

TEST(CrashKeysTest, NameLengthLimit) {
  std::vector<std::string> warnings;
  engine::SetLogMessageHandler([&](engine::LogSeverity severity, const char*,
                                   int, std::string_view message) {
    if (severity == engine::LOG_WARNING) {
      warnings.emplace_back(message);
    }
    return true;
  });
  const std::string name39(39, 'a');
  const std::string name40(40, 'b');
  SetCrashKey(name39, "accepted");
  SetCrashKey(name40, "refused");
  SetCrashKey(std::string(400, 'c'), "refused");
  engine::SetLogMessageHandler({});

  EXPECT_EQ(Keys()[name39], "accepted");
  EXPECT_EQ(Keys().count(name40), 0u);
  EXPECT_EQ(Reported(name40), "<absent>");
  // No script runs on this thread, so the warnings went to the log.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "CrashKey: The crash key named \"" + name40 +
                             "\" was not set (at 40 characters or more)");
}

TEST(CrashKeysTest, SameNameOverwritesAndEmptyValuesAreLeftOut) {
  SetCrashKey("twice", "first");
  SetCrashKey("twice", "second");
  SetCrashKey("empty", "");
  SetCrashKey("emptied", "x");
  SetCrashKey("emptied", "");
  auto keys = Keys();
  EXPECT_EQ(keys["twice"], "second");
  EXPECT_EQ(keys.count("empty"), 0u);
  EXPECT_EQ(keys.count("emptied"), 0u);
  EXPECT_EQ(Reported("twice"), "second");
  EXPECT_EQ(Reported("emptied"), "<absent>");
  // Names are compared exactly.
  SetCrashKey("Twice", "other");
  EXPECT_EQ(Keys()["twice"], "second");
}

TEST(CrashKeysTest, LongValuesAreCut) {
  // A dynamic key keeps 20320 bytes of its value: the number is the crash
  // reports' contract, written here rather than taken from the code.
  constexpr size_t kKept = 20320;
  const struct {
    const char* name;
    size_t length;
    size_t reported;
  } kCases[] = {
      {"cap-less-one", kKept - 1, kKept - 1},
      {"cap-exact", kKept, kKept},
      {"cap-plus-one", kKept + 1, kKept},
      {"cap-doubled", 2 * kKept, kKept},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every byte tells its position, so a cut in the wrong place shows.
    std::string value(c.length, ' ');
    for (size_t i = 0; i < value.size(); ++i)
      value[i] = static_cast<char>('a' + i % 23);
    SetCrashKey(c.name, value);
    const std::string reported = Reported(c.name);
    EXPECT_EQ(reported.size(), c.reported);
    EXPECT_EQ(reported, value.substr(0, c.reported));
    EXPECT_EQ(Keys()[c.name], reported);
  }
  // The constant the code uses says the same.
  EXPECT_EQ(kCrashKeyValueCapacity, kKept);
}

TEST(CrashKeysTest, ProcessTypeAndPlatformKeys) {
  ASSERT_TRUE(engine::ProcessEnvironment::Unset(environment::kRunAsNode));
  struct Case {
    const char* process_type;
    const char* reported;
  } cases[] = {
      {"", "browser"},
      {"renderer", "renderer"},
      {"a-process-type-longer-than-16", "a-process-type-l"},
  };
  for (const Case& c : cases) {
    SetProcessTypeCrashKey(c.process_type);
    EXPECT_EQ(Reported(kProcessTypeCrashKeyName), c.reported);
  }
  ASSERT_TRUE(engine::ProcessEnvironment::Set(environment::kRunAsNode, "1"));
  SetProcessTypeCrashKey("renderer");
  EXPECT_EQ(Reported(kProcessTypeCrashKeyName),
            IsBuildFuseSet(BuildFuse::kRunAsNode) ? "node" : "renderer");
  ASSERT_TRUE(engine::ProcessEnvironment::Unset(environment::kRunAsNode));

  SetPlatformCrashKey();
  EXPECT_EQ(Reported(kPlatformCrashKeyName), "linux");
  // The fixed keys are not dynamic keys.
  EXPECT_EQ(Keys().count(kPlatformCrashKeyName), 0u);
}

class CrashKeysInNodeTest : public test::NodeTest {};

TEST_F(CrashKeysInNodeTest, TooLongNameWarnsThroughNode) {
  Run("globalThis.seen = [];"
      "process.on('warning', (w) => seen.push(w.name + '|' + w.message));");
  SetCrashKey(std::string(45, 'n'), "value");
  node_env().SpinLoop();
  EXPECT_EQ(RunToString("seen.join(',')"),
            "CrashKey|The crash key named \"" + std::string(45, 'n') +
                "\" was not set (at 40 characters or more)");
  EXPECT_EQ(Keys().count(std::string(45, 'n')), 0u);
}

}  // namespace
}  // namespace vornelle

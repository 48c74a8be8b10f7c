// ProcessEnvironment: presence versus emptiness, refusal of names and values
// the C library would mangle, and access from several threads at once.
#include "engine/base/environment.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

constexpr char kName[] = "ENGINE_ENVIRONMENT_TEST_VARIABLE";

class ProcessEnvironmentTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ProcessEnvironment::Unset(kName)); }
  void TearDown() override { ProcessEnvironment::Unset(kName); }
};

TEST_F(ProcessEnvironmentTest, SetGetUnset) {
  EXPECT_FALSE(ProcessEnvironment::Has(kName));
  EXPECT_EQ(ProcessEnvironment::Get(kName), std::nullopt);

  ASSERT_TRUE(ProcessEnvironment::Set(kName, "value=with=equals"));
  EXPECT_TRUE(ProcessEnvironment::Has(kName));
  EXPECT_EQ(ProcessEnvironment::Get(kName), "value=with=equals");

  // The empty value is a value: the variable is present.
  ASSERT_TRUE(ProcessEnvironment::Set(kName, ""));
  EXPECT_TRUE(ProcessEnvironment::Has(kName));
  EXPECT_EQ(ProcessEnvironment::Get(kName), "");

  const std::vector<std::string> snapshot = ProcessEnvironment::Snapshot();
  EXPECT_NE(
      std::find(snapshot.begin(), snapshot.end(), std::string(kName) + "="),
      snapshot.end());

  EXPECT_TRUE(ProcessEnvironment::Unset(kName));
  EXPECT_FALSE(ProcessEnvironment::Has(kName));
  EXPECT_TRUE(ProcessEnvironment::Unset(kName)) << "absent is not an error";
}

TEST_F(ProcessEnvironmentTest, MalformedNamesAndValuesAreRefused) {
  const std::string names[] = {"", "A=B", std::string("A\0B", 3), "="};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ProcessEnvironment::Set(name, "x"));
    EXPECT_FALSE(ProcessEnvironment::Has(name));
    EXPECT_EQ(ProcessEnvironment::Get(name), std::nullopt);
    EXPECT_FALSE(ProcessEnvironment::Unset(name));
  }
  // "A=B" must not have set A to "B=x", nor a NUL-cut name set "A".
  EXPECT_FALSE(ProcessEnvironment::Has("A"));

  EXPECT_FALSE(ProcessEnvironment::Set(kName, std::string("cut\0here", 8)));
  EXPECT_FALSE(ProcessEnvironment::Has(kName));
}

// Readers and writers on several threads; run under a sanitizer build this
// shows that every access goes through the one lock.
TEST_F(ProcessEnvironmentTest, ConcurrentReadersAndWriters) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      const std::string own = std::string(kName) + "_" + std::to_string(t);
      for (int i = 0; i < 500; ++i) {
        const std::string value = std::to_string(i);
        ASSERT_TRUE(ProcessEnvironment::Set(own, value));
        ASSERT_EQ(ProcessEnvironment::Get(own), value);
        ProcessEnvironment::Set(kName, value);
        const std::optional<std::string> shared =
            ProcessEnvironment::Get(kName);
        ASSERT_TRUE(!shared || !shared->empty());
        ProcessEnvironment::Snapshot();
      }
      ASSERT_TRUE(ProcessEnvironment::Unset(own));
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

}  // namespace
}  // namespace engine

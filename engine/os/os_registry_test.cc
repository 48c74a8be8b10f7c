// The registry: keys and values, enumeration order, the classes view, and
// the file surviving a restart or being moved aside when broken.
#include "engine/os/os_registry.h"

#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/os/os_failure_injection.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// The suite checks OsRegistry through its public calls, with the hives kept in a JSON file under a
// temporary directory made for each test. A test builds a registry on file_, changes it through
// key handles, then compares the returned codes, the enumerated contents, or the text of ToJson
// and the file. Persistence is checked by ending one registry and building a second on the same
// path, and recovery by planting a broken file before the constructor runs. The shared injector
// makes a file write fail on request, which shows that memory and disk stay in step.
class OsRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    // Only the path is built here and the config directory is not made. A test that plants a file
    // has to create the directory first, while the others rely on the registry to make it with
    // their first change.
    file_ = temp_dir_.GetPath().Append("config").Append("registry.json");
  }

  ScopedTempDir temp_dir_;
  NativePath file_;
  // Passed only to the registry of the bad-request test; the other registries are built without an
  // injector.
  OsFailureInjector failures_;
};

// The values sit at the edges of their types: a blob with a zero byte and 0xFF, the largest DWORD,
// and the largest QWORD, which a double cannot hold exactly and so must not pass through one on
// its way to the file and back. The empty name, the key's default value, is set last and must be
// listed last.
TEST_F(OsRegistryTest, ValuesOfEveryTypeSurviveARestart) {
  // clang-format off
  const std::vector<std::pair<std::string, OsRegistryValue>> kValues = {
      {"Name", OsRegistryValue::String("Vornelle \xC3\xA9t\xC3\xA9")},
      {"Path", OsRegistryValue::String("%APPDATA%\\app", true)},
      {"List", OsRegistryValue::MultiString({"one", "two"})},
      {"Blob", OsRegistryValue::Binary({0x00, 0xFF, 0x10})},
      {"Small", OsRegistryValue::Dword(0xFFFFFFFF)},
      {"Large", OsRegistryValue::Qword(0xFFFFFFFFFFFFFFFFull)},
      {"", OsRegistryValue::String("default")},
  };
  // clang-format on
  {
    // The inner scope ends this registry before the next one is built, so whatever the second one
    // returns has come from the file.
    OsRegistry registry(file_);
    OsRegistryKey key = 0;
    bool created = false;
    // Both components are missing at this point, so one call makes the whole chain.
    ASSERT_EQ(registry.CreateKey(HKEY_CURRENT_USER, "Software\\Vornelle",
                                 KEY_ALL_ACCESS, &key, &created),
              ERROR_SUCCESS);
    EXPECT_TRUE(created);
    for (const auto& [name, value] : kValues)
      ASSERT_EQ(registry.SetValue(key, name, value), ERROR_SUCCESS) << name;
  }
  OsRegistry reopened(file_);
  EXPECT_FALSE(reopened.moved_aside());
  OsRegistryKey key = 0;
  // The path differs in case from the one used to create the key, so the lookup has to ignore case
  // after a reload too.
  ASSERT_EQ(
      reopened.OpenKey(HKEY_CURRENT_USER, "software\\VORNELLE", KEY_READ, &key),
      ERROR_SUCCESS);
  for (uint32_t i = 0; i < kValues.size(); ++i) {
    std::string name;
    OsRegistryValue value;
    ASSERT_EQ(reopened.EnumValue(key, i, &name, &value), ERROR_SUCCESS);
    EXPECT_EQ(name, kValues[i].first);  // the order they were set in
    EXPECT_EQ(value, kValues[i].second) << name;
  }
  // Seven values have the indexes 0 to 6, so 7 is the first one past the end. The outputs may be
  // null because there is nothing to hand back.
  EXPECT_EQ(reopened.EnumValue(key, 7, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  OsRegistryValue small;
  ASSERT_EQ(reopened.QueryValue(key, "SMALL", &small), ERROR_SUCCESS);
  EXPECT_EQ(small.number, 0xFFFFFFFFu);
}

// Each text fails at a different depth: the first is not JSON, the second has the right shape but
// version 2, and the third is complete except for a DWORD of 4294967296, one more than 32 bits can
// hold. A single bad value therefore rejects the whole file.
TEST_F(OsRegistryTest, AnUnparsableFileIsMovedAsideNeverOverwritten) {
  const char* kBroken[] = {
      "not json",
      "{\"format\":\"vornelle-registry\",\"version\":2,"
      "\"HKEY_CURRENT_USER\":{},\"HKEY_LOCAL_MACHINE\":{}}",
      "{\"format\":\"vornelle-registry\",\"version\":1,"
      "\"HKEY_CURRENT_USER\":{\"name\":\"\",\"values\":[{\"name\":\"a\","
      "\"type\":4,\"data\":\"4294967296\"}],\"keys\":[]},"
      "\"HKEY_LOCAL_MACHINE\":{\"name\":\"\",\"values\":[],\"keys\":[]}}",
  };
  CreateDirectory(file_.DirName());
  int round = 0;
  for (const char* broken : kBroken) {
    SCOPED_TRACE(broken);
    // From the second round on this replaces the fresh file that the previous round's registry
    // wrote, so the constructor below meets broken text each time.
    ASSERT_TRUE(WriteFile(file_, broken));
    OsRegistry registry(file_);
    ASSERT_TRUE(registry.moved_aside());
    std::string kept;
    ASSERT_TRUE(ReadFileToString(*registry.moved_aside(), &kept));
    EXPECT_EQ(kept, broken);
    // Earlier copies stay in the directory, so the suffix has to move on: round 0 expects
    // ".corrupt", round 1 ".corrupt-2" and round 2 ".corrupt-3".
    std::string expected_name =
        file_.value() +
        (round == 0 ? ".corrupt" : ".corrupt-" + std::to_string(round + 1));
    EXPECT_EQ(registry.moved_aside()->value(), expected_name);
    // The registry works and writes a fresh file.
    OsRegistryKey key = 0;
    ASSERT_EQ(
        registry.CreateKey(HKEY_CURRENT_USER, "Software", KEY_ALL_ACCESS, &key),
        ERROR_SUCCESS);
    EXPECT_TRUE(OsRegistry::Parse(registry.ToJson()));
    ++round;
  }
}

TEST_F(OsRegistryTest, KeysEnumerateAlphabeticallyAndDeleteOnlyWhenEmpty) {
  OsRegistry registry(file_);
  OsRegistryKey root = 0;
  ASSERT_EQ(
      registry.CreateKey(HKEY_LOCAL_MACHINE, "Software", KEY_ALL_ACCESS, &root),
      ERROR_SUCCESS);
  // The names are created out of order and in mixed case. Sorting by bytes would put "Gamma"
  // before "beta", so the expected list holds only when case is ignored. "beta" itself is made on
  // the way to "beta\inner".
  for (const char* name : {"zeta", "Alpha", "beta\\inner", "Gamma"}) {
    OsRegistryKey key = 0;
    ASSERT_EQ(registry.CreateKey(root, name, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    registry.CloseKey(key);
  }
  std::vector<std::string> names;
  std::string name;
  // Nothing is created or deleted inside the loop, so the indexes stay valid until the call
  // reports the end.
  for (uint32_t i = 0; registry.EnumKey(root, i, &name) == ERROR_SUCCESS; ++i)
    names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Alpha", "beta", "Gamma", "zeta"}));

  // The order matters: "beta" is refused while "inner" exists, goes once "inner" is gone, and is
  // then reported as missing rather than refused.
  EXPECT_EQ(registry.DeleteKey(root, "beta"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(registry.DeleteKey(root, "beta\\inner"), ERROR_SUCCESS);
  EXPECT_EQ(registry.DeleteKey(root, "BETA"), ERROR_SUCCESS);
  EXPECT_EQ(registry.DeleteKey(root, "beta"), ERROR_FILE_NOT_FOUND);

  // A handle to a deleted key says so.
  OsRegistryKey gamma = 0;
  // The handle must be opened before the deletion, since opening the key afterwards would only
  // give ERROR_FILE_NOT_FOUND.
  ASSERT_EQ(registry.OpenKey(root, "Gamma", KEY_READ, &gamma), ERROR_SUCCESS);
  ASSERT_EQ(registry.DeleteKey(root, "Gamma"), ERROR_SUCCESS);
  EXPECT_EQ(registry.QueryValue(gamma, "x", nullptr), ERROR_KEY_DELETED);
}

// The view handle is opened while only the machine key exists and is not reopened. When the
// per-user key appears, the same handle must return its value, so a handle stands for a path that
// is looked up on each call, not for a key found once.
TEST_F(OsRegistryTest, ClassesViewPrefersThePerUserClasses) {
  OsRegistry registry(file_);
  OsRegistryKey machine = 0;
  OsRegistryKey user = 0;
  ASSERT_EQ(
      registry.CreateKey(HKEY_LOCAL_MACHINE, "Software\\Classes\\vornelle",
                         KEY_ALL_ACCESS, &machine),
      ERROR_SUCCESS);
  registry.SetValue(machine, "", OsRegistryValue::String("machine"));
  OsRegistryKey view = 0;
  OsRegistryValue value;
  ASSERT_EQ(registry.OpenKey(HKEY_CLASSES_ROOT, "vornelle", KEY_READ, &view),
            ERROR_SUCCESS);
  ASSERT_EQ(registry.QueryValue(view, "", &value), ERROR_SUCCESS);
  EXPECT_EQ(value.text, "machine");

  ASSERT_EQ(registry.CreateKey(HKEY_CURRENT_USER, "Software\\Classes\\vornelle",
                               KEY_ALL_ACCESS, &user),
            ERROR_SUCCESS);
  registry.SetValue(user, "", OsRegistryValue::String("user"));
  ASSERT_EQ(registry.QueryValue(view, "", &value), ERROR_SUCCESS);
  EXPECT_EQ(value.text, "user");

  // New keys made through the view land in the per-user classes.
  OsRegistryKey fresh = 0;
  ASSERT_EQ(
      registry.CreateKey(HKEY_CLASSES_ROOT, "fresh", KEY_ALL_ACCESS, &fresh),
      ERROR_SUCCESS);
  OsRegistryKey check = 0;
  EXPECT_EQ(registry.OpenKey(HKEY_CURRENT_USER, "Software\\Classes\\fresh",
                             KEY_READ, &check),
            ERROR_SUCCESS);
  // The absence from the machine hive matters as much as the presence above, because a key written
  // to both hives would pass the first check.
  EXPECT_EQ(registry.OpenKey(HKEY_LOCAL_MACHINE, "Software\\Classes\\fresh",
                             KEY_READ, &check),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(OsRegistryTest, BadRequestsAreRefusedAndChangeNothing) {
  OsRegistry registry(file_, &failures_);
  OsRegistryKey key = 0;
  ASSERT_EQ(
      registry.CreateKey(HKEY_CURRENT_USER, "Software", KEY_ALL_ACCESS, &key),
      ERROR_SUCCESS);
  ASSERT_EQ(registry.SetValue(key, "kept", OsRegistryValue::Dword(1)),
            ERROR_SUCCESS);
  // Taken after a successful change, so the snapshot is not empty and a lost value would show up
  // as well as an added one.
  std::string before = registry.ToJson();
  OsRegistryKey read_only = 0;
  ASSERT_EQ(
      registry.OpenKey(HKEY_CURRENT_USER, "Software", KEY_READ, &read_only),
      ERROR_SUCCESS);
  // Dword() takes 32 bits, so the oversized number, 2^32, has to be put into the field afterwards.
  OsRegistryValue bad_dword = OsRegistryValue::Dword(0);
  bad_dword.number = 0x100000000ull;
  struct Case {
    const char* name;
    int32_t result;
    int32_t expected;
  };
  OsRegistryKey out = 0;
  // The calls run in order while this array is being filled, and the loop below only compares
  // their results. One comparison with the snapshot afterwards therefore covers all of them.
  const Case kCases[] = {
      {"leading backslash",
       registry.CreateKey(HKEY_CURRENT_USER, "\\x", KEY_ALL_ACCESS, &out),
       ERROR_INVALID_PARAMETER},
      {"empty component",
       registry.CreateKey(HKEY_CURRENT_USER, "a\\\\b", KEY_ALL_ACCESS, &out),
       ERROR_INVALID_PARAMETER},
      {"name too long",
       registry.CreateKey(HKEY_CURRENT_USER, std::string(256, 'k'),
                          KEY_ALL_ACCESS, &out),
       ERROR_INVALID_PARAMETER},
      {"no such key",
       registry.OpenKey(HKEY_CURRENT_USER, "Missing", KEY_READ, &out),
       ERROR_FILE_NOT_FOUND},
      {"unknown handle",
       registry.SetValue(0x7777, "x", OsRegistryValue::Dword(1)),
       ERROR_INVALID_HANDLE},
      {"write through a read-only handle",
       registry.SetValue(read_only, "x", OsRegistryValue::Dword(1)),
       ERROR_ACCESS_DENIED},
      {"a DWORD wider than 32 bits", registry.SetValue(key, "x", bad_dword),
       ERROR_INVALID_PARAMETER},
      {"text that is not UTF-8",
       registry.SetValue(key, "x", OsRegistryValue::String("\xFF\xFE")),
       ERROR_INVALID_PARAMETER},
      {"an unknown type",
       [&] {
         OsRegistryValue odd;
         odd.type = 99;
         return registry.SetValue(key, "x", odd);
       }(),
       ERROR_INVALID_PARAMETER},
      {"a root cannot be deleted", registry.DeleteKey(HKEY_CURRENT_USER, ""),
       ERROR_ACCESS_DENIED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, c.expected);
  }
  EXPECT_EQ(registry.ToJson(), before);

  // A file that cannot be written undoes the change in memory too.
  failures_.Fail(OsFailingCall::kRegistryWriteFile);
  EXPECT_EQ(registry.SetValue(key, "lost", OsRegistryValue::Dword(2)),
            ERROR_WRITE_FAULT);
  EXPECT_EQ(registry.QueryValue(key, "lost", nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry.ToJson(), before);
  std::string on_disk;
  // The file must still hold the last good state, which also shows that ToJson and the file
  // contain the same text.
  ASSERT_TRUE(ReadFileToString(file_, &on_disk));
  EXPECT_EQ(on_disk, before);
}

}  // namespace
}  // namespace engine

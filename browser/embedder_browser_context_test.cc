// Tests of the browser-context map, partition directories, preferences and
// cache settings.
#include "browser/embedder_browser_context.h"

#include <memory>
#include <string>
#include <vector>

#include "browser/embedder_browser_client.h"
#include "browser/embedder_download_manager_delegate.h"
#include "browser/net/proxy_resolution_queue.h"
#include "browser/session_preferences.h"
#include "browser/test/list_directory.h"
#include "browser/test/scoped_command_line.h"
#include "common/embedder_path_keys.h"
#include "engine/base/file_util.h"
#include "engine/base/in_memory_pref_store.h"
#include "engine/base/json_reader.h"
#include "engine/base/pref_service.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread_pool.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using test::ListDirectory;

// The dot separates nested dictionaries in the preference file: the tests below write and read
// this value as {"download": {"default_directory": "/disk"}}.
constexpr char kDownloadDirectoryPref[] = "download.default_directory";

// Logs the key text of the context it is attached to when destroyed.
class DestructionLogger : public engine::SupportsUserData::Data {
 public:
  // The log is borrowed. It must outlive the context that holds this object, because the
  // destructor appends to it.
  DestructionLogger(std::string label, std::vector<std::string>* log)
      : label_(std::move(label)), log_(log) {}
  ~DestructionLogger() override { log_->push_back(label_); }

 private:
  const std::string label_;
  std::vector<std::string>* const log_;
};
// The address of this constant serves as the user-data key; its value is not used.
const int kLoggerKey = 0;

// The context map belongs to the process, not to the fixture, so contexts left alive would be
// found by the next test. The destructor body runs before the members are destroyed, so the last
// preference writes still have a task environment to run in and the overridden directory to go to.
class EmbedderBrowserContextTest : public testing::Test {
 protected:
  ~EmbedderBrowserContextTest() override { DestroyAllAndFlush(); }

  // Destroys every context and waits for the preference writes they start.
  void DestroyAllAndFlush() {
    // Destruction comes first because it starts the writes; draining the task queue before it
    // would leave them pending. A second call on an empty map does nothing, which lets tests call
    // this themselves and leave the destructor to call it again.
    EmbedderBrowserContext::DestroyAll();
    task_environment_.RunUntilIdle();
  }

  const engine::NativePath& session_data() const {
    return session_data_.path();
  }

  engine::test::TaskEnvironment task_environment_;
  // Redirects the session-data directory for the length of one test. The tests that list this
  // directory rely on its being empty at the start.
  engine::ScopedPathOverride session_data_{DIR_SESSION_DATA};
};

TEST_F(EmbedderBrowserContextTest, MapKeysOrderByKindTextThenMemory) {
  // Rows are in ascending order, so comparing neighbours is enough to prove the whole order. ("",
  // true) before ("a", false) shows that text outranks the in-memory flag, and the partition "b"
  // before the path "" shows that kind outranks text.
  const ContextMapKey ordered[] = {
      {ContextMapKey::kPartition, "", false},
      {ContextMapKey::kPartition, "", true},
      {ContextMapKey::kPartition, "a", false},
      {ContextMapKey::kPartition, "a", true},
      {ContextMapKey::kPartition, "b", false},
      {ContextMapKey::kPath, "", false},
      {ContextMapKey::kPath, "a", false},
  };
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(ordered[i], ordered[i + 1]) << i;
    // The reverse comparison must fail too; an ordering that held both ways would break the map.
    EXPECT_FALSE(ordered[i + 1] < ordered[i]) << i;
  }
}

TEST_F(EmbedderBrowserContextTest, LookupsFindOneContextPerKey) {
  EmbedderBrowserContext* work =
      EmbedderBrowserContext::FromPartition("work", false);
  // Pointer equality shows that the second lookup returned the existing object rather than an
  // equal new one.
  EXPECT_EQ(EmbedderBrowserContext::FromPartition("work", false), work);
  EmbedderBrowserContext* work_memory =
      EmbedderBrowserContext::FromPartition("work", true);
  EXPECT_NE(work_memory, work);
  EXPECT_TRUE(work_memory->IsInMemory());
  EXPECT_TRUE(work_memory->IsOffTheRecord());
  EXPECT_FALSE(work->IsInMemory());

  EmbedderBrowserContext* by_default = EmbedderBrowserContext::GetDefault();
  EXPECT_EQ(EmbedderBrowserContext::FromPartition("", false), by_default);

  // A path context never collides with a partition of the same text.
  EmbedderBrowserContext* by_path =
      EmbedderBrowserContext::FromPath(engine::NativePath("work"));
  // The text is "work" in both keys; the kind alone keeps them apart.
  EXPECT_NE(by_path, work);
  EXPECT_EQ(by_path->GetPath(), engine::NativePath("work"));
  EXPECT_FALSE(by_path->IsInMemory());
  EXPECT_EQ(EmbedderBrowserContext::FromPath(engine::NativePath("work")),
            by_path);

  // Options of a later lookup are ignored.
  engine::GenericValue::Dict no_cache;
  // This option would turn the cache off in a new context. Since "work" already exists, the option
  // is dropped and the cache stays enabled.
  no_cache.Set(EmbedderBrowserContext::kCacheOptionKey, false);
  EXPECT_EQ(
      EmbedderBrowserContext::FromPartition("work", false, std::move(no_cache)),
      work);
  EXPECT_TRUE(work->cache_enabled());

  // Key order, not creation order: the default context was made third but its empty text sorts
  // first, "work" on disk precedes "work" in memory, and the path context follows the partitions.
  EXPECT_EQ(EmbedderBrowserContext::GetAll(),
            (std::vector<EmbedderBrowserContext*>{by_default, work, work_memory,
                                                  by_path}));
  EXPECT_TRUE(EmbedderBrowserContext::IsLive(work));
  EXPECT_FALSE(EmbedderBrowserContext::IsLive(nullptr));
}

TEST_F(EmbedderBrowserContextTest, DestroyAllTakesTheDefaultContextLast) {
  // Declared outside the contexts' lifetime: the loggers write here while DestroyAllAndFlush()
  // runs below. Leaving destruction to the fixture would be too late, as this vector is gone by
  // then.
  std::vector<std::string> log;
  // Created in an order unlike the key order; the default one first.
  for (auto [name, in_memory] : std::vector<std::pair<std::string, bool>>{
           {"", false}, {"zeta", true}, {"alpha", false}, {"", true}}) {
    EmbedderBrowserContext::FromPartition(name, in_memory)
        ->SetUserData(&kLoggerKey,
                      std::make_unique<DestructionLogger>(
                          name + (in_memory ? " memory" : " disk"), &log));
  }
  EmbedderBrowserContext* alpha =
      EmbedderBrowserContext::FromPartition("alpha", false);
  DestroyAllAndFlush();
  // Key order would be " disk", " memory", "alpha disk", "zeta memory"; the default context is
  // taken out of its first place and put last. Labels starting with a space come from the empty
  // partition name. The in-memory context of that name is not the default one and goes in its
  // ordinary turn.
  EXPECT_EQ(log, (std::vector<std::string>{" memory", "alpha disk",
                                           "zeta memory", " disk"}));
  EXPECT_TRUE(EmbedderBrowserContext::GetAll().empty());
  // The object behind this pointer no longer exists, so IsLive() has to answer from the address
  // alone, without reading through it.
  EXPECT_FALSE(EmbedderBrowserContext::IsLive(alpha));

  // Only in-memory contexts: all go.
  EmbedderBrowserContext::FromPartition("a", true);
  // No default context exists at this point, so the step that saves it for last must cope with not
  // finding one.
  EmbedderBrowserContext::FromPartition("b", true);
  DestroyAllAndFlush();
  EXPECT_TRUE(EmbedderBrowserContext::GetAll().empty());
}

TEST_F(EmbedderBrowserContextTest, PlainPartitionNamesKeepTheirDirectory) {
  struct Case {
    const char* name;
    const char* directory;
  };
  // Lower-casing comes before escaping: "My Profile" loses its capitals, while the hex digits in
  // "q%3F%23x" stay upper case. Non-ASCII text is escaped byte by byte, so the two UTF-8 bytes of
  // the accented letter become "%C3%A9". A literal percent sign becomes "%25", which keeps it
  // distinct from an escape.
  const Case cases[] = {
      {"work", "work"},
      {"My Profile", "my%20profile"},
      {"a.b", "a.b"},
      {"...", "..."},
      {"100%", "100%25"},
      {"q?#x", "q%3F%23x"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"~tilde_-+=,;:@!$&'()*", "~tilde_-+=,;:@!$&'()*"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EmbedderBrowserContext::PartitionDirectoryName(c.name),
              c.directory)
        << c.name;
  }
  // The context's path is built from the same directory name, under the partitions folder.
  EXPECT_EQ(
      EmbedderBrowserContext::FromPartition("My Profile", false)->GetPath(),
      session_data()
          .Append(EmbedderBrowserContext::kPartitionsFolderName)
          .Append("my%20profile"));
}

TEST_F(EmbedderBrowserContextTest, HostileNamesStayInsideThePartitionsFolder) {
  // The names with a NUL byte are built with an explicit length, since a plain C string would end
  // at the NUL: "a\0/../b" is 7 bytes, of which only the "a" would remain.
  const std::string names[] = {
      "..",
      ".",
      "../evil",
      "../../etc",
      "a/b",
      "/absolute",
      "a/../../b",
      "..\\x",
      std::string("a\0/../b", 7),
      std::string(1, '\0'),
      "%2e%2e",
      "./",
      "\x01\x7f",
  };
  const engine::NativePath partitions =
      session_data().Append(EmbedderBrowserContext::kPartitionsFolderName);
  for (const std::string& name : names) {
    std::string directory =
        EmbedderBrowserContext::PartitionDirectoryName(name);
    EXPECT_EQ(directory.find('/'), std::string::npos) << name;
    EXPECT_EQ(directory.find('\0'), std::string::npos) << name;
    EXPECT_NE(directory, ".");
    EXPECT_NE(directory, "..");
    EXPECT_FALSE(directory.empty()) << name;

    EmbedderBrowserContext* context =
        EmbedderBrowserContext::FromPartition(name, false);
    // A parent equal to the partitions folder means the name added exactly one path component,
    // neither climbing out nor nesting deeper.
    EXPECT_EQ(context->GetPath().DirName(), partitions) << name;
    EXPECT_FALSE(context->GetPath().ReferencesParent()) << name;
  }
  // ".." contains nothing a URL path escape would change, so its dots need the extra rule, as does
  // the slash in "a/b".
  EXPECT_EQ(EmbedderBrowserContext::PartitionDirectoryName(".."), "%2E%2E");
  EXPECT_EQ(EmbedderBrowserContext::PartitionDirectoryName("a/b"), "a%2Fb");

  // Their preference files are written inside the folder too.
  for (EmbedderBrowserContext* context : EmbedderBrowserContext::GetAll())
    context->prefs()->SetString(kDownloadDirectoryPref, "/d");
  // The files are written as the contexts go away, so the directory can be listed only after this.
  DestroyAllAndFlush();
  EXPECT_EQ(ListDirectory(session_data()),
            (std::vector<std::string>{
                EmbedderBrowserContext::kPartitionsFolderName}));
  // One entry per name also proves that no two of these names share a directory. For instance,
  // ".." and the literal "%2e%2e" must end up apart.
  EXPECT_EQ(ListDirectory(partitions).size(), std::size(names));
}

// A name whose directory the file system cannot hold (longer than a path
// component may be) gives a working context whose preferences stay in memory.
TEST_F(EmbedderBrowserContextTest, OverlongPartitionNameKeepsWorking) {
  // Escaping leaves "x" as it is, so the directory name is 300 characters long, above the 255 that
  // common file systems allow for one component.
  EmbedderBrowserContext* context =
      EmbedderBrowserContext::FromPartition(std::string(300, 'x'), false);
  context->prefs()->SetString(kDownloadDirectoryPref, "/long");
  EXPECT_EQ(context->prefs()->GetFilePath(kDownloadDirectoryPref),
            engine::NativePath("/long"));
  // Teardown must also get through with a preference store that has no usable file.
  DestroyAllAndFlush();
}

TEST_F(EmbedderBrowserContextTest,
       PersistentNamesDifferingInCaseAreOneContext) {
  // Two contexts here would each write the same preference file and overwrite one another's
  // settings, hence the single object for the three spellings.
  EmbedderBrowserContext* lower =
      EmbedderBrowserContext::FromPartition("work", false);
  EXPECT_EQ(EmbedderBrowserContext::FromPartition("Work", false), lower);
  EXPECT_EQ(EmbedderBrowserContext::FromPartition("WORK", false), lower);
  // In-memory contexts share no directory and keep the name as given.
  EmbedderBrowserContext* memory_upper =
      EmbedderBrowserContext::FromPartition("Work", true);
  EXPECT_NE(EmbedderBrowserContext::FromPartition("work", true), memory_upper);
  EXPECT_EQ(memory_upper->key().text, "Work");
  // An in-memory context reports the session-data directory itself, with no folder of its own
  // under the partitions folder.
  EXPECT_EQ(memory_upper->GetPath(), session_data());
}

TEST_F(EmbedderBrowserContextTest, InMemoryContextsWriteNothing) {
  for (const char* name : {"", "scratch"}) {
    EmbedderBrowserContext* context =
        EmbedderBrowserContext::FromPartition(name, true);
    EXPECT_EQ(context->GetPath(), session_data());
    context->prefs()->SetString(kDownloadDirectoryPref, "/memory");
    // Asks for the write at once, so that a store wrongly backed by a file would leave it behind
    // for the listing below.
    context->prefs()->CommitPendingWrite();
  }
  task_environment_.RunUntilIdle();
  DestroyAllAndFlush();
  EXPECT_TRUE(ListDirectory(session_data()).empty());

  // ... and they do not see what the default context has on disk.
  ASSERT_TRUE(engine::WriteFile(
      session_data().Append(EmbedderBrowserContext::kPreferencesFileName),
      R"({"download": {"default_directory": "/disk"}})"));
  // GetPath() of this context is the very directory that holds the file, so the path alone does
  // not keep the value out. The earlier contexts were destroyed above, which makes this a new one
  // that had its chance to load the file.
  EXPECT_NE(
      EmbedderBrowserContext::FromPartition("", true)->prefs()->GetFilePath(
          kDownloadDirectoryPref),
      engine::NativePath("/disk"));
  // The counterpart check: the default context does read the value, so the file is well formed and
  // in the right place.
  EXPECT_EQ(EmbedderBrowserContext::GetDefault()->prefs()->GetFilePath(
                kDownloadDirectoryPref),
            engine::NativePath("/disk"));
}

TEST_F(EmbedderBrowserContextTest, CommandLineStoreOverridesTheUserFile) {
  // The file has to exist before GetDefault(), which loads the preferences when it creates the
  // context.
  ASSERT_TRUE(engine::WriteFile(
      session_data().Append(EmbedderBrowserContext::kPreferencesFileName),
      R"({"download": {"default_directory": "/from/file"}})"));
  EmbedderBrowserContext* context = EmbedderBrowserContext::GetDefault();
  engine::PrefService* prefs = context->prefs();
  EXPECT_EQ(prefs->GetFilePath(kDownloadDirectoryPref),
            engine::NativePath("/from/file"));

  // The store is changed after the preference service was built, and the new value takes effect
  // without recreating either.
  context->in_memory_pref_store()->SetValue(
      kDownloadDirectoryPref, engine::GenericValue("/from/command/line"));
  EXPECT_EQ(prefs->GetFilePath(kDownloadDirectoryPref),
            engine::NativePath("/from/command/line"));
  EXPECT_TRUE(
      prefs->FindPreference(kDownloadDirectoryPref)->IsCommandLineControlled());

  // A user setting is kept in the file but stays masked.
  prefs->SetFilePath(kDownloadDirectoryPref, engine::NativePath("/user"));
  EXPECT_EQ(prefs->GetFilePath(kDownloadDirectoryPref),
            engine::NativePath("/from/command/line"));
  // Besides writing the file, this drops the command-line store with its context. The lookup at
  // the end therefore builds a context with nothing masking the user's value, and "/user" shows
  // through.
  DestroyAllAndFlush();

  std::string contents;
  ASSERT_TRUE(engine::ReadFileToString(
      session_data().Append(EmbedderBrowserContext::kPreferencesFileName),
      &contents));
  std::optional<engine::GenericValue> written =
      engine::JSONReader::Read(contents);
  ASSERT_TRUE(written && written->is_dict());
  const engine::GenericValue* value =
      written->GetDict().FindByDottedPath(kDownloadDirectoryPref);
  ASSERT_TRUE(value);
  const std::string* directory = value->GetIfString();
  ASSERT_TRUE(directory);
  EXPECT_EQ(*directory, "/user");
  // The command-line value is never written.
  EXPECT_EQ(contents.find("/from/command/line"), std::string::npos);

  // Read back by the next context of the partition.
  EXPECT_EQ(EmbedderBrowserContext::GetDefault()->prefs()->GetFilePath(
                kDownloadDirectoryPref),
            engine::NativePath("/user"));
}

// A path context given a relative path writes nothing into the working
// directory.
TEST_F(EmbedderBrowserContextTest,
       RelativePathContextKeepsPreferencesInMemory) {
  // A relative path would resolve against the process's working directory, outside the overridden
  // session-data directory.
  EmbedderBrowserContext* context =
      EmbedderBrowserContext::FromPath(engine::NativePath("relative-dir"));
  context->prefs()->SetString(kDownloadDirectoryPref, "/x");
  context->prefs()->CommitPendingWrite();
  DestroyAllAndFlush();
  EXPECT_FALSE(engine::PathExists(engine::NativePath("relative-dir")));
}

TEST_F(EmbedderBrowserContextTest, CacheSettingsFromSwitchesAndOptions) {
  struct Case {
    std::vector<std::string> switches;
    // When unset, the key is left out of the options and the switches alone decide.
    std::optional<bool> option;
    bool enabled;
    int max_size;
  };
  // The option wins over the switch in both directions: true re-enables a cache that the switch
  // disabled, and false disables one without any switch. A size that is not a number, is negative
  // or does not fit an int (99999999999 is above 2147483647) falls back to 0, and the cache stays
  // enabled.
  const Case cases[] = {
      {{}, std::nullopt, true, 0},
      {{"--disable-http-cache"}, std::nullopt, false, 0},
      {{"--disable-http-cache"}, true, true, 0},
      {{}, false, false, 0},
      {{"--disk-cache-size=1048576"}, std::nullopt, true, 1048576},
      {{"--disk-cache-size=lots"}, std::nullopt, true, 0},
      {{"--disk-cache-size=-5"}, std::nullopt, true, 0},
      {{"--disk-cache-size=99999999999"}, std::nullopt, true, 0},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Must be in place before the context is created, as the settings are taken from the switches
    // at that time. It lasts for one pass of the loop, so switches do not carry over to the next
    // row.
    test::ScopedCommandLine command_line(c.switches);
    engine::GenericValue::Dict options;
    if (c.option)
      options.Set(EmbedderBrowserContext::kCacheOptionKey, *c.option);
    // A new name per row ("cache0", "cache1" and so on) forces a new context; a reused name would
    // return the earlier one and ignore this row's options.
    EmbedderBrowserContext* context = EmbedderBrowserContext::FromPartition(
        "cache" + std::to_string(index++), true, std::move(options));
    // The index has already been advanced, so a failure message counts rows from 1: the row that
    // used "cache0" is reported as 1.
    EXPECT_EQ(context->cache_enabled(), c.enabled) << index;
    EXPECT_EQ(context->cache_max_size(), c.max_size) << index;
  }
}

TEST_F(EmbedderBrowserContextTest, ServicesAreMadeOnceOnFirstRequest) {
  EmbedderBrowserContext* context =
      EmbedderBrowserContext::FromPartition("s", true);
  // Whichever of the two calls runs first creates the service, and the other must return the same
  // object.
  EXPECT_EQ(context->GetPermissionManager(), context->GetPermissionManager());
  EXPECT_EQ(context->GetWebViewManager(), context->GetWebViewManager());
  EXPECT_EQ(context->GetProxyResolutionQueue(),
            context->GetProxyResolutionQueue());
  EmbedderDownloadManagerDelegate* delegate =
      context->GetDownloadManagerDelegate();
  // The delegate is bound to the download manager of its own context.
  EXPECT_EQ(delegate->download_manager(), context->GetDownloadManager());
  // The session preferences can be reached from a plain browser context pointer as well as through
  // the accessor, and both give the same object.
  EXPECT_EQ(SessionPreferences::FromBrowserContext(context),
            context->session_preferences());
  EXPECT_NE(context->protocol_registry(), nullptr);
}

TEST_F(EmbedderBrowserContextTest, UserAgentOverrideIsKeptEvenWhenEmpty) {
  // The client is never passed to the context; GetUserAgent() finds it through the process. As a
  // local variable it is destroyed before the fixture tears down the contexts.
  EmbedderBrowserClient client;
  client.SetUserAgent("Client/1");
  EmbedderBrowserContext* context = EmbedderBrowserContext::GetDefault();
  EXPECT_EQ(context->GetUserAgent(), "Client/1");
  // An empty override differs from no override. Testing for an empty string instead of a missing
  // value would bring back "Client/1" here.
  context->SetUserAgent("");
  EXPECT_EQ(context->GetUserAgent(), "");
  context->SetUserAgent("Mine/2");
  EXPECT_EQ(context->GetUserAgent(), "Mine/2");
}

// Builds a device description. An absent id or a null string leaves its key out altogether rather
// than storing zero or an empty string, because matching treats missing keys specially.
engine::GenericValue::Dict Device(std::optional<int> vendor,
                                  std::optional<int> product,
                                  const char* serial,
                                  const char* instance = nullptr) {
  engine::GenericValue::Dict device;
  device.Set("name", "device");
  if (vendor)
    device.Set(EmbedderBrowserContext::kDeviceVendorIdKey, *vendor);
  if (product)
    device.Set(EmbedderBrowserContext::kDeviceProductIdKey, *product);
  if (serial)
    device.Set(EmbedderBrowserContext::kDeviceSerialNumberKey, serial);
  if (instance)
    device.Set(EmbedderBrowserContext::kDeviceInstanceIdKey, instance);
  return device;
}

TEST_F(EmbedderBrowserContextTest, DeviceMatchingPerKind) {
  constexpr int32_t kHid = EmbedderBrowserContext::kHidPermissionKind;
  constexpr int32_t kUsb = EmbedderBrowserContext::kUsbPermissionKind;
  constexpr int32_t kSerial = EmbedderBrowserContext::kSerialPermissionKind;
  struct Case {
    const char* label;
    engine::GenericValue::Dict device;
    engine::GenericValue::Dict granted;
    int32_t kind;
    bool matches;
  };
  // Missing keys count differently by field: ids absent on both sides are equal, but a serial
  // number absent on both sides is no match, since nothing then identifies the device. For the
  // serial kind the instance id alone decides, so ids 1 and 2 against 9 and 9 still match through
  // "i". Kind 12 has no rule, so even identical descriptions fail.
  Case cases[] = {
      {"same ids", Device(1, 2, "s"), Device(1, 2, "s"), kHid, true},
      {"usb too", Device(1, 2, "s"), Device(1, 2, "s"), kUsb, true},
      {"both ids absent", Device({}, {}, "s"), Device({}, {}, "s"), kUsb, true},
      {"one vendor absent", Device({}, 2, "s"), Device(1, 2, "s"), kHid, false},
      {"other product", Device(1, 3, "s"), Device(1, 2, "s"), kHid, false},
      {"serial absent in both", Device(1, 2, nullptr), Device(1, 2, nullptr),
       kHid, false},
      {"other serial", Device(1, 2, "s"), Device(1, 2, "t"), kHid, false},
      {"serial kind by instance", Device(1, 2, "s", "i"),
       Device(9, 9, "x", "i"), kSerial, true},
      {"serial kind without instance", Device(1, 2, "s"), Device(1, 2, "s"),
       kSerial, false},
      {"other kind", Device(1, 2, "s", "i"), Device(1, 2, "s", "i"), 12, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        EmbedderBrowserContext::DeviceMatchesGrant(c.device, c.granted, c.kind),
        c.matches)
        << c.label;
  }
}

TEST_F(EmbedderBrowserContextTest, DeviceGrantsAddRemoveAndCheck) {
  constexpr int32_t kUsb = EmbedderBrowserContext::kUsbPermissionKind;
  EmbedderBrowserContext* context = EmbedderBrowserContext::GetDefault();
  const std::string origin = "https://example.com";
  EXPECT_FALSE(context->HasDeviceGrant(origin, Device(1, 2, "s"), kUsb));
  // Granted twice on purpose, to give the removal below two copies to find.
  context->AddDeviceGrant(origin, Device(1, 2, "s"), kUsb);
  context->AddDeviceGrant(origin, Device(1, 2, "s"), kUsb);
  context->AddDeviceGrant(origin, Device(1, 2, "other"), kUsb);
  EXPECT_TRUE(context->HasDeviceGrant(origin, Device(1, 2, "s"), kUsb));
  // Grants are looked up by origin and kind together; changing either one alone, as here and in
  // the next check, finds nothing.
  EXPECT_FALSE(context->HasDeviceGrant("https://elsewhere.com",
                                       Device(1, 2, "s"), kUsb));
  EXPECT_FALSE(context->HasDeviceGrant(
      origin, Device(1, 2, "s"), EmbedderBrowserContext::kHidPermissionKind));

  // One removal takes both copies and leaves the other device.
  context->RemoveDeviceGrants(origin, Device(1, 2, "s"), kUsb);
  EXPECT_FALSE(context->HasDeviceGrant(origin, Device(1, 2, "s"), kUsb));
  EXPECT_TRUE(context->HasDeviceGrant(origin, Device(1, 2, "other"), kUsb));
  // Neither this kind nor this origin has any grants. The removal must simply return, without
  // assuming that an entry exists.
  context->RemoveDeviceGrants("https://never.com", Device(1, 2, "s"), 3);
}

}  // namespace
}  // namespace vornelle

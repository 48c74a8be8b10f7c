// PrefService over layered stores: registry defaults, layering and type
// filtering, refused writes, observers per path.
#include "engine/base/pref_service.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/in_memory_pref_store.h"
#include "engine/base/pref_registry.h"
#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using Dict = GenericValue::Dict;
using List = GenericValue::List;

// Keeps the name from each notification in order, so tests can check both how many arrived and for
// which path. Names are copied into strings because the view passed in need not outlive the call.
class RecordingObserver : public PrefObserver {
 public:
  void OnPreferenceChanged(PrefService* service,
                           std::string_view pref_name) override {
    changes.emplace_back(pref_name);
  }
  std::vector<std::string> changes;
};

// Sets up a service with all four layers and one preference for each typed Register method. The
// tests hold the three upper stores themselves, so they can plant values directly, past the checks
// in PrefService::Set.
class PrefServiceTest : public testing::Test {
 protected:
  PrefServiceTest()
      : registry_(MakeRefCounted<PrefRegistry>()),
        user_(MakeRefCounted<InMemoryPrefStore>()),
        command_line_(MakeRefCounted<InMemoryPrefStore>()),
        extension_(MakeRefCounted<InMemoryPrefStore>()) {
    registry_->RegisterBooleanPref("flag", true);
    registry_->RegisterIntegerPref("window.width", 800);
    registry_->RegisterDoublePref("zoom", 1.5);
    registry_->RegisterStringPref("name", "default name");
    registry_->RegisterFilePathPref(
        "download.directory",
        NativePath::FromUTF8Unsafe("/home/user/Downloads"));
    List languages;
    languages.Append("en-US");
    registry_->RegisterListPref("languages", std::move(languages));
    registry_->RegisterDictionaryPref("devices");
    service_ = std::make_unique<PrefService>(registry_, user_, command_line_,
                                             extension_);
  }

  // Declaration order matters here: members are destroyed in reverse, so the service goes first
  // and its final commit still finds the stores and the task environment alive.
  test::TaskEnvironment task_environment_;
  scoped_refptr<PrefRegistry> registry_;
  scoped_refptr<InMemoryPrefStore> user_;
  scoped_refptr<InMemoryPrefStore> command_line_;
  scoped_refptr<InMemoryPrefStore> extension_;
  std::unique_ptr<PrefService> service_;
};

// Follows the preferences from defaults through user writes and a clear to a late registration.
// The steps build on each other, so the default checks must stay ahead of the writes.
TEST_F(PrefServiceTest, DefaultsAndTypedAccess) {
  EXPECT_TRUE(service_->GetBoolean("flag"));
  EXPECT_EQ(800, service_->GetInteger("window.width"));
  EXPECT_EQ(1.5, service_->GetDouble("zoom"));
  EXPECT_EQ("default name", service_->GetString("name"));
  EXPECT_EQ("/home/user/Downloads",
            service_->GetFilePath("download.directory").value());
  ASSERT_EQ(1u, service_->GetList("languages").size());
  EXPECT_TRUE(service_->GetDict("devices").empty());

  // This one pointer is used again after the writes below, to show that a Preference reports the
  // current state and not a snapshot from its lookup.
  const PrefService::Preference* preference =
      service_->FindPreference("window.width");
  ASSERT_NE(nullptr, preference);
  EXPECT_EQ("window.width", preference->name());
  EXPECT_EQ(GenericValue::Type::INTEGER, preference->GetType());
  EXPECT_TRUE(preference->IsDefaultValue());
  EXPECT_TRUE(preference->IsUserModifiable());
  EXPECT_FALSE(preference->HasUserSetting());
  // Comparing pointers shows that the second lookup returns the cached object.
  EXPECT_EQ(preference, service_->FindPreference("window.width"));
  EXPECT_EQ(nullptr, service_->FindPreference("not.registered"));

  service_->SetInteger("window.width", 1024);
  service_->SetFilePath("download.directory",
                        NativePath::FromUTF8Unsafe("/tmp/x y"));
  service_->SetDouble("zoom", 2.0);
  service_->SetInteger("zoom",
                       3);  // an integer is accepted for a double preference...
  EXPECT_EQ(1024, service_->GetInteger("window.width"));
  EXPECT_EQ("/tmp/x y", service_->GetFilePath("download.directory").value());
  EXPECT_TRUE(
      service_->GetUserPrefValue("zoom")->is_double());  // ...and stored as one
  EXPECT_EQ(3.0, service_->GetDouble("zoom"));
  EXPECT_TRUE(preference->IsUserControlled());
  // The user store nests dotted names, as the file will.
  EXPECT_EQ(1024, user_->GetValues().FindDict("window")->FindInt("width"));

  EXPECT_TRUE(service_->HasPrefPath("window.width"));
  service_->ClearPref("window.width");
  EXPECT_FALSE(service_->HasPrefPath("window.width"));
  // With the user's 1024 gone, the registered default shows through again.
  EXPECT_EQ(800, service_->GetInteger("window.width"));

  // Preferences registered after the service exists are seen at once.
  registry_->RegisterStringPref("late", "later");
  // Works because the service shares the registry and its default store, and looks the type up on
  // each read.
  EXPECT_EQ("later", service_->GetString("late"));
}

// Command line over extension over user over defaults; values of the wrong type
// are passed over wherever they sit.
TEST_F(PrefServiceTest, Layering) {
  // An empty optional means that the layer holds nothing. The three flags name the layer expected
  // to control the value; all false means the default does. In "extension over user" the layers
  // hold 2 and 1, so 2 is expected and just extension_controlled is true.
  struct Case {
    const char* name;
    std::optional<int> command_line;
    std::optional<int> extension;
    std::optional<int> user;
    int expected;
    bool command_line_controlled;
    bool extension_controlled;
    bool user_controlled;
  } cases[] = {
      {"defaults only", {}, {}, {}, 800, false, false, false},
      {"user", {}, {}, 1, 1, false, false, true},
      {"extension over user", {}, 2, 1, 2, false, true, false},
      {"command line over all", 3, 2, 1, 3, true, false, false},
      {"command line over user", 3, {}, 1, 3, true, false, false},
      {"extension over defaults", {}, 2, {}, 2, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every layer is either set or cleared for each case, so no value is left over from the row
    // before. The stores are written directly because the service itself writes to the user layer
    // alone.
    for (auto [store, value] : {std::pair{command_line_.get(), c.command_line},
                                std::pair{extension_.get(), c.extension},
                                std::pair{user_.get(), c.user}}) {
      if (value)
        store->SetValue("window.width", GenericValue(*value));
      else
        store->RemoveValue("window.width");
    }
    EXPECT_EQ(c.expected, service_->GetInteger("window.width"));
    const PrefService::Preference* preference =
        service_->FindPreference("window.width");
    EXPECT_EQ(c.command_line_controlled, preference->IsCommandLineControlled());
    EXPECT_EQ(c.extension_controlled, preference->IsExtensionControlled());
    EXPECT_EQ(c.user_controlled, preference->IsUserControlled());
    // Worked out from the row instead of listed in it: a value in either higher layer is what
    // keeps a user value from taking effect.
    EXPECT_EQ(!c.command_line && !c.extension, preference->IsUserModifiable());
    // Looks at the user layer alone, so it holds even in rows where that value is masked.
    EXPECT_EQ(c.user.has_value(), preference->HasUserSetting());
  }

  // A string where an integer belongs, in any layer, never reaches a reader.
  command_line_->SetValue("window.width", GenericValue("wide"));
  // Both higher layers now hold the wrong type, a string and a list, so the lookup falls through
  // to the user's 640.
  extension_->SetValue("window.width", GenericValue(List()));
  user_->SetValue("window.width", GenericValue(640));
  EXPECT_EQ(640, service_->GetInteger("window.width"));
  // A double is not narrowed to an integer even when it is whole. The user layer is passed over as
  // well, leaving the default of 800, and HasPrefPath reports no value although the store holds
  // one.
  user_->SetValue("window.width", GenericValue(640.0));
  EXPECT_EQ(800, service_->GetInteger("window.width"));
  EXPECT_FALSE(service_->HasPrefPath("window.width"));
  // While an integer serves a double preference from any layer.
  command_line_->SetValue("zoom", GenericValue(2));
  EXPECT_EQ(2.0, service_->GetDouble("zoom"));
}

TEST_F(PrefServiceTest, RefusedWritesChangeNothing) {
  Dict too_deep;
  // The empty list is the first level and 199 passes wrap it to 200; the dictionary it is put into
  // afterwards adds the last one.
  GenericValue deep(List{});
  for (int i = 0; i < 199;
       ++i) {  // 201 levels with the dictionary: more than a file holds
    List outer;
    outer.Append(std::move(deep));
    deep = GenericValue(std::move(outer));
  }
  too_deep.Set("k", std::move(deep));
  // The outer type is the registered one, a list, so the type check passes and the trial JSON
  // write has to find the blob inside.
  List with_blob;
  with_blob.Append(GenericValue::BlobStorage{1});

  // The first row fails on registration, the next four on type and the last four on JSON form.
  // Passing 800.0 for an integer and 1 for a boolean shows that integer to double is the one
  // conversion made.
  struct Case {
    const char* path;
    GenericValue value;
  } cases[] = {
      {"not.registered", GenericValue(1)},
      {"window.width", GenericValue("800px")},
      {"window.width", GenericValue(800.0)},
      {"flag", GenericValue(1)},
      {"name", GenericValue()},
      {"zoom", GenericValue(std::nan(""))},
      {"zoom", GenericValue(std::numeric_limits<double>::infinity())},
      {"languages", GenericValue(std::move(with_blob))},
      {"devices", GenericValue(std::move(too_deep))},
  };
  // One observer watches every path in the table, so a single empty list at the end proves that no
  // refused write sent a notification.
  RecordingObserver observer;
  const char* observed[] = {"not.registered", "window.width", "flag",   "name",
                            "zoom",           "languages",    "devices"};
  for (const char* path : observed)
    service_->AddPrefObserver(path, &observer);
  for (Case& c : cases) {
    SCOPED_TRACE(c.path);
    service_->Set(c.path, std::move(c.value));
    // Looks in the user store itself, since the service would answer with the default and hide a
    // value that had slipped in.
    EXPECT_FALSE(user_->GetValue(c.path));
  }
  EXPECT_TRUE(user_->GetValues().empty());
  EXPECT_TRUE(observer.changes.empty());
  service_->ClearPref("not.registered");  // also refused
  // The observer is a local and dies before the fixture's service, which holds plain pointers to
  // its observers, so it has to be taken off each path first.
  for (const char* path : observed)
    service_->RemovePrefObserver(path, &observer);
}

// The counts for "window.width" accumulate: 1 after the first write, 2 once the command line takes
// over, 3 when it lets go. The steps in between must leave them unchanged.
TEST_F(PrefServiceTest, ObserversAreToldAboutEffectiveChangesOfTheirPath) {
  RecordingObserver width;
  RecordingObserver name;
  service_->AddPrefObserver("window.width", &width);
  service_->AddPrefObserver("name", &name);

  service_->SetInteger("window.width", 1);
  EXPECT_EQ(std::vector<std::string>{"window.width"}, width.changes);
  service_->SetInteger("window.width", 1);  // the same value: no change
  EXPECT_EQ(1u, width.changes.size());

  command_line_->SetValue("window.width", GenericValue(5));
  EXPECT_EQ(2u, width.changes.size());
  // The command line holds 5, so the effective value stays 5 through this write and the clear
  // after it.
  service_->SetInteger("window.width", 2);  // masked by the command line
  service_->ClearPref("window.width");      // also masked
  EXPECT_EQ(2u, width.changes.size());
  // The user value was cleared while masked, so the effective value goes from 5 straight to the
  // default of 800.
  command_line_->RemoveValue("window.width");  // uncovers the default
  EXPECT_EQ(3u, width.changes.size());
  EXPECT_EQ(800, service_->GetInteger("window.width"));

  EXPECT_TRUE(name.changes.empty());
  service_->RemovePrefObserver("window.width", &width);
  // The value does change here, to 9, so the count staying at 3 shows that the removal took
  // effect.
  service_->SetInteger("window.width", 9);
  EXPECT_EQ(3u, width.changes.size());

  // An observer may wait for a preference that is registered later.
  RecordingObserver late;
  service_->AddPrefObserver("late", &late);
  registry_->RegisterStringPref("late", "x");
  service_->SetString("late", "y");
  // One notification comes from the registration, which gives the name its first effective value,
  // and one from the write of "y".
  EXPECT_EQ(2u, late.changes.size());
  service_->RemovePrefObserver("late", &late);
  service_->RemovePrefObserver("name", &name);
}

// The loop is ended by the reply, so returning from Run is the whole check.
TEST_F(PrefServiceTest, CommitReplyRuns) {
  RunLoop run_loop;
  service_->CommitPendingWrite(run_loop.QuitClosure());
  run_loop.Run();
}

// EXPECT_DEATH runs its statement in a child process, so the registry and service here are
// unharmed and the second expectation can follow the first. The service is built without command
// line and extension stores, which may be null.
TEST(PrefServiceDeathTest, ReadingAnUnregisteredPreferenceIsAProgrammingError) {
  auto registry = MakeRefCounted<PrefRegistry>();
  registry->RegisterIntegerPref("known", 1);
  PrefService service(registry, MakeRefCounted<InMemoryPrefStore>());
  EXPECT_DEATH(service.GetInteger("unknown"), "not registered");
  EXPECT_DEATH(registry->RegisterIntegerPref("known", 2), "registered twice");
}

}  // namespace
}  // namespace engine

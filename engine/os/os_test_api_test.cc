// The test interface over the window table and the registry.
#include "engine/os/os_test_api.h"

#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/task_environment.h"
#include "engine/os/os_registry.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the test interface against a real window table and a registry file in a temporary
// directory. It first compares the description and logged messages of one new window, then runs a
// table of calls that can fail, injecting a single failure into each, and ends with a failure that
// lasts until it is cleared. The window made at the start serves the later steps, and the registry
// cases also share one key.
TEST(OsTestApiTest, ReadsTablesAndInjectsFailuresAtEachFallibleCall) {
  test::TaskEnvironment task_environment;
  OsWindowTable table;
  ScopedTempDir temp_dir;
  ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
  // The registry gets the table's injector, so failures requested through the api reach registry
  // calls as well.
  OsRegistry registry(temp_dir.GetPath().Append("registry.json"),
                      &table.failures());
  OsTestApi api(&table, &registry);
  OsWindowClass window_class;
  window_class.name = "VornelleWindow";
  ASSERT_NE(table.RegisterClass(window_class), 0);

  // Logging starts before Create so that the messages sent during creation are caught.
  api.StartMessageLog();
  OsCreateParams params;
  params.class_name = "VornelleWindow";
  params.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  params.title = u"Main";
  params.bounds = Rect(100, 100, 800, 600);
  OsWindowHandle window = table.Create(params);
  ASSERT_NE(window, 0u);
  // The style is WS_VISIBLE (0x10000000) combined with WS_OVERLAPPEDWINDOW (0x00CF0000).
  EXPECT_EQ(api.DescribeWindows(),
            "0x10000 VornelleWindow \"Main\" style=0x10CF0000 ex=0x0 "
            "bounds=100,100 800x600 shown normal owner=0x0 parent=0x0 z=0 "
            "active focused\n");
  std::vector<std::string> sequence = api.TakeMessageSequence(window);
  ASSERT_FALSE(sequence.empty());
  // The number after @ is the nesting depth; 0 means the message was not sent from inside the
  // handling of another.
  EXPECT_EQ(sequence.front(), "WM_GETMINMAXINFO@0");

  // Each fallible call fails once when asked, and then works again.
  OsWindowPlacement placement;
  // Filled by the create-key case and used by the set-value and query-value cases after it.
  OsRegistryKey key = 0;
  struct Case {
    OsFailingCall call;
    // A plain function pointer, so the lambdas cannot capture and receive everything they need as
    // arguments.
    bool (*works)(OsWindowTable&,
                  OsRegistry&,
                  OsWindowHandle,
                  OsWindowPlacement*,
                  OsRegistryKey*);
  };
  // The order of the registry cases matters: the key must be created before a value is set, and
  // the value set before it is queried. Each case's second, successful run leaves behind what the
  // next one needs.
  const Case kCases[] = {
      {OsFailingCall::kCreateWindow,
       [](OsWindowTable& t, OsRegistry&, OsWindowHandle, OsWindowPlacement*,
          OsRegistryKey*) {
         OsCreateParams p;
         p.class_name = "VornelleWindow";
         OsWindowHandle made = t.Create(p);
         // Destroys the extra window so that the successful run leaves only the main one.
         if (made)
           t.Destroy(made);
         return made != 0;
       }},
      {OsFailingCall::kSetPosition,
       [](OsWindowTable& t, OsRegistry&, OsWindowHandle w, OsWindowPlacement*,
          OsRegistryKey*) {
         // With SWP_NOSIZE the 10 by 10 size is ignored, so only the position is asked to change.
         return t.SetPosition(w, 0, Rect(0, 0, 10, 10),
                              SWP_NOSIZE | SWP_NOZORDER);
       }},
      {OsFailingCall::kGetPlacement,
       [](OsWindowTable& t, OsRegistry&, OsWindowHandle w, OsWindowPlacement* p,
          OsRegistryKey*) { return t.GetPlacement(w, p); }},
      {OsFailingCall::kRegisterMessage,
       [](OsWindowTable& t, OsRegistry&, OsWindowHandle, OsWindowPlacement*,
          OsRegistryKey*) { return t.RegisterMessage("Probe") != 0; }},
      {OsFailingCall::kSetProperty,
       [](OsWindowTable& t, OsRegistry&, OsWindowHandle w, OsWindowPlacement*,
          OsRegistryKey*) { return t.SetProperty(w, "probe", 1); }},
      {OsFailingCall::kRegistryCreateKey,
       [](OsWindowTable&, OsRegistry& r, OsWindowHandle, OsWindowPlacement*,
          OsRegistryKey* k) {
         return r.CreateKey(HKEY_CURRENT_USER, "Software", KEY_ALL_ACCESS, k) ==
                ERROR_SUCCESS;
       }},
      {OsFailingCall::kRegistrySetValue,
       [](OsWindowTable&, OsRegistry& r, OsWindowHandle, OsWindowPlacement*,
          OsRegistryKey* k) {
         return r.SetValue(*k, "v", OsRegistryValue::Dword(3)) == ERROR_SUCCESS;
       }},
      {OsFailingCall::kRegistryQueryValue,
       [](OsWindowTable&, OsRegistry& r, OsWindowHandle, OsWindowPlacement*,
          OsRegistryKey* k) {
         return r.QueryValue(*k, "v", nullptr) == ERROR_SUCCESS;
       }},
  };
  for (const Case& c : kCases) {
    // Names the failing case by its enum number, since all cases share the two checks below.
    SCOPED_TRACE(static_cast<int>(c.call));
    // One failure is the default, so the first call uses it up and the second goes through.
    api.InjectFailure(c.call);
    EXPECT_FALSE(c.works(table, registry, window, &placement, &key));
    EXPECT_TRUE(c.works(table, registry, window, &placement, &key));
  }
  // The value written by the successful set-value run must show up in the registry's JSON.
  EXPECT_NE(api.RegistryJson().find("\"name\":\"v\""), std::string::npos);

  // Two refusals in a row show that kAlways is not used up by a call; the same arguments succeed
  // once the failures are cleared.
  api.InjectFailure(OsFailingCall::kSetSubclass, OsFailureInjector::kAlways);
  auto procedure = [](OsWindowHandle, uint32_t, OsWParam, OsLParam, uintptr_t,
                      uintptr_t) -> OsLResult { return 0; };
  EXPECT_FALSE(table.SetSubclass(window, procedure, 1, 0));
  EXPECT_FALSE(table.SetSubclass(window, procedure, 1, 0));
  api.ClearFailures();
  EXPECT_TRUE(table.SetSubclass(window, procedure, 1, 0));
}

}  // namespace
}  // namespace engine

// Start-up launch settings from and to script.
#include "common/record_converters/startup_launch_settings_converters.h"

#include <string>
#include <vector>

#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Checks the converters with real script values in the isolate of the node fixture. Going in, a
// table of snippets is evaluated and each result is converted over settings filled with known
// values, so a kept field can be told from a replaced one. Going out, converted settings become
// script globals and are inspected from script, mostly as JSON text.
class StartupLaunchSettingsConvertersTest : public test::NodeTest {};

TEST_F(StartupLaunchSettingsConvertersTest, FromScript) {
  struct Case {
    // Object literals are wrapped in parentheses, since a leading brace would parse as a block.
    // Escapes pass through two languages: four backslashes here are two in the script and one in
    // the resulting path.
    const char* script;
    bool open_at_login;
    bool open_as_hidden;
    std::u16string path;
    std::vector<std::u16string> args;
    std::u16string name;
    // The loop never sets this flag beforehand, so the rows expecting true without an enabled key
    // rely on the struct's own default.
    bool enabled;
  } cases[] = {
      // Nothing known: every field as it was.
      {"({})", false, false, u"old", {u"-a"}, u"n", true},
      {"({openAtLogin: 1, openAsHidden: 'yes', path: 'C:\\\\p\\u00e9', "
       "args: ['--x', ''], name: 'app', enabled: 0})",
       true,
       true,
       u"C:\\p\u00e9",
       {u"--x", u""},
       u"app",
       false},
      // Values of the wrong type keep the field; an empty array empties.
      {"({path: 5, args: ['s', 1], name: null, enabled: undefined})",
       false,
       false,
       u"old",
       {u"-a"},
       u"n",
       false},
      {"({args: []})", false, false, u"old", {}, u"n", true},
      {"({args: 'x'})", false, false, u"old", {u"-a"}, u"n", true},
      {"({args: [1, 2], get path() { throw 1; }})",
       false,
       false,
       u"old",
       {u"-a"},
       u"n",
       true},
      {"({args: new Proxy(['a'], {get() { throw 1; }})})",
       false,
       false,
       u"old",
       {u"-a"},
       u"n",
       true},
      // Inherited keys are present.
      {"Object.create({openAtLogin: true})",
       true,
       false,
       u"old",
       {u"-a"},
       u"n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Made anew for each row so that no value carries over from the row before.
    StartupLaunchSettings settings;
    settings.path = u"old";
    // A non-empty start separates the two outcomes for args: [] leaves an empty list, while 'x' or
    // [1, 2] leaves -a.
    settings.args = {u"-a"};
    settings.name = u"n";
    // Success is required even of rows whose values are all unusable or whose getter throws.
    ASSERT_TRUE(ScriptValueToStartupLaunchSettings(isolate(), Run(c.script),
                                                   &settings));
    EXPECT_EQ(settings.open_at_login, c.open_at_login);
    EXPECT_EQ(settings.open_as_hidden, c.open_as_hidden);
    EXPECT_EQ(settings.path, c.path);
    EXPECT_EQ(settings.args, c.args);
    EXPECT_EQ(settings.name, c.name);
    EXPECT_EQ(settings.enabled, c.enabled);
  }
  StartupLaunchSettings untouched;
  EXPECT_FALSE(
      ScriptValueToStartupLaunchSettings(isolate(), Run("'x'"), &untouched));
  EXPECT_FALSE(
      ScriptValueToStartupLaunchSettings(isolate(), Run("null"), &untouched));
}

TEST_F(StartupLaunchSettingsConvertersTest, ToScript) {
  node_env().SetGlobal("fresh", StartupLaunchSettingsToScriptValue(
                                    isolate(), StartupLaunchSettings()));
  // Comparing the whole text pins the key order too, and shows that an empty item list is written
  // as [] instead of being left out.
  EXPECT_EQ(RunToString("JSON.stringify(fresh)"),
            R"({"launchItems":[],"executableWillLaunchAtLogin":false,)"
            R"("openAtLogin":false,"openAsHidden":false,"restoreState":false,)"
            R"("wasOpenedAtLogin":false,"wasOpenedAsHidden":false})");

  StartupLaunchSettings settings;
  settings.open_as_hidden = true;
  settings.was_opened_as_hidden = true;
  settings.executable_will_launch_at_login = true;
  // The initializer follows the struct's order, with scope before args, whereas the script object
  // lists args before scope.
  settings.launch_items.push_back(
      {u"first", u"/opt/a\u00e9", u"user", {u"--hidden", u"x y"}, true});
  // Empty path and args must still appear, as "" and [].
  settings.launch_items.push_back({u"second", u"", u"machine", {}, false});
  node_env().SetGlobal("settings",
                       StartupLaunchSettingsToScriptValue(isolate(), settings));
  EXPECT_EQ(RunToString("JSON.stringify(settings.launchItems)"),
            R"([{"name":"first","path":"/opt/aé","args":["--hidden","x y"],)"
            R"("scope":"user","enabled":true},)"
            R"({"name":"second","path":"","args":[],"scope":"machine",)"
            R"("enabled":false}])");
  // The login flag stays false while the hidden one is true, so swapping the two keys would show.
  EXPECT_EQ(RunToString("[settings.openAsHidden, settings.wasOpenedAsHidden, "
                        "settings.executableWillLaunchAtLogin, "
                        "settings.openAtLogin].join()"),
            "true,true,true,false");
}

}  // namespace
}  // namespace vornelle

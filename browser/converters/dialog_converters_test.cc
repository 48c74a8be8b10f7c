// Message box options and file dialog settings from script.
#include "browser/converters/dialog_converters.h"

#include <string>
#include <vector>

#include "browser/converters/parent_window_converter.h"
#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Stands in for a native window: only its address is compared.
int g_window_marker;
// Cast from the marker's address and never dereferenced; it is the one window the test resolver
// hands out.
ShellWindow* const kWindow = reinterpret_cast<ShellWindow*>(&g_window_marker);
// A second distinct, non-null address. Tests put it in the parent field beforehand, so a kept
// parent can be told from a cleared one (null) and a resolved one (kWindow).
ShellWindow* const kEarlierWindow =
    reinterpret_cast<ShellWindow*>(&g_window_marker + 1);

// Script objects with a truthy `isTestWindow` stand for base windows.
bool ResolveTestWindow(v8::Isolate* isolate,
                       v8::Local<v8::Value> value,
                       ShellWindow** out) {
  // The cast does no conversion, so this resolver relies on being given an object.
  v8::Local<v8::Value> mark;
  // A throwing getter and a falsy mark both end in false with the output untouched, which is how
  // {window: {}} keeps the earlier parent.
  if (!value.As<v8::Object>()
           ->Get(isolate->GetCurrentContext(),
                 v8::String::NewFromUtf8Literal(isolate, "isTestWindow"))
           .ToLocal(&mark) ||
      !mark->BooleanValue(isolate)) {
    return false;
  }
  *out = kWindow;
  return true;
}

// Window keys are resolved through a replaceable function, so each test runs with the one above
// installed. Scripts can then name a window with a plain object and need no native one.
class DialogConvertersTest : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    SetParentWindowResolver(&ResolveTestWindow);
  }
  void TearDown() override {
    SetParentWindowResolver(nullptr);
    NodeTest::TearDown();
  }
};

TEST_F(DialogConvertersTest, MessageBoxOptions) {
  MessageBoxOptions options;
  // The script mixes exact types with loose ones: noLink is a string and checkboxChecked a number,
  // and both count by truthiness, while cancelId lies far outside 32 bits.
  ASSERT_TRUE(ScriptValueToMessageBoxOptions(
      isolate(),
      Run("({window: {isTestWindow: true}, messageBoxType: 2, "
          "buttons: ['OK', 'Cancel'], id: 7, defaultId: 1, cancelId: 1e12, "
          "title: 'T', message: 'M', detail: 'D', checkboxLabel: 'C', "
          "noLink: 'yes', checkboxChecked: 1, textWidth: -3.7})"),
      &options));
  EXPECT_EQ(options.parent_window, kWindow);
  EXPECT_EQ(options.type, 2);
  EXPECT_EQ(options.buttons, (std::vector<std::string>{"OK", "Cancel"}));
  EXPECT_EQ(options.dialog_id, 7);
  EXPECT_EQ(options.default_id, 1);
  EXPECT_EQ(options.cancel_id, INT32_MAX);  // Saturated.
  EXPECT_EQ(options.title, "T");
  EXPECT_EQ(options.message, "M");
  EXPECT_EQ(options.detail, "D");
  EXPECT_EQ(options.checkbox_label, "C");
  EXPECT_TRUE(options.no_link);
  EXPECT_TRUE(options.checkbox_checked);
  // The fraction is cut toward zero: -3.7 gives -3, not -4.
  EXPECT_EQ(options.text_width, -3);
  EXPECT_TRUE(options.icon.IsEmpty());
}

TEST_F(DialogConvertersTest, MessageBoxOptionsKeepFieldsThatDoNotConvert) {
  // Only the window, id and type vary by row; the other fields must come out as seeded. A null or
  // undefined window clears the parent, an unusable one keeps it. NaN is a number and gives id 0,
  // while '3' is not parsed. The last row throws from a getter and from a proxy trap, and neither
  // stops the conversion.
  struct Case {
    const char* script;
    ShellWindow* window;
    std::optional<int32_t> dialog_id;
    int32_t type;
  } cases[] = {
      {"({})", kEarlierWindow, std::nullopt, 0},
      {"({window: null, id: NaN})", nullptr, 0, 0},
      {"({window: undefined, id: '3'})", nullptr, std::nullopt, 0},
      {"({window: 'main', messageBoxType: '2', buttons: ['a', 1], "
       "defaultId: '1', title: 5, noLink: undefined, icon: '/no/such.png'})",
       kEarlierWindow, std::nullopt, 0},
      {"({window: {}, get title() { throw 1; }, "
       "buttons: new Proxy([], {get() { throw 1; }})})",
       kEarlierWindow, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    MessageBoxOptions options;
    // The seeds differ from what the scripts offer, so a field that was written by mistake shows
    // up.
    options.parent_window = kEarlierWindow;
    options.type = 4;  // Written from a fresh 0 whatever the script gives.
    options.buttons = {"kept"};
    options.default_id = 9;
    options.title = "kept";
    options.no_link = true;
    // Conversion succeeds in every row, even when no key converts; only a non-object makes it
    // fail.
    ASSERT_TRUE(
        ScriptValueToMessageBoxOptions(isolate(), Run(c.script), &options));
    EXPECT_EQ(options.parent_window, c.window);
    EXPECT_EQ(options.dialog_id, c.dialog_id);
    EXPECT_EQ(options.type, c.type);
    // In the row with ['a', 1] one bad element rejects the whole list, so the result is not
    // shortened to ['a'].
    EXPECT_EQ(options.buttons, std::vector<std::string>{"kept"});
    EXPECT_EQ(options.default_id, 9);
    EXPECT_EQ(options.title, "kept");
    // Only one row mentions noLink, and there it is undefined, which is present but falsy. The
    // expected value is therefore false for that row and the seeded true for the rest.
    EXPECT_EQ(options.no_link,
              std::string(c.script).find("noLink") == std::string::npos);
    EXPECT_TRUE(options.icon.IsEmpty());
  }
  MessageBoxOptions untouched;
  untouched.title = "kept";
  EXPECT_FALSE(
      ScriptValueToMessageBoxOptions(isolate(), Run("'x'"), &untouched));
  EXPECT_EQ(untouched.title, "kept");
}

TEST_F(DialogConvertersTest, FileDialogSettings) {
  FileDialogSettings settings;
  // The second filter has no extensions, which is accepted: the key has to be present and a list,
  // but the list may be empty.
  ASSERT_TRUE(ScriptValueToFileDialogSettings(
      isolate(),
      Run("({window: {isTestWindow: 1}, title: 'Open', message: 'Pick', "
          "buttonLabel: 'Go', nameFieldLabel: 'Name', defaultPath: '/tmp/a b', "
          "filters: [{name: 'Images', extensions: ['png', 'jpg']}, "
          "{name: 'All', extensions: []}], properties: 5, "
          "showsTagField: 1, securityScopedBookmarks: 'y'})"),
      &settings));
  EXPECT_EQ(settings.parent_window, kWindow);
  EXPECT_EQ(settings.title, "Open");
  EXPECT_EQ(settings.message, "Pick");
  EXPECT_EQ(settings.button_label, "Go");
  EXPECT_EQ(settings.name_field_label, "Name");
  EXPECT_EQ(settings.default_path.value(), "/tmp/a b");
  EXPECT_EQ(settings.filters,
            (std::vector<FileFilter>{{"Images", {"png", "jpg"}}, {"All", {}}}));
  EXPECT_EQ(settings.properties, 5);
  EXPECT_TRUE(settings.shows_tag_field);
  EXPECT_TRUE(settings.security_scoped_bookmarks);

  // An empty path is a value like any other, so it overwrites "/kept"; the null and the number in
  // the next test do not.
  FileDialogSettings empty_path;
  empty_path.default_path = engine::NativePath("/kept");
  ASSERT_TRUE(ScriptValueToFileDialogSettings(
      isolate(), Run("({defaultPath: ''})"), &empty_path));
  EXPECT_EQ(empty_path.default_path.value(), "");
}

TEST_F(DialogConvertersTest, FileDialogSettingsKeepDefaults) {
  const std::vector<FileFilter> kKeptFilters = {{"Kept", {"txt"}}};
  // An absent or null window clears the parent here, while {} and 'w' resolve to nothing and keep
  // it. The filter rows each break one thing: a missing key, a non-string extension, a non-string
  // name, or an element that is no object.
  struct Case {
    const char* script;
    ShellWindow* window;
  } cases[] = {
      {"({})", nullptr},
      {"({window: null, defaultPath: null, filters: 'png'})", nullptr},
      {"({window: {}, defaultPath: 3, filters: [{name: 'A'}]})",
       kEarlierWindow},
      {"({window: 'w', filters: [{name: 'A', extensions: ['a', 1]}]})",
       kEarlierWindow},
      {"({filters: [{name: 'A', extensions: ['a']}, {extensions: ['b']}]})",
       nullptr},
      {"({filters: [{name: 1, extensions: []}], title: 1, properties: '1'})",
       nullptr},
      {"({filters: [{name: 'A', extensions: ['a']}, 'B'], "
       "get message() { throw 1; }})",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    FileDialogSettings settings;
    settings.parent_window = kEarlierWindow;
    settings.title = "kept";
    settings.message = "kept";
    settings.default_path = engine::NativePath("/kept");
    settings.filters = kKeptFilters;
    settings.properties = 3;
    // Seeded true because the record's default is false; otherwise the check below could not show
    // that the converter wrote it.
    settings.security_scoped_bookmarks = true;
    ASSERT_TRUE(
        ScriptValueToFileDialogSettings(isolate(), Run(c.script), &settings));
    EXPECT_EQ(settings.parent_window, c.window);
    EXPECT_EQ(settings.title, "kept");
    EXPECT_EQ(settings.message, "kept");
    EXPECT_EQ(settings.default_path.value(), "/kept");
    // Several rows start with a valid filter, so this also shows that the good part of a failing
    // list is not kept.
    EXPECT_EQ(settings.filters, kKeptFilters);
    EXPECT_EQ(settings.properties, 3);
    // Absent flags read as false, whatever the caller's default.
    EXPECT_FALSE(settings.shows_tag_field);
    EXPECT_FALSE(settings.security_scoped_bookmarks);
  }
  FileDialogSettings untouched;
  EXPECT_FALSE(
      ScriptValueToFileDialogSettings(isolate(), Run("7"), &untouched));
  // Still at its default of true. Any successful conversion without the key would have set it to
  // false, so this shows that the failed call wrote nothing.
  EXPECT_TRUE(untouched.shows_tag_field);

  std::vector<FileFilter> filters = kKeptFilters;
  // An empty array is a valid list and clears the filters, in contrast to the failing lists above.
  EXPECT_TRUE(ScriptValueToFileFilterList(isolate(), Run("[]"), &filters));
  EXPECT_TRUE(filters.empty());
}

}  // namespace
}  // namespace vornelle

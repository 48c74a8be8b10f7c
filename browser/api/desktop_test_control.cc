// The desktop's test controls for application tests.
#include "browser/api/desktop_test_control.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "browser/api/js_window.h"
#include "browser/ui/shell_window_views.h"
#include "common/api/module_function.h"
#include "common/converters/generic_value_converters.h"
#include "common/script_arguments.h"
#include "engine/base/command_line.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/base/values.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/common/content_switches.h"
#include "engine/image/bitmap.h"
#include "engine/os/os_taskbar.h"
#include "engine/os/os_window_table.h"
#include "engine/views/engine_native_theme.h"

namespace vornelle {

namespace {

using Dict = engine::GenericValue::Dict;
using Values = std::vector<v8::Local<v8::Value>>;

// On null the script exception has already been thrown, so callers just return. They also test the
// table before reading arguments, so that a second exception isn't thrown over the first.
engine::OsWindowTable* Table(ScriptArguments* arguments) {
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  if (!table)
    arguments->ThrowErrorWithMessage("The desktop has no window table");
  return table;
}

// The first argument as a plain-value dictionary.
bool ReadDict(ScriptArguments* arguments,
              const Values& values,
              size_t skip,
              Dict* out) {
  // `skip` is the number of arguments before the dictionary: 0 for AddDisplay, 1 for
  // UpdateDisplay, whose first argument is the display id. The count is tested first so that the
  // index stays in range.
  if (values.size() <= skip ||
      !ScriptValueToDict(arguments->isolate(), values[skip], out)) {
    arguments->ThrowTypeErrorWithMessage("An options object is needed");
    return false;
  }
  return true;
}

// Takes a pointer so that the result of FindDict can be passed straight in, null included. A
// missing rectangle and an incomplete one give the same empty result, and callers that use
// value_or then fall back for both.
std::optional<engine::Rect> RectOf(const Dict* dict) {
  if (!dict)
    return std::nullopt;
  std::optional<int> x = dict->FindInt("x"), y = dict->FindInt("y"),
                     width = dict->FindInt("width"),
                     height = dict->FindInt("height");
  // There are no defaults for single members: {x: 0, y: 0, width: 800} is no rectangle at all.
  if (!x || !y || !width || !height)
    return std::nullopt;
  return engine::Rect(*x, *y, *width, *height);
}

// The monitor with display id `id`, or null.
const engine::OsMonitor* MonitorWithId(engine::OsWindowTable* table,
                                       double id) {
  // Ids are compared as doubles, the form script numbers have, so 2.5 matches no display instead
  // of being cut to 2. The pointer returned is to the entry in the monitor list itself, so don't
  // rely on it once the list has changed.
  for (const engine::OsMonitor& monitor : table->displays().monitors()) {
    if (static_cast<double>(monitor.id) == id)
      return &monitor;
  }
  return nullptr;
}

// The platform handle of a live script window given as argument `index`.
engine::OsWindowHandle WindowArgument(ScriptArguments* arguments,
                                      const Values& values,
                                      size_t index) {
  JsWindow* window = nullptr;
  // The order matters: the argument must exist, be a wrapper of the right type and unwrap before
  // the window is touched. The last test turns away a script object whose native window is gone.
  if (values.size() <= index ||
      !engine::IsBindingWrapperOfType(values[index],
                                      &JsWindow::kBindingTypeInfo) ||
      !engine::UnwrapBindingObject(arguments->isolate(), values[index],
                                   &window) ||
      !window || !window->window()) {
    // 0 stands for no window. Callers take it as failure and return without throwing again.
    arguments->ThrowTypeErrorWithMessage("A live Window is needed");
    return 0;
  }
  return window->window()->GetPlatformHandle();
}

// Doesn't convert: the string "5" is refused like a missing argument. Callers chain these calls,
// reading the next argument only if the last one was good, so one bad call throws one exception.
std::optional<double> NumberArgument(ScriptArguments* arguments,
                                     const Values& values,
                                     size_t index) {
  // IsNumber must come before the As cast, which does no conversion of its own. NaN and the
  // infinities are refused because callers cast the result to integers, which is undefined for
  // them.
  if (values.size() <= index || !values[index]->IsNumber() ||
      !std::isfinite(values[index].As<v8::Number>()->Value())) {
    arguments->ThrowTypeErrorWithMessage("A finite number is needed");
    return std::nullopt;
  }
  return values[index].As<v8::Number>()->Value();
}

// A failed conversion gives script null rather than an empty handle, so callers can return the
// result directly.
v8::Local<v8::Value> ToScript(v8::Isolate* isolate,
                              engine::GenericValue value) {
  v8::Local<v8::Value> result;
  if (!ValueViewToScriptValue(isolate, engine::ValueView(value))
           .ToLocal(&result)) {
    return v8::Null(isolate);
  }
  return result;
}

// Uses the same four keys that RectOf reads, so a rectangle reported to script can be handed back
// in an options object.
engine::GenericValue RectValue(const engine::Rect& rect) {
  Dict dict;
  dict.Set("x", rect.x());
  dict.Set("y", rect.y());
  dict.Set("width", rect.width());
  dict.Set("height", rect.height());
  return engine::GenericValue(std::move(dict));
}

engine::GenericValue SizeValue(int width, int height) {
  Dict dict;
  dict.Set("width", width);
  dict.Set("height", height);
  return engine::GenericValue(std::move(dict));
}

// ---------------------------------------------------------------------------
// Displays and the cursor.

v8::Local<v8::Value> AddDisplay(v8::Isolate* isolate,
                                ScriptArguments* arguments) {
  const Values values = arguments->GetRemaining();
  engine::OsWindowTable* table = Table(arguments);
  Dict record;
  // With no window table ReadDict isn't called, as Table has already thrown.
  if (!table || !ReadDict(arguments, values, 0, &record))
    return v8::Undefined(isolate);
  engine::OsMonitor monitor;
  std::optional<engine::Rect> bounds = RectOf(record.FindDict("bounds"));
  // Read as a double and cast to int64_t below, so an id isn't limited to the range of an int.
  std::optional<double> id = record.FindDouble("id");
  if (!bounds || !id) {
    arguments->ThrowTypeErrorWithMessage(
        "A display needs an id and bounds {x, y, width, height}");
    return v8::Undefined(isolate);
  }
  monitor.id = static_cast<int64_t>(*id);
  monitor.bounds = *bounds;
  // Without a usable workArea the whole display is work area. The other optional members default
  // to scale 1, rotation 0 and not primary.
  monitor.work_area = RectOf(record.FindDict("workArea")).value_or(*bounds);
  monitor.scale =
      static_cast<float>(record.FindDouble("scaleFactor").value_or(1.0));
  monitor.rotation = record.FindInt("rotation").value_or(0);
  monitor.primary = record.FindBool("primary").value_or(false);
  // The display list has the last word on the record; a refusal reaches script as an exception,
  // not as a return value.
  if (!table->displays().AddMonitor(monitor)) {
    arguments->ThrowErrorWithMessage("The desktop refused the display");
    return v8::Undefined(isolate);
  }
  return v8::Undefined(isolate);
}

void RemoveDisplay(ScriptArguments* arguments) {
  const Values values = arguments->GetRemaining();
  engine::OsWindowTable* table = Table(arguments);
  std::optional<double> id =
      table ? NumberArgument(arguments, values, 0) : std::nullopt;
  if (!id)
    return;
  // Script knows displays by id but the list removes them by handle, hence the lookup. An unknown
  // id and a refused removal throw the same error.
  const engine::OsMonitor* monitor = MonitorWithId(table, *id);
  if (!monitor || !table->displays().RemoveMonitor(monitor->handle))
    arguments->ThrowErrorWithMessage("The desktop refused to remove it");
}

void UpdateDisplay(ScriptArguments* arguments) {
  const Values values = arguments->GetRemaining();
  engine::OsWindowTable* table = Table(arguments);
  std::optional<double> id =
      table ? NumberArgument(arguments, values, 0) : std::nullopt;
  Dict change;
  // The id is checked before the options, so when both are bad the exception is about the id.
  if (!id || !ReadDict(arguments, values, 1, &change))
    return;
  const engine::OsMonitor* monitor = MonitorWithId(table, *id);
  if (!monitor) {
    arguments->ThrowErrorWithMessage("No display has that id");
    return;
  }
  // A copy, because `monitor` points into the list that UpdateMonitor is about to change.
  const engine::OsMonitor before = *monitor;
  // Members left out keep their old values: {rotation: 90} passes the present work area and scale
  // again. Bounds, id and primary aren't read from the options, so they can't be changed this way.
  if (!table->displays().UpdateMonitor(
          before.handle,
          RectOf(change.FindDict("workArea")).value_or(before.work_area),
          static_cast<float>(
              change.FindDouble("scaleFactor").value_or(before.scale)),
          change.FindInt("rotation").value_or(before.rotation))) {
    arguments->ThrowErrorWithMessage("The desktop refused the change");
  }
}

void ResetDisplays(ScriptArguments* arguments) {
  if (engine::OsWindowTable* table = Table(arguments))
    table->displays().Reset();
}

void SetCursorPosition(ScriptArguments* arguments) {
  const Values values = arguments->GetRemaining();
  engine::OsWindowTable* table = Table(arguments);
  std::optional<double> x =
      table ? NumberArgument(arguments, values, 0) : std::nullopt;
  std::optional<double> y =
      x ? NumberArgument(arguments, values, 1) : std::nullopt;
  // `y` is set only if the table and `x` were good, so this one test covers all three. Fractions
  // are cut toward zero: 10.9 becomes 10.
  if (y)
    table->SetCursorPosition(
        engine::Point(static_cast<int>(*x), static_cast<int>(*y)));
}

// ---------------------------------------------------------------------------
// The system theme: both engine themes hear the same settings, then tell
// their observers.

void SetSystemTheme(ScriptArguments* arguments) {
  const Values values = arguments->GetRemaining();
  Dict settings;
  if (!ReadDict(arguments, values, 0, &settings))
    return;
  using Theme = engine::EngineNativeTheme;
  // The two themes are separate objects, so each setting has to be given to both. The first
  // theme's observers are notified before the second theme is changed, so they may still find the
  // old settings there.
  for (Theme* theme :
       {Theme::GetInstanceForNativeUi(), Theme::GetInstanceForWeb()}) {
    // An absent key leaves the setting as it is, while an explicit false turns it off. The
    // optional keeps the two apart, here and for the settings below.
    if (std::optional<bool> dark = settings.FindBool("darkMode"))
      theme->set_system_dark_mode(*dark);
    if (std::optional<bool> more = settings.FindBool("moreContrast")) {
      theme->set_preferred_contrast(
          *more ? Theme::PreferredContrast::kMore
                : Theme::PreferredContrast::kNoPreference);
    }
    // highContrastDark counts only together with forcedColors; given alone it is ignored.
    if (std::optional<bool> forced = settings.FindBool("forcedColors")) {
      theme->SetForcedColors(
          *forced, settings.FindBool("highContrastDark").value_or(false));
    }
    if (std::optional<bool> reduced =
            settings.FindBool("reducedTransparency")) {
      theme->set_prefers_reduced_transparency(*reduced);
    }
    if (std::optional<bool> surfaces =
            settings.FindBool("systemSurfacesDark")) {
      theme->set_system_surfaces_dark(*surfaces);
    }
    // Called once after all the settings, so this theme's observers see the finished set and not a
    // half-changed one. It is called even if no known key was given.
    theme->NotifyOnNativeThemeUpdated();
  }
}

void ResetTheme() {
  // Both themes again, as SetSystemTheme changes both; resetting one would leave the other's
  // settings for the next test.
  engine::EngineNativeTheme::GetInstanceForNativeUi()->ResetForTesting();
  engine::EngineNativeTheme::GetInstanceForWeb()->ResetForTesting();
}

// ---------------------------------------------------------------------------
// What the desktop keeps of a window.

v8::Local<v8::Value> TaskbarRecord(v8::Isolate* isolate,
                                   ScriptArguments* arguments) {
  const Values values = arguments->GetRemaining();
  engine::OsWindowTable* table = Table(arguments);
  const engine::OsWindowHandle handle =
      table ? WindowArgument(arguments, values, 0) : 0;
  // 0 means that Table or WindowArgument failed.
  if (!handle)
    return v8::Undefined(isolate);
  const engine::OsTaskbarRecord record = table->taskbar().RecordOf(handle);
  Dict result;
  engine::GenericValue::List buttons;
  // The list keeps the order of the record, so a position in it is the index ClickThumbnailButton
  // takes.
  for (const engine::OsThumbButton& button : record.buttons) {
    Dict entry;
    entry.Set("id", static_cast<int>(button.id));
    entry.Set("tooltip", engine::UTF16ToUTF8(button.tip));
    entry.Set("flags", static_cast<int>(button.flags));
    // A button without an icon gets null, which script can tell from an icon of size 0 by 0. The
    // overlay icon and the thumbnail clip below follow the same rule.
    entry.Set("icon", button.icon
                          ? SizeValue(button.icon->width, button.icon->height)
                          : engine::GenericValue());
    buttons.Append(std::move(entry));
  }
  result.Set("buttons", std::move(buttons));
  result.Set("progressState", record.progress_state);
  // Script numbers are doubles, so progress counts are exact up to 2 to the 53rd.
  result.Set("progressCompleted",
             static_cast<double>(record.progress_completed));
  result.Set("progressTotal", static_cast<double>(record.progress_total));
  result.Set("overlayIcon", record.overlay_icon
                                ? SizeValue(record.overlay_icon->width,
                                            record.overlay_icon->height)
                                : engine::GenericValue());
  result.Set("overlayDescription",
             engine::UTF16ToUTF8(record.overlay_description));
  result.Set("thumbnailTooltip", engine::UTF16ToUTF8(record.thumbnail_tooltip));
  result.Set("appId", engine::UTF16ToUTF8(record.app_id));
  result.Set("relaunchCommand", engine::UTF16ToUTF8(record.relaunch_command));
  result.Set("relaunchDisplayName",
             engine::UTF16ToUTF8(record.relaunch_display_name));
  result.Set("relaunchIcon", engine::UTF16ToUTF8(record.relaunch_icon));
  result.Set("thumbnailClip", record.thumbnail_clip
                                  ? RectValue(*record.thumbnail_clip)
                                  : engine::GenericValue());
  return ToScript(isolate, engine::GenericValue(std::move(result)));
}

// The window's WM_GETICON answers: {small, big}, each the icon's size or
// null. An icon handle is the address of the picture its setter keeps alive.
v8::Local<v8::Value> WindowIcons(v8::Isolate* isolate,
                                 ScriptArguments* arguments) {
  const Values values = arguments->GetRemaining();
  engine::OsWindowTable* table = Table(arguments);
  const engine::OsWindowHandle handle =
      table ? WindowArgument(arguments, values, 0) : 0;
  if (!handle)
    return v8::Undefined(isolate);
  Dict result;
  // Both keys are set whatever the window answers, so script can read `small` and `big` without
  // checking that they exist.
  const std::pair<const char*, engine::OsWParam> kinds[] = {
      {"small", engine::ICON_SMALL}, {"big", engine::ICON_BIG}};
  for (const auto& [name, kind] : kinds) {
    // An icon handle is the picture's address (see ShellWindowViews::SetIcon).
    const engine::OsLResult icon =
        table->Send(handle, engine::WM_GETICON, kind, 0);
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto* bitmap = reinterpret_cast<const engine::Bitmap*>(icon);
    // An answer of 0 becomes a null pointer and so null in script. The bitmap is borrowed: its
    // size is read at once and the pointer isn't kept.
    result.Set(name, bitmap ? SizeValue(bitmap->width(), bitmap->height())
                            : engine::GenericValue());
  }
  return ToScript(isolate, engine::GenericValue(std::move(result)));
}

// Sends `message` with (wParam, lParam) to the window; the answer.
v8::Local<v8::Value> SendWindowMessage(v8::Isolate* isolate,
                                       ScriptArguments* arguments) {
  const Values values = arguments->GetRemaining();
  engine::OsWindowTable* table = Table(arguments);
  const engine::OsWindowHandle handle =
      table ? WindowArgument(arguments, values, 0) : 0;
  std::optional<double> message =
      handle ? NumberArgument(arguments, values, 1) : std::nullopt;
  std::optional<double> wparam =
      message ? NumberArgument(arguments, values, 2) : std::nullopt;
  std::optional<double> lparam =
      wparam ? NumberArgument(arguments, values, 3) : std::nullopt;
  // Each argument is read only if the one before it was good, so testing the last covers the
  // table, the window and all three numbers.
  if (!lparam)
    return v8::Undefined(isolate);
  // The message number and its parameters go through as given, with no list of allowed messages,
  // so the effect depends on the window's own handling.
  const engine::OsLResult result =
      table->Send(handle, static_cast<uint32_t>(*message),
                  static_cast<engine::OsWParam>(*wparam),
                  static_cast<engine::OsLParam>(*lparam));
  // Returned as a double, so an answer beyond 2 to the 53rd, such as a large handle, may lose its
  // low bits.
  return v8::Number::New(isolate, static_cast<double>(result));
}

// The user clicks the thumbnail button at `index` (0 for the first).
void ClickThumbnailButton(ScriptArguments* arguments) {
  const Values values = arguments->GetRemaining();
  engine::OsWindowTable* table = Table(arguments);
  const engine::OsWindowHandle handle =
      table ? WindowArgument(arguments, values, 0) : 0;
  std::optional<double> index =
      handle ? NumberArgument(arguments, values, 1) : std::nullopt;
  if (!index)
    return;
  // Looked up at the time of the click, so the index refers to the buttons the window has now, not
  // to an earlier TaskbarRecord result.
  const engine::OsTaskbarRecord record = table->taskbar().RecordOf(handle);
  // The comparison is made on the double, before the cast: with two buttons, 2 and -0.5 are
  // refused, while 1.5 passes and is cut to button 1.
  if (*index < 0 || *index >= static_cast<double>(record.buttons.size())) {
    arguments->ThrowErrorWithMessage("The window has no such button");
    return;
  }
  // The message carries the button's id, which needn't equal its position.
  const uint32_t id = record.buttons[static_cast<size_t>(*index)].id;
  // The click arrives as WM_COMMAND with the id in the low word of wParam and THBN_CLICKED in the
  // high word, so the window's normal command handling runs.
  table->Send(handle, engine::WM_COMMAND,
              engine::MakeWParam(static_cast<int>(id), engine::THBN_CLICKED),
              0);
}

}  // namespace

bool DesktopTestControlEnabled() {
  // The first test guards the second: the command line may be asked for only once it has been set
  // up. Before that the controls count as disabled.
  return engine::ProcessCommandLine::InitializedForCurrentProcess() &&
         engine::ProcessCommandLine::ForCurrentProcess()->HasSwitch(
             engine::switches::kEngineTestControl);
}

// Doesn't check the switch itself; InitializeDesktopTestControlModule does that before calling it.
// Any other caller has to decide for itself whether the controls belong on `exports`.
void InstallDesktopTestControls(v8::Local<v8::Context> context,
                                v8::Local<v8::Object> exports) {
  // The strings are the names scripts call, so renaming one breaks the tests that use it even
  // though this code still compiles.
  SetModuleFunction(context, exports, "addDisplay", &AddDisplay);
  SetModuleFunction(context, exports, "removeDisplay", &RemoveDisplay);
  SetModuleFunction(context, exports, "updateDisplay", &UpdateDisplay);
  SetModuleFunction(context, exports, "resetDisplays", &ResetDisplays);
  SetModuleFunction(context, exports, "setCursorPosition", &SetCursorPosition);
  SetModuleFunction(context, exports, "setSystemTheme", &SetSystemTheme);
  SetModuleFunction(context, exports, "resetTheme", &ResetTheme);
  SetModuleFunction(context, exports, "taskbarRecord", &TaskbarRecord);
  SetModuleFunction(context, exports, "windowIcons", &WindowIcons);
  SetModuleFunction(context, exports, "sendWindowMessage", &SendWindowMessage);
  SetModuleFunction(context, exports, "clickThumbnailButton",
                    &ClickThumbnailButton);
}

void InitializeDesktopTestControlModule(v8::Local<v8::Object> exports,
                                        v8::Local<v8::Value> module,
                                        v8::Local<v8::Context> context,
                                        void* priv) {
  // Without the switch the module still loads, but nothing is added to `exports`, so a script
  // finds each control undefined rather than getting an error on loading.
  if (!DesktopTestControlEnabled())
    return;
  // The handle scope comes first so that it owns the handles made while the functions are set up;
  // entering the context makes it the current one for that work.
  v8::HandleScope scope(context->GetIsolate());
  v8::Context::Scope context_scope(context);
  InstallDesktopTestControls(context, exports);
}

}  // namespace vornelle

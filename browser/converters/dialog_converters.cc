// Dialog option converters.
#include "browser/converters/dialog_converters.h"

#include <string>
#include <utility>

#include "browser/converters/parent_window_converter.h"
#include "common/converters/converter_keys.h"
#include "common/native_image/image_converter.h"
#include "common/record_converters/record_converter_keys.h"
#include "common/record_converters/script_object_reader.h"

namespace vornelle {

// Fills the option records for message boxes and file dialogs from script objects. The two record
// converters refuse a non-object before writing anything, then read key by key and carry on past a
// value that does not convert. The filter converters are all-or-nothing: they build a local result
// and assign it only once everything has converted. File dialog settings use the list converter,
// which runs the single-filter converter on each element.
bool ScriptValueToMessageBoxOptions(v8::Isolate* isolate,
                                    v8::Local<v8::Value> value,
                                    MessageBoxOptions* out) {
  if (!value->IsObject())
    return false;
  ScriptObjectReader reader(isolate, value.As<v8::Object>());
  v8::Local<v8::Value> member;
  // An absent key skips the call and keeps the caller's parent, while a present null or undefined
  // clears it. The result is ignored, so a value that resolves to no window also keeps the parent.
  if (reader.GetPresent(keys::kWindow, &member))
    ScriptValueToParentWindow(isolate, member, &out->parent_window);
  // Going through a fresh 0 resets the type when the read fails: a caller's 4 becomes 0 if script
  // gives '2'.
  int32_t type = 0;
  reader.Read(keys::kMessageBoxType, &type);
  out->type = type;
  reader.Read(keys::kButtons, &out->buttons);
  // Left uninitialized because it is used only after a successful read. NaN reads as 0, while the
  // string '3' fails and leaves the optional alone.
  int32_t dialog_id;
  if (reader.Read(keys::kId, &dialog_id))
    out->dialog_id = dialog_id;
  // Numbers are fitted to 32 bits, not refused: 1e12 becomes INT32_MAX.
  reader.Read(keys::kDefaultId, &out->default_id);
  reader.Read(keys::kCancelId, &out->cancel_id);
  reader.Read(keys::kTitle, &out->title);
  reader.Read(keys::kMessage, &out->message);
  reader.Read(keys::kDetail, &out->detail);
  reader.Read(keys::kCheckboxLabel, &out->checkbox_label);
  // Any present value counts by truthiness, so 'yes' is true and an explicit undefined is false;
  // an absent key keeps the field.
  reader.ReadTruthiness(keys::kNoLink, &out->no_link);
  reader.ReadTruthiness(keys::kCheckboxChecked, &out->checkbox_checked);
  if (reader.GetPresent(keys::kIcon, &member))
    ScriptValueToScaledImageSet(isolate, member, &out->icon);
  reader.Read(keys::kTextWidth, &out->text_width);
  return true;
}

bool ScriptValueToFileDialogSettings(v8::Isolate* isolate,
                                     v8::Local<v8::Value> value,
                                     FileDialogSettings* out) {
  if (!value->IsObject())
    return false;
  ScriptObjectReader reader(isolate, value.As<v8::Object>());
  // Unlike the message box, an absent window is passed on as undefined, which clears any parent
  // the caller had set.
  ScriptValueToParentWindow(isolate, reader.GetOrUndefined(keys::kWindow),
                            &out->parent_window);
  reader.Read(keys::kTitle, &out->title);
  reader.Read(keys::kMessage, &out->message);
  reader.Read(keys::kButtonLabel, &out->button_label);
  reader.Read(keys::kNameFieldLabel, &out->name_field_label);
  std::string default_path;
  // An empty string is a valid read and replaces the path; null or a number keeps it.
  if (reader.Read(keys::kDefaultPath, &default_path))
    out->default_path = engine::NativePath::FromUTF8Unsafe(default_path);
  v8::Local<v8::Value> filters;
  if (reader.GetPresent(keys::kFilters, &filters))
    ScriptValueToFileFilterList(isolate, filters, &out->filters);
  reader.Read(keys::kProperties, &out->properties);
  // Assigned unconditionally, so an absent key gives false even though the record starts with
  // true.
  out->shows_tag_field =
      reader.GetOrUndefined(keys::kShowsTagField)->BooleanValue(isolate);
  out->security_scoped_bookmarks =
      reader.GetOrUndefined(keys::kSecurityScopedBookmarks)
          ->BooleanValue(isolate);
  return true;
}

bool ScriptValueToFileFilter(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             FileFilter* out) {
  if (!value->IsObject())
    return false;
  ScriptObjectReader reader(isolate, value.As<v8::Object>());
  // Filled locally so that a good name followed by bad extensions leaves the output alone.
  FileFilter filter;
  if (!reader.Read(keys::kName, &filter.name) ||
      !reader.Read(keys::kExtensions, &filter.extensions)) {
    return false;
  }
  *out = std::move(filter);
  return true;
}

bool ScriptValueToFileFilterList(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 std::vector<FileFilter>* out) {
  if (!value->IsArray())
    return false;
  v8::Local<v8::Array> array = value.As<v8::Array>();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Reading an element can run a script getter that throws; the exception is caught here and does
  // not reach the caller.
  v8::TryCatch try_catch(isolate);
  std::vector<FileFilter> filters;
  // Length is read again on each turn, since a getter run by Get may resize the array.
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> element;
    FileFilter filter;
    // The element is used only if Get succeeded. A hole reads as undefined, which is no object and
    // so fails the whole list.
    if (!array->Get(context, i).ToLocal(&element) ||
        !ScriptValueToFileFilter(isolate, element, &filter)) {
      return false;
    }
    filters.push_back(std::move(filter));
  }
  *out = std::move(filters);
  return true;
}

}  // namespace vornelle

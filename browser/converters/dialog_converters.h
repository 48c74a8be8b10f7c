// Message box options and file dialog settings from script, for the dialog
// module and the download item's save dialog. Used on the isolate's thread
// inside a handle scope; nothing here throws.
#ifndef BROWSER_CONVERTERS_DIALOG_CONVERTERS_H_
#define BROWSER_CONVERTERS_DIALOG_CONVERTERS_H_

#include <vector>

#include "browser/converters/file_dialog_settings.h"
#include "browser/converters/message_box_options.h"
#include "v8.h"

namespace vornelle {

// {window, messageBoxType, buttons, id, defaultId, cancelId, title, message,
// detail, checkboxLabel, noLink, checkboxChecked, icon, textWidth}. Each key
// present and convertible replaces its field, others keep theirs, except
// messageBoxType, which becomes 0 when absent or not a number. Fails, |out|
// untouched, only for a non-object.
bool ScriptValueToMessageBoxOptions(v8::Isolate* isolate,
                                    v8::Local<v8::Value> value,
                                    MessageBoxOptions* out);

// {window, title, message, buttonLabel, nameFieldLabel, defaultPath, filters,
// properties, showsTagField, securityScopedBookmarks}. Absent keys read as
// undefined: no parent, both flags false, other fields kept; values of the
// wrong type keep their field. Fails, |out| untouched, only for a non-object.
bool ScriptValueToFileDialogSettings(v8::Isolate* isolate,
                                     v8::Local<v8::Value> value,
                                     FileDialogSettings* out);
// {name: string, extensions: [string, ...]}, both required.
bool ScriptValueToFileFilter(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             FileFilter* out);
// An array whose every element is a filter replaces |out|; otherwise |out| is
// kept.
bool ScriptValueToFileFilterList(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 std::vector<FileFilter>* out);

}  // namespace vornelle

#endif  // BROWSER_CONVERTERS_DIALOG_CONVERTERS_H_

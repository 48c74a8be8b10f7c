// Lookups in enumeration name tables.
#include "common/converters/enum_name_table.h"

namespace vornelle {

// Supplies the parts of the name tables that are not templates: a lower-caser, wrappers for tables
// of 3, 8 and 11 rows, and the step from a name to a script string. The wrappers forward to the
// shared template, which normalises the text before searching, so a table used with the
// lower-caser needs lower-case names.
void LowerAsciiInPlace(std::string* text) {
  for (char& c : *text) {
    // A plain byte range ignores the locale and skips the bytes of multi-byte UTF-8 characters.
    if (c >= 'A' && c <= 'Z')
      c += 'a' - 'A';
  }
}

bool ScriptValueToEnumFromTable3(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 const EnumNameTable<3>& table,
                                 int32_t* out,
                                 EnumNameNormalizer normalizer) {
  return ScriptValueToEnumFromTable(isolate, value, table, out, normalizer);
}

bool ScriptValueToEnumFromTable8(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 const EnumNameTable<8>& table,
                                 int32_t* out,
                                 EnumNameNormalizer normalizer) {
  return ScriptValueToEnumFromTable(isolate, value, table, out, normalizer);
}

bool ScriptValueToEnumFromTable11(v8::Isolate* isolate,
                                  v8::Local<v8::Value> value,
                                  const EnumNameTable<11>& table,
                                  int32_t* out,
                                  EnumNameNormalizer normalizer) {
  return ScriptValueToEnumFromTable(isolate, value, table, out, normalizer);
}

v8::Local<v8::Value> EnumNameToScriptValue(v8::Isolate* isolate,
                                           std::string_view name) {
  v8::Local<v8::String> string;
  // A failed conversion becomes undefined, so callers get a filled handle.
  if (!engine::StringToScript(isolate, name).ToLocal(&string))
    return v8::Undefined(isolate);
  return string;
}

}  // namespace vornelle

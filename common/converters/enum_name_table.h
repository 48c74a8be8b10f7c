// Name tables of engine enumerations and the lookup of a script string in
// one: the common road of every string-to-enumeration converter.
#ifndef VORNELLE_COMMON_CONVERTERS_ENUM_NAME_TABLE_H_
#define VORNELLE_COMMON_CONVERTERS_ENUM_NAME_TABLE_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/binding/binding_converter.h"
#include "v8.h"

namespace vornelle {

struct EnumNameRow {
  std::string_view name;
  int32_t value;
};

// Rows sorted by name in byte order (a name that is a prefix of another
// first), so a lookup is a binary search.
template <size_t N>
using EnumNameTable = std::array<EnumNameRow, N>;

template <size_t N>
constexpr bool IsSortedByName(const EnumNameTable<N>& table) {
  return std::is_sorted(table.begin(), table.end(),
                        [](const EnumNameRow& a, const EnumNameRow& b) {
                          return a.name < b.name;
                        });
}

// Applied to the script text before the lookup; null leaves it as it is.
using EnumNameNormalizer = void (*)(std::string* text);

// The normaliser every converter here uses: A to Z become a to z, all other
// bytes stay.
void LowerAsciiInPlace(std::string* text);

// The row value whose name equals |text| exactly; null when none does.
template <size_t N>
const EnumNameRow* FindEnumName(const EnumNameTable<N>& table,
                                std::string_view text) {
  const EnumNameRow* row =
      std::lower_bound(table.begin(), table.end(), text,
                       [](const EnumNameRow& row, std::string_view text) {
                         return row.name < text;
                       });
  return row != table.end() && row->name == text ? row : nullptr;
}

// A script string (after |normalizer|) to the value of the row it names.
// False, with |out| untouched, for a non-string or an unknown name. Throws
// nothing.
template <size_t N>
bool ScriptValueToEnumFromTable(v8::Isolate* isolate,
                                v8::Local<v8::Value> value,
                                const EnumNameTable<N>& table,
                                int32_t* out,
                                EnumNameNormalizer normalizer = nullptr) {
  std::string text;
  if (!engine::ConvertFromScript(isolate, value, &text))
    return false;
  if (normalizer)
    normalizer(&text);
  const EnumNameRow* row = FindEnumName(table, text);
  if (!row)
    return false;
  *out = row->value;
  return true;
}

// The table sizes the runtime's enumerations use.
bool ScriptValueToEnumFromTable3(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 const EnumNameTable<3>& table,
                                 int32_t* out,
                                 EnumNameNormalizer normalizer = nullptr);
bool ScriptValueToEnumFromTable8(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 const EnumNameTable<8>& table,
                                 int32_t* out,
                                 EnumNameNormalizer normalizer = nullptr);
bool ScriptValueToEnumFromTable11(v8::Isolate* isolate,
                                  v8::Local<v8::Value> value,
                                  const EnumNameTable<11>& table,
                                  int32_t* out,
                                  EnumNameNormalizer normalizer = nullptr);

// Rows sorted by value, for converters that look a native value's name up.
template <size_t N>
constexpr bool IsSortedByValue(const EnumNameTable<N>& table) {
  return std::is_sorted(table.begin(), table.end(),
                        [](const EnumNameRow& a, const EnumNameRow& b) {
                          return a.value < b.value;
                        });
}

// The row of |value| in a value-sorted table; null when the table has none.
template <size_t N>
const EnumNameRow* FindEnumValue(const EnumNameTable<N>& table, int32_t value) {
  const EnumNameRow* row = std::lower_bound(
      table.begin(), table.end(), value,
      [](const EnumNameRow& row, int32_t value) { return row.value < value; });
  return row != table.end() && row->value == value ? row : nullptr;
}

// A name as a new (not internalised) script string; undefined only past the
// engine's string length limit, which no table name reaches.
v8::Local<v8::Value> EnumNameToScriptValue(v8::Isolate* isolate,
                                           std::string_view name);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_CONVERTERS_ENUM_NAME_TABLE_H_

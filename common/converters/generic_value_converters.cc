// Generic values, dates, header lists and running-status names for script.
#include "common/converters/generic_value_converters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "common/converters/enum_name_table.h"
#include "engine/base/check.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/script_value_converter.h"

namespace vornelle {

namespace {

// Microseconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochOffsetMicroseconds = 11644473600000000;

// Sorted by value for the lookup.
constexpr EnumNameTable<4> kRunningStatusNames = {{
    {"stopped", static_cast<int32_t>(WorkerRunningStatus::kStopped)},
    {"starting", static_cast<int32_t>(WorkerRunningStatus::kStarting)},
    {"running", static_cast<int32_t>(WorkerRunningStatus::kRunning)},
    {"stopping", static_cast<int32_t>(WorkerRunningStatus::kStopping)},
}};
// FindEnumValue searches by halves, so a row added out of value order would make lookups miss;
// this stops the build instead.
static_assert(IsSortedByValue(kRunningStatusNames));

}  // namespace

bool ScriptValueToDict(v8::Isolate* isolate,
                       v8::Local<v8::Value> value,
                       engine::GenericValue::Dict* out) {
  engine::ScriptValueConverter converter;
  std::unique_ptr<engine::GenericValue> result =
      converter.FromScriptValue(value, isolate->GetCurrentContext());
  // Two refusals meet here: no generic value at all, as for undefined, and one of another type,
  // such as the list from [1, 2]. |out| is written only after both tests.
  if (!result || !result->is_dict())
    return false;
  *out = std::move(*result).TakeDict();
  return true;
}

bool ScriptValueToGenericValue(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               engine::GenericValue* out) {
  engine::ScriptValueConverter converter;
  std::unique_ptr<engine::GenericValue> result =
      converter.FromScriptValue(value, isolate->GetCurrentContext());
  // Script null still gives a result, one that holds a null value; a null pointer means the
  // conversion was refused.
  if (!result)
    return false;
  *out = std::move(*result);
  return true;
}

v8::MaybeLocal<v8::Value> ValueViewToScriptValue(
    v8::Isolate* isolate,
    const engine::ValueView& value) {
  engine::ScriptValueConverter converter;
  return converter.ToScriptValue(value, isolate->GetCurrentContext());
}

v8::Local<v8::Value> TimeToScriptDate(v8::Isolate* isolate, engine::Time time) {
  int64_t microseconds = time.ToDeltaSinceWindowsEpoch().InMicroseconds();
  double date_value;
  // The special times are settled before the subtraction, so they never go through the epoch
  // arithmetic.
  if (time.is_null()) {
    date_value = 0;
  } else if (time.is_max()) {
    date_value = std::numeric_limits<double>::infinity();
  } else if (time.is_min()) {
    date_value = -std::numeric_limits<double>::infinity();
  } else {
    int64_t since_unix_epoch;
    // The offset is positive, so the subtraction can overflow only downwards, for times near the
    // lowest int64; hence negative infinity.
    if (__builtin_sub_overflow(microseconds, kUnixEpochOffsetMicroseconds,
                               &since_unix_epoch)) {
      date_value = -std::numeric_limits<double>::infinity();
    } else {
      // Dividing as a double keeps the fraction: 1500 microseconds before 1970 gives -1.5, which
      // the Date then cuts to -1.
      date_value = static_cast<double>(since_unix_epoch) / 1000;
    }
  }
  v8::Local<v8::Value> date;
  // Catches an exception from Date::New, so a failure reaches the caller as null and not as a
  // pending exception.
  v8::TryCatch try_catch(isolate);
  if (!v8::Date::New(isolate->GetCurrentContext(), date_value).ToLocal(&date))
    return v8::Null(isolate);
  return date;
}

v8::MaybeLocal<v8::Value> StringListDictToScriptValue(
    v8::Isolate* isolate,
    std::span<const HeaderLine> lines) {
  engine::GenericValue::Dict dict;
  for (const HeaderLine& line : lines) {
    // The line holds only a view, so the name is copied before it is lower-cased.
    std::string name(line.name);
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    }
    // Looked up afresh for each line, so no list pointer is kept across a later Set. "Set-Cookie:
    // a" then "set-cookie: b" creates one list and appends to it twice, giving ["a", "b"].
    engine::GenericValue::List* values = dict.FindList(name);
    if (!values) {
      values = &dict.Set(name, engine::GenericValue::List())->GetList();
    }
    values->Append(line.value);
  }
  // |dict| is local and the view refers to it, so the script object has to be built before this
  // function returns.
  return ValueViewToScriptValue(isolate, engine::ValueView(dict));
}

v8::Local<v8::Value> EnumValueToScriptName(v8::Isolate* isolate,
                                           WorkerRunningStatus status) {
  int32_t value = static_cast<int32_t>(status);
  const EnumNameRow* row = FindEnumValue(kRunningStatusNames, value);
  // Guards the read of row->name below. A new status needs a row in kRunningStatusNames as well as
  // an enumerator.
  CHECK(row) << "unknown running status " << value;
  return EnumNameToScriptValue(isolate, row->name);
}

}  // namespace vornelle

// Request body converters.
#include "common/record_converters/request_body_converters.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "common/converters/converter_keys.h"
#include "common/converters/generic_value_converters.h"
#include "common/record_converters/record_converter_keys.h"
#include "common/record_converters/upload_stream_reader.h"
#include "engine/base/check.h"
#include "engine/base/value_view.h"
#include "engine/base/values.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/binding/saturated_number_cast.h"
#include "node_buffer.h"

namespace vornelle {

namespace {

// Carries upload bodies to script and back. On the way out, RequestBodyToScriptValue turns a null
// body into null and passes any other to RequestBodyElementsToScriptValue, which picks a helper by
// the kind of each element and collects the resulting objects in an array. On the way in,
// ScriptValueToUploadBody first converts the entire script value to a GenericValue list, then
// AppendEntry validates the entries in order and appends them to a fresh body. The two directions
// are not mirror images: a stream is described to script, but a stream entry coming from script is
// skipped.
constexpr char kRawDataType[] = "rawData";
constexpr char kFileType[] = "file";
constexpr char kStreamType[] = "stream";

// Modification times travel as seconds since 1970.
constexpr int64_t kMicrosecondsPerScriptUnit = 1000000;
// The distance between the engine's Windows epoch and 1970 in microseconds: subtracted on the way
// to script, added on the way back.
constexpr int64_t kUnixEpochOffsetMicroseconds =
    engine::Time::kTimeTToMicrosecondsOffset;

// The null and infinite times are answered before any arithmetic, because the largest time minus
// the epoch offset would look like an ordinary finite date. One second after 1970 gives 1000000 /
// 1000000 = 1.
double TimeToScriptSeconds(engine::Time time) {
  if (time.is_null())
    return 0;
  if (time.is_max())
    return std::numeric_limits<double>::infinity();
  if (time.is_min())
    return -std::numeric_limits<double>::infinity();
  int64_t since_unix_epoch;
  // The offset is positive, so the subtraction can only overflow downwards; that is why the result
  // is negative infinity.
  if (__builtin_sub_overflow(time.ToDeltaSinceWindowsEpoch().InMicroseconds(),
                             kUnixEpochOffsetMicroseconds, &since_unix_epoch)) {
    return -std::numeric_limits<double>::infinity();
  }
  // The cast comes before the division so that fractions survive: -1500000 microseconds become
  // -1.5, not -1.
  return static_cast<double>(since_unix_epoch) / kMicrosecondsPerScriptUnit;
}

// Zero means "no time" here just as in TimeToScriptSeconds, and NaN is treated alike, so both
// yield the null time.
engine::Time ScriptSecondsToTime(double seconds) {
  if (seconds == 0 || std::isnan(seconds))
    return engine::Time();
  // 1.5 seconds become 1500000 microseconds. The multiplication is done in double, and a product
  // outside int64_t is clamped to its limits: 1e300 ends at the maximum, -1e300 at the minimum.
  int64_t microseconds = engine::SaturatedNumberCast<int64_t>(
      seconds * kMicrosecondsPerScriptUnit);
  if (microseconds == std::numeric_limits<int64_t>::max() ||
      microseconds == std::numeric_limits<int64_t>::min()) {
    // Saturated: the infinite times, which take no epoch offset.
    return engine::Time::FromDeltaSinceWindowsEpoch(
        engine::TimeDelta::FromMicroseconds(microseconds));
  }
  int64_t since_windows_epoch;
  // A value just under the saturation limit can still overflow once the positive offset is added,
  // and only upwards, hence the maximum time.
  if (__builtin_add_overflow(microseconds, kUnixEpochOffsetMicroseconds,
                             &since_windows_epoch)) {
    return engine::Time::Max();
  }
  return engine::Time::FromDeltaSinceWindowsEpoch(
      engine::TimeDelta::FromMicroseconds(since_windows_epoch));
}

// The first cast drops the upper half and the second reinterprets the sign bit: (1 << 32) + 7
// becomes 7, and 0x80000000 becomes -2147483648.
int32_t Low32Bits(uint64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

v8::Local<v8::Value> BytesToScriptValue(v8::Isolate* isolate,
                                        const engine::UploadBytes& element) {
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  dictionary.Set(keys::kType, std::string(kRawDataType));
  v8::Local<v8::Object> buffer;
  // The bytes are copied, so script may change or keep the buffer without touching the body. A
  // buffer that cannot be created ends the process.
  CHECK(node::Buffer::Copy(isolate,
                           reinterpret_cast<const char*>(element.bytes.data()),
                           element.bytes.size())
            .ToLocal(&buffer));
  dictionary.Set(keys::kBytes, buffer);
  return dictionary.GetHandle();
}

v8::Local<v8::Value> FileRangeToScriptValue(
    v8::Isolate* isolate,
    const engine::UploadFileRange& element) {
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  dictionary.Set(keys::kType, std::string(kFileType));
  const std::string& path = element.path.value();
  dictionary.Set(keys::kFile, path);
  v8::Local<v8::Value> file_path;
  const engine::GenericValue path_value(path);
  // The path goes through the generic converter, which can fail; filePath is then left out while
  // file stays. AppendEntry reads only filePath, so such an object would not convert back.
  if (ValueViewToScriptValue(isolate, engine::ValueView(path_value))
          .ToLocal(&file_path)) {
    dictionary.Set(keys::kFilePath, file_path);
  }
  dictionary.Set(keys::kOffset, Low32Bits(element.offset));
  dictionary.Set(keys::kLength, Low32Bits(element.length));
  dictionary.Set(keys::kModificationTime,
                 TimeToScriptSeconds(element.expected_modification_time));
  return dictionary.GetHandle();
}

// A reader of the stream element at `index`; its getter is taken by the first
// read, not here.
v8::Local<v8::Value> StreamToScriptValue(
    v8::Isolate* isolate,
    const engine::scoped_refptr<engine::UploadBody>& body,
    size_t index) {
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  dictionary.Set(keys::kType, std::string(kStreamType));
  v8::Local<v8::Object> reader;
  // The reader receives the body and the index rather than the element itself, so it can look the
  // stream up later. If it cannot be created, the object carries its type alone.
  if (UploadStreamReader::Create(isolate, body, index).ToLocal(&reader))
    dictionary.Set(keys::kBody, reader);
  return dictionary.GetHandle();
}

// Appends one script entry; false stops the conversion.
bool AppendEntry(const engine::GenericValue& entry, engine::UploadBody* body) {
  if (!entry.is_dict())
    return false;
  const engine::GenericValue::Dict& dict = entry.GetDict();
  // A missing or non-string type fails the conversion, whereas an unknown string type reaches the
  // end of the function and counts as success.
  const engine::GenericValue* type = dict.Find(keys::kType);
  if (!type || !type->is_string())
    return false;
  if (type->GetString() == kFileType) {
    const engine::GenericValue* path = dict.Find(keys::kFilePath);
    if (!path || !path->is_string())
      return false;
    const engine::GenericValue* offset_value = dict.Find(keys::kOffset);
    // Only integers are taken; anything else counts as absent instead of failing. With offset 1.5
    // and length '3' the range is 0 and -1, the whole file.
    int64_t offset = offset_value && offset_value->is_int()
                         ? static_cast<int64_t>(offset_value->GetInt())
                         : 0;
    const engine::GenericValue* length_value = dict.Find(keys::kLength);
    int64_t length = length_value && length_value->is_int()
                         ? static_cast<int64_t>(length_value->GetInt())
                         : -1;
    // A negative offset or a length below -1 would reach the file reader as
    // a huge unsigned range.
    if (offset < 0 || length < -1)
      return false;
    const engine::GenericValue* time_value = dict.Find(keys::kModificationTime);
    double seconds = 0;
    // A whole number of seconds may be stored as an int, so both number kinds are accepted. Other
    // types leave 0, which becomes the null time.
    if (time_value && (time_value->is_int() || time_value->is_double()))
      seconds = time_value->GetDouble();
    // The range check above makes these casts value-preserving; -1, the one negative length let
    // through, is mapped to the end-of-file constant by name.
    body->AppendFileRange(engine::NativePath::FromUTF8Unsafe(path->GetString()),
                          static_cast<uint64_t>(offset),
                          length == -1 ? engine::UploadFileRange::kToEndOfFile
                                       : static_cast<uint64_t>(length),
                          ScriptSecondsToTime(seconds));
    return true;
  }
  if (type->GetString() == kRawDataType) {
    const engine::GenericValue* bytes = dict.Find(keys::kBytes);
    if (!bytes || !bytes->is_blob())
      return false;
    body->AppendBytes(bytes->GetBlob());
    return true;
  }
  return true;  // Other kinds are not ours to build; skipped.
}

}  // namespace

v8::Local<v8::Value> RequestBodyElementsToScriptValue(
    v8::Isolate* isolate,
    const engine::scoped_refptr<engine::UploadBody>& body) {
  // Callers that may hold no body go through RequestBodyToScriptValue, which tests for null first.
  CHECK(body);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const auto& elements = body->elements();
  v8::Local<v8::Array> array =
      v8::Array::New(isolate, static_cast<int>(elements.size()));
  for (size_t i = 0; i < elements.size(); ++i) {
    // The last branch takes whatever is neither bytes nor a file range, so a further element kind
    // would need its own branch or be described as a stream.
    v8::Local<v8::Value> description = std::visit(
        [isolate, &body, i](const auto& element) -> v8::Local<v8::Value> {
          using Element = std::decay_t<decltype(element)>;
          if constexpr (std::is_same_v<Element, engine::UploadBytes>) {
            return BytesToScriptValue(isolate, element);
          } else if constexpr (std::is_same_v<Element,
                                              engine::UploadFileRange>) {
            return FileRangeToScriptValue(isolate, element);
          } else {
            return StreamToScriptValue(isolate, body, i);
          }
        },
        elements[i]);
    CHECK(
        array->Set(context, static_cast<uint32_t>(i), description).FromJust());
  }
  return array;
}

v8::Local<v8::Value> RequestBodyToScriptValue(
    v8::Isolate* isolate,
    const engine::scoped_refptr<engine::UploadBody>& body) {
  if (!body)
    return v8::Null(isolate);
  return RequestBodyElementsToScriptValue(isolate, body);
}

bool ScriptValueToUploadBody(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             engine::scoped_refptr<engine::UploadBody>* out) {
  engine::GenericValue list;
  // Both failures return before the assignment to the output, which keeps the caller's old body in
  // place.
  if (!ScriptValueToGenericValue(isolate, value, &list) || !list.is_list())
    return false;
  *out = engine::MakeRefCounted<engine::UploadBody>();
  for (const engine::GenericValue& entry : list.GetList()) {
    // Stopping here leaves the new, partly filled body with the caller: a good rawData entry
    // followed by a file without a path returns false with one element appended.
    if (!AppendEntry(entry, out->get()))
      return false;
  }
  return true;
}

}  // namespace vornelle

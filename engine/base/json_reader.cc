// JSON reading: simdjson for the common case, JSONParser for errors and what
// simdjson refuses.
#include "engine/base/json_reader.h"

#include <simdjson.h>

#include <limits>

#include "engine/base/check.h"
#include "engine/base/json_parser.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/string_util.h"

namespace engine {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

GenericValue NumberFromInt64(int64_t value) {
  if (value >= std::numeric_limits<int>::min() &&
      value <= std::numeric_limits<int>::max())
    return GenericValue(static_cast<int>(value));
  return GenericValue(static_cast<double>(value));
}

// Builds the value of a document simdjson accepted. simdjson's own depth limit
// is not exact (an empty innermost container counts one level less than one
// that holds a scalar), so it is given one level of slack and the exact limit
// is checked here: returns nullopt when a container lies deeper than
// |max_depth|. Recursion is bounded by simdjson's limit.
std::optional<GenericValue> Convert(simdjson::dom::element element,
                                    size_t depth,
                                    size_t max_depth) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::ARRAY: {
      if (depth + 1 > max_depth)
        return std::nullopt;
      GenericValue::List list;
      // Named, so that the range-for does not iterate a member of a destroyed
      // temporary.
      simdjson::dom::array array = element.get_array().value_unsafe();
      for (simdjson::dom::element child : array) {
        std::optional<GenericValue> value =
            Convert(child, depth + 1, max_depth);
        if (!value)
          return std::nullopt;
        list.Append(std::move(*value));
      }
      return GenericValue(std::move(list));
    }
    case element_type::OBJECT: {
      if (depth + 1 > max_depth)
        return std::nullopt;
      GenericValue::Dict dict;
      simdjson::dom::object object = element.get_object().value_unsafe();
      for (simdjson::dom::key_value_pair field : object) {
        std::optional<GenericValue> value =
            Convert(field.value, depth + 1, max_depth);
        if (!value)
          return std::nullopt;
        dict.Set(field.key,
                 std::move(*value));  // a repeated key keeps its last value
      }
      return GenericValue(std::move(dict));
    }
    case element_type::INT64:
      return NumberFromInt64(element.get_int64().value_unsafe());
    case element_type::UINT64:
      return GenericValue(
          static_cast<double>(element.get_uint64().value_unsafe()));
    case element_type::DOUBLE:
      return GenericValue(element.get_double().value_unsafe());
    case element_type::STRING:
      return GenericValue(element.get_string().value_unsafe());
    case element_type::BOOL:
      return GenericValue(element.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      return GenericValue();
  }
  NOTREACHED();
  return std::nullopt;
}

}  // namespace

std::string JSONReader::Error::ToString() const {
  return "Line: " + NumberToString(line) +
         ", column: " + NumberToString(column) + ", " + message + ".";
}

GenericValue& JSONReader::Result::value() {
  CHECK(has_value()) << std::get<Error>(data_).ToString();
  return std::get<GenericValue>(data_);
}

const GenericValue& JSONReader::Result::value() const {
  CHECK(has_value()) << std::get<Error>(data_).ToString();
  return std::get<GenericValue>(data_);
}

const JSONReader::Error& JSONReader::Result::error() const {
  CHECK(!has_value());
  return std::get<Error>(data_);
}

std::optional<GenericValue> JSONReader::Read(std::string_view json,
                                             int options,
                                             size_t max_depth) {
  Result result = ReadAndReturnValueWithError(json, options, max_depth);
  if (!result.has_value())
    return std::nullopt;
  return std::move(result.value());
}

JSONReader::Result JSONReader::ReadAndReturnValueWithError(
    std::string_view json,
    int options,
    size_t max_depth) {
  CHECK_LE(max_depth, kMaxSupportedDepth);
  std::string_view text = json;
  if (StartsWith(text, kByteOrderMark))
    text.remove_prefix(kByteOrderMark.size());

  // simdjson counts the root as a level of its own; Convert checks the exact
  // limit.
  simdjson::dom::parser parser;
  if (!text.empty() &&
      parser.allocate(text.size(), max_depth + 1) == simdjson::SUCCESS) {
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size(), /*realloc_if_needed=*/true)
            .get(root) == simdjson::SUCCESS) {
      if (std::optional<GenericValue> value = Convert(root, 0, max_depth))
        return Result(std::move(*value));
    }
  }
  // Either not JSON (or too deep), and the parser says where, or JSON that
  // simdjson cannot hold: an integer beyond 64 bits, a lone surrogate escape, a
  // document beyond its capacity.
  return JSONParser(max_depth).Parse(json);
}

}  // namespace engine

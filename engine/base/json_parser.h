// A strict, self-contained JSON parser. JSONReader uses it for the documents
// simdjson refuses, to find where the error is or to read what simdjson cannot
// represent; it follows the rules listed in json_reader.h exactly, so both give
// the same value for the same text.
#ifndef ENGINE_BASE_JSON_PARSER_H_
#define ENGINE_BASE_JSON_PARSER_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json_reader.h"
#include "engine/base/values.h"

namespace engine {

class JSONParser {
 public:
  // |max_depth| must not exceed JSONReader::kMaxSupportedDepth (CHECKed).
  explicit JSONParser(size_t max_depth);
  JSONParser(const JSONParser&) = delete;
  JSONParser& operator=(const JSONParser&) = delete;

  JSONReader::Result Parse(std::string_view input);

 private:
  std::optional<GenericValue> ParseValue(size_t depth);
  std::optional<GenericValue> ParseDict(size_t depth);
  std::optional<GenericValue> ParseList(size_t depth);
  std::optional<GenericValue> ParseNumber();
  bool ParseString(std::string* out);
  bool ParseLiteral(std::string_view literal);
  // Reads the four hex digits of a \u escape at pos_.
  bool ReadHexUnit(uint32_t* unit);
  void SkipWhitespace();
  bool AtEnd() const { return pos_ >= input_.size(); }
  char Peek() const { return input_[pos_]; }
  // Records the first error, at byte |offset|. Always returns nullopt for
  // convenience.
  std::nullopt_t Fail(size_t offset, std::string message);

  const size_t max_depth_;
  std::string_view input_;
  size_t pos_ = 0;
  std::optional<size_t> error_offset_;
  std::string error_message_;
};

}  // namespace engine

#endif  // ENGINE_BASE_JSON_PARSER_H_

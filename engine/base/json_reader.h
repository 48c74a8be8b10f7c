// Reads JSON text (RFC 8259) into a GenericValue.
//
// Built on simdjson; documents simdjson refuses are read again by JSONParser,
// which gives the error its line and column and accepts the few valid documents
// simdjson cannot represent (integers beyond 64 bits). The result is the same
// whichever parser produced it:
// clang-format off
// - numbers written without fraction or exponent that fit in 32 bits are INTEGER, every
//   other number is DOUBLE; numbers too large for a double fail, too small ones become 0;
// - a key that appears twice in an object keeps its last value;
// - ill-formed UTF-8 anywhere fails the document (nothing is silently replaced), while a
//   \u escape of a lone surrogate, which is well-formed JSON, becomes U+FFFD;
// - containers nested deeper than |max_depth| fail the document;
// - a UTF-8 byte order mark at the start is skipped.
// clang-format on
// Only standard JSON is read: no comments, trailing commas or other extensions.
#ifndef ENGINE_BASE_JSON_READER_H_
#define ENGINE_BASE_JSON_READER_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/base/values.h"

namespace engine {

class JSONReader {
 public:
  enum Options {
    // Standard JSON. Other option bits are accepted and ignored: the reader has
    // no extensions, and callers that ask for them get standard parsing.
    JSON_PARSE_RFC = 0,
  };

  static constexpr size_t kDefaultMaxDepth = 200;
  // The deepest nesting a caller may ask for (CHECKed): values are built,
  // copied and destroyed recursively, and deeper trees would risk the stack of
  // small threads.
  static constexpr size_t kMaxSupportedDepth = 1000;

  struct Error {
    std::string message;  // what went wrong, e.g. "Expected ',' or ']'"
    int line = 0;         // 1-based
    int column = 0;       // 1-based, in code points
    // "Line: 3, column: 7, Expected ',' or ']'."
    std::string ToString() const;
  };

  // Either the value read or the error.
  class Result {
   public:
    explicit Result(GenericValue value) : data_(std::move(value)) {}
    explicit Result(Error error) : data_(std::move(error)) {}

    bool has_value() const { return data_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Only when has_value() (CHECKed).
    GenericValue& value();
    const GenericValue& value() const;
    GenericValue& operator*() { return value(); }
    const GenericValue& operator*() const { return value(); }
    GenericValue* operator->() { return &value(); }
    const GenericValue* operator->() const { return &value(); }

    // Only when !has_value() (CHECKed).
    const Error& error() const;

   private:
    std::variant<GenericValue, Error> data_;
  };

  // The value, or nullopt when |json| is not a JSON document.
  static std::optional<GenericValue> Read(std::string_view json,
                                          int options = JSON_PARSE_RFC,
                                          size_t max_depth = kDefaultMaxDepth);

  // Like Read, but says where and why reading failed.
  static Result ReadAndReturnValueWithError(
      std::string_view json,
      int options = JSON_PARSE_RFC,
      size_t max_depth = kDefaultMaxDepth);
};

}  // namespace engine

#endif  // ENGINE_BASE_JSON_READER_H_

// Writes a GenericValue as JSON text (RFC 8259), compact or pretty-printed.
#ifndef ENGINE_BASE_JSON_WRITER_H_
#define ENGINE_BASE_JSON_WRITER_H_

#include <cstddef>
#include <string>

#include "engine/base/values.h"

namespace engine {

class JSONWriter {
 public:
  enum Options {
    // Two-space indentation, one member per line, "\n" line ends and a final
    // newline.
    OPTIONS_PRETTY_PRINT = 1 << 0,
  };

  // Containers nested deeper than this are not written.
  static constexpr size_t kDefaultMaxDepth = 200;

  // Compact form. See WriteWithOptions.
  static bool Write(const GenericValue& value, std::string* json);

  // Writes |value| into *json (replacing its contents). Fails, leaving *json
  // empty, when the value cannot be JSON: a binary value, a non-finite double,
  // or containers nested deeper than |max_depth|. Doubles are written so that
  // they read back as the same double and as doubles (3.0 is "3.0", never "3").
  // Strings are escaped as JSON requires, plus U+2028 and U+2029 so that the
  // text is also a valid script literal; ill-formed UTF-8 in strings or keys is
  // written as U+FFFD. Unknown option bits are ignored.
  static bool WriteWithOptions(const GenericValue& value,
                               int options,
                               std::string* json,
                               size_t max_depth = kDefaultMaxDepth);
};

// Appends |text| to *output as the contents of a JSON string (quotes included
// when |put_in_quotes|), escaped as JSONWriter does. Returns false when |text|
// held ill-formed UTF-8 (which was written as U+FFFD).
bool EscapeJSONString(std::string_view text,
                      bool put_in_quotes,
                      std::string* output);

}  // namespace engine

#endif  // ENGINE_BASE_JSON_WRITER_H_

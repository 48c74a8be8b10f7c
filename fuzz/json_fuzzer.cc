// Fuzzes the JSON reader with arbitrary bytes. Whatever reads must also read
// with the fallback parser alone and give the same value, and must write
// (compact and pretty) into text that reads back as the same value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/check.h"
#include "engine/base/json_parser.h"
#include "engine/base/json_reader.h"
#include "engine/base/json_writer.h"
#include "engine/base/values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input =
      size ? std::string_view(reinterpret_cast<const char*>(data), size)
           : std::string_view();
  engine::JSONReader::Result result =
      engine::JSONReader::ReadAndReturnValueWithError(input);
  engine::JSONReader::Result parsed =
      engine::JSONParser(engine::JSONReader::kDefaultMaxDepth).Parse(input);
  CHECK_EQ(result.has_value(), parsed.has_value());
  if (!result.has_value()) {
    CHECK(!result.error().message.empty());
    CHECK_GE(result.error().line, 1);
    CHECK_GE(result.error().column, 1);
    return 0;
  }
  CHECK(*result == *parsed) << result->DebugString() << parsed->DebugString();

  for (int options : {0, int{engine::JSONWriter::OPTIONS_PRETTY_PRINT}}) {
    std::string json;
    CHECK(engine::JSONWriter::WriteWithOptions(*result, options, &json));
    std::optional<engine::GenericValue> back = engine::JSONReader::Read(json);
    CHECK(back.has_value()) << json;
    CHECK(*back == *result) << json;
  }
  return 0;
}

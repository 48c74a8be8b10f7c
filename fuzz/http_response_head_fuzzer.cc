// Fuzzes the response head parser with arbitrary bytes, checking properties:
// a head over the cap is refused as too big and nothing else is; whatever
// parses holds only headers the header checks accept; and the head written
// back reads to the same parts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/check.h"
#include "engine/net/http_response_head_parser.h"
#include "engine/net/http_token.h"
#include "engine/net/net_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  engine::ParsedResponseHead head;
  int result = engine::ParseResponseHead(raw, &head);
  CHECK((result == engine::kNetErrorResponseHeadersTooBig) ==
        (size > engine::kMaxResponseHeadBytes));
  CHECK(result == engine::kNetOk ||
        result == engine::kNetErrorResponseHeadersTooBig ||
        result == engine::kNetErrorInvalidResponse);
  if (result != engine::kNetOk)
    return 0;
  CHECK(head.status_code >= 100 && head.status_code <= 999);
  CHECK(engine::IsValidHeaderValue(head.status_text));
  for (const auto& line : head.headers.lines()) {
    CHECK(engine::IsValidHeaderName(line.name));
    CHECK(engine::IsValidHeaderValue(line.value));
  }
  std::string written = engine::SerializeResponseHead(head);
  engine::ParsedResponseHead again;
  int reread = engine::ParseResponseHead(written, &again);
  if (written.size() > engine::kMaxResponseHeadBytes) {
    // "name:value" gains a space per line when written back.
    CHECK(reread == engine::kNetErrorResponseHeadersTooBig);
    return 0;
  }
  CHECK(reread == engine::kNetOk);
  CHECK(again.http_version == head.http_version);
  CHECK(again.status_code == head.status_code);
  CHECK(again.status_text == head.status_text);
  CHECK(again.headers.lines().size() == head.headers.lines().size());
  for (size_t i = 0; i < head.headers.lines().size(); ++i) {
    CHECK(again.headers.lines()[i].name == head.headers.lines()[i].name);
    CHECK(again.headers.lines()[i].value == head.headers.lines()[i].value);
  }
  return 0;
}

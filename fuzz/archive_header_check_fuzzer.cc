// The archive header's streaming check against simdjson, which reads the
// header's directories once the archive is open: both must accept the same
// texts, and the streaming check must give the same verdict and children
// objects wherever the text is cut into windows. The first input byte picks
// the window size; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/archive/archive_header.h"
#include "common/archive/header_json_walk.h"
#include "common/archive/header_text_checker.h"
#include "simdjson.h"

namespace {

namespace ondemand = simdjson::ondemand;

bool SimdjsonAccepts(std::string_view text) {
  std::string padded(text);
  padded.append(simdjson::SIMDJSON_PADDING, ' ');
  ondemand::parser parser;
  ondemand::document document;
  ondemand::object root;
  if (parser.allocate(text.size() + 1, vornelle::kArchiveHeaderMaxDepth + 2) !=
          simdjson::SUCCESS ||
      parser.iterate(padded.data(), text.size(), padded.size()).get(document) !=
          simdjson::SUCCESS ||
      document.get_object().get(root) != simdjson::SUCCESS) {
    return false;
  }
  for (auto field : root) {
    std::string_view key;
    ondemand::value child;
    if (field.unescaped_key().get(key) != simdjson::SUCCESS ||
        field.value().get(child) != simdjson::SUCCESS ||
        !vornelle::WalkHeaderJsonValue(child, 2)) {
      return false;
    }
  }
  const char* trailing;
  return document.current_location().get(trailing) != simdjson::SUCCESS;
}

struct Verdict {
  bool ok;
  std::vector<std::pair<uint32_t, uint32_t>> spans;
};

Verdict Check(std::string_view text, size_t window) {
  vornelle::HeaderTextChecker checker;
  bool ok = true;
  for (size_t at = 0; ok && at < text.size(); at += window)
    ok = checker.Feed(text.substr(at, window));
  ok = checker.Finish() && ok;
  Verdict verdict{ok, {}};
  if (ok) {
    for (const vornelle::ArchiveHeader::Span& span : checker.TakeSpans())
      verdict.spans.emplace_back(span.begin, span.end);
  }
  return verdict;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const size_t window = 1 + data[0] % 16;
  const std::string_view text(reinterpret_cast<const char*>(data + 1),
                              size - 1);
  const Verdict whole = Check(text, text.size() + 1);
  const Verdict cut = Check(text, window);
  if (whole.ok != cut.ok || whole.spans != cut.spans)
    abort();
  if (whole.ok != SimdjsonAccepts(text))
    abort();
  return 0;
}

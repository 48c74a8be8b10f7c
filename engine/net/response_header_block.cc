// Response header lines.
#include "engine/net/response_header_block.h"

#include "engine/net/http_token.h"

namespace engine {

// Collects response headers in a vector, checking each before it is stored.
ResponseHeaderBlock::ResponseHeaderBlock() = default;
ResponseHeaderBlock::~ResponseHeaderBlock() = default;
ResponseHeaderBlock::ResponseHeaderBlock(const ResponseHeaderBlock&) = default;
ResponseHeaderBlock& ResponseHeaderBlock::operator=(
    const ResponseHeaderBlock&) = default;

bool ResponseHeaderBlock::AddHeader(std::string_view name,
                                    std::string_view value) {
  // There is no search for an equal name: "a" and then "A" give two lines, as repeated response
  // headers must all survive.
  if (!IsValidHeaderName(name) || !IsValidHeaderValue(value))
    return false;
  lines_.push_back({std::string(name), std::string(value)});
  return true;
}

}  // namespace engine

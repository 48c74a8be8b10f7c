// Fuzzes the canonical URL form with arbitrary text (URLs come from pages,
// script and the command line). A valid URL's canonical text must parse to
// itself with the same scheme and host; its scheme and host are lower case
// and lie inside the text; an invalid one keeps the text as given and has no
// scheme or host.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/check.h"
#include "engine/content/common/canonical_url.h"

namespace {

bool HasUpperAscii(std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z')
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const engine::CanonicalUrl url(text);
  if (!url.is_valid()) {
    CHECK(url.spec() == text);
    CHECK(url.scheme().empty());
    CHECK(url.host().empty());
    return 0;
  }
  const std::string_view spec = url.spec();
  CHECK(!url.scheme().empty());
  CHECK(!HasUpperAscii(url.scheme()));
  CHECK(spec.substr(0, url.scheme().size()) == url.scheme());
  CHECK_EQ(spec[url.scheme().size()], ':');
  CHECK(!HasUpperAscii(url.host()));
  CHECK(url.host().find_first_of("/?#@") == std::string_view::npos);
  // host() is a view into the canonical text itself.
  CHECK(url.host().empty() ||
        (url.host().data() >= spec.data() &&
         url.host().data() + url.host().size() <= spec.data() + spec.size()));

  const engine::CanonicalUrl again(spec);
  CHECK(again.is_valid());
  CHECK(again.spec() == url.spec());
  CHECK(again.scheme() == url.scheme());
  CHECK(again.host() == url.host());
  return 0;
}

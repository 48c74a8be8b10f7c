// Fuzzes the URL parser with arbitrary text (URLs come from pages, script and
// the command line). The whole input is parsed alone; when it holds a
// newline, the text before the first one is also a base and the rest is
// resolved against it. Properties: an invalid URL keeps the text as given and
// has no parts; a valid URL's parts reassemble into its canonical text, which
// parses to the same URL again (idempotence) and holds no control character;
// resolving a canonical text against any base gives that URL; resolving an
// absolute text gives what it parses to alone (except the relative
// "http:path" form against a base of its own special scheme); a tuple
// origin's URL has that origin again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/check.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/url_origin.h"

namespace {

using engine::CanonicalUrl;

bool HasUpperAscii(std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z')
      return true;
  }
  return false;
}

bool IsSpecialScheme(std::string_view scheme) {
  return scheme == "file" || CanonicalUrl::DefaultPortForScheme(scheme) != -1;
}

// Whether |part| is a view into |spec|.
bool LiesIn(std::string_view part, std::string_view spec) {
  return part.empty() ||
         (part.data() >= spec.data() &&
          part.data() + part.size() <= spec.data() + spec.size());
}

void CheckInvalid(const CanonicalUrl& url, std::string_view text) {
  CHECK(url.spec() == text);
  CHECK(url.scheme().empty());
  CHECK(url.host().empty());
  CHECK(url.path().empty());
  CHECK(!url.has_query() && !url.has_ref());
  CHECK_EQ(url.EffectivePort(), -1);
  CHECK(!url.IsStandard());
  CHECK(engine::UrlOrigin::Create(url).opaque());
}

std::string Reassemble(const CanonicalUrl& url) {
  std::string out(url.scheme());
  out += ':';
  if (url.IsStandard()) {
    out += "//";
    if (!url.username().empty() || !url.password().empty()) {
      out += url.username();
      if (!url.password().empty()) {
        out += ':';
        out += url.password();
      }
      out += '@';
    }
    out += url.host();
    if (!url.port().empty()) {
      out += ':';
      out += url.port();
    }
  } else if (url.path().substr(0, 2) == "//") {
    out += "/.";
  }
  out += url.path();
  if (url.has_query()) {
    out += '?';
    out += url.query();
  }
  if (url.has_ref()) {
    out += '#';
    out += url.ref();
  }
  return out;
}

void CheckValid(const CanonicalUrl& url) {
  const std::string_view spec = url.spec();
  CHECK(!url.scheme().empty());
  CHECK(!HasUpperAscii(url.scheme()));
  CHECK(!HasUpperAscii(url.host()));
  CHECK(url.host().find_first_of("/?#@") == std::string_view::npos);
  for (std::string_view part :
       {url.scheme(), url.username(), url.password(), url.host(), url.port(),
        url.path(), url.query(), url.ref()}) {
    CHECK(LiesIn(part, spec));
  }
  CHECK(Reassemble(url) == spec) << Reassemble(url) << " vs " << spec;
  CHECK_GE(url.EffectivePort(), -1);
  CHECK_LE(url.EffectivePort(), 65535);
  // No control character, tab or newline; a space only in an opaque path.
  const std::string_view path = url.path();
  for (size_t i = 0; i < spec.size(); ++i) {
    const auto c = static_cast<unsigned char>(spec[i]);
    CHECK(c > 0x20 ||
          (c == ' ' && !url.IsStandard() && spec.data() + i >= path.data() &&
           spec.data() + i < path.data() + path.size()))
        << spec;
    CHECK(c != 0x7F);
  }
  // Idempotence: the canonical text is a fixed point, parts and all.
  const CanonicalUrl again(spec);
  CHECK(again == url) << spec << " reads back as " << again.spec();

  // A canonical text resolves to itself against any base.
  for (const char* base : {"http://b.test/x/y?q#f", "file:///C:/d/e",
                           "foo://h/p", "about:blank", "not a url"}) {
    CHECK(CanonicalUrl(base).Resolve(spec) == url) << base << " + " << spec;
  }

  const CanonicalUrl without_ref = url.WithoutRef();
  CHECK(!without_ref.has_ref());
  CHECK(without_ref.spec().find('#') == std::string::npos);
  CHECK(CanonicalUrl(without_ref.spec()) == without_ref);

  const engine::UrlOrigin origin = engine::UrlOrigin::Create(url);
  if (!origin.opaque()) {
    CHECK(engine::UrlOrigin::Create(origin.GetUrl()) == origin)
        << spec << " has the origin " << origin.Serialize();
  }
}

void CheckUrl(const CanonicalUrl& url, std::string_view text) {
  if (url.is_valid())
    CheckValid(url);
  else
    CheckInvalid(url, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text =
      size ? std::string_view(reinterpret_cast<const char*>(data), size)
           : std::string_view();
  const CanonicalUrl url(text);
  CheckUrl(url, text);

  const size_t newline = text.find('\n');
  if (newline == std::string_view::npos)
    return 0;
  const CanonicalUrl base(text.substr(0, newline));
  const std::string_view relative = text.substr(newline + 1);
  const CanonicalUrl resolved = base.Resolve(relative);
  CheckUrl(resolved, relative);
  const CanonicalUrl alone(relative);
  if (alone.is_valid() &&
      !(base.is_valid() && base.scheme() == alone.scheme() &&
        IsSpecialScheme(alone.scheme()))) {
    CHECK(resolved == alone) << base.spec() << " + " << relative;
  }
  if (!base.is_valid())
    CHECK(resolved == alone);
  return 0;
}

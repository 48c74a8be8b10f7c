// Origins of URLs.
#include "engine/content/common/url_origin.h"

#include <atomic>
#include <utility>

namespace engine {

namespace {

// Opaque origins are told apart by a number no other origin of the process
// got.
std::atomic<uint64_t> g_next_opaque_nonce{1};

}  // namespace

// Relaxed order is enough, since only the uniqueness of the number matters. The counter starts at
// 1 because a nonce_ of 0 marks a tuple origin.
UrlOrigin::UrlOrigin()
    : nonce_(g_next_opaque_nonce.fetch_add(1, std::memory_order_relaxed)) {}

UrlOrigin::UrlOrigin(std::string scheme, std::string host, int port)
    : scheme_(std::move(scheme)), host_(std::move(host)), port_(port) {}

// static
UrlOrigin UrlOrigin::Create(const CanonicalUrl& url) {
  if (url.SchemeIs("blob")) {
    CanonicalUrl inner(url.path());
    if (inner.SchemeIsHttpOrHttps())
      return Create(inner);
    return UrlOrigin();
  }
  if (!url.IsStandard() || url.SchemeIs("file"))
    return UrlOrigin();
  return UrlOrigin(std::string(url.scheme()), std::string(url.host()),
                   url.EffectivePort());
}

std::string UrlOrigin::Serialize() const {
  if (opaque())
    return "null";
  std::string out = scheme_ + "://" + host_;
  // Port -1 means there is none to write. ws with 443 keeps ":443", while wss drops it as its
  // default.
  if (port_ >= 0 && port_ != CanonicalUrl::DefaultPortForScheme(scheme_))
    out += ":" + std::to_string(port_);
  return out;
}

CanonicalUrl UrlOrigin::GetUrl() const {
  if (opaque())
    return CanonicalUrl();
  return CanonicalUrl(Serialize() + "/");
}

}  // namespace engine

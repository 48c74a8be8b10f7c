// A URL in its canonical text form, as records carry URLs between the layers.
// This form checks and canonicalises only what the records need so far: the
// scheme and the host; path, query and fragment keep the text as given.
#ifndef ENGINE_CONTENT_COMMON_CANONICAL_URL_H_
#define ENGINE_CONTENT_COMMON_CANONICAL_URL_H_

#include <string>
#include <string_view>

namespace engine {

// Valid when the text starts with a scheme (a letter, then letters, digits,
// "+", "-" or ".", then ":") and holds no space or control character. The
// scheme and the host of an authority ("//user@host:port") are lower-cased
// (ASCII); a hierarchical URL of the web schemes without a path gets "/".
// Value type, any thread.
class CanonicalUrl {
 public:
  CanonicalUrl() = default;
  explicit CanonicalUrl(std::string_view text);

  bool is_valid() const { return valid_; }
  bool is_empty() const { return spec_.empty(); }
  // The canonical text of a valid URL; for an invalid one the text as given
  // (empty for an empty URL).
  const std::string& spec() const { return spec_; }
  // Lower case, without the colon; empty for an invalid URL.
  std::string_view scheme() const;
  // The host of the authority ("//user@host:port"), lower case, without the
  // user information and the port ("[...]" kept for an IPv6 address); empty
  // for a URL without an authority and for an invalid one.
  std::string_view host() const;

  bool operator==(const CanonicalUrl&) const = default;

 private:
  std::string spec_;
  size_t scheme_length_ = 0;
  size_t host_begin_ = 0;
  size_t host_length_ = 0;
  bool valid_ = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CANONICAL_URL_H_

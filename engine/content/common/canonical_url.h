// A URL in its canonical text form, as records carry URLs between the layers;
// the tree's one URL parser (hosts through canonical_host.h).
#ifndef ENGINE_CONTENT_COMMON_CANONICAL_URL_H_
#define ENGINE_CONTENT_COMMON_CANONICAL_URL_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

namespace internal {
struct UrlRecord;
}  // namespace internal

// Parsed the way web URLs are read: the text is UTF-8 (an ill-formed sequence
// reads as U+FFFD), C0 controls and spaces at either end are dropped and tabs
// and newlines anywhere removed; the scheme is lower-cased.
// The special schemes (http, https, ws, wss, ftp, file) always have an
// authority: backslashes read as slashes, the host is canonical (see
// CanonicalizeSpecialHost), a default port is dropped, "." and ".." segments
// are resolved, and the path, query and fragment percent-encode what each may
// not hold. Other schemes have an authority only after "//" ("app://Host/p":
// host lower case, otherwise kept) and an opaque path otherwise
// ("about:blank", "mailto:x", "data:,x"). A text without a scheme is only
// valid resolved against a base (Resolve). The canonical text of a valid URL
// holds no control character, tab or newline and no space outside an opaque
// path. Value type, any thread.
class CanonicalUrl {
 public:
  CanonicalUrl() = default;
  explicit CanonicalUrl(std::string_view text);

  bool is_valid() const { return valid_; }
  bool is_empty() const { return spec_.empty(); }
  // The canonical text of a valid URL; for an invalid one the text as given
  // (empty for an empty URL).
  const std::string& spec() const { return spec_; }

  // Parts of a valid URL, as views into spec(); empty views when absent or
  // when the URL is invalid.
  // Lower case, without the colon.
  std::string_view scheme() const { return Part(scheme_); }
  std::string_view username() const { return Part(username_); }
  std::string_view password() const { return Part(password_); }
  // The host of the authority, lower case, without the user information and
  // the port ("[...]" kept for an IPv6 address); empty for a URL without an
  // authority, and for the empty host of "file:///x".
  std::string_view host() const { return Part(host_); }
  // The explicit port's digits; empty when none or the scheme's default.
  std::string_view port() const { return Part(port_); }
  // "/a/b" for hierarchical URLs; the opaque path otherwise.
  std::string_view path() const { return Part(path_); }
  // Without the '?'.
  std::string_view query() const { return Part(query_); }
  // Without the '#'.
  std::string_view ref() const { return Part(ref_); }
  bool has_query() const { return has_query_; }
  bool has_ref() const { return has_ref_; }

  // The default port of a lower-case scheme (http/ws 80, https/wss 443, ftp
  // 21); -1 for the others.
  static int DefaultPortForScheme(std::string_view lower_case_scheme);

  // The explicit port, else the scheme's default (http/ws 80, https/wss 443,
  // ftp 21); -1 when neither.
  int EffectivePort() const;
  bool SchemeIs(std::string_view lower_case_scheme) const;
  bool SchemeIsHttpOrHttps() const;
  // https, wss.
  bool SchemeIsCryptographic() const;
  // Has an authority ("scheme://...") and a hierarchical path.
  bool IsStandard() const { return valid_ && has_authority_ && !opaque_path_; }

  // |relative| resolved against this URL: "//host/p", "/p", "p", "../p",
  // "?q", "#f" and the empty text take what they lack from this URL; an
  // absolute |relative| parses on its own (but "http:p" against an http URL
  // is relative, as browsers read it). Invalid (with |relative| as its text)
  // when it does not resolve; against an invalid URL only absolute texts do.
  CanonicalUrl Resolve(std::string_view relative) const;
  // The URL without its fragment; an invalid URL unchanged.
  CanonicalUrl WithoutRef() const;
  // path + ("?" + query when present): what an HTTP request line carries.
  std::string PathForRequest() const;

  bool operator==(const CanonicalUrl&) const = default;

 private:
  struct Range {
    size_t begin = 0;
    size_t length = 0;
    bool operator==(const Range&) const = default;
  };

  static CanonicalUrl Parse(std::string_view text,
                            const internal::UrlRecord* base);
  // Writes |record|'s canonical text and the ranges of its parts.
  void Assign(const internal::UrlRecord& record);
  // The record spec() was written from.
  internal::UrlRecord ToRecord() const;
  std::string_view Part(Range range) const {
    return std::string_view(spec_).substr(range.begin, range.length);
  }

  std::string spec_;
  Range scheme_;
  Range username_;
  Range password_;
  Range host_;
  Range port_;
  Range path_;
  Range query_;
  Range ref_;
  bool has_authority_ = false;
  bool opaque_path_ = false;
  bool has_query_ = false;
  bool has_ref_ = false;
  bool valid_ = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CANONICAL_URL_H_

// ContentSchemes: the URL scheme lists the embedder extends at start-up.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_SCHEMES_H_
#define ENGINE_CONTENT_COMMON_CONTENT_SCHEMES_H_

#include <string>
#include <vector>

namespace engine {

// The engine only appends to the lists; names already present are neither
// removed nor deduplicated.
struct ContentSchemes {
  ContentSchemes();
  ContentSchemes(const ContentSchemes&);
  ContentSchemes& operator=(const ContentSchemes&);
  ContentSchemes(ContentSchemes&&) noexcept;
  ContentSchemes& operator=(ContentSchemes&&) noexcept;
  ~ContentSchemes();

  // Parsed like http: host, port and path.
  std::vector<std::string> standard_schemes;
  // Pages of the scheme send a referrer.
  std::vector<std::string> referrer_schemes;
  // Treated as secure contexts.
  std::vector<std::string> secure_schemes;
  // May register service workers.
  std::vector<std::string> service_worker_schemes;
  // May be fetched cross-origin with CORS.
  std::vector<std::string> cors_enabled_schemes;
  // Bypass the page's content security policy.
  std::vector<std::string> csp_bypassing_schemes;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CONTENT_SCHEMES_H_

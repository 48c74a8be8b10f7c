// SiteInstance: a browsing instance's say in which renderer process its
// frames run: every frame of a web contents (and, later, of the windows it
// opens with an opener) shares one process, launched on first use and again
// after the previous one ended. Its site is the scheme with the registrable
// domain for URLs with a host (the host itself for IP addresses, localhost
// and public suffixes), the scheme alone otherwise.
//
// Ownership: reference counted; each web contents holds its own. Threading:
// the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_SITE_INSTANCE_H_
#define ENGINE_CONTENT_BROWSER_SITE_INSTANCE_H_

#include <cstdint>
#include <string>

#include "engine/base/ref_counted.h"
#include "engine/content/common/canonical_url.h"

namespace engine {

class RenderProcessHost;
class WebContents;

class SiteInstance : public RefCounted<SiteInstance> {
 public:
  // A new browsing instance with no site yet.
  static scoped_refptr<SiteInstance> Create();

  // The site of `url`: "scheme://registrable-domain" for URLs with a host
  // ("https://example.co.uk" for https://a.b.example.co.uk:8443/), "scheme:"
  // otherwise; "" for an invalid URL. An object URL of an http(s) origin
  // has that origin's site.
  static std::string GetSiteForUrl(const CanonicalUrl& url);

  int32_t GetId() const { return id_; }
  int32_t GetBrowsingInstanceId() const { return browsing_instance_id_; }
  const std::string& site() const { return site_; }
  // Set by the first navigation that commits; kept afterwards.
  void SetSiteIfUnset(const CanonicalUrl& url);

  // The live process of this instance, launched (for `for_contents`, see
  // RenderProcessHost::Create) when there is none.
  RenderProcessHost* GetOrCreateProcess(WebContents* for_contents = nullptr);
  // The live process, or null.
  RenderProcessHost* GetProcess() const;

 private:
  friend class RefCounted<SiteInstance>;
  SiteInstance(int32_t id, int32_t browsing_instance_id);
  ~SiteInstance();

  const int32_t id_;
  const int32_t browsing_instance_id_;
  std::string site_;
  int process_id_ = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_SITE_INSTANCE_H_

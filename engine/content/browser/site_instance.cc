// Browsing instances and their renderer processes.
#include "engine/content/browser/site_instance.h"

#include "engine/content/browser/render_process_host.h"
#include "engine/net/cookies/cookie_util.h"

namespace engine {
namespace {

// UI thread.
int32_t g_last_site_instance_id = 0;

}  // namespace

// static
scoped_refptr<SiteInstance> SiteInstance::Create() {
  const int32_t id = ++g_last_site_instance_id;
  return scoped_refptr<SiteInstance>(new SiteInstance(id, id));
}

// static
std::string SiteInstance::GetSiteForUrl(const CanonicalUrl& url) {
  if (!url.is_valid())
    return "";
  // An object URL's document belongs to the site of the origin that made it.
  if (url.SchemeIs("blob")) {
    CanonicalUrl inner(url.path());
    if (inner.SchemeIsHttpOrHttps())
      return GetSiteForUrl(inner);
  }
  std::string site(url.scheme());
  if (url.host().empty())
    return site + ":";
  // Hosts under one registrable domain share a site; IP addresses, single
  // labels (localhost) and public suffixes stand for themselves.
  return site + "://" + RegistrableDomainOrHost(url.host());
}

SiteInstance::SiteInstance(int32_t id, int32_t browsing_instance_id)
    : id_(id), browsing_instance_id_(browsing_instance_id) {}

SiteInstance::~SiteInstance() = default;

void SiteInstance::SetSiteIfUnset(const CanonicalUrl& url) {
  if (site_.empty())
    site_ = GetSiteForUrl(url);
}

RenderProcessHost* SiteInstance::GetProcess() const {
  RenderProcessHost* host = RenderProcessHost::FromId(process_id_);
  return host && host->IsAlive() ? host : nullptr;
}

RenderProcessHost* SiteInstance::GetOrCreateProcess(WebContents* for_contents) {
  if (RenderProcessHost* host = GetProcess())
    return host;
  RenderProcessHost* host = RenderProcessHost::Create(for_contents);
  process_id_ = host->GetId();
  return host;
}

}  // namespace engine

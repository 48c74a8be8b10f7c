// In-memory cookie storage with change listeners.
#include "engine/content/browser/cookie_manager.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/string_util.h"
#include "engine/content/browser/cookie_change_listener.h"

namespace engine {
namespace {

bool IsValidCookieText(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ';')
      return false;
  }
  return true;
}

// The host and path of |url| ("scheme://user@host:port/path?query#ref");
// false when it has no host.
bool SplitUrl(std::string_view url, std::string* host, std::string* path) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0)
    return false;
  std::string_view rest = url.substr(scheme_end + 3);
  size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (size_t colon = authority.rfind(':');
      colon != std::string_view::npos &&
      authority.find(']', colon) == std::string_view::npos) {
    authority = authority.substr(0, colon);
  }
  if (authority.empty())
    return false;
  *host = ToLowerASCII(authority);
  std::string_view path_part = authority_end == std::string_view::npos
                                   ? std::string_view()
                                   : rest.substr(authority_end);
  path_part = path_part.substr(0, path_part.find_first_of("?#"));
  *path = path_part.empty() || path_part[0] != '/' ? std::string("/")
                                                   : std::string(path_part);
  return true;
}

bool DomainMatches(std::string_view cookie_domain, std::string_view host) {
  std::string domain = ToLowerASCII(cookie_domain);
  if (domain.empty() || domain[0] != '.')
    return domain == host;
  std::string_view bare = std::string_view(domain).substr(1);
  return host == bare ||
         (host.size() > domain.size() && EndsWith(host, domain));
}

bool PathMatches(std::string_view cookie_path, std::string_view request_path) {
  if (!StartsWith(request_path, cookie_path))
    return false;
  return request_path.size() == cookie_path.size() ||
         cookie_path.back() == '/' || request_path[cookie_path.size()] == '/';
}

}  // namespace

CookieManager::ListenerRegistration::ListenerRegistration(
    CookieManager* manager,
    uint64_t id,
    OnceClosure on_disconnect)
    : manager_(manager), id_(id), on_disconnect_(std::move(on_disconnect)) {}

CookieManager::ListenerRegistration::~ListenerRegistration() {
  if (manager_)
    manager_->RemoveListener(id_);
}

void CookieManager::ListenerRegistration::Disconnect() {
  manager_ = nullptr;
  if (!on_disconnect_)
    return;
  if (!SequencedTaskRunner::HasCurrentDefault()) {
    // Nothing can deliver the disconnect: the handler is dropped, as the
    // pipe's would be with its sequence gone.
    on_disconnect_ = OnceClosure();
    return;
  }
  SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(&ListenerRegistration::RunDisconnectHandler,
                          weak_factory_.GetWeakPtr()));
}

void CookieManager::ListenerRegistration::RunDisconnectHandler() {
  if (on_disconnect_)
    std::move(on_disconnect_).Run();
}

CookieManager::CookieManager() = default;

CookieManager::~CookieManager() {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  std::map<uint64_t, ListenerRegistration*> registrations;
  registrations.swap(registrations_);
  listeners_.clear();
  for (auto& [id, registration] : registrations)
    registration->Disconnect();
}

bool CookieManager::SetCanonicalCookie(CanonicalCookie cookie) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  if ((cookie.name.empty() && cookie.value.empty()) || cookie.domain.empty() ||
      cookie.path.empty() || cookie.path[0] != '/' ||
      !IsValidCookieText(cookie.name) || !IsValidCookieText(cookie.value) ||
      !IsValidCookieText(cookie.domain) || !IsValidCookieText(cookie.path) ||
      cookie.name.find('=') != std::string::npos) {
    return false;
  }
  cookie.domain = ToLowerASCII(cookie.domain);
  CookieKey key{cookie.domain, cookie.path, cookie.name};
  auto it = cookies_.find(key);
  if (it != cookies_.end()) {
    CookieChangeInfo removed{it->second, CookieChangeCause::kOverwrite};
    it->second = cookie;
    Notify(removed);
  } else {
    cookies_.emplace(std::move(key), cookie);
  }
  Notify(CookieChangeInfo{std::move(cookie), CookieChangeCause::kInserted});
  return true;
}

bool CookieManager::DeleteCanonicalCookie(const CanonicalCookie& cookie) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  auto it = cookies_.find(
      CookieKey{ToLowerASCII(cookie.domain), cookie.path, cookie.name});
  if (it == cookies_.end())
    return false;
  CookieChangeInfo change{std::move(it->second), CookieChangeCause::kExplicit};
  cookies_.erase(it);
  Notify(change);
  return true;
}

std::vector<CanonicalCookie> CookieManager::GetAllCookies() const {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  std::vector<CanonicalCookie> result;
  result.reserve(cookies_.size());
  for (const auto& [key, cookie] : cookies_)
    result.push_back(cookie);
  return result;
}

std::unique_ptr<CookieManager::ListenerRegistration>
CookieManager::AddGlobalChangeListener(CookieChangeListener* listener,
                                       OnceClosure on_disconnect) {
  return AddListener(listener, std::nullopt, std::move(on_disconnect));
}

std::unique_ptr<CookieManager::ListenerRegistration>
CookieManager::AddCookieChangeListener(std::string_view url,
                                       std::optional<std::string> name,
                                       CookieChangeListener* listener,
                                       OnceClosure on_disconnect) {
  Filter filter;
  if (!SplitUrl(url, &filter.host, &filter.path))
    return nullptr;
  filter.name = std::move(name);
  return AddListener(listener, std::move(filter), std::move(on_disconnect));
}

std::unique_ptr<CookieManager::ListenerRegistration> CookieManager::AddListener(
    CookieChangeListener* listener,
    std::optional<Filter> filter,
    OnceClosure on_disconnect) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  CHECK(listener);
  uint64_t id = next_listener_id_++;
  listeners_.emplace(id, Listener{listener, std::move(filter)});
  auto registration = std::unique_ptr<ListenerRegistration>(
      new ListenerRegistration(this, id, std::move(on_disconnect)));
  registrations_.emplace(id, registration.get());
  return registration;
}

void CookieManager::RemoveListener(uint64_t id) {
  listeners_.erase(id);
  registrations_.erase(id);
}

void CookieManager::Notify(const CookieChangeInfo& change) {
  // Listeners may add or remove registrations, or reset the whole network
  // context, while they run: walk the ids that existed at the start and look
  // each one up again.
  std::vector<uint64_t> ids;
  ids.reserve(listeners_.size());
  for (const auto& [id, listener] : listeners_)
    ids.push_back(id);
  WeakPtr<CookieManager> alive = weak_factory_.GetWeakPtr();
  for (uint64_t id : ids) {
    auto it = listeners_.find(id);
    if (it == listeners_.end())
      continue;
    if (it->second.filter && !Matches(*it->second.filter, change.cookie))
      continue;
    it->second.listener->OnCookieChange(change);
    if (!alive)
      return;
  }
}

// static
bool CookieManager::Matches(const Filter& filter,
                            const CanonicalCookie& cookie) {
  if (filter.name && *filter.name != cookie.name)
    return false;
  return DomainMatches(cookie.domain, filter.host) &&
         PathMatches(cookie.path, filter.path);
}

}  // namespace engine

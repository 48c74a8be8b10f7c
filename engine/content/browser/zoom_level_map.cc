// The zoom levels of a storage partition's pages.
#include "engine/content/browser/zoom_level_map.h"

#include <cmath>

#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents.h"

namespace engine {

// Keeps zoom levels in a map by host, one by scheme and host, and one by main frame, with a
// default behind them. GetZoomLevelForWebContents tries the frame's temporary level, then looks up
// the committed URL under the key this function makes. Hosts given to the setters are stored as
// they come, so they must have the same form to be found. A setter changes the state first and
// notifies last, so a callback that asks the map again gets the new level.
std::string ZoomHostOfUrl(const CanonicalUrl& url) {
  std::string_view host = url.host();
  if (host.empty())
    return url.spec();
  // The size check keeps a host that is only "." from becoming empty. Just one dot goes:
  // "a.test.." becomes "a.test.".
  if (host.size() > 1 && host.back() == '.')
    host.remove_suffix(1);
  return std::string(host);
}

ZoomLevelMap::ZoomLevelMap() = default;
ZoomLevelMap::~ZoomLevelMap() = default;

void ZoomLevelMap::SetDefaultZoomLevel(double level) {
  // The comparison is exact, so a nearly equal default is still taken and announced. Host entries
  // stay as they are, even one that equals the new default.
  if (!std::isfinite(level) || level == default_level_)
    return;
  default_level_ = level;
  Notify({ChangeMode::kDefault, {}, {}, level});
}

double ZoomLevelMap::GetZoomLevelForHost(std::string_view host) const {
  auto it = host_levels_.find(host);
  return it == host_levels_.end() ? default_level_ : it->second;
}

double ZoomLevelMap::GetZoomLevelForHostAndScheme(std::string_view scheme,
                                                  std::string_view host) const {
  auto scheme_it = scheme_host_levels_.find(scheme);
  // A known scheme without this host falls through to the host's level too.
  if (scheme_it != scheme_host_levels_.end()) {
    auto it = scheme_it->second.find(host);
    if (it != scheme_it->second.end())
      return it->second;
  }
  return GetZoomLevelForHost(host);
}

bool ZoomLevelMap::HasZoomLevel(std::string_view scheme,
                                std::string_view host) const {
  auto scheme_it = scheme_host_levels_.find(scheme);
  if (scheme_it != scheme_host_levels_.end() &&
      scheme_it->second.find(host) != scheme_it->second.end()) {
    return true;
  }
  return host_levels_.find(host) != host_levels_.end();
}

void ZoomLevelMap::SetZoomLevelForHost(std::string_view host, double level) {
  if (!std::isfinite(level))
    return;
  // With a default of 0.5, a level of 0.5004 drops the entry: lookups then give 0.5, while the
  // change still carries 0.5004.
  if (ZoomValuesEqual(level, default_level_)) {
    if (auto it = host_levels_.find(host); it != host_levels_.end())
      host_levels_.erase(it);
  } else {
    host_levels_.insert_or_assign(std::string(host), level);
  }
  Notify({ChangeMode::kHost, std::string(host), {}, level});
}

void ZoomLevelMap::SetZoomLevelForHostAndScheme(std::string_view scheme,
                                                std::string_view host,
                                                double level) {
  if (!std::isfinite(level))
    return;
  // Unlike the per-host setter, this keeps a level equal to the default, which then goes on hiding
  // the host's own level for this scheme.
  auto& hosts = scheme_host_levels_[std::string(scheme)];
  hosts.insert_or_assign(std::string(host), level);
  Notify({ChangeMode::kSchemeAndHost, std::string(host), std::string(scheme),
          level});
}

std::vector<ZoomLevelMap::Change> ZoomLevelMap::GetAllZoomLevels() const {
  std::vector<Change> all;
  for (const auto& [host, level] : host_levels_)
    all.push_back({ChangeMode::kHost, host, {}, level});
  return all;
}

bool ZoomLevelMap::UsesTemporaryZoomLevel(ZoomFrameId frame) const {
  return temporary_levels_.count(frame) != 0;
}

double ZoomLevelMap::GetTemporaryZoomLevel(ZoomFrameId frame) const {
  auto it = temporary_levels_.find(frame);
  // Falls back to the default, not to the level of the host the frame shows.
  return it == temporary_levels_.end() ? default_level_ : it->second;
}

void ZoomLevelMap::SetTemporaryZoomLevel(ZoomFrameId frame, double level) {
  if (!std::isfinite(level))
    return;
  temporary_levels_[frame] = level;
  // The change does not name the frame, so a listener has to look its own level up again.
  Notify({ChangeMode::kTemporary, {}, {}, level});
}

void ZoomLevelMap::ClearTemporaryZoomLevel(ZoomFrameId frame) {
  auto it = temporary_levels_.find(frame);
  if (it == temporary_levels_.end())
    return;
  temporary_levels_.erase(it);
  // The page goes back to its URL's level, which may differ from the default carried here.
  Notify({ChangeMode::kTemporary, {}, {}, default_level_});
}

// static
ZoomFrameId ZoomLevelMap::MainFrameIdOf(const WebContents* contents) {
  RenderFrameHost* frame = contents ? contents->GetPrimaryMainFrame() : nullptr;
  if (!frame)
    return {};
  return {frame->GetProcessId(), frame->GetRoutingId()};
}

double ZoomLevelMap::GetZoomLevelForWebContents(
    const WebContents* contents) const {
  // Checked before the temporary levels, because MainFrameIdOf gives {0, 0} without a page and an
  // entry under that id would match.
  if (!contents || !contents->GetPrimaryMainFrame())
    return default_level_;
  const ZoomFrameId frame = MainFrameIdOf(contents);
  if (auto it = temporary_levels_.find(frame); it != temporary_levels_.end())
    return it->second;
  const CanonicalUrl& url = contents->GetLastCommittedUrl();
  return GetZoomLevelForHostAndScheme(url.scheme(), ZoomHostOfUrl(url));
}

void ZoomLevelMap::RefreshErrorPageZoom(WebContents* contents) {
  // Sends to this contents alone; no level changed, so the callbacks are not run.
  if (contents)
    contents->SendPageZoomLevel();
}

CallbackListSubscription ZoomLevelMap::AddZoomLevelChangedCallback(
    ChangedCallback callback) {
  return callbacks_.Add(std::move(callback));
}

void ZoomLevelMap::Notify(Change change) {
  callbacks_.Notify(change);
}

}  // namespace engine

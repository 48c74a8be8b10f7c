// The zoom state of a page.
#include "browser/zoom_controller.h"

#include <cmath>
#include <memory>
#include <string>

#include "engine/base/bind.h"
#include "engine/content/browser/navigation_entry.h"
#include "engine/content/browser/navigation_handle.h"
#include "engine/content/browser/navigation_history.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/storage_partition.h"
#include "engine/content/browser/web_contents.h"

namespace vornelle {

namespace {
const int kZoomControllerKey = 0;

engine::ZoomLevelMap* MapOf(const engine::WebContents* contents) {
  engine::StoragePartition* partition =
      contents ? contents->storage_partition() : nullptr;
  return partition ? partition->GetZoomLevelMap() : nullptr;
}

const engine::NavigationEntry* LastCommittedEntry(
    engine::WebContents* contents) {
  return contents ? contents->GetNavigationHistory().GetLastCommittedEntry()
                  : nullptr;
}

}  // namespace

// static
ZoomController* ZoomController::Attach(engine::WebContents* contents) {
  if (ZoomController* existing = FromWebContents(contents))
    return existing;
  auto* controller = new ZoomController(contents);
  contents->SetUserData(&kZoomControllerKey,
                        std::unique_ptr<ZoomController>(controller));
  return controller;
}

// static
ZoomController* ZoomController::FromWebContents(
    const engine::WebContents* contents) {
  return contents ? static_cast<ZoomController*>(
                        contents->GetUserData(&kZoomControllerKey))
                  : nullptr;
}

ZoomController::ZoomController(engine::WebContents* contents)
    : contents_(contents) {
  contents_->AddWatcher(this);
  if (engine::ZoomLevelMap* zoom_map = MapOf(contents_)) {
    zoom_level_map_ = zoom_map->GetWeakPtr();
    own_level_ = zoom_map->GetDefaultZoomLevel();
  }
  Subscribe();
  HandleZoomLevelMapChanged(std::string());
}

ZoomController::~ZoomController() {
  for (ZoomObserver& observer : observers_)
    observer.OnZoomControllerDestroyed(this);
  embedder_controller_ = nullptr;
  if (contents_)
    contents_->RemoveWatcher(this);
}

void ZoomController::Subscribe() {
  change_subscription_ = engine::CallbackListSubscription();
  if (engine::ZoomLevelMap* zoom_map = map()) {
    change_subscription_ =
        zoom_map->AddZoomLevelChangedCallback(engine::BindRepeating(
            &ZoomController::OnZoomLevelMapChanged, engine::Unretained(this)));
  }
}

void ZoomController::OnZoomLevelMapReplaced() {
  engine::ZoomLevelMap* current = MapOf(contents_);
  if (current == map())
    return;
  zoom_level_map_ =
      current ? current->GetWeakPtr() : engine::WeakPtr<engine::ZoomLevelMap>();
  Subscribe();
}

engine::ZoomFrameId ZoomController::MainFrameId() const {
  return engine::ZoomLevelMap::MainFrameIdOf(contents_);
}

double ZoomController::GetEngineZoomLevel() const {
  engine::ZoomLevelMap* zoom_map = map();
  if (!zoom_map)
    return own_level_;
  return zoom_map->GetZoomLevelForWebContents(contents_);
}

double ZoomController::GetZoomLevel() const {
  return mode_ == Mode::kManual ? own_level_ : GetEngineZoomLevel();
}

void ZoomController::AddObserver(ZoomObserver* observer) {
  observers_.AddObserver(observer);
}

void ZoomController::RemoveObserver(ZoomObserver* observer) {
  observers_.RemoveObserver(observer);
}

void ZoomController::SetEmbedderZoomController(ZoomController* embedder) {
  embedder_controller_ =
      embedder ? embedder->GetWeakPtr() : engine::WeakPtr<ZoomController>();
}

void ZoomController::NotifyObservers(const ZoomChangeEvent& event) {
  for (ZoomObserver& observer : observers_)
    observer.OnZoomChanged(event);
}

bool ZoomController::SetZoomLevel(double level) {
  if (!std::isfinite(level) || !contents_)
    return false;
  const engine::NavigationEntry* entry = LastCommittedEntry(contents_);
  if (mode_ == Mode::kDisabled)
    return false;
  auto* main_frame = static_cast<engine::RenderFrameHostImpl*>(
      contents_->GetPrimaryMainFrame());
  if (!main_frame || !main_frame->IsRenderFrameLive())
    return false;

  if (mode_ == Mode::kManual) {
    if (engine::ZoomValuesEqual(level, own_level_))
      return true;
    const double old_level = own_level_;
    own_level_ = level;
    NotifyObservers({contents_, old_level, level, true, Mode::kManual});
    return true;
  }

  engine::ZoomLevelMap* zoom_map = map();
  if (!zoom_map)
    return false;
  const double old_level = GetEngineZoomLevel();
  pending_event_ = ZoomChangeEvent{contents_, old_level, level, false, mode_};
  const engine::ZoomFrameId frame = MainFrameId();
  if (mode_ == Mode::kIsolated || zoom_map->UsesTemporaryZoomLevel(frame)) {
    // The map's callback (a temporary change has no host) delivers the
    // pending event: one event, saying the level is the frame's own.
    pending_event_->temporary = true;
    zoom_map->SetTemporaryZoomLevel(frame, level);
    return true;
  }
  if (!entry) {
    pending_event_.reset();
    return false;
  }
  zoom_map->SetZoomLevelForHost(engine::ZoomHostOfUrl(entry->url()), level);
  return true;
}

void ZoomController::SetTemporaryZoomLevel(double level) {
  engine::ZoomLevelMap* zoom_map = map();
  if (!std::isfinite(level) || !zoom_map || !contents_ ||
      !contents_->GetPrimaryMainFrame()) {
    return;
  }
  // The old level is the engine's current one (the own level only tells
  // the page's level in kManual).
  const double old_level = GetZoomLevel();
  pending_event_ = ZoomChangeEvent{contents_, old_level, level, true, mode_};
  zoom_map->SetTemporaryZoomLevel(MainFrameId(), level);
}

void ZoomController::OnZoomLevelMapChanged(
    const engine::ZoomLevelMap::Change& change) {
  HandleZoomLevelMapChanged(
      change.mode == engine::ZoomLevelMap::ChangeMode::kHost ||
              change.mode == engine::ZoomLevelMap::ChangeMode::kSchemeAndHost
          ? change.host
          : std::string());
}

void ZoomController::HandleZoomLevelMapChanged(const std::string& host) {
  if (!host.empty()) {
    const engine::NavigationEntry* entry = LastCommittedEntry(contents_);
    if (!entry || engine::ZoomHostOfUrl(entry->url()) != host)
      return;
  }
  if (pending_event_) {
    ZoomChangeEvent event = *pending_event_;
    pending_event_.reset();
    NotifyObservers(event);
    return;
  }
  const double current = GetZoomLevel();
  NotifyObservers({contents_, current, current, false, mode_});
}

void ZoomController::SetZoomMode(Mode new_mode) {
  if (new_mode == mode_ || !contents_)
    return;
  engine::ZoomLevelMap* zoom_map = map();
  const double current = GetZoomLevel();
  pending_event_ =
      ZoomChangeEvent{contents_, current, current, false, new_mode};
  const engine::ZoomFrameId frame = MainFrameId();
  const Mode old_mode = mode_;
  // The map operations below run the map's callback, which delivers the
  // pending event: the mode is the new one by then.
  mode_ = new_mode;
  const auto deliver_now = [this] {
    if (!pending_event_)
      return;
    ZoomChangeEvent event = *pending_event_;
    pending_event_.reset();
    NotifyObservers(event);
  };
  if (!zoom_map) {
    deliver_now();
    return;
  }
  switch (new_mode) {
    case Mode::kDefault: {
      const engine::NavigationEntry* entry = LastCommittedEntry(contents_);
      if (entry) {
        const std::string host = engine::ZoomHostOfUrl(entry->url());
        const std::string scheme(entry->url().scheme());
        if (zoom_map->HasZoomLevel(scheme, host)) {
          const double level =
              zoom_map->GetZoomLevelForHostAndScheme(scheme, host);
          pending_event_->new_zoom_level = level;
          zoom_map->SetTemporaryZoomLevel(frame, level);
        } else {
          zoom_map->SetZoomLevelForHost(host, current);
        }
      }
      zoom_map->ClearTemporaryZoomLevel(frame);
      break;
    }
    case Mode::kIsolated:
      if (old_mode != Mode::kDisabled)
        zoom_map->SetTemporaryZoomLevel(frame, current);
      else
        deliver_now();
      break;
    case Mode::kManual:
      // The controller keeps the level the page has now (from kDisabled
      // too: an older own level is no level the page shows).
      own_level_ = current;
      if (old_mode != Mode::kDisabled) {
        zoom_map->SetTemporaryZoomLevel(frame, zoom_map->GetDefaultZoomLevel());
      } else {
        deliver_now();
      }
      break;
    case Mode::kDisabled: {
      const double level = zoom_map->GetDefaultZoomLevel();
      pending_event_->new_zoom_level = level;
      zoom_map->SetTemporaryZoomLevel(frame, level);
      break;
    }
  }
  // Nothing reported it (no map change came back): report it now.
  deliver_now();
}

void ZoomController::ResetZoomModeOnNavigation(
    const engine::CanonicalUrl& url) {
  if (mode_ != Mode::kIsolated && mode_ != Mode::kManual)
    return;
  engine::ZoomLevelMap* zoom_map = map();
  if (!zoom_map) {
    mode_ = Mode::kDefault;
    return;
  }
  own_level_ = zoom_map->GetDefaultZoomLevel();
  const double old_level = GetEngineZoomLevel();
  const double new_level = zoom_map->GetZoomLevelForHostAndScheme(
      url.scheme(), engine::ZoomHostOfUrl(url));
  mode_ = Mode::kDefault;
  pending_event_ =
      ZoomChangeEvent{contents_, old_level, new_level, false, Mode::kDefault};
  zoom_map->ClearTemporaryZoomLevel(MainFrameId());
}

void ZoomController::ApplyDefaultZoomFactorOnNavigation(
    const engine::CanonicalUrl& url) {
  if (engine::ZoomValuesEqual(default_zoom_factor_, kUnsetZoomFactor))
    return;
  engine::ZoomLevelMap* zoom_map = map();
  if (!zoom_map)
    return;
  if (ZoomController* embedder = embedder_controller_.get()) {
    engine::ZoomLevelMap* embedder_map = embedder->map();
    if (embedder_map &&
        embedder_map->UsesTemporaryZoomLevel(embedder->MainFrameId())) {
      SetTemporaryZoomLevel(embedder->GetZoomLevel());
      return;
    }
  }
  const std::string host = engine::ZoomHostOfUrl(url);
  const std::string scheme(url.scheme());
  double target = engine::ZoomFactorToLevel(default_zoom_factor_);
  if (zoom_map->HasZoomLevel(scheme, host))
    target = zoom_map->GetZoomLevelForHostAndScheme(scheme, host);
  if (!engine::ZoomValuesEqual(target, GetZoomLevel()))
    SetZoomLevel(target);
}

void ZoomController::DidFinishNavigation(engine::NavigationHandle* navigation) {
  if (!navigation->HasCommitted() || !navigation->IsInMainFrame() ||
      navigation->GetWebContents() != contents_) {
    return;
  }
  if (navigation->GetNetErrorCode() != 0) {
    if (engine::ZoomLevelMap* zoom_map = map())
      zoom_map->RefreshErrorPageZoom(contents_);
  }
  if (navigation->IsSameDocument())
    return;
  engine::WeakPtr<ZoomController> weak = GetWeakPtr();
  ResetZoomModeOnNavigation(navigation->GetUrl());
  if (!weak)
    return;
  ApplyDefaultZoomFactorOnNavigation(navigation->GetUrl());
  if (!weak)
    return;
  HandleZoomLevelMapChanged(std::string());
}

void ZoomController::WebContentsDestroyed() {
  for (ZoomObserver& observer : observers_)
    observer.OnZoomControllerDestroyed(this);
  embedder_controller_ = nullptr;
  change_subscription_ = engine::CallbackListSubscription();
  // The main frame's own level goes with the page.
  if (engine::ZoomLevelMap* zoom_map = map())
    zoom_map->ClearTemporaryZoomLevel(MainFrameId());
  if (contents_)
    contents_->RemoveWatcher(this);
  contents_ = nullptr;
}

}  // namespace vornelle

// The guest manager of web views.
#include "browser/web_view_manager.h"

#include <algorithm>

#include "browser/embedder_browser_context.h"
#include "engine/content/browser/web_contents.h"

namespace vornelle {

WebViewManager::WebViewManager() = default;
WebViewManager::~WebViewManager() = default;

// Binary search, so it relies on entries_ staying sorted by id; with ids 3 and 7, asking for 5
// gives the entry of 7 and asking for 8 gives end(). Callers must therefore test both for end()
// and for an equal id.
std::vector<WebViewManager::Entry>::iterator WebViewManager::LowerBound(
    int32_t instance_id) {
  return std::lower_bound(entries_.begin(), entries_.end(), instance_id,
                          [](const Entry& entry, int32_t id) {
                            return entry.instance_id < id;
                          });
}

std::vector<WebViewManager::Entry>::const_iterator WebViewManager::LowerBound(
    int32_t instance_id) const {
  return std::lower_bound(entries_.begin(), entries_.end(), instance_id,
                          [](const Entry& entry, int32_t id) {
                            return entry.instance_id < id;
                          });
}

void WebViewManager::AddGuest(int32_t instance_id,
                              engine::WebContents* embedder,
                              engine::WebContents* guest) {
  // A null contents is stored as a null weak pointer; such an entry keeps its id, but ForEachGuest
  // passes over it.
  engine::WeakPtr<engine::WebContents> weak_guest =
      guest ? guest->GetWeakPtr() : nullptr;
  engine::WeakPtr<engine::WebContents> weak_embedder =
      embedder ? embedder->GetWeakPtr() : nullptr;
  auto it = LowerBound(instance_id);
  if (it != entries_.end() && it->instance_id == instance_id) {
    it->guest = std::move(weak_guest);
    it->embedder = std::move(weak_embedder);
    return;
  }
  // Inserting at the lower bound keeps the order without a sort: 5 goes between 3 and 7.
  entries_.insert(it, Entry{instance_id, std::move(weak_guest),
                            std::move(weak_embedder)});
}

void WebViewManager::RemoveGuest(int32_t instance_id) {
  auto it = LowerBound(instance_id);
  if (it != entries_.end() && it->instance_id == instance_id)
    entries_.erase(it);
}

bool WebViewManager::ForEachGuest(const engine::WebContents* embedder,
                                  const GuestPredicate& predicate) const {
  // An entry whose embedder has gone reads null too, so without this test a null embedder would
  // match it and reach its guest.
  if (!embedder)
    return false;
  // The predicate may change the table (a guest leaving fullscreen runs
  // script): the guests are taken first.
  std::vector<engine::WeakPtr<engine::WebContents>> guests;
  for (const Entry& entry : entries_) {
    if (entry.embedder.get() == embedder && entry.guest)
      guests.push_back(entry.guest);
  }
  for (const engine::WeakPtr<engine::WebContents>& guest : guests) {
    // Tested again because an earlier predicate call may have destroyed this guest; one that was
    // merely removed from the table is still visited.
    if (guest && predicate(guest.get()))
      return true;
  }
  return false;
}

engine::WebContents* WebViewManager::GetGuestForTest(
    int32_t instance_id) const {
  auto it = LowerBound(instance_id);
  if (it == entries_.end() || it->instance_id != instance_id)
    return nullptr;
  return it->guest.get();
}

WebViewManager* GetGuestManagerOfContents(
    const engine::WebContents* contents) {
  if (!contents)
    return nullptr;
  for (EmbedderBrowserContext* context : EmbedderBrowserContext::GetAll()) {
    // Contents and context are matched by storage partition, so a contents in a partition that is
    // no context's default gets null.
    if (context->GetDefaultStoragePartition() == contents->storage_partition())
      return context->GetWebViewManager();
  }
  return nullptr;
}

}  // namespace vornelle

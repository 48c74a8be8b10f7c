// WebViewManager: the guest manager of the web views embedded in the pages of
// one browser context. It records which guest contents belongs to which
// embedder contents, under the guest instance id the script library hands
// out, so that what happens to an embedder (leaving page fullscreen) can
// reach its guests.
//
// The manager does not watch the contents it records: the script library
// removes an entry before its guest or embedder goes (the guarded pointers
// read null for a contents that went first). Ownership: the browser context
// creates it on first request and owns it. Threading: UI thread.
#ifndef BROWSER_WEB_VIEW_MANAGER_H_
#define BROWSER_WEB_VIEW_MANAGER_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/weak_ptr.h"

namespace engine {
class WebContents;
}  // namespace engine

namespace vornelle {

class WebViewManager {
 public:
  // Answers true to stop the walk.
  using GuestPredicate = std::function<bool(engine::WebContents* guest)>;

  WebViewManager();
  WebViewManager(const WebViewManager&) = delete;
  WebViewManager& operator=(const WebViewManager&) = delete;
  ~WebViewManager();

  // Records `guest` as embedded in `embedder` under `instance_id`; an entry
  // with that id already there gets both contents replaced.
  void AddGuest(int32_t instance_id,
                engine::WebContents* embedder,
                engine::WebContents* guest);
  // Forgets the entry of `instance_id`; nothing when there is none.
  void RemoveGuest(int32_t instance_id);
  // Calls `predicate` with every live guest of `embedder`, by increasing
  // instance id, until one answers true; whether one did.
  bool ForEachGuest(const engine::WebContents* embedder,
                    const GuestPredicate& predicate) const;

  // The number of entries (tests).
  size_t size() const { return entries_.size(); }
  // The guest recorded under `instance_id`, or null (tests).
  engine::WebContents* GetGuestForTest(int32_t instance_id) const;

 private:
  struct Entry {
    int32_t instance_id;
    engine::WeakPtr<engine::WebContents> guest;
    engine::WeakPtr<engine::WebContents> embedder;
  };

  // The first entry whose id is not below `instance_id`.
  std::vector<Entry>::iterator LowerBound(int32_t instance_id);
  std::vector<Entry>::const_iterator LowerBound(int32_t instance_id) const;

  // Sorted by instance id, one entry per id.
  std::vector<Entry> entries_;
};

// The guest manager of the browser context `contents` lives in, or null
// (no contents, no context of the runtime's).
WebViewManager* GetGuestManagerOfContents(const engine::WebContents* contents);

}  // namespace vornelle

#endif  // BROWSER_WEB_VIEW_MANAGER_H_

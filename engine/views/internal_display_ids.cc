// The internal-display list under its lock.
#include "engine/views/internal_display_ids.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "engine/base/no_destructor.h"

namespace engine {
namespace {

// Holds the id list and its mutex in one object, created on first use and shared by both
// functions. Setting replaces the whole list and a lookup searches it linearly, each under the
// lock, so a reader sees the old list or the new one, not a mix.
struct InternalDisplays {
  std::mutex lock;
  std::vector<int64_t> ids;
};

InternalDisplays& GetInternalDisplays() {
  static NoDestructor<InternalDisplays> displays;
  return *displays;
}

}  // namespace

void SetInternalDisplayIds(std::vector<int64_t> ids) {
  InternalDisplays& displays = GetInternalDisplays();
  std::lock_guard<std::mutex> guard(displays.lock);
  displays.ids = std::move(ids);
}

bool IsInternalDisplayId(int64_t id) {
  InternalDisplays& displays = GetInternalDisplays();
  std::lock_guard<std::mutex> guard(displays.lock);
  return std::find(displays.ids.begin(), displays.ids.end(), id) !=
         displays.ids.end();
}

}  // namespace engine

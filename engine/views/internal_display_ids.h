// The process-wide list of displays built into the machine (a laptop's own
// panel), as opposed to attached ones. The screen model sets it; tests set it
// to describe the machine they pretend to be.
#ifndef ENGINE_VIEWS_INTERNAL_DISPLAY_IDS_H_
#define ENGINE_VIEWS_INTERNAL_DISPLAY_IDS_H_

#include <cstdint>
#include <vector>

namespace engine {

// Any thread; guarded by a lock.
void SetInternalDisplayIds(std::vector<int64_t> ids);
bool IsInternalDisplayId(int64_t id);

}  // namespace engine

#endif  // ENGINE_VIEWS_INTERNAL_DISPLAY_IDS_H_

// Recorded drags with preset outcomes.
#include "engine/views/drag_client.h"

namespace engine {

// Logs each drag before deciding its answer, so refused drags appear in the record too.
DragClient::DragClient() = default;
DragClient::~DragClient() = default;

int DragClient::StartDragAndDrop(const DragData& data,
                                 Widget* source,
                                 const Point& screen_location,
                                 int allowed_operations,
                                 View* source_view,
                                 DragEventSource event_source) {
  drags_.push_back({data, source, source_view, screen_location,
                    allowed_operations, event_source});
  // Each bit of the preset must be allowed, with no partial answer: preset 17 (copy and move)
  // against allowed 1 (copy) gives 1, not 17, hence kDragNone.
  if ((next_outcome_ & allowed_operations) != next_outcome_)
    return kDragNone;
  return next_outcome_;
}

}  // namespace engine

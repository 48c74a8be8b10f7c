// The walk the archive reader gives every JSON value of a header it indexes:
// the whole value read (keys and strings unescaped, numbers parsed), nesting
// counted against kArchiveHeaderMaxDepth. The streaming header check is held
// to its verdicts.
#ifndef COMMON_ARCHIVE_HEADER_JSON_WALK_H_
#define COMMON_ARCHIVE_HEADER_JSON_WALK_H_

#include <cstddef>

#include "simdjson.h"

namespace vornelle {

// Walks `value` whole; `level` counts the value itself and the containers
// around it (the root object is level 1). False for bad JSON or nesting
// beyond kArchiveHeaderMaxDepth.
bool WalkHeaderJsonValue(simdjson::ondemand::value value, size_t level);

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_HEADER_JSON_WALK_H_

// The provider that answers the runtime's path keys (and the engine's
// user-data keys) for the engine's path service.
#ifndef APP_EMBEDDER_PATHS_H_
#define APP_EMBEDDER_PATHS_H_

#include "common/embedder_path_keys.h"
#include "engine/base/native_path.h"

namespace vornelle {

// The provider (engine::PathService::ProviderFunc). Any thread. The user-data
// directory (both keys), the disk cache, the logs and the crash-dump
// directories are created when missing, and their lookup fails when that
// fails; the session-data base is the user-data directory as it is, and its
// lookup creates nothing.
bool EmbedderPathProvider(int key, engine::NativePath* result);

// Registers the provider for [PATH_START, PATH_END). Idempotent.
void RegisterEmbedderPathProvider();

}  // namespace vornelle

#endif  // APP_EMBEDDER_PATHS_H_

// What a dedicated worker's scripts may be, and importScripts' loads: a
// script fetched through the worker's own loader channel with the worker's
// thread waiting for it (the window's thread is never involved, so a page
// busy in a long script does not hold the worker up, nor the other way
// round).
//
// Threading: LoadImportedScript runs on the worker's thread; the rest on
// any.
#ifndef ENGINE_CONTENT_RENDERER_DOM_WORKER_IMPORT_H_
#define ENGINE_CONTENT_RENDERER_DOM_WORKER_IMPORT_H_

#include <cstddef>
#include <string>

#include "engine/content/common/canonical_url.h"
#include "engine/content/interfaces/subresource_loader_channel.h"
#include "engine/ipc/remote.h"

namespace engine {

// The longest worker script (or imported script) a renderer reads.
inline constexpr size_t kMaxWorkerScriptBytes = 32u << 20;

// Whether a window of `document` may run `script` in a worker: the same
// origin, or files for a file: document.
bool MayRunInWorker(const CanonicalUrl& document, const CanonicalUrl& script);

struct ImportedWorkerScript {
  // After redirects.
  std::string url;
  std::string source;
};

// Loads `url` (already resolved) for a worker of `document_url`, blocking
// the calling thread until the script's last byte. False with `failure`
// saying why when it failed, also when the wait was cut off (the loader's
// channel closed, or `cancel_fd` became readable).
bool LoadImportedScript(ipc::Remote<SubresourceLoaderChannel>* loader,
                        const CanonicalUrl& document_url,
                        const CanonicalUrl& url,
                        int cancel_fd,
                        ImportedWorkerScript* script,
                        std::string* failure);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_WORKER_IMPORT_H_

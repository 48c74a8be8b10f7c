// ProcessAccessPolicy: what each renderer process may ask the main process
// for. For now file access: a renderer reads a local file (as a document or a
// sub-resource) only inside a directory or file it was granted, and the main
// process grants a directory when it commits a file: document there. Paths
// are compared after lexical normalisation ("a/./b/../c" is "a/c"); a
// relative path is never granted or allowed.
//
// Process-wide (GetProcessAccessPolicy()); made on first use, never
// destroyed. Threading: any thread (the file loader asks on the IO thread);
// guarded by its own lock.
#ifndef ENGINE_CONTENT_BROWSER_PROCESS_ACCESS_POLICY_H_
#define ENGINE_CONTENT_BROWSER_PROCESS_ACCESS_POLICY_H_

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "engine/base/native_path.h"
#include "engine/content/common/canonical_url.h"

namespace engine {

class ProcessAccessPolicy {
 public:
  ProcessAccessPolicy() = default;
  ProcessAccessPolicy(const ProcessAccessPolicy&) = delete;
  ProcessAccessPolicy& operator=(const ProcessAccessPolicy&) = delete;

  // A process becomes known when its host is made and is forgotten (with its
  // grants) when the host goes.
  void Add(int process_id);
  void Remove(int process_id);

  // Grants reading `path` and, for a directory, everything below it.
  // Ignored for an unknown process or a relative path.
  void GrantReadFile(int process_id, const NativePath& path);
  bool CanReadFile(int process_id, const NativePath& path) const;
  // Whether the process may load `url` as a sub-resource or ask to navigate
  // to it: file: URLs inside its grants; data: and about:blank always;
  // http(s) always (the network decides); nothing else.
  bool CanRequestUrl(int process_id, const CanonicalUrl& url) const;

 private:
  mutable std::mutex lock_;
  std::map<int, std::set<std::string>> grants_;
};

ProcessAccessPolicy& GetProcessAccessPolicy();

// `path` with "." and ".." steps and repeated slashes removed; "" for a
// relative path.
std::string NormalizeAbsolutePath(const std::string& path);

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_PROCESS_ACCESS_POLICY_H_

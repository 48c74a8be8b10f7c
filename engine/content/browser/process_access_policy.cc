// Renderer file grants.
#include "engine/content/browser/process_access_policy.h"

#include <vector>

#include "engine/base/no_destructor.h"
#include "engine/net/service/local_url_loader_factories.h"

namespace engine {

// Decides from a table of granted paths per process what a renderer may read or request. Paths
// pass through the same lexical normalisation when granted and when asked about, so the two can be
// compared as plain strings. Grants stick only to a process that was added before. URLs are judged
// by scheme, and file: URLs end in the same file check.
std::string NormalizeAbsolutePath(const std::string& path) {
  if (path.empty() || path[0] != '/')
    return "";
  std::vector<std::string> steps;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos)
      end = path.size();
    std::string step = path.substr(at, end - at);
    if (step == "..") {
      // ".." at the root stays at the root: "/a/../../b" becomes "/b".
      if (!steps.empty())
        steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(std::move(step));
    }
    at = end + 1;
  }
  std::string normal;
  for (const std::string& step : steps)
    normal += "/" + step;
  return normal.empty() ? "/" : normal;
}

void ProcessAccessPolicy::Add(int process_id) {
  std::lock_guard<std::mutex> hold(lock_);
  // Makes an empty set for a new id and leaves the grants of a known one as they are.
  grants_[process_id];
}

void ProcessAccessPolicy::Remove(int process_id) {
  std::lock_guard<std::mutex> hold(lock_);
  grants_.erase(process_id);
}

void ProcessAccessPolicy::GrantReadFile(int process_id,
                                        const NativePath& path) {
  std::string normal = NormalizeAbsolutePath(path.value());
  if (normal.empty())
    return;
  std::lock_guard<std::mutex> hold(lock_);
  auto it = grants_.find(process_id);
  if (it != grants_.end())
    it->second.insert(normal);
}

bool ProcessAccessPolicy::CanReadFile(int process_id,
                                      const NativePath& path) const {
  std::string normal = NormalizeAbsolutePath(path.value());
  if (normal.empty())
    return false;
  std::lock_guard<std::mutex> hold(lock_);
  auto it = grants_.find(process_id);
  if (it == grants_.end())
    return false;
  for (const std::string& grant : it->second) {
    if (normal == grant)
      return true;
    // The prefix must end at a step boundary: a grant of "/a/b" covers "/a/b/c" but not "/a/bc".
    // "/" needs its own case, as it already ends in the slash.
    if (normal.size() > grant.size() && normal.compare(0, grant.size(), grant) == 0 &&
        (grant == "/" || normal[grant.size()] == '/')) {
      return true;
    }
  }
  return false;
}

bool ProcessAccessPolicy::CanRequestUrl(int process_id,
                                        const CanonicalUrl& url) const {
  if (!url.is_valid())
    return false;
  if (url.SchemeIs("data") || url.SchemeIsHttpOrHttps())
    return true;
  if (url.SchemeIs("about"))
    return url.path() == "blank";
  if (url.SchemeIs("file")) {
    std::optional<NativePath> path = FilePathFromFileUrl(url);
    // CanReadFile takes lock_ itself, and a std::mutex cannot be locked twice by one thread, so it
    // must not be held here.
    return path && CanReadFile(process_id, *path);
  }
  return false;
}

ProcessAccessPolicy& GetProcessAccessPolicy() {
  static NoDestructor<ProcessAccessPolicy> policy;
  return *policy;
}

}  // namespace engine

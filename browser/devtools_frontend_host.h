// DevToolsFrontendHost: the host of a page's developer tools. For now it is
// the least a web contents object needs of it: it owns the page's engine
// contents (the tools' front end, which it will also own, comes later), and
// can give the contents up without destroying it (and still inspects it).
// Each host is a debugging target with an id of its own (32 upper-case
// hexadecimal digits, unique in the process), by which the target's page is
// found.
//
// Ownership: owned by the web contents object. Threading: UI thread.
#ifndef BROWSER_DEVTOOLS_FRONTEND_HOST_H_
#define BROWSER_DEVTOOLS_FRONTEND_HOST_H_

#include <memory>
#include <string>

#include "engine/base/weak_ptr.h"

namespace engine {
class WebContents;
}  // namespace engine

namespace vornelle {

class DevToolsFrontendHost {
 public:
  // Takes `inspected` (not null).
  explicit DevToolsFrontendHost(std::unique_ptr<engine::WebContents> inspected);
  DevToolsFrontendHost(const DevToolsFrontendHost&) = delete;
  DevToolsFrontendHost& operator=(const DevToolsFrontendHost&) = delete;
  // Destroys the inspected contents it still owns.
  ~DevToolsFrontendHost();

  // The host of the target `id`, or null.
  static DevToolsFrontendHost* FromTargetId(const std::string& id);

  const std::string& target_id() const { return target_id_; }

  // The page the tools inspect, whether the host still owns it or gave it up
  // (an attached guest's page belongs to its embedder); null once it is gone.
  engine::WebContents* inspected_contents() const;
  // Gives the inspected contents up (the caller keeps or ends it); the host
  // still inspects it.
  std::unique_ptr<engine::WebContents> ReleaseInspectedContents();

 private:
  std::unique_ptr<engine::WebContents> inspected_;
  engine::WeakPtr<engine::WebContents> inspected_weak_;
  const std::string target_id_;
};

}  // namespace vornelle

#endif  // BROWSER_DEVTOOLS_FRONTEND_HOST_H_

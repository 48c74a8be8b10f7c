// The developer tools' host: ownership of the inspected page.
#include "browser/devtools_frontend_host.h"

#include <utility>

#include "engine/base/check.h"
#include "engine/content/browser/web_contents.h"

namespace vornelle {

DevToolsFrontendHost::DevToolsFrontendHost(
    std::unique_ptr<engine::WebContents> inspected)
    : inspected_(std::move(inspected)) {
  CHECK(inspected_);
}

DevToolsFrontendHost::~DevToolsFrontendHost() = default;

std::unique_ptr<engine::WebContents>
DevToolsFrontendHost::ReleaseInspectedContents() {
  return std::move(inspected_);
}

}  // namespace vornelle

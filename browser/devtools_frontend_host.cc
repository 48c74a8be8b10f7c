// The developer tools' host: ownership of the inspected page.
#include "browser/devtools_frontend_host.h"

#include <cstdint>
#include <map>
#include <random>
#include <utility>

#include "engine/base/check.h"
#include "engine/content/browser/web_contents.h"

namespace vornelle {

namespace {

// UI thread only.
std::map<std::string, DevToolsFrontendHost*>& Targets() {
  // Never deleted, so no destructor runs for the map at process exit.
  static auto* targets = new std::map<std::string, DevToolsFrontendHost*>();
  return *targets;
}

// Two 64-bit draws give 16 digits each, lowest four bits first: a draw ending in 0x2F starts with
// "F", then "2". An id held by a living host is drawn again.
std::string NewTargetId() {
  static std::mt19937_64 generator{std::random_device{}()};
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (;;) {
    std::string id;
    for (int half = 0; half < 2; ++half) {
      uint64_t bits = generator();
      for (int i = 0; i < 16; ++i, bits >>= 4)
        id.push_back(kDigits[bits & 0xF]);
    }
    if (!Targets().contains(id))
      return id;
  }
}

}  // namespace

// static
DevToolsFrontendHost* DevToolsFrontendHost::FromTargetId(
    const std::string& id) {
  auto it = Targets().find(id);
  return it == Targets().end() ? nullptr : it->second;
}

DevToolsFrontendHost::DevToolsFrontendHost(
    std::unique_ptr<engine::WebContents> inspected)
    : inspected_(std::move(inspected)), target_id_(NewTargetId()) {
  CHECK(inspected_);
  // Taken while the host still owns the contents, so inspected_contents() keeps working after
  // ReleaseInspectedContents().
  inspected_weak_ = inspected_->GetWeakPtr();
  Targets()[target_id_] = this;
}

DevToolsFrontendHost::~DevToolsFrontendHost() {
  // Runs before the members are destroyed, so FromTargetId() cannot return this host while its
  // contents are going away.
  Targets().erase(target_id_);
}

engine::WebContents* DevToolsFrontendHost::inspected_contents() const {
  return inspected_weak_.get();
}

std::unique_ptr<engine::WebContents>
DevToolsFrontendHost::ReleaseInspectedContents() {
  // Leaves inspected_ null, so a second call returns null.
  return std::move(inspected_);
}

}  // namespace vornelle

// Frame hosts and their registry by ids.
#include "engine/content/browser/render_frame_host.h"

#include <map>
#include <utility>

#include "engine/base/check.h"
#include "engine/base/no_destructor.h"

namespace engine {

namespace {

using FrameHostMap = std::map<std::pair<int32_t, int32_t>, RenderFrameHost*>;

FrameHostMap& LiveFrameHosts() {
  static NoDestructor<FrameHostMap> hosts;
  return *hosts;
}

}  // namespace

RenderFrameHost::RenderFrameHost(int32_t process_id,
                                 int32_t routing_id,
                                 WebContents* web_contents)
    : process_id_(process_id),
      routing_id_(routing_id),
      web_contents_(web_contents) {
  bool inserted =
      LiveFrameHosts().emplace(std::pair(process_id, routing_id), this).second;
  CHECK(inserted) << "two frame hosts with process id " << process_id
                  << " and routing id " << routing_id;
}

RenderFrameHost::~RenderFrameHost() {
  LiveFrameHosts().erase(std::pair(process_id_, routing_id_));
}

RenderFrameHost* FindFrameHostByRoutingId(int32_t process_id,
                                          int32_t routing_id) {
  auto it = LiveFrameHosts().find(std::pair(process_id, routing_id));
  return it == LiveFrameHosts().end() ? nullptr : it->second;
}

}  // namespace engine

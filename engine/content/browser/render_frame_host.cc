// Frame hosts and their registry by ids.
#include "engine/content/browser/render_frame_host.h"

#include <sys/random.h>

#include <map>
#include <utility>

#include "engine/base/check.h"
#include "engine/base/no_destructor.h"

namespace engine {

namespace {

using FrameHostMap = std::map<std::pair<int32_t, int32_t>, RenderFrameHost*>;

// Built on first use and, being a NoDestructor, not destroyed at exit, so a host that goes late
// can still erase itself. The map doesn't own the hosts it points to.
FrameHostMap& LiveFrameHosts() {
  static NoDestructor<FrameHostMap> hosts;
  return *hosts;
}

using FrameTokenMap = std::map<GlobalFrameToken, RenderFrameHost*>;

FrameTokenMap& LiveFrameTokens() {
  static NoDestructor<FrameTokenMap> tokens;
  return *tokens;
}

GlobalFrameToken MakeToken(int32_t process_id) {
  GlobalFrameToken token;
  token.process_id = process_id;
  // Draws again while a live host holds the same token, since the token is a map key and must be
  // unique there.
  do {
    uint64_t value[2] = {0, 0};
    // getrandom of 16 bytes from the kernel's pool never comes back short.
    CHECK_EQ(getrandom(value, sizeof(value), 0), ssize_t(sizeof(value)));
    token.high = value[0];
    token.low = value[1];
  } while (LiveFrameTokens().count(token));
  return token;
}

}  // namespace

RenderFrameHost::RenderFrameHost(int32_t process_id,
                                 int32_t routing_id,
                                 WebContents* web_contents)
    : process_id_(process_id),
      routing_id_(routing_id),
      web_contents_(web_contents),
      token_(MakeToken(process_id)) {
  // emplace leaves an existing entry alone and reports false, so a second host with ids (3, 7)
  // stops at the CHECK instead of replacing the first.
  bool inserted =
      LiveFrameHosts().emplace(std::pair(process_id, routing_id), this).second;
  CHECK(inserted) << "two frame hosts with process id " << process_id
                  << " and routing id " << routing_id;
  LiveFrameTokens().emplace(token_, this);
}

// The base destructor runs last, so both lookups still find the host while a derived class's
// destructor is running.
RenderFrameHost::~RenderFrameHost() {
  LiveFrameHosts().erase(std::pair(process_id_, routing_id_));
  LiveFrameTokens().erase(token_);
}

// Uses find rather than operator[], which would insert a null host for unknown ids.
RenderFrameHost* FindFrameHostByRoutingId(int32_t process_id,
                                          int32_t routing_id) {
  auto it = LiveFrameHosts().find(std::pair(process_id, routing_id));
  return it == LiveFrameHosts().end() ? nullptr : it->second;
}

}  // namespace engine

namespace engine {

RenderFrameHost* FindFrameHostByGlobalToken(const GlobalFrameToken& token) {
  auto it = LiveFrameTokens().find(token);
  return it == LiveFrameTokens().end() ? nullptr : it->second;
}

}  // namespace engine

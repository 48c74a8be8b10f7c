/*
 * Validates and stores two network preferences of a web contents and syncs them to its renderer.
 * Each setter returns early when its own comparison finds nothing to do; otherwise it writes into
 * the contents' mutable preferences and then syncs, so the sync must come after the writes.
 */
#include "browser/web_contents_renderer_settings.h"

#include "engine/content/browser/web_contents.h"
#include "engine/content/common/renderer_preferences.h"

namespace vornelle {

PortRangeCheck CheckWebRtcUdpPortRange(uint32_t min_port, uint32_t max_port) {
  // min_port needs no upper bound here: once max_port is at most 65535, a larger minimum is above
  // it and fails the order test below.
  if (max_port > 65535 || (max_port != 0 && min_port == 0))
    return PortRangeCheck::kOutOfBounds;
  if (max_port < min_port)
    return PortRangeCheck::kUpperBelowLower;
  return PortRangeCheck::kOk;
}

void SetWebRtcIpPolicyOf(engine::WebContents* contents,
                         const std::string& name) {
  engine::RendererPreferences* preferences =
      contents->GetMutableRendererPreferences();
  if (engine::WebRtcIpPolicyToName(preferences->webrtc_ip_policy) == name)
    return;
  preferences->webrtc_ip_policy = engine::WebRtcIpPolicyFromName(name);
  contents->SyncRendererPreferences();
}

PortRangeCheck SetWebRtcUdpPortRangeOf(engine::WebContents* contents,
                                       uint32_t min_port,
                                       uint32_t max_port) {
  const PortRangeCheck check = CheckWebRtcUdpPortRange(min_port, max_port);
  if (check != PortRangeCheck::kOk)
    return check;
  engine::RendererPreferences* preferences =
      contents->GetMutableRendererPreferences();
  if (preferences->webrtc_udp_min_port == min_port &&
      preferences->webrtc_udp_max_port == max_port) {
    return check;
  }
  // The check has held both ports to 65535, so the narrowing casts lose nothing.
  preferences->webrtc_udp_min_port = static_cast<uint16_t>(min_port);
  preferences->webrtc_udp_max_port = static_cast<uint16_t>(max_port);
  contents->SyncRendererPreferences();
  return check;
}

}  // namespace vornelle

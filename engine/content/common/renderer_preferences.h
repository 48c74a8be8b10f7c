// The renderer-side settings of a web contents that are not page
// preferences: the real-time connections' network policy and UDP port range.
// The contents keeps one record and pushes it to its renderers when it
// changes (WebContents::SyncRendererPreferences).
#ifndef ENGINE_CONTENT_COMMON_RENDERER_PREFERENCES_H_
#define ENGINE_CONTENT_COMMON_RENDERER_PREFERENCES_H_

#include <cstdint>
#include <string_view>

namespace engine {

// Which network interfaces the page's real-time peer connections may use.
enum class WebRtcIpPolicy : uint32_t {
  kDefault = 0,
  kPublicAndPrivateInterfaces = 1,
  kPublicInterfaceOnly = 2,
  kDisableNonProxiedUdp = 3,
};

// The policies' names, in value order.
inline constexpr std::string_view kWebRtcIpPolicyNames[] = {
    "default",
    "publicAndPrivateInterfaces",
    "publicInterfaceOnly",
    "disableNonProxiedUdp",
};

// The name of `policy`; a value outside the four reads as the default's.
inline std::string_view WebRtcIpPolicyToName(uint32_t policy) {
  return policy < std::size(kWebRtcIpPolicyNames)
             ? kWebRtcIpPolicyNames[policy]
             : kWebRtcIpPolicyNames[0];
}

// The policy named exactly (case-sensitive) `name`; the default for any
// other text.
inline uint32_t WebRtcIpPolicyFromName(std::string_view name) {
  for (uint32_t i = 0; i < std::size(kWebRtcIpPolicyNames); ++i) {
    if (kWebRtcIpPolicyNames[i] == name)
      return i;
  }
  return static_cast<uint32_t>(WebRtcIpPolicy::kDefault);
}

struct RendererPreferences {
  uint32_t webrtc_ip_policy = 0;
  // The local UDP ports the connections may use; 0 and 0 leave it unset.
  uint16_t webrtc_udp_min_port = 0;
  uint16_t webrtc_udp_max_port = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_RENDERER_PREFERENCES_H_

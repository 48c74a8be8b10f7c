// The rules of a web contents' renderer-side settings as script changes
// them: the real-time connections' network policy and their UDP port range.
// Each pushes the renderer preferences only when the stored values change.
#ifndef BROWSER_WEB_CONTENTS_RENDERER_SETTINGS_H_
#define BROWSER_WEB_CONTENTS_RENDERER_SETTINGS_H_

#include <cstdint>
#include <string>

namespace engine {
class WebContents;
}  // namespace engine

namespace vornelle {

inline constexpr char kPortRangeBoundsError[] =
    "The port range needs maxPort of at most 65535, and a minPort above 0 "
    "unless both are 0";
inline constexpr char kPortRangeOrderError[] =
    "The port range's maxPort must not be below its minPort";

enum class PortRangeCheck {
  kOk,
  kOutOfBounds,
  kUpperBelowLower,
};

// (0, 0) unsets the range; otherwise 1 <= min <= max <= 65535.
PortRangeCheck CheckWebRtcUdpPortRange(uint32_t min_port, uint32_t max_port);

// Stores the policy `name` names (any other text: the default) and pushes,
// unless `name` is the stored policy's name.
void SetWebRtcIpPolicyOf(engine::WebContents* contents,
                         const std::string& name);
// Checks the range; when it is good and differs from the stored one, stores
// it and pushes. The check's answer (nothing changes unless kOk).
PortRangeCheck SetWebRtcUdpPortRangeOf(engine::WebContents* contents,
                                       uint32_t min_port,
                                       uint32_t max_port);

}  // namespace vornelle

#endif  // BROWSER_WEB_CONTENTS_RENDERER_SETTINGS_H_

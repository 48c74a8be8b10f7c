// The switch that names the network-log file the network service writes from
// start-up.
#ifndef ENGINE_CONTENT_COMMON_NET_LOG_SWITCHES_H_
#define ENGINE_CONTENT_COMMON_NET_LOG_SWITCHES_H_

namespace engine::switches {

// --log-net-log=PATH: write the network events of the whole session to PATH.
inline constexpr char kLogNetLog[] = "log-net-log";

}  // namespace engine::switches

#endif  // ENGINE_CONTENT_COMMON_NET_LOG_SWITCHES_H_

// NetworkConnectionTracker: whether the machine is online and over which
// connection type; the network work fills it from the network service.
#ifndef ENGINE_CONTENT_BROWSER_NETWORK_CONNECTION_TRACKER_H_
#define ENGINE_CONTENT_BROWSER_NETWORK_CONNECTION_TRACKER_H_

namespace engine {

// Empty until then. Owned by the browser-process object; UI thread.
class NetworkConnectionTracker {
 public:
  NetworkConnectionTracker() = default;
  NetworkConnectionTracker(const NetworkConnectionTracker&) = delete;
  NetworkConnectionTracker& operator=(const NetworkConnectionTracker&) = delete;
  ~NetworkConnectionTracker() = default;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_NETWORK_CONNECTION_TRACKER_H_

// NetworkQualityTracker: the network service's estimates of round-trip time and
// throughput; the network work feeds it.
#ifndef ENGINE_CONTENT_BROWSER_NETWORK_QUALITY_TRACKER_H_
#define ENGINE_CONTENT_BROWSER_NETWORK_QUALITY_TRACKER_H_

namespace engine {

// Empty until then. Owned by the browser-process object; UI thread.
class NetworkQualityTracker {
 public:
  NetworkQualityTracker() = default;
  NetworkQualityTracker(const NetworkQualityTracker&) = delete;
  NetworkQualityTracker& operator=(const NetworkQualityTracker&) = delete;
  ~NetworkQualityTracker() = default;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_NETWORK_QUALITY_TRACKER_H_

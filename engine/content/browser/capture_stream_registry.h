// CaptureStreamRegistry: the capturable media streams of the main process.
// A page registered as a capture source gets an id, handed to the page that
// asked (the requester); only that requester's frame, from the same origin,
// finds the source again with the id. Ids are unguessable (128 random bits
// as hex) and name one source each. A registration drops the streams whose
// requester or source frame has gone.
//
// Threading: UI thread. The registry lives for the process.
#ifndef ENGINE_CONTENT_BROWSER_CAPTURE_STREAM_REGISTRY_H_
#define ENGINE_CONTENT_BROWSER_CAPTURE_STREAM_REGISTRY_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace engine {

// What is captured.
struct CaptureSourceRecord {
  // 3: a web contents (the only kind registered so far).
  int32_t source_type = 3;
  // The captured page's main frame.
  int32_t render_process_id = 0;
  int32_t render_frame_routing_id = 0;
  bool share_audio = false;
};

class CaptureStreamRegistry {
 public:
  static constexpr int32_t kWebContentsSource = 3;

  static CaptureStreamRegistry* Get();

  // Registers `source` for the requester's frame and origin; the new id.
  std::string RegisterStream(int32_t requester_process_id,
                             int32_t requester_routing_id,
                             const std::string& requester_origin,
                             const CaptureSourceRecord& source,
                             int32_t registration_kind);
  // The source of `id` when the asking frame and origin are its requester's.
  std::optional<CaptureSourceRecord> FindStream(
      const std::string& id,
      int32_t requester_process_id,
      int32_t requester_routing_id,
      const std::string& requester_origin) const;
  size_t size() const { return streams_.size(); }

 private:
  struct Entry {
    int32_t requester_process_id = 0;
    int32_t requester_routing_id = 0;
    std::string requester_origin;
    int32_t registration_kind = 0;
    CaptureSourceRecord source;
  };
  std::map<std::string, Entry> streams_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_CAPTURE_STREAM_REGISTRY_H_

// The body of a network request: byte runs and file ranges in order. Shared
// by the request and whoever describes it, on any thread once built.
#ifndef ENGINE_NET_UPLOAD_BODY_H_
#define ENGINE_NET_UPLOAD_BODY_H_

#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

#include "engine/base/native_path.h"
#include "engine/base/ref_counted.h"
#include "engine/base/time.h"

namespace engine {

struct UploadBytes {
  std::vector<uint8_t> bytes;

  bool operator==(const UploadBytes&) const = default;
};

// A range of a file read when the request is sent.
struct UploadFileRange {
  // The length that means "to the end of the file".
  static constexpr uint64_t kToEndOfFile = std::numeric_limits<uint64_t>::max();

  NativePath path;
  uint64_t offset = 0;
  uint64_t length = kToEndOfFile;
  // The request fails when the file's modification time differs; the null
  // time checks nothing.
  Time expected_modification_time;

  bool operator==(const UploadFileRange&) const = default;
};

using UploadElement = std::variant<UploadBytes, UploadFileRange>;

class UploadBody : public RefCountedThreadSafe<UploadBody> {
 public:
  UploadBody();

  void AppendBytes(std::vector<uint8_t> bytes);
  void AppendFileRange(NativePath path,
                       uint64_t offset,
                       uint64_t length,
                       Time expected_modification_time);

  const std::vector<UploadElement>& elements() const { return elements_; }

  // Tells the cache which upload a response belongs to; 0 when not set.
  int64_t identifier() const { return identifier_; }
  void set_identifier(int64_t identifier) { identifier_ = identifier; }

 private:
  friend class RefCountedThreadSafe<UploadBody>;
  ~UploadBody();

  std::vector<UploadElement> elements_;
  int64_t identifier_ = 0;
};

}  // namespace engine

#endif  // ENGINE_NET_UPLOAD_BODY_H_

// The body of a network request: byte runs, file ranges and streams in order.
// Shared by the request and whoever describes it; built on one thread, then
// read on any, except that taking a stream's getter (which changes the
// element) happens on the thread that reads the stream.
#ifndef ENGINE_NET_UPLOAD_BODY_H_
#define ENGINE_NET_UPLOAD_BODY_H_

#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

#include "engine/base/native_path.h"
#include "engine/base/ref_counted.h"
#include "engine/base/time.h"
#include "engine/ipc/pending_remote.h"
#include "engine/net/chunked_data_pipe_getter.h"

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

// A stream whose bytes come from a data pipe the getter fills on request; its
// total size is reported separately. Taken once by whoever reads it.
struct UploadChunkedDataPipe {
  ipc::PendingRemote<ChunkedDataPipeGetter> getter;
};

using UploadElement =
    std::variant<UploadBytes, UploadFileRange, UploadChunkedDataPipe>;

class UploadBody : public RefCountedThreadSafe<UploadBody> {
 public:
  UploadBody();

  void AppendBytes(std::vector<uint8_t> bytes);
  void AppendFileRange(NativePath path,
                       uint64_t offset,
                       uint64_t length,
                       Time expected_modification_time);
  void AppendChunkedDataPipe(ipc::PendingRemote<ChunkedDataPipeGetter> getter);

  // Takes the getter of the stream element at `index` and leaves an empty
  // byte run in its place (so the body can never be streamed twice). An empty
  // remote when that element is no stream or its getter was taken.
  ipc::PendingRemote<ChunkedDataPipeGetter> TakeChunkedDataPipeGetter(
      size_t index);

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

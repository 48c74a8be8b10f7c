// Data sources: where the bytes a DataPipeSourceWriter puts into a pipe come
// from. A source answers positioned reads (a caller that looks at a few bytes
// before streaming) and a sequential stream of its range; the writer uses only
// the stream.
//
// FileDataSource reads an open file. FilteredDataSource wraps another source
// and shows every byte it reads to a DataSourceFilter first; the filter also
// says how many of those bytes may go on, so a filter that checks data in
// whole units (a block and its hash) can hold a unit back until it has been
// checked.
//
// Threading: a source is used by one thread at a time; it may move between
// threads when its user hands it on (a posted task orders the two users).
// Reads block.
#ifndef ENGINE_IPC_DATA_SOURCE_H_
#define ENGINE_IPC_DATA_SOURCE_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/process/scoped_fd.h"

namespace engine::ipc {

enum class DataSourceStatus {
  kOk,
  kNotFound,
  kPermissionDenied,
  kResourceExhausted,
  kAborted,
  kFailed,
};

const char* DataSourceStatusName(DataSourceStatus status);
// The status of a failed system call's errno.
DataSourceStatus DataSourceStatusFromErrno(int error);

struct DataSourceReadResult {
  DataSourceStatus status = DataSourceStatus::kOk;
  // Bytes placed at the start of the buffer; 0 with kOk means the end.
  uint64_t bytes_read = 0;
};

class DataSource {
 public:
  virtual ~DataSource() = default;

  // Up to |buffer|.size() bytes at |offset| (a position in the whole
  // underlying file, not limited by the stream's range). Fewer bytes only at
  // the end of the data.
  virtual DataSourceReadResult ReadAt(uint64_t offset,
                                      std::span<char> buffer) = 0;
  // The next bytes of the stream; 0 bytes (with kOk) once it is over.
  virtual DataSourceReadResult ReadNext(std::span<char> buffer) = 0;
};

// Reads a file through its own descriptor with positioned reads, so several
// sources never share a file position.
class FileDataSource : public DataSource {
 public:
  // An invalid descriptor makes every read fail with |open_status| (the
  // reason it could not be opened).
  explicit FileDataSource(ScopedFd file,
                          DataSourceStatus open_status = DataSourceStatus::kOk);
  ~FileDataSource() override;

  // The stream: the bytes from |begin| up to (not including) |end|. Until it
  // is called the stream is empty.
  void SetRange(uint64_t begin, uint64_t end);

  DataSourceReadResult ReadAt(uint64_t offset, std::span<char> buffer) override;
  DataSourceReadResult ReadNext(std::span<char> buffer) override;

 private:
  const ScopedFd file_;
  const DataSourceStatus open_status_;
  uint64_t position_ = 0;
  uint64_t end_ = 0;
};

// Sees every byte a FilteredDataSource reads, in order.
class DataSourceFilter {
 public:
  virtual ~DataSourceFilter() = default;

  // The first |result|.bytes_read bytes of |buffer| were just read.
  virtual void OnRead(std::span<const char> buffer,
                      const DataSourceReadResult& result) = 0;
  // Called once, when the source's user is done with it (the stream ended or
  // the source is destroyed).
  virtual void OnDone() = 0;
  // Of all bytes shown to OnRead so far, how many (counted from the first)
  // may be passed on.
  virtual uint64_t ReleasableByteCount() const = 0;
};

class FilteredDataSource : public DataSource {
 public:
  FilteredDataSource(std::unique_ptr<DataSource> source,
                     std::unique_ptr<DataSourceFilter> filter);
  // Runs the filter's done step if the stream did not.
  ~FilteredDataSource() override;

  // The filter sees the bytes; they are returned at once (a caller reading
  // ahead, e.g. for sniffing, must not send them on unchecked).
  DataSourceReadResult ReadAt(uint64_t offset, std::span<char> buffer) override;
  // Streams the held bytes first, then the wrapped source's stream, each
  // byte only once the filter releases it. At the end of the wrapped stream
  // the filter's done step runs, then what it released is streamed; bytes it
  // never releases end the stream with kFailed.
  DataSourceReadResult ReadNext(std::span<char> buffer) override;

  // Puts |bytes|, which the filter has already seen and which end at its
  // |seen_end|-th byte, at the front of the stream, under the same hold as
  // streamed bytes. Before the first ReadNext; if the wrapped stream has
  // bytes, they must follow these directly (|seen_end| is every byte seen so
  // far when its first read comes).
  void PrependSeenBytes(std::string bytes, uint64_t seen_end);

  DataSourceFilter* filter() { return filter_.get(); }

 private:
  // Bytes at the front of |held_| the filter lets go.
  uint64_t ReleasableHeldBytes() const;
  void FinishFilter();

  const std::unique_ptr<DataSource> source_;
  const std::unique_ptr<DataSourceFilter> filter_;
  // Bytes shown to the filter so far.
  uint64_t seen_ = 0;
  // Stream bytes not yet returned; they are the last ones shown to the
  // filter, ending at |held_end_| (a count of seen bytes).
  std::string held_;
  size_t held_offset_ = 0;
  uint64_t held_end_ = 0;
  bool source_ended_ = false;
  bool filter_done_ = false;
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_DATA_SOURCE_H_

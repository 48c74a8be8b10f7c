// File and filtered data sources.
#include "engine/ipc/data_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/base/check.h"
#include "engine/base/retry_on_eintr.h"

namespace engine::ipc {

// Supplies bytes from a file range, optionally held back by a filter, and maps errno values to
// statuses. FileDataSource builds its stream on positioned reads, with ReadNext() advancing a
// position that ReadAt() leaves alone. FilteredDataSource shows what it reads to the filter and
// queues streamed bytes in held_ until the filter's count covers them. Its held and released
// amounts are all counted from the first byte the filter saw, look-ahead reads included, not from
// file offsets.
const char* DataSourceStatusName(DataSourceStatus status) {
  switch (status) {
    case DataSourceStatus::kOk:
      return "ok";
    case DataSourceStatus::kNotFound:
      return "not found";
    case DataSourceStatus::kPermissionDenied:
      return "permission denied";
    case DataSourceStatus::kResourceExhausted:
      return "resource exhausted";
    case DataSourceStatus::kAborted:
      return "aborted";
    case DataSourceStatus::kFailed:
      return "failed";
  }
  return "failed";
}

DataSourceStatus DataSourceStatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return DataSourceStatus::kNotFound;
    case EACCES:
    case EPERM:
      return DataSourceStatus::kPermissionDenied;
    case ENOMEM:
    case EMFILE:
    case ENFILE:
    case ENOSPC:
      return DataSourceStatus::kResourceExhausted;
    case ECANCELED:
      return DataSourceStatus::kAborted;
  }
  return DataSourceStatus::kFailed;
}

// An invalid descriptor paired with kOk becomes kFailed; otherwise reads would return kOk with 0
// bytes, which means the end of the data.
FileDataSource::FileDataSource(ScopedFd file, DataSourceStatus open_status)
    : file_(std::move(file)),
      open_status_(open_status == DataSourceStatus::kOk
                       ? DataSourceStatus::kFailed
                       : open_status) {}

FileDataSource::~FileDataSource() = default;

void FileDataSource::SetRange(uint64_t begin, uint64_t end) {
  position_ = begin;
  // An end below begin gives an empty stream and keeps end_ - position_ in ReadNext() from
  // wrapping.
  end_ = std::max(begin, end);
}

DataSourceReadResult FileDataSource::ReadAt(uint64_t offset,
                                            std::span<char> buffer) {
  if (!file_.is_valid())
    return {open_status_, 0};
  uint64_t done = 0;
  // pread may return less than asked before the end of the file, so the loop goes on until the
  // buffer is full or a read gives 0.
  while (done < buffer.size()) {
    const uint64_t at = offset + done;
    // Offsets beyond the signed 64-bit range are refused before the cast to off_t, which could
    // turn them negative.
    if (at > static_cast<uint64_t>(INT64_MAX))
      return {DataSourceStatus::kFailed, done};
    ssize_t got = RetryOnEintr([&] {
      return pread(file_.get(), buffer.data() + done, buffer.size() - done,
                   static_cast<off_t>(at));
    });
    if (got < 0)
      return {DataSourceStatusFromErrno(errno), done};
    if (got == 0)
      break;
    done += static_cast<uint64_t>(got);
  }
  return {DataSourceStatus::kOk, done};
}

DataSourceReadResult FileDataSource::ReadNext(std::span<char> buffer) {
  const uint64_t left = end_ - position_;
  // The minimum is taken in 64 bits, so the cast to size_t cannot cut off a large remainder.
  std::span<char> wanted = buffer.subspan(
      0, static_cast<size_t>(std::min<uint64_t>(buffer.size(), left)));
  if (wanted.empty())
    return {DataSourceStatus::kOk, 0};
  DataSourceReadResult result = ReadAt(position_, wanted);
  // Bytes read before an error count too. With a 5000-byte file and the range 4000 to 6000, a
  // 4096-byte read asks for 2000 and returns 1000 with kOk; the next finds nothing at 5000 and
  // fails.
  position_ += result.bytes_read;
  // A file that ends before the range does is a failure, not a short body
  // that looks complete.
  if (result.status == DataSourceStatus::kOk && result.bytes_read == 0)
    return {DataSourceStatus::kFailed, 0};
  return result;
}

FilteredDataSource::FilteredDataSource(std::unique_ptr<DataSource> source,
                                       std::unique_ptr<DataSourceFilter> filter)
    : source_(std::move(source)), filter_(std::move(filter)) {
  CHECK(source_);
  CHECK(filter_);
}

FilteredDataSource::~FilteredDataSource() {
  FinishFilter();
}

void FilteredDataSource::FinishFilter() {
  if (filter_done_)
    return;
  // Set before the call, so the destructor does not run OnDone() again after the stream has ended.
  filter_done_ = true;
  filter_->OnDone();
}

DataSourceReadResult FilteredDataSource::ReadAt(uint64_t offset,
                                                std::span<char> buffer) {
  DataSourceReadResult result = source_->ReadAt(offset, buffer);
  filter_->OnRead(buffer, result);
  seen_ += result.bytes_read;
  return result;
}

void FilteredDataSource::PrependSeenBytes(std::string bytes,
                                          uint64_t seen_end) {
  CHECK(held_.empty() && !source_ended_);
  CHECK_LE(seen_end, seen_);
  // Held bytes cannot outnumber the seen bytes they end at, or held_start in ReleasableHeldBytes()
  // would wrap below zero.
  CHECK_LE(bytes.size(), seen_end);
  held_ = std::move(bytes);
  held_offset_ = 0;
  held_end_ = seen_end;
}

uint64_t FilteredDataSource::ReleasableHeldBytes() const {
  const uint64_t held = held_.size() - held_offset_;
  // Position of the first unreturned held byte in the filter's count. After a 100-byte look-ahead
  // and four 300-byte stream reads, 1200 bytes are held, ending at 1300, so they start at 100; a
  // filter releasing 1024 lets 924 of them go.
  const uint64_t held_start = held_end_ - held;
  const uint64_t releasable = filter_->ReleasableByteCount();
  if (releasable <= held_start)
    return 0;
  return std::min(held, releasable - held_start);
}

DataSourceReadResult FilteredDataSource::ReadNext(std::span<char> buffer) {
  // An empty buffer must not reach the wrapped source, whose 0-byte answer would be taken for the
  // end of the stream.
  if (buffer.empty())
    return {DataSourceStatus::kOk, 0};
  for (;;) {
    if (uint64_t ready = ReleasableHeldBytes()) {
      size_t take =
          static_cast<size_t>(std::min<uint64_t>(ready, buffer.size()));
      std::memcpy(buffer.data(), held_.data() + held_offset_, take);
      held_offset_ += take;
      if (held_offset_ == held_.size()) {
        held_.clear();
        held_offset_ = 0;
      }
      return {DataSourceStatus::kOk, take};
    }
    if (source_ended_) {
      if (!filter_done_) {
        FinishFilter();
        // OnDone() may have released more, so the held bytes are checked again before any leftover
        // counts as a failure.
        continue;
      }
      // Whatever is left the filter never vouched for.
      if (held_.size() > held_offset_)
        return {DataSourceStatus::kFailed, 0};
      return {DataSourceStatus::kOk, 0};
    }
    // Reads go into a separate chunk, so bytes the filter has not released never land in the
    // caller's buffer.
    std::string chunk(buffer.size(), '\0');
    DataSourceReadResult result =
        source_->ReadNext(std::span<char>(chunk.data(), chunk.size()));
    filter_->OnRead(std::span<const char>(chunk.data(), chunk.size()), result);
    if (result.status != DataSourceStatus::kOk)
      return {result.status, 0};
    if (result.bytes_read == 0) {
      source_ended_ = true;
      continue;
    }
    // Streamed bytes follow the held ones directly.
    CHECK(held_.size() == held_offset_ || held_end_ == seen_);
    seen_ += result.bytes_read;
    // Drops the part already returned, so held_ again starts at the next byte to stream.
    held_.erase(0, held_offset_);
    held_offset_ = 0;
    held_.append(chunk.data(), static_cast<size_t>(result.bytes_read));
    held_end_ = seen_;
  }
}

}  // namespace engine::ipc

// Block-by-block checks of archived file data.
#include "browser/net/vpak_block_validator.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/check.h"
#include "engine/base/logging.h"

namespace vornelle {

namespace {

// Checks archive bytes as they are read and decides how many may be passed on. Each read goes
// through HashReadData(), which cuts it at block boundaries and lets FinishBlock() compare the
// SHA-256 digest with the stored text and step current_block_. The end of the load goes through
// FinishAll(), which completes a partly streamed block from the file. The caller sets the current
// block before feeding a later block, and the range before the end. ReleasableByteCount() only
// moves when a block has passed.
std::string LowerHex(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // High four bits first: 0xAF becomes "af".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

// Without any block hashes last_block_ is -1, so the first byte hashed is already beyond the end.
VpakBlockValidator::VpakBlockValidator(IntegrityPayload integrity,
                                       engine::ScopedFd file)
    : file_(std::move(file)),
      integrity_(std::move(integrity)),
      last_block_(static_cast<int32_t>(integrity_.block_hashes.size()) - 1) {}

VpakBlockValidator::~VpakBlockValidator() = default;

void VpakBlockValidator::StartHash() {
  running_hash_.reset(EVP_MD_CTX_new());
  CHECK(running_hash_ &&
        EVP_DigestInit_ex(running_hash_.get(), EVP_sha256(), nullptr) == 1)
      << "SHA-256 is not available";
}

void VpakBlockValidator::HashReadData(
    std::span<const char> buffer,
    const engine::ipc::DataSourceReadResult& result) {
  // Only the bytes the read got count, capped at the buffer: 10 bytes read into 1000 hash 10.
  std::span<const char> bytes =
      buffer.subspan(0, static_cast<size_t>(std::min<uint64_t>(
                            result.bytes_read, buffer.size())));
  // A block size of 0 would never finish a block; the loader refuses such
  // entries before reading.
  CHECK_GT(integrity_.block_size, 0u);
  while (!bytes.empty()) {
    if (current_block_ > last_block_) {
      LOG(FATAL) << "Archived file data goes beyond its last block hash "
                 << "(block " << current_block_ << ")";
    }
    if (!running_hash_) {
      bytes_hashed_in_block_ = 0;
      StartHash();
    }
    // Stops at the block's end. With 4096-byte blocks and 4000 bytes hashed, a read of 1000 gives
    // 96 to this block and 904 to the next.
    const size_t take = static_cast<size_t>(std::min<uint64_t>(
        bytes.size(), integrity_.block_size - bytes_hashed_in_block_));
    CHECK(EVP_DigestUpdate(running_hash_.get(), bytes.data(), take) == 1);
    bytes = bytes.subspan(take);
    bytes_hashed_in_block_ += take;
    bytes_seen_ += take;
    if (bytes_hashed_in_block_ == integrity_.block_size) {
      if (!FinishBlock()) {
        LOG(FATAL) << "Archived file block " << current_block_
                   << " does not match its hash";
      }
      // Counts bytes passed through, not file positions, so skipped blocks are not in it.
      bytes_checked_ = bytes_seen_;
    }
  }
}

bool VpakBlockValidator::FinishBlock() {
  // With no bytes pending there is nothing to check in mid-stream. At the end, a block that still
  // has a hash is checked whole from the file.
  if (bytes_hashed_in_block_ == 0 &&
      (!reading_done_ || current_block_ > last_block_)) {
    return true;
  }
  if (!running_hash_)
    StartHash();
  const uint64_t streamed = bytes_seen_ - bytes_seen_before_stream_;
  if (reading_done_ && streamed != end_of_data_ - stream_start_) {
    // The stream stopped before the end of the file's data: the rest of the
    // block comes from the file (checked, never sent).
    const uint64_t position = stream_start_ + streamed;
    // Up to the block's end or the entry's end, whichever comes first; a short last block is
    // hashed at its real length.
    const uint64_t missing = std::min<uint64_t>(
        integrity_.block_size - bytes_hashed_in_block_,
        end_of_data_ > position ? end_of_data_ - position : 0);
    std::vector<char> rest(static_cast<size_t>(missing));
    engine::ipc::FileDataSource file(
        engine::ScopedFd(file_.is_valid() ? dup(file_.get()) : -1));
    engine::ipc::DataSourceReadResult read =
        file.ReadAt(position, std::span<char>(rest.data(), rest.size()));
    if (read.status != engine::ipc::DataSourceStatus::kOk ||
        read.bytes_read != missing) {
      LOG(FATAL) << "Failed to read the rest of archived file block "
                 << current_block_ << " for its check";
    }
    CHECK(EVP_DigestUpdate(running_hash_.get(), rest.data(), rest.size()) == 1);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  CHECK(EVP_DigestFinal_ex(running_hash_.get(), digest, &digest_length) == 1);
  // Dropping the context makes the next byte start a new hash.
  running_hash_.reset();
  bytes_hashed_in_block_ = 0;
  if (current_block_ < 0 || current_block_ > last_block_)
    return false;
  if (LowerHex(digest, digest_length) !=
      integrity_.block_hashes[static_cast<size_t>(current_block_)]) {
    // current_block_ stays on the failed block, so the caller's message names it.
    return false;
  }
  ++current_block_;
  return true;
}

void VpakBlockValidator::FinishAll() {
  if (reading_done_)
    return;
  // Set before FinishBlock(), which reads the rest of the block only when this is true.
  reading_done_ = true;
  if (!range_set_)
    return;
  if (!FinishBlock()) {
    LOG(FATAL) << "Archived file block " << current_block_
               << " does not match its hash";
  }
  bytes_checked_ = bytes_seen_;
}

void VpakBlockValidator::SetRange(uint64_t stream_start,
                                  uint64_t bytes_seen_before_stream,
                                  uint64_t end_of_data) {
  stream_start_ = stream_start;
  bytes_seen_before_stream_ = bytes_seen_before_stream;
  end_of_data_ = end_of_data;
  range_set_ = true;
}

void VpakBlockValidator::SetCurrentBlock(int32_t index) {
  current_block_ = index;
}

void VpakBlockValidator::OnRead(
    std::span<const char> buffer,
    const engine::ipc::DataSourceReadResult& result) {
  HashReadData(buffer, result);
}

void VpakBlockValidator::OnDone() {
  FinishAll();
}

uint64_t VpakBlockValidator::ReleasableByteCount() const {
  return bytes_checked_;
}

}  // namespace vornelle

// VpakBlockValidator: checks the bytes of an archived file against its block
// hashes while a file URL load reads them. It is the filter of the load's
// FilteredDataSource: every byte read passes through HashReadData in file
// order, block by block, and each finished block's SHA-256 digest must equal
// the stored block hash (lower-case hexadecimal text, compared exactly). A
// mismatch, data beyond the last block hash, or a failed read of the rest of a
// block ends the process: these archives were vouched for by the executable,
// so a difference means they were changed.
//
// Bytes are released to the stream only once their block has been checked
// (ReleasableByteCount), so no unchecked byte ever reaches the requester.
//
// Threading: one reader at a time (the loader's sequence before streaming,
// then the thread that streams); no locks.
#ifndef BROWSER_NET_VPAK_BLOCK_VALIDATOR_H_
#define BROWSER_NET_VPAK_BLOCK_VALIDATOR_H_

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <span>

#include "common/archive/integrity_payload.h"
#include "engine/ipc/data_source.h"
#include "engine/process/scoped_fd.h"

namespace vornelle {

class VpakBlockValidator : public engine::ipc::DataSourceFilter {
 public:
  // |file| is the open archive file, used only to read the rest of the last
  // block when the stream ends inside it.
  VpakBlockValidator(IntegrityPayload integrity, engine::ScopedFd file);
  VpakBlockValidator(const VpakBlockValidator&) = delete;
  VpakBlockValidator& operator=(const VpakBlockValidator&) = delete;
  ~VpakBlockValidator() override;

  // The filter's read step: hashes the bytes the read got (its status is
  // not looked at).
  void HashReadData(std::span<const char> buffer,
                    const engine::ipc::DataSourceReadResult& result);
  // The filter's done step: finishes and checks the block in progress. A
  // validator whose range was never set streamed nothing, so it has nothing
  // to vouch for and checks nothing more.
  void FinishAll();
  // Absolute file positions: the first byte streamed and just behind the
  // entry's last byte; and how many bytes passed through before streaming.
  void SetRange(uint64_t stream_start,
                uint64_t bytes_seen_before_stream,
                uint64_t end_of_data);
  // The block the next hashed byte belongs to (skips the blocks before a
  // range).
  void SetCurrentBlock(int32_t index);

  // DataSourceFilter:
  void OnRead(std::span<const char> buffer,
              const engine::ipc::DataSourceReadResult& result) override;
  void OnDone() override;
  uint64_t ReleasableByteCount() const override;

  int32_t current_block() const { return current_block_; }

 private:
  struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };

  // Finishes and compares the current block; false on a mismatch.
  bool FinishBlock();
  void StartHash();

  const engine::ScopedFd file_;
  const IntegrityPayload integrity_;
  uint64_t stream_start_ = 0;
  uint64_t bytes_seen_before_stream_ = 0;
  uint64_t end_of_data_ = 0;
  bool range_set_ = false;
  bool reading_done_ = false;
  int32_t current_block_ = 0;
  const int32_t last_block_;
  uint64_t bytes_hashed_in_block_ = 0;
  uint64_t bytes_seen_ = 0;
  // Bytes seen when the last block was checked (all of them after FinishAll).
  uint64_t bytes_checked_ = 0;
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> running_hash_;
};

}  // namespace vornelle

#endif  // BROWSER_NET_VPAK_BLOCK_VALIDATOR_H_

// The block checks of archived file data: which blocks are compared when,
// what is read again from the file, and what stops the process.
#include "browser/net/vpak_block_validator.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/archive/archive_test_util.h"
#include "common/archive/integrity_payload.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

constexpr uint32_t kBlock = 4096;

// |size| bytes that differ from block to block and within each.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / kBlock) & 0xFF);
  return bytes;
}

IntegrityPayload PayloadFor(const std::string& data) {
  IntegrityPayload payload;
  payload.algorithm = IntegrityAlgorithm::kSha256;
  payload.hash = Sha256HexDigest(data);
  payload.block_size = kBlock;
  for (size_t at = 0; at < data.size(); at += kBlock)
    payload.block_hashes.push_back(Sha256HexDigest(data.substr(at, kBlock)));
  return payload;
}

class VpakBlockValidatorTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // A validator over a file holding |on_disk|, checking against the hashes
  // of |expected|.
  std::unique_ptr<VpakBlockValidator> Make(const std::string& expected,
                                           const std::string& on_disk) {
    const std::string path = directory_.Child("data.bin");
    test::WriteBytes(path, on_disk);
    engine::ScopedFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(file.is_valid());
    return std::make_unique<VpakBlockValidator>(PayloadFor(expected),
                                                std::move(file));
  }

  static void Feed(VpakBlockValidator* validator,
                   const std::string& data,
                   size_t from,
                   size_t to) {
    // In uneven pieces, so blocks end inside reads.
    for (size_t at = from; at < to;) {
      size_t take = std::min<size_t>(to - at, 1000);
      validator->HashReadData(std::span<const char>(data.data() + at, take),
                              {engine::ipc::DataSourceStatus::kOk, take});
      at += take;
    }
  }

  test::TempDir directory_;
};

TEST_F(VpakBlockValidatorTest, ChecksTheBlocksAStreamTouches) {
  struct Case {
    const char* name;
    size_t size;
    size_t stream_from;  // the streamed range, after a whole first block
    size_t stream_to;
    int32_t block_after_reading;
    int32_t block_after_done;
  } cases[] = {
      {"three whole blocks", 3 * kBlock, 0, 3 * kBlock, 3, 3},
      {"two and a half blocks", 2 * kBlock + kBlock / 2, 0,
       2 * kBlock + kBlock / 2, 2, 3},
      {"a range ending inside block 1", 4 * kBlock, 0, kBlock + 100, 1, 2},
      {"a range ending at the end of block 1", 4 * kBlock, 0, 2 * kBlock, 2, 3},
      {"blocks 1 and 2 skipped", 5 * kBlock, 3 * kBlock + 10, 5 * kBlock, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = Pattern(c.size);
    auto validator = Make(data, data);
    uint64_t before_stream = 0;
    if (c.stream_from > 0) {
      // As the loader does: the first block whole, then the start of the
      // block the stream begins in.
      Feed(validator.get(), data, 0, kBlock);
      EXPECT_EQ(validator->current_block(), 1);
      const size_t block_start = c.stream_from / kBlock * kBlock;
      validator->SetCurrentBlock(static_cast<int32_t>(c.stream_from / kBlock));
      Feed(validator.get(), data, block_start, c.stream_from);
      before_stream = kBlock + (c.stream_from - block_start);
    }
    validator->SetRange(c.stream_from, before_stream, c.size);
    Feed(validator.get(), data, c.stream_from, c.stream_to);
    EXPECT_EQ(validator->current_block(), c.block_after_reading);
    validator->FinishAll();
    EXPECT_EQ(validator->current_block(), c.block_after_done);
    EXPECT_EQ(validator->ReleasableByteCount(),
              before_stream + c.stream_to - c.stream_from);
  }
}

TEST_F(VpakBlockValidatorTest, HoldsBackBytesUntilTheirBlockIsChecked) {
  const std::string data = Pattern(2 * kBlock + 10);
  auto validator = Make(data, data);
  validator->SetRange(0, 0, data.size());
  Feed(validator.get(), data, 0, kBlock - 1);
  EXPECT_EQ(validator->ReleasableByteCount(), 0u);
  Feed(validator.get(), data, kBlock - 1, kBlock + 5);
  EXPECT_EQ(validator->ReleasableByteCount(), kBlock);
  // A read that got nothing changes nothing.
  validator->HashReadData(std::span<const char>(data.data(), 10),
                          {engine::ipc::DataSourceStatus::kFailed, 0});
  EXPECT_EQ(validator->ReleasableByteCount(), kBlock);
  EXPECT_EQ(validator->current_block(), 1);
  Feed(validator.get(), data, kBlock + 5, data.size());
  EXPECT_EQ(validator->ReleasableByteCount(), 2u * kBlock);
  validator->FinishAll();
  EXPECT_EQ(validator->ReleasableByteCount(), data.size());
}

TEST_F(VpakBlockValidatorTest, ALoadThatNeverStreamedChecksNothingAtTheEnd) {
  // A request that failed after its first read (a bad Range header) drops
  // its validator with a partial first block: no byte was sent, so there is
  // nothing to vouch for, and the process goes on.
  const std::string data = Pattern(3 * kBlock);
  auto validator = Make(data, data);
  Feed(validator.get(), data, 0, 1024);
  validator->FinishAll();
  EXPECT_EQ(validator->current_block(), 0);
  EXPECT_EQ(validator->ReleasableByteCount(), 0u);
}

TEST_F(VpakBlockValidatorTest, AChangedBlockStopsTheProcess) {
  const std::string data = Pattern(4 * kBlock);
  std::string changed_block_1 = data;
  changed_block_1[kBlock + kBlock / 2] ^= 1;
  std::string changed_block_2 = data;
  changed_block_2[2 * kBlock + 7] ^= 1;

  // Read whole: block 1 fails as its last byte passes.
  EXPECT_DEATH(
      {
        auto validator = Make(data, changed_block_1);
        validator->SetRange(0, 0, data.size());
        Feed(validator.get(), changed_block_1, 0, data.size());
      },
      "block 1 does not match its hash");
  // A range ending inside block 1: the rest of the block read from the file
  // is where the change is.
  EXPECT_DEATH(
      {
        auto validator = Make(data, changed_block_1);
        validator->SetRange(0, 0, data.size());
        Feed(validator.get(), data, 0, kBlock + 100);
        validator->FinishAll();
      },
      "block 1 does not match its hash");
  // A range ending at the end of block 1: block 2 is read whole at the end.
  EXPECT_DEATH(
      {
        auto validator = Make(data, changed_block_2);
        validator->SetRange(0, 0, data.size());
        Feed(validator.get(), data, 0, 2 * kBlock);
        validator->FinishAll();
      },
      "block 2 does not match its hash");
  // The rest of a block cannot be read: the file is shorter than the entry.
  EXPECT_DEATH(
      {
        auto validator = Make(data, data.substr(0, kBlock + 200));
        validator->SetRange(0, 0, data.size());
        Feed(validator.get(), data, 0, kBlock + 100);
        validator->FinishAll();
      },
      "Failed to read the rest of archived file block 1");
}

TEST_F(VpakBlockValidatorTest, UpperCaseHashesAndMissingHashesStopTheProcess) {
  const std::string data = Pattern(2 * kBlock);
  EXPECT_DEATH(
      {
        IntegrityPayload payload = PayloadFor(data);
        for (char& c : payload.block_hashes[0])
          c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        VpakBlockValidator validator(payload, engine::ScopedFd());
        validator.SetRange(0, 0, data.size());
        Feed(&validator, data, 0, kBlock);
      },
      "block 0 does not match its hash");
  EXPECT_DEATH(
      {
        IntegrityPayload payload = PayloadFor(data);
        payload.block_hashes.pop_back();
        VpakBlockValidator validator(payload, engine::ScopedFd());
        validator.SetRange(0, 0, data.size());
        // Block 0 passes; the first byte of block 1 has no hash.
        Feed(&validator, data, 0, kBlock);
        EXPECT_EQ(validator.current_block(), 1);
        Feed(&validator, data, kBlock, kBlock + 1);
      },
      "beyond its last block hash");
}

}  // namespace
}  // namespace vornelle

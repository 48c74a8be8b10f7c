// Digests and the content check: a match returns, anything else ends the
// process.
#include "common/archive/integrity_payload.h"

#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Holds the digest function and the content check to known SHA-256 values for the empty text and
// for "abc". A helper wraps a hash in a payload marked as SHA-256, and matching and altered hashes
// are passed through it. A mismatch ends the process, so those cases run as death tests.
constexpr char kEmptyDigest[] =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr char kAbcDigest[] =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

IntegrityPayload Sha256(std::string hash) {
  IntegrityPayload payload;
  payload.algorithm = IntegrityAlgorithm::kSha256;
  payload.hash = std::move(hash);
  return payload;
}

TEST(IntegrityPayloadTest, DigestsAreLowerCaseHex) {
  EXPECT_EQ(Sha256HexDigest(""), kEmptyDigest);
  EXPECT_EQ(Sha256HexDigest("abc"), kAbcDigest);
  // The length 3 keeps the zero byte and the b behind it.
  EXPECT_EQ(Sha256HexDigest(std::string_view("a\0b", 3)),
            Sha256HexDigest(std::string("a\0b", 3)));
}

TEST(IntegrityPayloadTest, MatchingContentPasses) {
  VerifyContentDigest("abc", Sha256(kAbcDigest));
  VerifyContentDigest("", Sha256(kEmptyDigest));
}

TEST(IntegrityPayloadDeathTest, MismatchesEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string upper = kAbcDigest;
  for (char& c : upper)
    c = static_cast<char>(toupper(c));
  // The hash is the right one, so the algorithm alone must cause the failure.
  IntegrityPayload unknown = Sha256(kAbcDigest);
  unknown.algorithm = IntegrityAlgorithm::kUnknown;
  EXPECT_DEATH(VerifyContentDigest("abd", Sha256(kAbcDigest)),
               "Integrity check failed");
  EXPECT_DEATH(VerifyContentDigest("abc", Sha256(upper)),
               "Integrity check failed");
  EXPECT_DEATH(
      VerifyContentDigest("abc", Sha256(std::string(kAbcDigest) + "0")),
      "Integrity check failed");
  EXPECT_DEATH(VerifyContentDigest("abc", unknown), "unknown algorithm");
}

}  // namespace
}  // namespace vornelle

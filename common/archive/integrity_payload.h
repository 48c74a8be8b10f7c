// The integrity data of an archived file or of an archive's header, and the one
// digest check both go through. A failed check ends the process: it only runs
// for archives whose header was vouched for by the executable.
#ifndef COMMON_ARCHIVE_INTEGRITY_PAYLOAD_H_
#define COMMON_ARCHIVE_INTEGRITY_PAYLOAD_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vornelle {

enum class IntegrityAlgorithm : int32_t {
  kSha256 = 0,
  kUnknown = 1,
};

// A plain copyable value.
struct IntegrityPayload {
  IntegrityAlgorithm algorithm = IntegrityAlgorithm::kUnknown;
  // The expected digest as lower-case hexadecimal text (64 characters for
  // SHA-256).
  std::string hash;
  // Bytes per block of |block_hashes|; 0 when there are none.
  uint32_t block_size = 0;
  std::vector<std::string> block_hashes;
};

// The SHA-256 digest of |bytes| as 64 lower-case hexadecimal characters.
std::string Sha256HexDigest(std::string_view bytes);

// A SHA-256 digest of bytes that arrive in pieces (an archive header read
// window by window).
class Sha256Stream {
 public:
  Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  ~Sha256Stream();

  void Update(std::string_view bytes);
  // The digest of everything given, as Sha256HexDigest writes it. Called
  // once.
  std::string FinishHex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// As VerifyContentDigest, for bytes whose digest |actual_hex| was made as
// they streamed past.
void VerifyComputedDigest(const std::string& actual_hex,
                          const IntegrityPayload& payload);

// Returns only when |bytes| match |payload|: the algorithm must be SHA-256 and
// the computed digest must equal the payload's hash exactly (an upper-case hash
// never matches). Any other outcome ends the process. Stateless; any thread.
void VerifyContentDigest(std::string_view bytes,
                         const IntegrityPayload& payload);

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_INTEGRITY_PAYLOAD_H_

// SHA-256 digests (OpenSSL's libcrypto) and the integrity check of archive
// contents.
#include "common/archive/integrity_payload.h"

#include <openssl/evp.h>

#include "engine/base/check.h"
#include "engine/base/logging.h"

namespace vornelle {

std::string Sha256HexDigest(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  CHECK(EVP_Digest(bytes.data(), bytes.size(), digest, &digest_length,
                   EVP_sha256(), nullptr) == 1)
      << "SHA-256 is unavailable";
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex(digest_length * 2, '\0');
  for (unsigned int i = 0; i < digest_length; ++i) {
    hex[2 * i] = kHexDigits[digest[i] >> 4];
    hex[2 * i + 1] = kHexDigits[digest[i] & 0xf];
  }
  return hex;
}

void VerifyContentDigest(std::string_view bytes,
                         const IntegrityPayload& payload) {
  if (payload.algorithm != IntegrityAlgorithm::kSha256) {
    LOG(FATAL) << "Integrity check of archived data with an unknown algorithm";
  }
  const std::string actual = Sha256HexDigest(bytes);
  if (actual != payload.hash) {
    LOG(FATAL) << "Integrity check failed for archived data: expected "
               << payload.hash << " got " << actual << ".";
  }
}

}  // namespace vornelle

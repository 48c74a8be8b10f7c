// SHA-256 digests (OpenSSL's libcrypto) and the integrity check of archive
// contents.
#include "common/archive/integrity_payload.h"

#include <openssl/evp.h>

#include "engine/base/check.h"
#include "engine/base/logging.h"

namespace vornelle {

namespace {

// Turns bytes into lower-case hexadecimal SHA-256 text, in one call or piece by piece, and
// compares such text with an expected hash. Both ways of digesting end in the same hex conversion,
// so their results can be compared as plain strings. The content check computes its digest and
// then passes it to the check for finished digests, where a difference is logged as fatal.
std::string HexOf(const unsigned char* digest, unsigned int digest_length) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex(digest_length * 2, '\0');
  for (unsigned int i = 0; i < digest_length; ++i) {
    // The high half of the byte goes first: 0xba gives 'b', then 'a'.
    hex[2 * i] = kHexDigits[digest[i] >> 4];
    hex[2 * i + 1] = kHexDigits[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace

std::string Sha256HexDigest(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  CHECK(EVP_Digest(bytes.data(), bytes.size(), digest, &digest_length,
                   EVP_sha256(), nullptr) == 1)
      << "SHA-256 is unavailable";
  return HexOf(digest, digest_length);
}

// Owns the OpenSSL digest context and frees it when the stream goes away.
struct Sha256Stream::Context {
  ~Context() { EVP_MD_CTX_free(digest); }
  EVP_MD_CTX* digest = nullptr;
};

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) {
  context_->digest = EVP_MD_CTX_new();
  CHECK(context_->digest &&
        EVP_DigestInit_ex(context_->digest, EVP_sha256(), nullptr) == 1)
      << "SHA-256 is unavailable";
}

// Defined here because the unique_ptr needs the complete Context to delete it.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Update(std::string_view bytes) {
  CHECK(EVP_DigestUpdate(context_->digest, bytes.data(), bytes.size()) == 1)
      << "SHA-256 is unavailable";
}

std::string Sha256Stream::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  // Finalising closes the context: OpenSSL allows no further update until it is initialised again.
  CHECK(EVP_DigestFinal_ex(context_->digest, digest, &digest_length) == 1)
      << "SHA-256 is unavailable";
  return HexOf(digest, digest_length);
}

void VerifyComputedDigest(const std::string& actual_hex,
                          const IntegrityPayload& payload) {
  if (payload.algorithm != IntegrityAlgorithm::kSha256) {
    LOG(FATAL) << "Integrity check of archived data with an unknown algorithm";
  }
  if (actual_hex != payload.hash) {
    LOG(FATAL) << "Integrity check failed for archived data: expected "
               << payload.hash << " got " << actual_hex << ".";
  }
}

void VerifyContentDigest(std::string_view bytes,
                         const IntegrityPayload& payload) {
  // An unknown algorithm is refused before any time goes into hashing the content.
  if (payload.algorithm != IntegrityAlgorithm::kSha256) {
    LOG(FATAL) << "Integrity check of archived data with an unknown algorithm";
  }
  VerifyComputedDigest(Sha256HexDigest(bytes), payload);
}

}  // namespace vornelle

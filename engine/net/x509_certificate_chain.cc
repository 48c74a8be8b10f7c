// Certificates parsed and re-encoded with OpenSSL.
#include "engine/net/x509_certificate_chain.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>
#include <utility>

namespace engine {

namespace {

// Parses certificates with OpenSSL to check or convert them, but keeps only DER bytes, not the
// parsed objects. ParseCertificateList chooses the PEM or DER parser by looking for the armour
// line, re-encodes the result as DER and passes it to CreateFromBuffers, which parses each buffer
// again before a chain exists. That proves the form of the certificates only; signatures and
// validity dates are not looked at here.
struct X509Deleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using UniqueX509 = std::unique_ptr<X509, X509Deleter>;

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

constexpr std::string_view kPemCertificateBegin = "-----BEGIN CERTIFICATE-----";

// Exactly one certificate spanning every byte, or null.
UniqueX509 ParseDer(const uint8_t* data, size_t size) {
  if (size == 0 || size > static_cast<size_t>(LONG_MAX))
    return nullptr;
  // d2i_X509 moves |cursor| past what it read, so comparing it with the end finds trailing bytes.
  // A separate pointer keeps |data| for that comparison.
  const uint8_t* cursor = data;
  UniqueX509 certificate(d2i_X509(nullptr, &cursor, static_cast<long>(size)));
  if (!certificate || cursor != data + size) {
    // A failed parse leaves its reasons queued on this thread; nothing reads
    // them, and they would confuse the next caller that does.
    ERR_clear_error();
    return nullptr;
  }
  return certificate;
}

UniqueX509 ParsePem(std::string_view data) {
  if (data.size() > static_cast<size_t>(INT_MAX))
    return nullptr;
  // The BIO reads the caller's bytes in place, without a copy, so |data| must outlive it. It takes
  // an int length, hence the check above.
  std::unique_ptr<BIO, BioDeleter> bio(
      BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  if (!bio)
    return nullptr;
  // Reads the first certificate block and ignores later ones.
  UniqueX509 certificate(
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!certificate)
    ERR_clear_error();
  return certificate;
}

bool EncodeDer(X509* certificate, CertificateBuffer* out) {
  // With a null output i2d_X509 only returns the size. The second call writes and advances the
  // pointer it is given, so it gets a throwaway cursor.
  int size = i2d_X509(certificate, nullptr);
  if (size <= 0)
    return false;
  out->resize(static_cast<size_t>(size));
  uint8_t* cursor = out->data();
  return i2d_X509(certificate, &cursor) == size;
}

}  // namespace

X509CertificateChain::X509CertificateChain(
    CertificateBuffer leaf,
    std::vector<CertificateBuffer> intermediates)
    : leaf_(std::move(leaf)), intermediates_(std::move(intermediates)) {}

X509CertificateChain::~X509CertificateChain() = default;

// static
scoped_refptr<X509CertificateChain> X509CertificateChain::CreateFromBuffers(
    CertificateBuffer leaf,
    std::vector<CertificateBuffer> intermediates) {
  // The buffers are all checked before they are moved, so one bad intermediate rejects the whole
  // chain.
  if (!ParseDer(leaf.data(), leaf.size()))
    return nullptr;
  for (const CertificateBuffer& intermediate : intermediates) {
    if (!ParseDer(intermediate.data(), intermediate.size()))
      return nullptr;
  }
  return WrapRefCounted(
      new X509CertificateChain(std::move(leaf), std::move(intermediates)));
}

std::string X509CertificateChain::GetSubjectName() const {
  UniqueX509 certificate = ParseDer(leaf_.data(), leaf_.size());
  if (!certificate)
    return std::string();
  // Given no buffer, X509_NAME_oneline allocates one, which has to be released with OPENSSL_free
  // once copied.
  char* text =
      X509_NAME_oneline(X509_get_subject_name(certificate.get()), nullptr, 0);
  if (!text)
    return std::string();
  std::string name(text);
  OPENSSL_free(text);
  return name;
}

std::vector<scoped_refptr<X509CertificateChain>> ParseCertificateList(
    std::string_view data,
    int formats) {
  std::vector<scoped_refptr<X509CertificateChain>> result;
  if (!(formats & X509CertificateChain::kFormatSingleCertificate))
    return result;
  UniqueX509 certificate =
      data.find(kPemCertificateBegin) != std::string_view::npos
          ? ParsePem(data)
          : ParseDer(reinterpret_cast<const uint8_t*>(data.data()),
                     data.size());
  CertificateBuffer der;
  if (!certificate || !EncodeDer(certificate.get(), &der))
    return result;
  scoped_refptr<X509CertificateChain> chain =
      X509CertificateChain::CreateFromBuffers(std::move(der), {});
  if (chain)
    result.push_back(std::move(chain));
  return result;
}

}  // namespace engine

// A certificate with the intermediates that lead to its issuer, held as DER
// buffers and shared between the threads that verify and show it.
#ifndef ENGINE_NET_X509_CERTIFICATE_CHAIN_H_
#define ENGINE_NET_X509_CERTIFICATE_CHAIN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/ref_counted.h"

namespace engine {

// One certificate's DER bytes.
using CertificateBuffer = std::vector<uint8_t>;

class X509CertificateChain : public RefCountedThreadSafe<X509CertificateChain> {
 public:
  // Formats of ParseCertificateList, as bits.
  // One certificate, DER or PEM-armoured ("-----BEGIN CERTIFICATE-----").
  static constexpr int kFormatSingleCertificate = 1 << 0;

  // Null when a buffer is not exactly one DER certificate.
  static scoped_refptr<X509CertificateChain> CreateFromBuffers(
      CertificateBuffer leaf,
      std::vector<CertificateBuffer> intermediates);

  const CertificateBuffer& leaf() const { return leaf_; }
  const std::vector<CertificateBuffer>& intermediates() const {
    return intermediates_;
  }
  // The leaf's subject in OpenSSL's one-line form, for logs and tests.
  std::string GetSubjectName() const;

 private:
  friend class RefCountedThreadSafe<X509CertificateChain>;
  X509CertificateChain(CertificateBuffer leaf,
                       std::vector<CertificateBuffer> intermediates);
  ~X509CertificateChain();

  const CertificateBuffer leaf_;
  const std::vector<CertificateBuffer> intermediates_;
};

// The certificates in |data| read in the formats whose bits |formats| holds;
// empty when none parse. Each entry has no intermediates.
std::vector<scoped_refptr<X509CertificateChain>> ParseCertificateList(
    std::string_view data,
    int formats);

}  // namespace engine

#endif  // ENGINE_NET_X509_CERTIFICATE_CHAIN_H_

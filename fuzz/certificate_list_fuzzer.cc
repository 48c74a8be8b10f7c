// Fuzzes the certificate list parser (what script hands in as a certificate's
// "data": DER bytes or PEM text). Whatever parses is held as canonical DER,
// and both roads must give those bytes back: the DER read as DER, and the DER
// armoured as PEM here, each parse to the same certificate with the same
// subject.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/check.h"
#include "engine/base/ref_counted.h"
#include "engine/net/x509_certificate_chain.h"

namespace {

using engine::X509CertificateChain;

constexpr int kFormat = X509CertificateChain::kFormatSingleCertificate;

std::string Base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) |
                 bytes[i + 2];
    for (int shift : {18, 12, 6, 0})
      out.push_back(kAlphabet[(v >> shift) & 63]);
  }
  if (size_t rest = bytes.size() - i) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (rest == 2)
      v |= uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string Pem(const std::vector<uint8_t>& der) {
  std::string body = Base64(der);
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  for (size_t i = 0; i < body.size(); i += 64)
    pem.append(body, i, 64).push_back('\n');
  pem += "-----END CERTIFICATE-----\n";
  return pem;
}

std::string_view AsText(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()),
                          bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input =
      size ? std::string_view(reinterpret_cast<const char*>(data), size)
           : std::string_view();
  CHECK(engine::ParseCertificateList(input, 0).empty());
  auto parsed = engine::ParseCertificateList(input, kFormat);
  if (parsed.empty())
    return 0;
  CHECK_EQ(parsed.size(), 1u);
  CHECK(parsed[0]);
  CHECK(parsed[0]->intermediates().empty());
  const std::vector<uint8_t>& der = parsed[0]->leaf();
  std::string subject = parsed[0]->GetSubjectName();

  // The DER road: the held bytes are one certificate, as they are.
  engine::scoped_refptr<X509CertificateChain> from_buffers =
      X509CertificateChain::CreateFromBuffers(der, {der});
  CHECK(from_buffers);
  CHECK_EQ(from_buffers->intermediates().size(), 1u);
  CHECK_EQ(from_buffers->GetSubjectName(), subject);

  // Read again, the DER gives itself back (unless its bytes happen to hold
  // the PEM marker, when the parser takes them for PEM text).
  if (AsText(der).find("-----BEGIN CERTIFICATE-----") ==
      std::string_view::npos) {
    auto again = engine::ParseCertificateList(AsText(der), kFormat);
    CHECK_EQ(again.size(), 1u) << "a parsed certificate's DER does not parse";
    CHECK(again[0]->leaf() == der) << "DER changes when read again";
  }

  // The PEM road agrees with the DER one.
  auto armoured = engine::ParseCertificateList(Pem(der), kFormat);
  CHECK_EQ(armoured.size(), 1u) << "a parsed certificate's PEM does not parse";
  CHECK(armoured[0]->leaf() == der) << "PEM and DER give different bytes";
  CHECK_EQ(armoured[0]->GetSubjectName(), subject);
  return 0;
}

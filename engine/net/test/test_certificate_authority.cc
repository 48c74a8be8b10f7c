// Certificates made with OpenSSL for loopback tests.
#include "engine/net/test/test_certificate_authority.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "engine/base/check.h"

namespace engine::test {

namespace {

// Builds a P-256 root certificate in the constructor and issues server certificates under it on
// request, all in memory through OpenSSL. Root and leaf take the same path: a new key, an unsigned
// certificate from NewCertificate, an issuer name, extensions, then the signature and conversion
// to PEM text. The authority keeps its root only as PEM, which IssueLeaf parses again on each
// call. The leaf kind changes the names, the validity dates or the signer, so a client has a
// specific reason to reject the result.
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using UniqueKey = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using UniqueCertificate = std::unique_ptr<X509, CertificateDeleter>;
using UniqueBio = std::unique_ptr<BIO, BioDeleter>;

// In seconds. The largest product here, 3650 * kDay = 315,360,000, still fits a 32-bit long.
constexpr long kDay = 24 * 60 * 60;

UniqueKey NewKey() {
  UniqueKey key(EVP_EC_gen("P-256"));
  CHECK(key) << "OpenSSL made no P-256 key";
  return key;
}

std::string BioText(BIO* bio) {
  // Will point into the BIO's own buffer, so the text has to be copied out before the caller's BIO
  // is freed.
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(size));
}

std::string KeyPem(EVP_PKEY* key) {
  UniqueBio bio(BIO_new(BIO_s_mem()));
  // The null cipher writes the key unencrypted, which lets ReadKey load it without a password.
  CHECK(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0,
                                        nullptr, nullptr));
  return BioText(bio.get());
}

std::string CertificatePem(X509* certificate) {
  UniqueBio bio(BIO_new(BIO_s_mem()));
  CHECK(bio && PEM_write_bio_X509(bio.get(), certificate));
  return BioText(bio.get());
}

UniqueKey ReadKey(const std::string& pem) {
  UniqueBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  UniqueKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  CHECK(key);
  return key;
}

UniqueCertificate ReadCertificate(const std::string& pem) {
  UniqueBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  UniqueCertificate certificate(
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  CHECK(certificate);
  return certificate;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // "hash" reads the subject's public key and "keyid" reads the issuer's key identifier, so both
  // must be in place before this call.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension =
      X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  CHECK(extension) << "bad extension " << value;
  // Position -1 appends. The certificate takes a copy, so the extension is still ours to free.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

bool IsIpLiteral(const std::string& name) {
  // Sixteen bytes hold an IPv6 address; an IPv4 one fills only the first four.
  unsigned char address[16];
  return inet_pton(AF_INET, name.c_str(), address) == 1 ||
         inet_pton(AF_INET6, name.c_str(), address) == 1;
}

// A certificate for |common_name| with its validity |not_before| and
// |not_after| seconds from now, not yet signed.
UniqueCertificate NewCertificate(const std::string& common_name,
                                 EVP_PKEY* key,
                                 long not_before,
                                 long not_after) {
  UniqueCertificate certificate(X509_new());
  CHECK(certificate);
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate.get(), 2);
  unsigned char serial[16];
  CHECK(RAND_bytes(serial, sizeof(serial)) == 1);
  // The bytes are read big-endian, so clearing the top bit (0xF3 becomes 0x73) keeps the serial
  // within 127 bits and its DER form within 16 bytes.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof(serial), nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
  BN_free(number);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), not_before);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), not_after);
  X509_set_pubkey(certificate.get(), key);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(
      name, "CN", MBSTRING_UTF8,
      reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  return certificate;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority() {
  UniqueKey key = NewKey();
  UniqueCertificate root = NewCertificate("Vornelle Loopback Test Root",
                                          key.get(), -kDay, 3650 * kDay);
  // A root is its own issuer, so both names must match.
  X509_set_issuer_name(root.get(), X509_get_subject_name(root.get()));
  AddExtension(root.get(), root.get(), NID_basic_constraints,
               "critical,CA:TRUE");
  AddExtension(root.get(), root.get(), NID_key_usage,
               "critical,keyCertSign,cRLSign");
  // Leaves copy this identifier into their authority key identifier.
  AddExtension(root.get(), root.get(), NID_subject_key_identifier, "hash");
  // The signature covers the names, dates and extensions, so it comes after all of them.
  CHECK(X509_sign(root.get(), key.get(), EVP_sha256()) > 0);
  root_pem_ = CertificatePem(root.get());
  root_key_pem_ = KeyPem(key.get());
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

TestCertificateAuthority::Leaf TestCertificateAuthority::IssueLeaf(
    const std::vector<std::string>& names,
    LeafKind kind) const {
  std::vector<std::string> subject_names = names;
  // An empty list also ends up with this name, which keeps subject_names[0] below valid.
  if (kind == LeafKind::kWrongHost || subject_names.empty())
    subject_names = {"wrong-host.test"};
  UniqueKey key = NewKey();
  bool expired = kind == LeafKind::kExpired;
  // An expired leaf runs from 30 days ago to one day ago; the others run from yesterday to 365
  // days ahead.
  UniqueCertificate leaf =
      NewCertificate(subject_names[0], key.get(), expired ? -30 * kDay : -kDay,
                     expired ? -kDay : 365 * kDay);

  UniqueKey root_key = ReadKey(root_key_pem_);
  UniqueCertificate root = ReadCertificate(root_pem_);
  bool self_signed = kind == LeafKind::kSelfSigned;
  X509* issuer = self_signed ? leaf.get() : root.get();
  X509_set_issuer_name(leaf.get(), X509_get_subject_name(issuer));

  std::string alternative_names;
  for (const std::string& name : subject_names) {
    if (!alternative_names.empty())
      alternative_names += ',';
    alternative_names += (IsIpLiteral(name) ? "IP:" : "DNS:") + name;
  }
  AddExtension(leaf.get(), issuer, NID_subject_alt_name,
               alternative_names.c_str());
  AddExtension(leaf.get(), issuer, NID_basic_constraints, "CA:FALSE");
  AddExtension(leaf.get(), issuer, NID_ext_key_usage, "serverAuth");
  // A self-signed leaf has no subject key identifier to copy from.
  if (!self_signed)
    AddExtension(leaf.get(), issuer, NID_authority_key_identifier, "keyid");
  // The key must belong to the issuer chosen above, or the signature will not verify against that
  // issuer.
  CHECK(X509_sign(leaf.get(), self_signed ? key.get() : root_key.get(),
                  EVP_sha256()) > 0);
  return Leaf{CertificatePem(leaf.get()), KeyPem(key.get())};
}

}  // namespace engine::test

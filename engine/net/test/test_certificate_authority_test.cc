// The test authority's leaves verify (or fail) as their kind says, checked
// with OpenSSL against the authority's root.
#include "engine/net/test/test_certificate_authority.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <string>

#include "gtest/gtest.h"

namespace engine::test {
namespace {

// Checks issued leaves in two independent ways: OpenSSL's chain verification against a store
// holding one root, and a match of the certificate against a host name or address. Both helpers
// parse PEM text through ReadPem, whose result the caller owns and must free. Keeping trust and
// naming apart lets the table expect a leaf that verifies but names another host.
X509* ReadPem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return certificate;
}

// The verify result of |leaf| against |root| alone, and whether it names
// |host|.
int Verify(const std::string& root, const std::string& leaf) {
  X509* root_certificate = ReadPem(root);
  X509* leaf_certificate = ReadPem(leaf);
  X509_STORE* store = X509_STORE_new();
  // The store takes its own reference to the root, so the one held here is still freed below.
  X509_STORE_add_cert(store, root_certificate);
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  // The context borrows the store and the leaf, so it is freed before them. No host is set on it,
  // which is why kWrongHost still verifies.
  X509_STORE_CTX_init(context, store, leaf_certificate, nullptr);
  int result = X509_verify_cert(context) == 1
                   ? X509_V_OK
                   : X509_STORE_CTX_get_error(context);
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  X509_free(leaf_certificate);
  X509_free(root_certificate);
  return result;
}

bool Names(const std::string& pem, const std::string& name) {
  X509* certificate = ReadPem(pem);
  bool ip = name.find_first_not_of("0123456789.") == std::string::npos;
  bool match = ip ? X509_check_ip_asc(certificate, name.c_str(), 0) == 1
                  : X509_check_host(certificate, name.c_str(), name.size(), 0,
                                    nullptr) == 1;
  X509_free(certificate);
  return match;
}

TEST(TestCertificateAuthorityTest, LeavesVerifyAsTheirKindSays) {
  TestCertificateAuthority authority;
  using Kind = TestCertificateAuthority::LeafKind;
  struct Case {
    Kind kind;
    int verify_result;
    bool names_host;
  } cases[] = {
      {Kind::kValid, X509_V_OK, true},
      {Kind::kExpired, X509_V_ERR_CERT_HAS_EXPIRED, true},
      {Kind::kWrongHost, X509_V_OK, false},
      {Kind::kSelfSigned, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    auto leaf = authority.IssueLeaf({"site.test", "127.0.0.1"}, c.kind);
    ASSERT_NE(leaf.certificate_pem.find("BEGIN CERTIFICATE"),
              std::string::npos);
    ASSERT_NE(leaf.private_key_pem.find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(Verify(authority.root_certificate_pem(), leaf.certificate_pem),
              c.verify_result);
    EXPECT_EQ(Names(leaf.certificate_pem, "site.test"), c.names_host);
    EXPECT_EQ(Names(leaf.certificate_pem, "127.0.0.1"), c.names_host);
  }
  // Another authority's leaves do not chain to this root.
  TestCertificateAuthority other;
  // The expected error means that no issuer was found in the store.
  EXPECT_EQ(
      Verify(authority.root_certificate_pem(),
             other.IssueLeaf({"site.test"}, Kind::kValid).certificate_pem),
      X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
}

}  // namespace
}  // namespace engine::test

// TestCertificateAuthority: a root key and certificate made when a test
// starts (OpenSSL, P-256), and leaf certificates it issues for the host names
// and IP addresses a test server answers as. Nothing is read from or written
// to disk. Any thread; the object is immutable after construction.
#ifndef ENGINE_NET_TEST_TEST_CERTIFICATE_AUTHORITY_H_
#define ENGINE_NET_TEST_TEST_CERTIFICATE_AUTHORITY_H_

#include <string>
#include <vector>

namespace engine::test {

class TestCertificateAuthority {
 public:
  enum class LeafKind {
    // Issued by the root for the names asked, valid from a day ago for a year.
    kValid,
    // Issued by the root for the names asked, expired yesterday.
    kExpired,
    // Issued by the root, but for "wrong-host.test" only.
    kWrongHost,
    // For the names asked, signed by its own key (no issuer to trust).
    kSelfSigned,
  };

  struct Leaf {
    std::string certificate_pem;
    std::string private_key_pem;
  };

  // CHECKs that OpenSSL makes the root (it only fails without memory).
  TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;
  ~TestCertificateAuthority();

  // Subject "/CN=Vornelle Loopback Test Root".
  const std::string& root_certificate_pem() const { return root_pem_; }

  // A leaf whose subject alternative names are |names| (an IPv4 or IPv6
  // literal becomes an address entry, anything else a DNS name); the first
  // name is also the common name.
  Leaf IssueLeaf(const std::vector<std::string>& names, LeafKind kind) const;

 private:
  std::string root_pem_;
  std::string root_key_pem_;
};

}  // namespace engine::test

#endif  // ENGINE_NET_TEST_TEST_CERTIFICATE_AUTHORITY_H_

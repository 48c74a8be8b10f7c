// Certificates, header checks and header containers.
#include <string>

#include "engine/net/http_token.h"
#include "engine/net/request_header_list.h"
#include "engine/net/response_header_block.h"
#include "engine/net/test/test_certificates.h"
#include "engine/net/x509_certificate_chain.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks how certificates and headers are accepted, and that bad input is refused as a whole.
// Certificates go from PEM or DER text through ParseCertificateList, and the buffers that come out
// are used again to build a chain. The header cases first test the name and value checks alone,
// then the two containers, where a refused header must leave the stored ones as they were.
constexpr int kSingle = X509CertificateChain::kFormatSingleCertificate;

TEST(X509CertificateChainTest, ParsesPemAndDerAndRefusesTheRest) {
  auto pem = ParseCertificateList(test::kLeafCertificatePem, kSingle);
  ASSERT_EQ(pem.size(), 1u);
  EXPECT_EQ(pem[0]->GetSubjectName(), "/CN=leaf.test");
  EXPECT_TRUE(pem[0]->intermediates().empty());

  // The DER form of the same certificate parses to the same bytes.
  const CertificateBuffer& der = pem[0]->leaf();
  // The format argument is the same as for the PEM text, so the parser must tell the encodings
  // apart by the data.
  auto from_der =
      ParseCertificateList(std::string(der.begin(), der.end()), kSingle);
  ASSERT_EQ(from_der.size(), 1u);
  EXPECT_EQ(from_der[0]->leaf(), der);

  // One byte too few and one too many: the DER must fill the input exactly.
  std::string truncated(der.begin(), der.end() - 1);
  std::string trailing(der.begin(), der.end());
  trailing += '\0';
  std::string broken_pem = test::kLeafCertificatePem;
  // '!' is outside the base64 alphabet, so the body cannot be decoded.
  broken_pem[40] = '!';
  for (const std::string& bad :
       {std::string(), std::string("not a certificate"), truncated, trailing,
        broken_pem}) {
    EXPECT_TRUE(ParseCertificateList(bad, kSingle).empty());
  }
  // With no format bit set even a good certificate gives an empty list.
  EXPECT_TRUE(ParseCertificateList(test::kLeafCertificatePem, 0).empty());
}

TEST(X509CertificateChainTest, CreateFromBuffersChecksEveryBuffer) {
  auto leaf = ParseCertificateList(test::kLeafCertificatePem, kSingle);
  auto root = ParseCertificateList(test::kRootCertificatePem, kSingle);
  ASSERT_EQ(leaf.size(), 1u);
  ASSERT_EQ(root.size(), 1u);
  auto chain = X509CertificateChain::CreateFromBuffers(leaf[0]->leaf(),
                                                       {root[0]->leaf()});
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->GetSubjectName(), "/CN=leaf.test");
  ASSERT_EQ(chain->intermediates().size(), 1u);
  EXPECT_EQ(chain->intermediates()[0], root[0]->leaf());

  // The leaf is good here; one bad intermediate is enough to get no chain.
  EXPECT_FALSE(X509CertificateChain::CreateFromBuffers(leaf[0]->leaf(),
                                                       {CertificateBuffer{1}}));
  EXPECT_FALSE(X509CertificateChain::CreateFromBuffers({}, {}));
}

TEST(HttpTokenTest, NamesAndValues) {
  // Each text is judged twice. A space, a colon or a tab spoils a name but not a value, while CR,
  // LF and DEL spoil both.
  struct Case {
    const char* text;
    bool name;
    bool value;
  } cases[] = {
      {"Content-Type", true, true},
      {"x!#$%&'*+-.^_`|~9", true, true},
      {"", false, true},
      {"two words", false, true},
      {"colon:", false, true},
      {"tab\tinside", false, true},
      {"line\r\nX-Injected: 1", false, false},
      {"lf\n", false, false},
      {"del\x7f", false, false},
      {"caf\xc3\xa9", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsValidHeaderName(c.text), c.name);
    EXPECT_EQ(IsValidHeaderValue(c.text), c.value);
  }
  // Stands outside the table because a const char* would end at the NUL; the length 4 keeps it in
  // the string.
  EXPECT_FALSE(IsValidHeaderValue(std::string("nul\0", 4)));
}

TEST(HeaderContainersTest, AddAndSet) {
  ResponseHeaderBlock block;
  EXPECT_TRUE(block.AddHeader("a", "1"));
  EXPECT_TRUE(block.AddHeader("A", "2"));
  EXPECT_FALSE(block.AddHeader("b", "x\r\nc: y"));
  EXPECT_FALSE(block.AddHeader("b c", "1"));
  ASSERT_EQ(block.lines().size(), 2u);
  EXPECT_EQ(block.lines()[1].name, "A");
  EXPECT_EQ(block.lines()[1].value, "2");

  RequestHeaderList list;
  EXPECT_TRUE(list.SetHeader("Accept", "a"));
  EXPECT_TRUE(list.SetHeader("Host", "h"));
  // Replaces "a" in the first entry, which keeps its place and its first spelling, "Accept".
  EXPECT_TRUE(list.SetHeader("accept", "b"));
  EXPECT_FALSE(list.SetHeader("Host", "evil\n"));
  ASSERT_EQ(list.headers().size(), 2u);
  EXPECT_EQ(list.headers()[0].name, "Accept");
  EXPECT_EQ(list.headers()[0].value, "b");
  EXPECT_EQ(list.GetHeader("HOST"), "h");
  EXPECT_FALSE(list.GetHeader("Other"));
}

}  // namespace
}  // namespace engine

// Certificates, headers and host-resolution options from and to script.
#include "common/record_converters/net_converters.h"

#include <string>

#include "common/test/node_test_environment.h"
#include "engine/net/test/test_certificates.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Runs script snippets through the network converters and compares the native results, mostly as
// tables of cases. SetUp publishes two PEM certificates as the globals leafPem and rootPem, which
// the certificate scripts refer to by name. Failing cases also check what is left in the output:
// nothing for a certificate, the entries added earlier for headers, and the caller's own record
// for host-resolution options.
class NetConvertersTest : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    node_env().SetGlobal("leafPem", Str(engine::test::kLeafCertificatePem));
    node_env().SetGlobal("rootPem", Str(engine::test::kRootCertificatePem));
  }
};

TEST_F(NetConvertersTest, Certificate) {
  // |intermediates| is compared just for cases that convert; the 0 in failing rows is filler.
  struct Case {
    const char* script;
    bool converts;
    size_t intermediates;
  } cases[] = {
      {"({data: leafPem})", true, 0},
      {"({data: leafPem, issuerCert: {data: rootPem}})", true, 1},
      // Inherited keys count.
      {"Object.create({data: leafPem, issuerCert: {data: rootPem}})", true, 1},
      // An issuer that does not convert is ignored.
      {"({data: leafPem, issuerCert: {data: 'junk'}})", true, 0},
      {"({data: leafPem, issuerCert: 'x'})", true, 0},
      {"({data: 'junk', issuerCert: {data: rootPem}})", false, 0},
      {"({data: 7})", false, 0},
      {"({})", false, 0},
      {"leafPem", false, 0},
      {"null", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Declared inside the loop so that each case starts from null, which lets a failing case show
    // that nothing was assigned.
    engine::scoped_refptr<engine::X509CertificateChain> certificate;
    ASSERT_EQ(ScriptValueToCertificate(isolate(), Run(c.script), &certificate),
              c.converts);
    if (!c.converts) {
      EXPECT_FALSE(certificate);
      continue;
    }
    ASSERT_TRUE(certificate);
    // The subject has to be the leaf's even when an issuer is given, so swapping the two
    // certificates would fail here.
    EXPECT_EQ(certificate->GetSubjectName(), "/CN=leaf.test");
    EXPECT_EQ(certificate->intermediates().size(), c.intermediates);
  }
}

// The deep script nests 100,000 issuers, enough that a converter recursing once per level could
// exhaust the native stack; the self-referring one would never end.
TEST_F(NetConvertersTest, CertificateIssuerReferringBackEndsAfterOneLevel) {
  // A self-referring chain and a very deep one both convert without following
  // more than the first issuer.
  for (const char* script :
       {"(() => { const c = {data: rootPem}; c.issuerCert = c; return c; })()",
        "(() => { let c = {data: rootPem}; for (let i = 0; i < 1e5; ++i) "
        "c = {data: rootPem, issuerCert: c}; return c; })()"}) {
    SCOPED_TRACE(script);
    engine::scoped_refptr<engine::X509CertificateChain> certificate;
    ASSERT_TRUE(ScriptValueToCertificate(isolate(), Run(script), &certificate));
    EXPECT_EQ(certificate->GetSubjectName(), "/CN=Vornelle Test Root");
    // One intermediate, not zero: the first issuer is still read. Each level in both scripts holds
    // rootPem, so the intermediate equals the certificate's own leaf.
    ASSERT_EQ(certificate->intermediates().size(), 1u);
    EXPECT_EQ(certificate->intermediates()[0], certificate->leaf());
  }
}

// Writes the block as "name: value" lines in stored order, so that one string comparison covers
// order, repeated names and values.
std::string Lines(const engine::ResponseHeaderBlock& block) {
  std::string text;
  for (const auto& line : block.lines())
    text += line.name + ": " + line.value + "\n";
  return text;
}

TEST_F(NetConvertersTest, ResponseHeaders) {
  // |lines| is what the block holds afterwards, for failing cases too. In the first row the array
  // gives two lines named a, with the number 2 as "2", followed by b as "true".
  struct Case {
    const char* script;
    bool converts;
    const char* lines;
  } cases[] = {
      {"({a: ['1', 2], b: true})", true, "a: 1\na: 2\nb: true\n"},
      {"({})", true, ""},
      {"({o: {}, n: null, e: []})", true, "o: [object Object]\nn: null\n"},
      // Symbols and non-enumerable properties are not headers.
      {"Object.defineProperty({x: 'y', [Symbol()]: 1}, 'h', {value: 1})", true,
       "x: y\n"},
      // Lines added before a failure stay.
      {"({a: 1, get b() { throw 1; }, c: 3})", false, "a: 1\n"},
      {"({a: 1, b: {toString() { throw 1; }}})", false, "a: 1\n"},
      {"new Proxy({}, {ownKeys() { throw 1; }})", false, ""},
      {"({a: [1, {toString() { throw 1; }}]})", false, "a: 1\n"},
      // Names that are not tokens and values that could split the message.
      {"({'a b': 1})", false, ""},
      {"({'': 1})", false, ""},
      {"({a: 1, x: 'v\\r\\nSet-Cookie: s=1'})", false, "a: 1\n"},
      {"({x: ['ok', 'bad\\n']})", false, "x: ok\n"},
      {"'a: 1'", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    engine::ResponseHeaderBlock block;
    EXPECT_EQ(ScriptValueToResponseHeaders(isolate(), Run(c.script), &block),
              c.converts);
    // Compared whatever the result was, because lines added before a failure are part of the
    // contract.
    EXPECT_EQ(Lines(block), c.lines);
  }
}

TEST_F(NetConvertersTest, RequestHeaders) {
  engine::RequestHeaderList list;
  // The upper-case "X" lets the lower-case x from script show that names match without regard to
  // case; "Keep" shows that headers the script does not mention survive.
  list.SetHeader("X", "old");
  list.SetHeader("Keep", "k");
  ASSERT_TRUE(ScriptValueToRequestHeaders(
      isolate(), Run("({y: 1, x: 'new', z: 'added', w: null})"), &list));
  // X and Keep were there before and z is new. The number y and the null w are skipped without
  // failing the conversion.
  ASSERT_EQ(list.headers().size(), 3u);
  EXPECT_EQ(list.GetHeader("x"), "new");
  EXPECT_EQ(list.GetHeader("z"), "added");
  EXPECT_FALSE(list.GetHeader("y"));

  // Converting back keeps list order and the stored spelling: "X" stays upper-case and keeps its
  // place although script wrote x.
  node_env().SetGlobal("headers", RequestHeadersToScriptValue(isolate(), list));
  EXPECT_EQ(RunToString("JSON.stringify(headers)"),
            R"({"X":"new","Keep":"k","z":"added"})");

  // Entries go in key order; the bad one stops the conversion after 'a'.
  engine::RequestHeaderList partial;
  // Written as c, b, a but visited as a, b, c: a is set, the line break in b is refused, and c is
  // not reached.
  EXPECT_FALSE(ScriptValueToRequestHeaders(
      isolate(), Run("({c: 'after', b: 'x\\ny', a: 'before'})"), &partial));
  ASSERT_EQ(partial.headers().size(), 1u);
  EXPECT_EQ(partial.GetHeader("a"), "before");
  // A colon is not allowed in a header name. |partial| is reused on purpose, so the final size
  // check shows that neither this call nor the next one added a header.
  EXPECT_FALSE(
      ScriptValueToRequestHeaders(isolate(), Run("({'a:b': 'v'})"), &partial));
  EXPECT_FALSE(ScriptValueToRequestHeaders(isolate(), Run("'x'"), &partial));
  EXPECT_EQ(partial.headers().size(), 1u);
}

TEST_F(NetConvertersTest, HostResolveParameters) {
  using engine::DnsQueryType;
  using engine::HostResolverSource;
  using engine::ResolveCacheUsage;
  using engine::SecureDnsPolicy;
  // Each row names the script and all four resulting fields, so an option that is left out is
  // checked for its default as well.
  struct Case {
    const char* script;
    DnsQueryType query_type;
    HostResolverSource source;
    ResolveCacheUsage cache_usage;
    SecureDnsPolicy secure_dns_policy;
  } cases[] = {
      {"({})", DnsQueryType::kUnspecified, HostResolverSource::kAny,
       ResolveCacheUsage::kAllowed, SecureDnsPolicy::kAllow},
      {"({queryType: 'AAAA', source: 'localOnly', cacheUsage: 'disallowed', "
       "secureDnsPolicy: 'disable'})",
       DnsQueryType::kAaaa, HostResolverSource::kLocalOnly,
       ResolveCacheUsage::kDisallowed, SecureDnsPolicy::kDisable},
      {"({queryType: 'A', source: 'mdns', cacheUsage: 'staleAllowed'})",
       DnsQueryType::kA, HostResolverSource::kMulticastDns,
       ResolveCacheUsage::kStaleAllowed, SecureDnsPolicy::kAllow},
      // Unknown names, other cases and non-strings keep the defaults.
      {"({queryType: 'aaaa', source: 1, cacheUsage: 'never', "
       "secureDnsPolicy: ['disable']})",
       DnsQueryType::kUnspecified, HostResolverSource::kAny,
       ResolveCacheUsage::kAllowed, SecureDnsPolicy::kAllow},
      {"({source: 'system', get cacheUsage() { throw 1; }})",
       DnsQueryType::kUnspecified, HostResolverSource::kSystem,
       ResolveCacheUsage::kAllowed, SecureDnsPolicy::kAllow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto parameters = std::make_unique<engine::HostResolveParameters>();
    parameters->source = HostResolverSource::kDns;  // Replaced, not merged.
    // Starting from kDns makes a stale value visible: for {} the source must read kAny, which an
    // in-place update would miss.
    ASSERT_TRUE(ScriptValueToHostResolveParameters(isolate(), Run(c.script),
                                                   &parameters));
    ASSERT_TRUE(parameters);
    EXPECT_EQ(parameters->dns_query_type, c.query_type);
    EXPECT_EQ(parameters->source, c.source);
    EXPECT_EQ(parameters->cache_usage, c.cache_usage);
    EXPECT_EQ(parameters->secure_dns_policy, c.secure_dns_policy);
  }
  // None of these values is an object, so the conversion has to fail instead of returning a record
  // of defaults.
  for (const char* script : {"'A'", "null", "undefined"}) {
    auto parameters = std::make_unique<engine::HostResolveParameters>();
    // Comparing the raw pointer shows that the caller still owns the very same record, not merely
    // an equal one.
    auto* before = parameters.get();
    EXPECT_FALSE(ScriptValueToHostResolveParameters(isolate(), Run(script),
                                                    &parameters));
    EXPECT_EQ(parameters.get(), before);
  }
}

}  // namespace
}  // namespace vornelle

// The proxy dictionaries read back as the network context's settings.
#include "engine/content/browser/proxy_config_dictionary.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs a table of proxy dictionaries through ProxySettingsFromConfig and compares each outcome
// with its row. An accepted row must match in mode, servers and bypass list; a refused one must
// leave a non-empty error text.
TEST(ProxyConfigDictionaryTest, SettingsFromEachForm) {
  using Mode = ProxySettings::Mode;
  // Refused rows stop after `ok`; the members they leave out are value-initialized and never
  // compared.
  struct Case {
    const char* name;
    GenericValue::Dict config;
    bool ok;
    Mode mode;
    std::string servers;
    std::vector<std::string> bypass;
  };
  std::vector<Case> cases;
  cases.push_back({"direct", CreateDirectProxyConfig(), true, Mode::kDirect});
  cases.push_back(
      {"auto-detect", CreateAutoDetectProxyConfig(), true, Mode::kDirect});
  // The bypass text is split at commas and semicolons, blanks around an entry go, and the gap in
  // ";;" makes no entry, so four hosts are expected in their written order.
  cases.push_back(
      {"fixed",
       CreateFixedServersProxyConfig("http://proxy.test:3128",
                                     " a.test, .b.test;<local>;;127.0.0.1 "),
       true,
       Mode::kFixedServers,
       "http://proxy.test:3128",
       {"a.test", ".b.test", "<local>", "127.0.0.1"}});
  cases.push_back({"fixed without bypass",
                   CreateFixedServersProxyConfig("proxy.test:80", ""), true,
                   Mode::kFixedServers, "proxy.test:80"});
  cases.push_back(
      {"pac", CreatePacScriptProxyConfig("http://x/p.pac", false), false});
  cases.push_back({"per scheme",
                   CreateFixedServersProxyConfig("http=a:1;https=b:2", ""),
                   false});
  cases.push_back(
      {"no server", CreateFixedServersProxyConfig("", "a.test"), false});
  cases.push_back({"server with a line break",
                   CreateFixedServersProxyConfig("a:1\r\nX: y", ""), false});
  cases.push_back({"no mode", GenericValue::Dict(), false});
  GenericValue::Dict unknown;
  unknown.Set(kProxyConfigModeKey, "sideways");
  cases.push_back({"unknown mode", std::move(unknown), false});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::optional<ProxySettings> settings =
        ProxySettingsFromConfig(c.config, &error);
    // ASSERT leaves the test at the first mismatch, so the dereferences below never reach an empty
    // optional; the trace names the failing row.
    ASSERT_EQ(settings.has_value(), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(settings->mode, c.mode);
    EXPECT_EQ(settings->servers, c.servers);
    EXPECT_EQ(settings->bypass_list, c.bypass);
  }
}

}  // namespace
}  // namespace engine

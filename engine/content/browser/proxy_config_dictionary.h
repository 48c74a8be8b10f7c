// The proxy preference's dictionary forms: direct connections, a PAC script,
// auto-detection, fixed servers.
#ifndef ENGINE_CONTENT_BROWSER_PROXY_CONFIG_DICTIONARY_H_
#define ENGINE_CONTENT_BROWSER_PROXY_CONFIG_DICTIONARY_H_

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/values.h"
#include "engine/net/network_context_params.h"

namespace engine {

// Keys and mode names of the dictionary; the network work reads them back
// when it configures a network context.
inline constexpr char kProxyConfigModeKey[] = "mode";
inline constexpr char kProxyConfigPacUrlKey[] = "pac_url";
inline constexpr char kProxyConfigPacMandatoryKey[] = "pac_mandatory";
inline constexpr char kProxyConfigServerKey[] = "server";
inline constexpr char kProxyConfigBypassListKey[] = "bypass_list";

inline constexpr char kProxyModeDirect[] = "direct";
inline constexpr char kProxyModeAutoDetect[] = "auto_detect";
inline constexpr char kProxyModePacScript[] = "pac_script";
inline constexpr char kProxyModeFixedServers[] = "fixed_servers";

GenericValue::Dict CreateDirectProxyConfig();
GenericValue::Dict CreateAutoDetectProxyConfig();
GenericValue::Dict CreatePacScriptProxyConfig(std::string_view pac_url,
                                              bool pac_mandatory);
GenericValue::Dict CreateFixedServersProxyConfig(std::string_view servers,
                                                 std::string_view bypass_list);

// The network context's proxy settings for |config|. Auto-detection finds no
// proxy on Linux and connects directly. Nullopt, with |error| saying why, for
// what the network service cannot apply yet (PAC scripts, per-scheme server
// lists such as "http=a:1;https=b:2") and for dictionaries of no known form.
std::optional<ProxySettings> ProxySettingsFromConfig(
    const GenericValue::Dict& config,
    std::string* error);

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_PROXY_CONFIG_DICTIONARY_H_

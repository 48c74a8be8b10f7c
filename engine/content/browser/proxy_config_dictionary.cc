// Builders of the proxy preference's dictionaries.
#include "engine/content/browser/proxy_config_dictionary.h"

#include <string>
#include <vector>

namespace engine {
namespace {

// Builds the proxy preference's dictionaries and turns them back into network settings. Every
// builder starts here with the mode and adds just the keys that belong to it. The reader looks at
// the mode first, and that decides whether any other key is examined.
GenericValue::Dict WithMode(const char* mode) {
  GenericValue::Dict dict;
  dict.Set(kProxyConfigModeKey, mode);
  return dict;
}

}  // namespace

GenericValue::Dict CreateDirectProxyConfig() {
  return WithMode(kProxyModeDirect);
}

GenericValue::Dict CreateAutoDetectProxyConfig() {
  return WithMode(kProxyModeAutoDetect);
}

GenericValue::Dict CreatePacScriptProxyConfig(std::string_view pac_url,
                                              bool pac_mandatory) {
  GenericValue::Dict dict = WithMode(kProxyModePacScript);
  dict.Set(kProxyConfigPacUrlKey, std::string(pac_url));
  dict.Set(kProxyConfigPacMandatoryKey, pac_mandatory);
  return dict;
}

GenericValue::Dict CreateFixedServersProxyConfig(std::string_view servers,
                                                 std::string_view bypass_list) {
  GenericValue::Dict dict = WithMode(kProxyModeFixedServers);
  dict.Set(kProxyConfigServerKey, std::string(servers));
  dict.Set(kProxyConfigBypassListKey, std::string(bypass_list));
  return dict;
}

// Writes to the error only when it returns nullopt, so the pointer must be valid and its content
// means nothing after success.
std::optional<ProxySettings> ProxySettingsFromConfig(
    const GenericValue::Dict& config,
    std::string* error) {
  const std::string* mode = config.FindString(kProxyConfigModeKey);
  if (!mode) {
    *error = "the proxy configuration has no mode";
    return std::nullopt;
  }
  ProxySettings settings;
  // Both modes return the default settings, and any server or bypass keys present are ignored.
  if (*mode == kProxyModeDirect || *mode == kProxyModeAutoDetect)
    return settings;
  if (*mode == kProxyModePacScript) {
    *error = "PAC scripts are not supported yet";
    return std::nullopt;
  }
  if (*mode != kProxyModeFixedServers) {
    *error = "unknown proxy mode \"" + *mode + "\"";
    return std::nullopt;
  }
  const std::string* servers = config.FindString(kProxyConfigServerKey);
  if (!servers || servers->empty()) {
    *error = "fixed proxy servers without a server";
    return std::nullopt;
  }
  if (servers->find('=') != std::string::npos ||
      servers->find(';') != std::string::npos) {
    *error = "per-scheme proxy server lists are not supported yet";
    return std::nullopt;
  }
  // Unsigned on purpose: where char is signed, bytes from 0x80 up would be negative and count as
  // control characters.
  for (unsigned char c : *servers) {
    if (c <= ' ' || c == 0x7F) {
      *error = "a proxy server holds a space or a control character";
      return std::nullopt;
    }
  }
  settings.mode = ProxySettings::Mode::kFixedServers;
  settings.servers = *servers;
  // The bypass list is optional; a missing one is not an error.
  if (const std::string* bypass =
          config.FindString(kProxyConfigBypassListKey)) {
    std::string entry;
    // The added comma flushes the last entry. "a.com; b.com,,c" gives a.com, b.com and c: empty
    // entries are skipped, and blanks are dropped even inside an entry.
    for (char c : *bypass + ",") {
      if (c == ',' || c == ';') {
        if (!entry.empty())
          settings.bypass_list.push_back(entry);
        entry.clear();
      } else if (c != ' ' && c != '\t') {
        entry += c;
      }
    }
  }
  return settings;
}

}  // namespace engine

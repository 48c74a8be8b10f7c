// Builders of the proxy preference's dictionaries.
#include "engine/content/browser/proxy_config_dictionary.h"

#include <string>

namespace engine {
namespace {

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

}  // namespace engine

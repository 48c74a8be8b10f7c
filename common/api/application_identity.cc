// Application name, version, their overrides and the default user agent.
#include "common/api/application_identity.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "common/api/app_lifecycle_hooks.h"
#include "engine/base/no_destructor.h"
#include "engine/base/string_util.h"
#include "engine/content/common/user_agent.h"

namespace vornelle {

namespace {

static_assert(std::string_view(kProductName).size() == 8);

// Characters removed from the application name before it becomes a product
// token (a user-agent product is one token).
constexpr char kRemovedNameCharacters[] = " ";
static_assert(sizeof(kRemovedNameCharacters) - 1 == 1);

// The engine's token in the product text.
constexpr char kEngineToken[] = "VEngine/35.6.0";
static_assert(sizeof(kEngineToken) - 1 == 14);

// The product text when the application is the runtime itself (no name of its
// own): no application version.
constexpr char kRuntimeProductText[] = "VEngine/35.6.0 Vornelle/35.6.0 (Node)";
static_assert(sizeof(kRuntimeProductText) - 1 == 37);

// Filled with the name, the application's version and kEngineToken.
constexpr char kProductTextFormat[] = "%s/%s %s Vornelle/35.6.0 (Node)";
static_assert(sizeof(kProductTextFormat) - 1 == 31);

}  // namespace

std::string& GetApplicationNameOverride() {
  static engine::NoDestructor<std::string> name;
  return *name;
}

std::string& GetApplicationVersionOverride() {
  static engine::NoDestructor<std::string> version;
  return *version;
}

std::string GetApplicationName() {
  const std::string& name = GetApplicationNameOverride();
  return name.empty() ? std::string(kProductName) : name;
}

std::string GetApplicationVersion() {
  const std::string& version = GetApplicationVersionOverride();
  return version.empty() ? std::string(kProductVersion) : version;
}

std::string BuildDefaultUserAgent() {
  const AppLifecycleHooks& lifecycle = GetAppLifecycleHooks();
  std::string name = lifecycle.GetName();
  name.erase(std::remove_if(
                 name.begin(), name.end(),
                 [](char c) {
                   return std::string_view(kRemovedNameCharacters).find(c) !=
                          std::string_view::npos;
                 }),
             name.end());
  std::string product;
  if (name == kProductName) {
    product = kRuntimeProductText;
  } else {
    const std::string version = lifecycle.GetVersion();
    const int size = std::snprintf(nullptr, 0, kProductTextFormat, name.c_str(),
                                   version.c_str(), kEngineToken);
    product.resize(static_cast<size_t>(size) + 1);
    std::snprintf(product.data(), product.size(), kProductTextFormat,
                  name.c_str(), version.c_str(), kEngineToken);
    product.resize(static_cast<size_t>(size));
  }
  return engine::BuildUserAgentFromProduct(product);
}

bool IsLocaleRightToLeft(const std::string& locale) {
  // Languages written right to left, by their ISO 639 codes.
  static constexpr std::string_view kRightToLeftLanguages[] = {
      "ar", "arc", "ckb", "dv", "fa", "he", "iw",
      "ks", "ku",  "ps",  "sd", "ug", "ur", "yi"};
  const std::string language =
      engine::ToLowerASCII(locale.substr(0, locale.find_first_of("-_")));
  return std::find(std::begin(kRightToLeftLanguages),
                   std::end(kRightToLeftLanguages),
                   language) != std::end(kRightToLeftLanguages);
}

bool IsApplicationLocaleRightToLeft() {
  return IsLocaleRightToLeft(GetAppLifecycleHooks().GetApplicationLocale());
}

}  // namespace vornelle

// The default content client and the process-wide client pointer.
#include "engine/content/common/content_client.h"

#include <atomic>
#include <utility>

#include "engine/base/process_wide.h"
#include "engine/content/common/resource_bundle.h"

namespace engine {
namespace {

// Set on the main thread during start-up, read from any thread afterwards.
HookSlot<ContentClient> g_content_client;

// The lists live on the heap and are never freed, so no destructor runs at exit and a reference
// from GetContentSchemes holds until the process ends. The language guards the first call against
// races; later writes to the lists take no lock here.
ContentSchemes& Schemes() {
  static ContentSchemes* const schemes = new ContentSchemes();
  return *schemes;
}

}  // namespace

ContentSchemes::ContentSchemes() = default;
ContentSchemes::ContentSchemes(const ContentSchemes&) = default;
ContentSchemes& ContentSchemes::operator=(const ContentSchemes&) = default;
ContentSchemes::ContentSchemes(ContentSchemes&&) noexcept = default;
ContentSchemes& ContentSchemes::operator=(ContentSchemes&&) noexcept = default;
ContentSchemes::~ContentSchemes() = default;

ContentPluginInfo::ContentPluginInfo() = default;
ContentPluginInfo::ContentPluginInfo(const ContentPluginInfo&) = default;
ContentPluginInfo& ContentPluginInfo::operator=(const ContentPluginInfo&) =
    default;
ContentPluginInfo::~ContentPluginInfo() = default;

ContentClient::ContentClient() = default;
ContentClient::~ContentClient() = default;

std::u16string ContentClient::GetLocalizedString(int message_id) {
  const ResourceBundle* bundle = ResourceBundle::GetSharedInstance();
  // No bundle and no such message both give an empty string, so a caller cannot tell the two
  // apart.
  if (!bundle)
    return std::u16string();
  return bundle->GetLocalizedString(message_id).value_or(std::u16string());
}

std::string_view ContentClient::GetDataResource(int resource_id,
                                                int scale_percent) {
  // Resources are not scaled: one table serves every scale factor.
  const ResourceBundle* bundle = ResourceBundle::GetSharedInstance();
  if (!bundle)
    return std::string_view();
  return bundle->GetRawDataResource(resource_id).value_or(std::string_view());
}

void SetContentClient(ContentClient* client) {
  g_content_client.Install(client);
}

ContentClient* GetContentClient() {
  return g_content_client.Get();
}

const ContentSchemes& GetContentSchemes() {
  return Schemes();
}

void SetContentSchemes(ContentSchemes schemes) {
  // The move replaces all six lists inside the same object: references from GetContentSchemes see
  // the new lists, but references to the old strings must no longer be used. To add one scheme,
  // copy the current lists, append to the copy and set the whole.
  Schemes() = std::move(schemes);
}

}  // namespace engine

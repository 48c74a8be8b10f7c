// A frame's document for saving (FrameControl.SerializeForSave): serialized
// whole, cut at the links to its images, scripts, style sheets and icons,
// with the resolved URLs those links point at.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/string_util.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_navigation_bindings.h"
#include "engine/content/renderer/html_serializer.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {

namespace {

bool LinkRelSaved(const DomElement& element) {
  const std::string* rel = element.GetAttribute("rel");
  if (!rel)
    return false;
  for (const std::string& token : SplitDomTokens(*rel)) {
    if (EqualsCaseInsensitiveASCII(token, "stylesheet") ||
        EqualsCaseInsensitiveASCII(token, "icon")) {
      return true;
    }
  }
  return false;
}

// Whether `attribute` of `element` links a sub-resource a saved page keeps.
bool IsResourceLink(const DomElement& element, const DomAttribute& attribute) {
  if (!element.IsHtml())
    return false;
  if (attribute.name == "src")
    return element.HasTagName("img") || element.HasTagName("script");
  if (attribute.name == "href")
    return element.HasTagName("link") && LinkRelSaved(element);
  return false;
}

bool IsSavedScheme(const CanonicalUrl& url) {
  return url.SchemeIs("http") || url.SchemeIs("https") || url.SchemeIs("file");
}

}  // namespace

void RendererFrame::RegisterSavePageControl() {
  control_.On<frame_control::SerializeForSave>(BindRepeating(
      &RendererFrame::OnSerializeForSave, weak_factory_.GetWeakPtr()));
}

void RendererFrame::OnSerializeForSave(
    SavePageRequestRecord record,
    ipc::ReplyCallback<SavePageReplyRecord> reply) {
  SavePageReplyRecord answer;
  if (!document_ || initial_empty_ || error_document_ ||
      record.navigation_id != GetCommittedNavigationId() ||
      GetDocumentUrl().size() > kMaxSavePageUrlBytes) {
    std::move(reply).Run(std::move(answer));
    return;
  }
  const CanonicalUrl base = DocumentBaseUrl(*document_);
  std::map<std::string, int32_t> index_of;
  std::vector<int32_t> link_resources;
  // Picks a link when its URL resolves to a kind saved and there is room
  // for it; remembers which resource each picked link points at.
  auto pick = [&](const DomElement& element, const DomAttribute& attribute) {
    if (!IsResourceLink(element, attribute) || attribute.value.empty() ||
        link_resources.size() == kMaxSavePageLinks) {
      return false;
    }
    const CanonicalUrl url = base.Resolve(attribute.value);
    if (!url.is_valid() || !IsSavedScheme(url) ||
        url.spec().size() > kMaxSavePageResourceUrlBytes) {
      return false;
    }
    auto found = index_of.find(url.spec());
    if (found == index_of.end()) {
      if (answer.resources.size() == kMaxSavePageResources)
        return false;
      found = index_of
                  .emplace(url.spec(),
                           static_cast<int32_t>(answer.resources.size()))
                  .first;
      answer.resources.push_back(url.spec());
    }
    link_resources.push_back(found->second);
    return true;
  };
  std::vector<HtmlCut> cuts;
  const std::string html =
      SerializeHtmlNodeWithCuts(document_.get(), pick, &cuts);
  size_t start = 0;
  for (size_t i = 0; i < cuts.size(); ++i) {
    answer.segments.push_back(html.substr(start, cuts[i].offset - start));
    answer.links.push_back(
        SavePageLinkRecord{link_resources[i], cuts[i].attribute->value});
    start = cuts[i].offset;
  }
  answer.segments.push_back(html.substr(start));
  size_t bytes = html.size();
  for (const SavePageLinkRecord& link : answer.links)
    bytes += link.original.size();
  if (bytes > kMaxSavePageDocumentBytes) {
    // Too long to send: nothing to save.
    std::move(reply).Run(SavePageReplyRecord());
    return;
  }
  answer.has_document = true;
  answer.url = GetDocumentUrl();
  std::move(reply).Run(std::move(answer));
}

}  // namespace engine

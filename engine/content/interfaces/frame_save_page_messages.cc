/*
 * Checks a renderer's serialized document and joins its pieces into one HTML string.
 * AssembleSavedDocument expects a reply that CheckSavePageReply accepted, since it relies on the
 * pieces fitting together and the link indexes being in range. Every link value passes through
 * EscapeSavedAttribute on the way in.
 */
#include "engine/content/interfaces/frame_save_page_messages.h"

#include <set>

#include "engine/content/common/canonical_url.h"

namespace engine {

namespace {

bool IsSavedResourceScheme(const CanonicalUrl& url) {
  return url.SchemeIs("http") || url.SchemeIs("https") || url.SchemeIs("file");
}

}  // namespace

const char* CheckSavePageReply(const SavePageReplyRecord& reply) {
  if (!reply.has_document) {
    if (!reply.url.empty() || !reply.resources.empty() ||
        !reply.segments.empty() || !reply.links.empty()) {
      return "a saved document with an answer of no document";
    }
    return nullptr;
  }
  if (reply.url.size() > kMaxSavePageUrlBytes)
    return "a saved document's URL longer than the limit";
  if (reply.resources.size() > kMaxSavePageResources ||
      reply.links.size() > kMaxSavePageLinks) {
    return "more saved resources or links than the limit";
  }
  // Two links need three segments; a document without links still needs one, so an empty segment
  // list is refused here.
  if (reply.segments.size() != reply.links.size() + 1)
    return "saved document pieces that do not fit together";
  std::set<std::string> seen;
  for (const std::string& resource : reply.resources) {
    if (resource.size() > kMaxSavePageResourceUrlBytes)
      return "a saved resource URL longer than the limit";
    const CanonicalUrl url(resource);
    // Comparing the spec with the input refuses a URL that parses but is spelled another way, so
    // the set below cannot take two spellings of one URL for two resources.
    if (!url.is_valid() || url.spec() != resource ||
        !IsSavedResourceScheme(url)) {
      return "a saved resource that is no canonical URL of a kind saved";
    }
    if (!seen.insert(resource).second)
      return "a saved resource named twice";
  }
  // Link values count unescaped, so the assembled document can exceed this sum: each "&" in a
  // value grows to five bytes.
  size_t bytes = 0;
  for (const std::string& segment : reply.segments)
    bytes += segment.size();
  for (const SavePageLinkRecord& link : reply.links) {
    if (link.resource < 0 ||
        static_cast<size_t>(link.resource) >= reply.resources.size()) {
      return "a saved link to no resource";
    }
    bytes += link.original.size();
  }
  if (bytes > kMaxSavePageDocumentBytes)
    return "a saved document longer than the limit";
  return nullptr;
}

std::string EscapeSavedAttribute(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\xC2' && i + 1 < value.size() && value[i + 1] == '\xA0') {
      // As the renderer's serializer writes a no-break space.
      out += "&nbsp;";
      // Steps over 0xA0, the second byte of the pair just replaced; a 0xC2 before any other byte
      // is copied as it is.
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string AssembleSavedDocument(
    const SavePageReplyRecord& reply,
    const std::vector<std::string>& replacements) {
  std::string out;
  for (size_t i = 0; i < reply.segments.size(); ++i) {
    out += reply.segments[i];
    // The last segment has no link after it: with 3 segments and 2 links the loop ends here at i =
    // 2.
    if (i >= reply.links.size())
      break;
    const SavePageLinkRecord& link = reply.links[i];
    const size_t index = static_cast<size_t>(link.resource);
    if (index < replacements.size() && !replacements[index].empty())
      out += EscapeSavedAttribute(replacements[index]);
    else
      out += EscapeSavedAttribute(link.original);
  }
  return out;
}

}  // namespace engine

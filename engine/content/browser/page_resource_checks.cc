// Checks of the icon candidates and theme colour a renderer reports.
#include "engine/content/browser/page_resource_checks.h"

#include "engine/content/common/canonical_url.h"

namespace engine {

// Goes through a reported record field by field and returns at the first broken rule with a fixed
// text naming it, or null when nothing was refused. Both functions read only their argument and
// keep no state, so calls need no order.
const char* CheckFaviconCandidates(const FaviconCandidatesRecord& record) {
  if (record.candidates.size() > kMaxFaviconCandidates)
    return "too many icon candidates";
  for (const FaviconCandidate& candidate : record.candidates) {
    if (candidate.icon_type == FaviconIconType::kInvalid)
      return "an icon candidate without a type";
    if (candidate.url.empty() || candidate.url.size() > kMaxFaviconUrlBytes)
      return "an icon candidate URL that is empty or too long";
    // The length was bounded above, so an oversized string is refused before it is parsed.
    const CanonicalUrl url(candidate.url);
    if (!url.is_valid() || url.SchemeIs("javascript"))
      return "an icon candidate URL that is not a loadable URL";
    if (candidate.mime_type.size() > kMaxFaviconTypeBytes)
      return "an icon candidate type that is too long";
    if (candidate.sizes.size() > kMaxFaviconSizes)
      return "an icon candidate with too many sizes";
    for (const FaviconSizeRecord& size : candidate.sizes) {
      // {0, 0} skips the sign test, while {16, 0} and {-1, -1} fall into it and are refused.
      const bool any = size.width == 0 && size.height == 0;
      if (!any && (size.width <= 0 || size.height <= 0))
        return "an icon candidate size that is not positive";
    }
  }
  return nullptr;
}

const char* CheckThemeColor(const ThemeColorRecord& record) {
  if (!record.has_color && record.color != 0)
    return "a theme colour value without a colour";
  return nullptr;
}

}  // namespace engine

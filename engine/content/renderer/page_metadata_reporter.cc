// A main document's icon candidates and theme colour, reported to the main
// process.
#include "engine/content/renderer/page_metadata_reporter.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/css_color_parser.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/string_util.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_navigation_bindings.h"

namespace engine {
namespace {

// The largest width or height a sizes token may name.
constexpr int64_t kMaxIconDimension = 1 << 20;

// Whether a change to `element` may change what the document declares.
bool MayDeclareMetadata(const DomElement* element) {
  // A base element declares nothing itself, but a new href on it moves the URLs that relative icon
  // links resolve to.
  return element->HasTagName("link") || element->HasTagName("meta") ||
         element->HasTagName("base");
}

bool IsThemeColorMeta(const DomElement* element) {
  const std::string* name = element->GetAttribute("name");
  return element->HasTagName("meta") && name &&
         EqualsCaseInsensitiveASCII(TrimWhitespaceASCII(*name, TRIM_ALL),
                                    "theme-color");
}

// A positive decimal number of at most kMaxIconDimension; 0 for anything
// else.
int32_t ParseDimension(std::string_view digits) {
  // Eight digits at most keep the value under 100 million, so the sum below cannot overflow.
  // Refusing a leading zero refuses "0" as well, which leaves 0 free to mean "not a dimension".
  if (digits.empty() || digits.size() > 8 || digits[0] == '0')
    return 0;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return 0;
    value = value * 10 + (c - '0');
  }
  // "1048576" is 1 << 20 and passes; "1048577" becomes 0.
  return value <= kMaxIconDimension ? static_cast<int32_t>(value) : 0;
}

bool SameCandidates(const std::vector<FaviconCandidate>& a,
                    const std::vector<FaviconCandidate>& b) {
  // Order counts: the same links in another tree order compare as different and are sent again.
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].url != b[i].url || a[i].icon_type != b[i].icon_type ||
        a[i].mime_type != b[i].mime_type ||
        a[i].sizes.size() != b[i].sizes.size()) {
      return false;
    }
    for (size_t j = 0; j < a[i].sizes.size(); ++j) {
      if (a[i].sizes[j].width != b[i].sizes[j].width ||
          a[i].sizes[j].height != b[i].sizes[j].height) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Tokens are read left to right and the first known one decides: "shortcut icon" passes over
// "shortcut" and gives kFavicon, while "apple-touch-icon icon" gives kTouchIcon.
FaviconIconType FaviconIconTypeOfRel(std::string_view rel) {
  FaviconIconType type = FaviconIconType::kInvalid;
  for (const std::string& token : SplitDomTokens(rel)) {
    const std::string lower = ToLowerASCII(token);
    if (lower == "icon")
      type = FaviconIconType::kFavicon;
    else if (lower == "apple-touch-icon")
      type = FaviconIconType::kTouchIcon;
    else if (lower == "apple-touch-icon-precomposed")
      type = FaviconIconType::kTouchPrecomposedIcon;
    if (type != FaviconIconType::kInvalid)
      return type;
  }
  return type;
}

std::vector<FaviconSizeRecord> ParseFaviconSizes(std::string_view sizes) {
  std::vector<FaviconSizeRecord> parsed;
  for (const std::string& token : SplitDomTokens(sizes)) {
    // Tested before each push, so the list stops at the limit; skipped tokens do not count towards
    // it.
    if (parsed.size() == kMaxFaviconSizes)
      break;
    if (EqualsCaseInsensitiveASCII(token, "any")) {
      // "any" is recorded as 0x0, which no numeric token can produce, since both of its sides must
      // be above zero.
      parsed.push_back(FaviconSizeRecord{0, 0});
      continue;
    }
    // Splits at the first x in either case. "1x2x3" gives the width "1" and the rest "2x3", which
    // is no number, so the token is dropped; "16x" leaves an empty height and is dropped too.
    const size_t x = token.find_first_of("xX");
    if (x == std::string::npos)
      continue;
    const int32_t width = ParseDimension(std::string_view(token).substr(0, x));
    const int32_t height =
        ParseDimension(std::string_view(token).substr(x + 1));
    if (width > 0 && height > 0)
      parsed.push_back(FaviconSizeRecord{width, height});
  }
  return parsed;
}

std::vector<FaviconCandidate> CollectFaviconCandidates(
    const DomDocument& document) {
  std::vector<FaviconCandidate> candidates;
  std::optional<CanonicalUrl> base;
  for (DomNode* node = document.first_child(); node;
       node = node->NextInPreOrder(&document)) {
    DomElement* element = node->AsElement();
    if (!element || !element->HasTagName("link"))
      continue;
    const std::string* rel = element->GetAttribute("rel");
    const std::string* href = element->GetAttribute("href");
    const FaviconIconType type =
        rel ? FaviconIconTypeOfRel(*rel) : FaviconIconType::kInvalid;
    if (type == FaviconIconType::kInvalid || !href || href->empty())
      continue;
    // Worked out at the first usable icon link and kept for the rest of the walk, so a document
    // without such links never asks for its base URL.
    if (!base)
      base = DocumentBaseUrl(document);
    const CanonicalUrl url = base->Resolve(*href);
    if (!url.is_valid() || url.SchemeIs("javascript") ||
        url.spec().size() > kMaxFaviconUrlBytes) {
      continue;
    }
    FaviconCandidate candidate;
    candidate.url = url.spec();
    candidate.icon_type = type;
    // A type that is too long is left out, but the link stays a candidate with an empty mime_type.
    if (const std::string* mime_type = element->GetAttribute("type");
        mime_type && mime_type->size() <= kMaxFaviconTypeBytes) {
      candidate.mime_type = *mime_type;
    }
    if (const std::string* sizes = element->GetAttribute("sizes"))
      candidate.sizes = ParseFaviconSizes(*sizes);
    candidates.push_back(std::move(candidate));
    if (candidates.size() == kMaxFaviconCandidates)
      break;
  }
  return candidates;
}

// A meta with no content or an unreadable colour does not end the search: with "no colour", "red"
// and "blue" in tree order, the result is red.
std::optional<uint32_t> FindThemeColor(const DomDocument& document) {
  for (DomNode* node = document.first_child(); node;
       node = node->NextInPreOrder(&document)) {
    DomElement* element = node->AsElement();
    if (!element || !IsThemeColorMeta(element))
      continue;
    const std::string* content = element->GetAttribute("content");
    ArgbColor color = 0;
    if (content && ParseCssColor(*content, &color))
      return color;
  }
  return std::nullopt;
}

PageMetadataReporter::PageMetadataReporter(
    scoped_refptr<DomDocument> document,
    int64_t navigation_id,
    ipc::Remote<FramePageResources>* remote)
    : document_(std::move(document)),
      navigation_id_(navigation_id),
      remote_(remote) {
  // The destructor undoes this registration, and document_ holds a reference, so the document is
  // still there to take the listener off. The first Report runs inside the constructor, so
  // `remote` must be able to send by then.
  document_->AddMutationListener(this);
  Report();
}

PageMetadataReporter::~PageMetadataReporter() {
  document_->RemoveMutationListener(this);
}

void PageMetadataReporter::AttributeChanged(DomElement* element,
                                            const std::string& name,
                                            const std::string* old_value,
                                            const std::string* new_value) {
  // Changes to a detached element declare nothing yet; if it is inserted later,
  // ElementConnectionChanged schedules the report.
  if (element->IsConnected() && MayDeclareMetadata(element))
    ScheduleReport();
}

void PageMetadataReporter::ElementConnectionChanged(DomElement* element,
                                                    bool connected) {
  // Both directions matter, since taking a link or meta out changes the declared state as much as
  // adding one. `connected` therefore goes unread.
  if (MayDeclareMetadata(element))
    ScheduleReport();
}

void PageMetadataReporter::ScheduleReport() {
  if (report_scheduled_)
    return;
  // Stays set until Report runs, so a burst posts one task. The weak pointer turns that task into
  // nothing if the reporter goes first.
  report_scheduled_ = true;
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(&PageMetadataReporter::Report, weak_factory_.GetWeakPtr()));
}

void PageMetadataReporter::Report() {
  // Cleared so that the next change can post again; left set, it would stop every later report.
  report_scheduled_ = false;
  std::vector<FaviconCandidate> candidates =
      CollectFaviconCandidates(*document_);
  const std::optional<uint32_t> theme_color = FindThemeColor(*document_);
  // The first report sends both records even when they are empty, as an empty list or a missing
  // colour would otherwise equal the initial sent_ values and go unsent.
  const bool first = !reported_;
  reported_ = true;
  if (first || !SameCandidates(candidates, sent_candidates_)) {
    // Copied before the list is moved into the record below; the other order would remember an
    // emptied list.
    sent_candidates_ = candidates;
    remote_->Send<frame_page_resources::UpdateFaviconCandidates>(
        FaviconCandidatesRecord{navigation_id_, std::move(candidates)});
  }
  // Compares optionals, so a colour that was removed is a change too. The record carries
  // has_value() apart from the value because 0 is itself a possible colour.
  if (first || theme_color != sent_theme_color_) {
    sent_theme_color_ = theme_color;
    remote_->Send<frame_page_resources::DidChangeThemeColor>(ThemeColorRecord{
        navigation_id_, theme_color.has_value(), theme_color.value_or(0)});
  }
}

}  // namespace engine

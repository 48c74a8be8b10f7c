// PageMetadataReporter: tells the main process what a main frame's document
// declares about its page: the icon candidates of its <link rel=icon>
// (and touch icon) elements and the theme colour of its first
// <meta name=theme-color> with a valid colour. It reports both once the
// document was parsed, then again whenever script changed them: changes
// are gathered while script runs and read once, in a task of their own, so
// a burst of DOM calls sends at most one record of each kind, and only when
// what the document declares differs from what was last sent.
//
// Ownership: owned by the RendererFrame for one committed document; it is
// reset before the frame's document changes. Threading: the renderer main
// thread.
#ifndef ENGINE_CONTENT_RENDERER_PAGE_METADATA_REPORTER_H_
#define ENGINE_CONTENT_RENDERER_PAGE_METADATA_REPORTER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/interfaces/frame_page_resources.h"
#include "engine/content/renderer/dom_mutation_hook.h"
#include "engine/ipc/remote.h"

namespace engine {

class DomDocument;

// The icon type a rel attribute names, kInvalid for none.
FaviconIconType FaviconIconTypeOfRel(std::string_view rel);
// The sizes of a sizes attribute ("16x16 32X32 any"); tokens that name no
// size are skipped.
std::vector<FaviconSizeRecord> ParseFaviconSizes(std::string_view sizes);
// The document's candidates in tree order, their URLs resolved against its
// base URL; links whose href resolves to no URL (or to a javascript: one)
// are left out, and so is everything past kMaxFaviconCandidates.
std::vector<FaviconCandidate> CollectFaviconCandidates(
    const DomDocument& document);
// The first valid colour of a <meta name=theme-color> in tree order.
std::optional<uint32_t> FindThemeColor(const DomDocument& document);

class PageMetadataReporter : public DomMutationListener {
 public:
  // Reports `document`'s state at once, then follows its changes.
  PageMetadataReporter(scoped_refptr<DomDocument> document,
                       int64_t navigation_id,
                       ipc::Remote<FramePageResources>* remote);
  PageMetadataReporter(const PageMetadataReporter&) = delete;
  PageMetadataReporter& operator=(const PageMetadataReporter&) = delete;
  ~PageMetadataReporter() override;

  // DomMutationListener:
  void AttributeChanged(DomElement* element,
                        const std::string& name,
                        const std::string* old_value,
                        const std::string* new_value) override;
  void ElementConnectionChanged(DomElement* element, bool connected) override;

 private:
  // Reads what the document declares (a task posted once per burst).
  void ScheduleReport();
  void Report();

  const scoped_refptr<DomDocument> document_;
  const int64_t navigation_id_;
  ipc::Remote<FramePageResources>* const remote_;
  bool report_scheduled_ = false;
  bool reported_ = false;
  std::vector<FaviconCandidate> sent_candidates_;
  std::optional<uint32_t> sent_theme_color_;
  WeakPtrFactory<PageMetadataReporter> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_PAGE_METADATA_REPORTER_H_

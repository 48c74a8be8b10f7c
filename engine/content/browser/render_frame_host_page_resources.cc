// Serving a frame's page resources: icon candidates and theme colour.
#include "engine/content/browser/render_frame_host_page_resources.h"

#include <optional>
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/browser/frame_interface_binder_map.h"
#include "engine/content/browser/page_resource_checks.h"
#include "engine/content/browser/web_contents.h"

namespace engine {

// Registers the binder for FramePageResources and serves the two kinds of record that come over
// it. A bound endpoint makes a PageResources, whose constructor routes each message to its
// handler. A handler checks the record's contents first, then the document it names, and only then
// hands the data to the WebContents. Malformed contents and impossible document ids go to
// BadMessage, while late records and those of frames with a parent are dropped quietly.
void RenderFrameHostImpl::AddPageResourcesBinder(
    FrameInterfaceBinderMap* binders) {
  if (binders->Has(FramePageResources::kName))
    return;
  binders->Add(FramePageResources::kName,
               BindRepeating(
                   [](WeakPtr<RenderFrameHostImpl> host, RenderFrameHost*,
                      ipc::ScopedEndpoint end) {
                     // One connection per frame: a second request replaces the
                     // first.
                     if (!host)
                       return;
                     host->page_resources_ = std::make_unique<PageResources>(
                         host.get(), ipc::PendingReceiver<FramePageResources>(
                                         std::move(end)));
                   },
                   weak_factory_.GetWeakPtr()));
}

RenderFrameHostImpl::PageResources::PageResources(
    RenderFrameHostImpl* frame,
    ipc::PendingReceiver<FramePageResources> receiver)
    : frame_(frame), receiver_(std::move(receiver)) {
  namespace m = frame_page_resources;
  // Unretained is enough because receiver_ is a member: the handlers it holds are destroyed
  // together with this object.
  receiver_.On<m::UpdateFaviconCandidates>(BindRepeating(
      &PageResources::OnUpdateFaviconCandidates, Unretained(this)));
  receiver_.On<m::DidChangeThemeColor>(
      BindRepeating(&PageResources::OnDidChangeThemeColor, Unretained(this)));
}

RenderFrameHostImpl::PageResources::~PageResources() = default;

// Tells a late record from an impossible one by the order of ids. With committed_id_ at 7 and the
// id not accepted as committed, 5 is dropped quietly, while 9 or 0 is reported as a bad message.
bool RenderFrameHostImpl::PageResources::IsOfCommittedDocument(
    int64_t navigation_id) {
  if (frame_->IsCommittedDocument(navigation_id))
    return true;
  // A record of a document this frame no longer shows is dropped.
  if (navigation_id > frame_->committed_id_ || navigation_id <= 0)
    frame_->BadMessage("page resources of a document that was not committed");
  return false;
}

void RenderFrameHostImpl::PageResources::OnUpdateFaviconCandidates(
    FaviconCandidatesRecord record) {
  if (const char* error = CheckFaviconCandidates(record)) {
    frame_->BadMessage(error);
    return;
  }
  // The document check runs before the parent check, so a sub-frame that names an impossible
  // document is still reported.
  if (!IsOfCommittedDocument(record.navigation_id) || frame_->GetParent())
    return;
  if (WebContents* contents = frame_->GetWebContents())
    contents->NotifyFaviconCandidates(frame_, std::move(record.candidates));
}

void RenderFrameHostImpl::PageResources::OnDidChangeThemeColor(
    ThemeColorRecord record) {
  if (const char* error = CheckThemeColor(record)) {
    frame_->BadMessage(error);
    return;
  }
  if (!IsOfCommittedDocument(record.navigation_id) || frame_->GetParent())
    return;
  if (WebContents* contents = frame_->GetWebContents()) {
    // A missing colour is passed on as nullopt, which keeps it distinct from a declared colour
    // whose value is 0.
    contents->NotifyThemeColor(
        frame_, record.has_color ? std::optional<uint32_t>(record.color)
                                 : std::nullopt);
  }
}

}  // namespace engine

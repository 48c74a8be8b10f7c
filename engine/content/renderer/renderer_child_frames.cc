// A frame's sub-frames in the renderer: asking the main process for a child
// frame and making it from the answer, the relations between them, taking
// children out, and the parent's load waiting for its children's.
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/string_util.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/render_thread.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/renderer_page_view.h"
#include "engine/content/renderer/web_local_frame.h"

namespace engine {
namespace {

// `name` cut to the limit the main process takes, never inside a UTF-8
// sequence.
std::string CutFrameName(const std::string& name) {
  if (name.size() <= kMaxFrameNameBytes)
    return name;
  size_t size = kMaxFrameNameBytes;
  while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80)
    --size;
  return name.substr(0, size);
}

}  // namespace

RendererFrame* RendererFrame::CreateChildFrame(const std::string& name) {
  if (closing_)
    return nullptr;
  CreateChildFrameRecord record;
  record.parent_routing_id = routing_id_;
  record.frame_name = CutFrameName(name);
  const std::string frame_name = record.frame_name;
  WeakPtr<RendererFrame> self = GetWeakPtr();
  ipc::CallResult<CreateChildFrameReply> result =
      host_.CallSync<frame_host_channel::CreateChildFrame>(std::move(record));
  if (!self || !result.ok() || !result.reply.created)
    return nullptr;
  CreatePageRecord page;
  page.page_routing_id = result.reply.page_routing_id;
  page.main_frame_routing_id = result.reply.frame_routing_id;
  page.frame_tree_node_id = result.reply.frame_tree_node_id;
  page.frame_token_high = result.reply.frame_token_high;
  page.frame_token_low = result.reply.frame_token_low;
  page.frame = std::move(result.reply.frame);
  page.frame_host = std::move(result.reply.frame_host);
  // A frame of a hidden page starts hidden, before the main process's word
  // on the page's visibility reaches it.
  page.hidden = page_view_->IsHidden();
  RendererFrame* child =
      RenderThread::Get()->CreateChildFramePage(std::move(page), this);
  if (!child)
    return nullptr;
  child->window_name_ = frame_name;
  // Drop children that went (detached, or their page closed).
  std::erase_if(child_frames_,
                [](const WeakPtr<RendererFrame>& frame) { return !frame; });
  child_frames_.push_back(child->GetWeakPtr());
  return child;
}

void RendererFrame::AttachToParent(RendererFrame* parent) {
  is_child_frame_ = true;
  parent_frame_ = parent->GetWeakPtr();
  // The child's initial empty document belongs to its parent's: the same
  // origin, so the parent reaches into it.
  document_origin_ = parent->document_origin_;
  // An opaque origin's token is made now, so the parent's window (made
  // later or already) and the child's initial one share it.
  if (parent->document_origin_ == "null" &&
      parent->opaque_security_token_.IsEmpty()) {
    parent->opaque_security_token_.Reset(isolate_, v8::Symbol::New(isolate_));
  }
  if (!parent->opaque_security_token_.IsEmpty()) {
    opaque_security_token_.Reset(isolate_,
                                 parent->opaque_security_token_.Get(isolate_));
  }
}

RendererFrame* RendererFrame::top_frame() {
  RendererFrame* frame = this;
  while (RendererFrame* parent = frame->parent_frame())
    frame = parent;
  return frame;
}

std::vector<RendererFrame*> RendererFrame::child_frames() const {
  std::vector<RendererFrame*> children;
  for (const WeakPtr<RendererFrame>& child : child_frames_) {
    if (child)
      children.push_back(child.get());
  }
  return children;
}

namespace {

// The first frame named `name` below `frame`, in tree order.
RendererFrame* FindNamedDescendant(RendererFrame* frame,
                                   const std::string& name) {
  for (RendererFrame* child : frame->child_frames()) {
    if (child->window_name() == name)
      return child;
    if (RendererFrame* found = FindNamedDescendant(child, name))
      return found;
  }
  return nullptr;
}

}  // namespace

RendererFrame* RendererFrame::FindFrameForTarget(const std::string& target) {
  // Keywords are matched without regard to ASCII case; names exactly, as
  // given (a name may hold spaces).
  const std::string& name = target;
  const std::string lower = ToLowerASCII(target);
  if (lower.empty() || lower == "_self")
    return this;
  if (lower == "_blank")
    return nullptr;
  if (lower == "_parent")
    return parent_frame() ? parent_frame() : this;
  if (lower == "_top")
    return top_frame();
  if (RendererFrame* found = FindNamedDescendant(this, name))
    return found;
  return FindNamedDescendant(top_frame(), name);
}

void RendererFrame::NavigateChildFrame(RendererFrame* child,
                                       const CanonicalUrl& url,
                                       const std::string* srcdoc) {
  if (!child || child->parent_frame() != this)
    return;
  if (!url.is_valid() || url.SchemeIs("javascript"))
    return;
  if (srcdoc && srcdoc->size() > kMaxSrcdocBytes) {
    AddConsoleMessage(ConsoleMessageLevel::kError,
                      "An iframe's srcdoc is longer than " +
                          std::to_string(kMaxSrcdocBytes) +
                          " bytes: the frame is not navigated.",
                      0, GetDocumentUrl());
    return;
  }
  if (url.SchemeIs("file") && !CanonicalUrl(GetDocumentUrl()).SchemeIs("file")) {
    AddConsoleMessage(ConsoleMessageLevel::kError,
                      "Not allowed to load local resource: " + url.spec(), 0,
                      GetDocumentUrl());
    return;
  }
  // A document that has not fired its load waits for each navigation it
  // starts in the frame, also one that starts while an earlier one (the
  // frame's first, to about:blank) has not loaded.
  if (!initial_empty_ && document_->ready_state() != DomReadyState::kComplete)
    child->navigation_parent_load_holds_.push_back(
        {BlockLoadEvent(), url.spec()});
  BeginNavigationRecord record{url.spec(), /*should_replace_entry=*/false};
  if (srcdoc)
    record.srcdoc = *srcdoc;
  child->host_.Send<frame_host_channel::BeginNavigation>(std::move(record));
}

void RendererFrame::DetachChildFrame(RendererFrame* child) {
  if (!child || child->parent_frame() != this)
    return;
  WeakPtr<RendererFrame> self = GetWeakPtr();
  WeakPtr<RendererFrame> detached = child->GetWeakPtr();
  // Its document (and those of its own children) unloads first; a handler
  // may take frames out itself.
  child->FireUnloadInSubtree();
  if (!self || !detached)
    return;
  const int32_t page_routing_id = child->page_routing_id();
  host_.Send<frame_host_channel::DetachChildFrame>(
      DetachChildFrameRecord{child->routing_id()});
  // Its page goes now; the waits it held on this document's load end with
  // it.
  std::vector<uint64_t> tokens = std::move(child->document_parent_load_holds_);
  child->document_parent_load_holds_.clear();
  for (const ParentLoadHold& hold : child->navigation_parent_load_holds_)
    tokens.push_back(hold.token);
  child->navigation_parent_load_holds_.clear();
  RenderThread::Get()->ClosePage(page_routing_id);
  std::erase_if(child_frames_,
                [](const WeakPtr<RendererFrame>& frame) { return !frame; });
  for (uint64_t token : tokens) {
    if (!self)
      return;
    UnblockLoadEvent(token);
  }
}

void RendererFrame::FireUnloadInSubtree() {
  WeakPtr<RendererFrame> self = GetWeakPtr();
  RunUnloadHandlers();
  if (!self)
    return;
  for (const WeakPtr<RendererFrame>& child : std::vector<WeakPtr<RendererFrame>>(
           child_frames_)) {
    if (child)
      child->FireUnloadInSubtree();
  }
}

void RendererFrame::CloseChildFrames() {
  document_->set_frame_owner_client(nullptr);
  frame_owners_.clear();
  std::vector<WeakPtr<RendererFrame>> children = std::move(child_frames_);
  child_frames_.clear();
  for (const WeakPtr<RendererFrame>& child : children) {
    if (!child)
      continue;
    // The document they held goes too: nothing to give back.
    child->navigation_parent_load_holds_.clear();
    child->document_parent_load_holds_.clear();
    RenderThread::Get()->ClosePage(child->page_routing_id());
  }
}

RendererFrame* RendererFrame::ChildFrameForOwner(
    const DomElement* element) const {
  auto it = frame_owners_.find(element);
  return it == frame_owners_.end() ? nullptr : it->second.get();
}

void RendererFrame::FrameOwnerConnected(DomElement* element) {
  if (frame_owners_.count(element))
    return;
  const std::string* name = element->GetAttribute("name");
  WeakPtr<RendererFrame> self = GetWeakPtr();
  RendererFrame* child = CreateChildFrame(name ? *name : std::string());
  // Script run meanwhile may have taken the element out again.
  if (!self || !child)
    return;
  if (!element->IsConnected() || element->document() != document_.get()) {
    DetachChildFrame(child);
    return;
  }
  child->owner_element_ = element;
  frame_owners_[element] = child->GetWeakPtr();
  NavigateChildFrameToOwnerSource(child, element);
}

void RendererFrame::FrameOwnerDisconnected(DomElement* element) {
  auto it = frame_owners_.find(element);
  if (it == frame_owners_.end())
    return;
  WeakPtr<RendererFrame> child = std::move(it->second);
  frame_owners_.erase(it);
  if (child) {
    child->owner_element_ = nullptr;
    DetachChildFrame(child.get());
  }
}

// The frame's latest navigation ended without a commit (the earlier ones
// it replaced did too): the holds of navigations that did not commit go
// back; the current document keeps its own until it loads.
void RendererFrame::OnSubFrameNavigationEnded(SubFrameNavigationEndedRecord) {
  std::vector<ParentLoadHold> holds = std::move(navigation_parent_load_holds_);
  navigation_parent_load_holds_.clear();
  WeakPtr<RendererFrame> parent = parent_frame_;
  for (const ParentLoadHold& hold : holds) {
    if (!parent)
      return;
    parent->UnblockLoadEvent(hold.token);
  }
}

void RendererFrame::TakeParentLoadHoldsAtCommit(const std::string& url) {
  if (navigation_parent_load_holds_.empty())
    return;
  // The last navigation to this URL committed, and those before it were
  // replaced or committed already. A URL none went to (a redirect's, or
  // the frame's own navigation's) ends them all. Either way no hold waits
  // on a navigation that may have been replaced (the parent's load would
  // never come); at worst a later navigation to the same URL goes without
  // one. A document replaced before its load leaves its holds to the next
  // one (kept in document_parent_load_holds_).
  auto last =
      std::find_if(navigation_parent_load_holds_.rbegin(),
                   navigation_parent_load_holds_.rend(),
                   [&](const ParentLoadHold& hold) { return hold.url == url; });
  auto end = last == navigation_parent_load_holds_.rend()
                 ? navigation_parent_load_holds_.end()
                 : last.base();
  for (auto it = navigation_parent_load_holds_.begin(); it != end; ++it)
    document_parent_load_holds_.push_back(it->token);
  navigation_parent_load_holds_.erase(navigation_parent_load_holds_.begin(),
                                      end);
}

void RendererFrame::ReleaseParentLoad() {
  std::vector<uint64_t> tokens = std::move(document_parent_load_holds_);
  document_parent_load_holds_.clear();
  WeakPtr<RendererFrame> parent = parent_frame_;
  for (uint64_t token : tokens) {
    if (!parent)
      return;
    parent->UnblockLoadEvent(token);
  }
}

WebFrame* LocalWebFrame::Top() {
  return frame_->top_frame()->GetWebFrame();
}

WebFrame* LocalWebFrame::Parent() const {
  RendererFrame* parent = frame_->parent_frame();
  return parent ? parent->GetWebFrame() : nullptr;
}

WebFrame* LocalWebFrame::FirstChild() const {
  std::vector<RendererFrame*> children = frame_->child_frames();
  return children.empty() ? nullptr : children.front()->GetWebFrame();
}

WebFrame* LocalWebFrame::NextSibling() const {
  RendererFrame* parent = frame_->parent_frame();
  if (!parent)
    return nullptr;
  std::vector<RendererFrame*> siblings = parent->child_frames();
  for (size_t i = 0; i + 1 < siblings.size(); ++i) {
    if (siblings[i] == frame_)
      return siblings[i + 1]->GetWebFrame();
  }
  return nullptr;
}

}  // namespace engine

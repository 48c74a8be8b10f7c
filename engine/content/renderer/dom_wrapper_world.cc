// Wrapper bookkeeping per world and the strong-while-connected rule.
#include "engine/content/renderer/dom_wrapper_world.h"

#include "engine/base/check.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_node.h"

namespace engine {

namespace {

// Links whose wrapper went in a collection's first pass and whose release
// waits for the second; a world going in between takes its links out.
std::unordered_set<DomWrapperLink*>& AwaitingSecondPass() {
  thread_local std::unordered_set<DomWrapperLink*> links;
  return links;
}

}  // namespace

// static
void DomWrapperWorld::SetLinkStrong(DomWrapperLink* link, bool strong) {
  if (link->wrapper.IsEmpty())
    return;
  if (strong) {
    link->wrapper.ClearWeak();
  } else {
    link->wrapper.SetWeak(link, FirstWeakCallback,
                          v8::WeakCallbackType::kParameter);
  }
}

DomWrapperWorld::DomWrapperWorld(v8::Isolate* isolate,
                                 DomDocument* document,
                                 int world_id)
    : isolate_(isolate), document_(document), world_id_(world_id) {
  if (document_)
    document_->AddWorld(this);
}

DomWrapperWorld::~DomWrapperWorld() {
  if (document_)
    document_->RemoveWorld(this);
  // Releasing a node may destroy others; collect first.
  DomWrapperLink* next_link = first_link_;
  first_link_ = nullptr;
  link_count_ = 0;
  std::vector<scoped_refptr<DomNode>> released;
  v8::HandleScope scope(isolate_);
  while (DomWrapperLink* link = next_link) {
    // The link may go below.
    next_link = link->next_in_world;
    AwaitingSecondPass().erase(link);
    // A wrapper that outlives its world (held from another context) must
    // no longer lead to the node, which may go now.
    if (!link->wrapper.IsEmpty()) {
      link->wrapper.Get(isolate_)->SetAlignedPointerInInternalField(
          kBindingNativeObjectField, nullptr);
    }
    link->wrapper.Reset();
    DomNode* node = link->node;
    released.emplace_back(node);
    node->Release();  // The wrapper's reference.
    if (node->main_world_link().get() == link)
      node->main_world_link().reset();
  }
  isolated_links_.clear();
  // Forget the document before the last references go: its destructor may
  // run from here.
  document_ = nullptr;
  released.clear();
}

void DomWrapperWorld::ReplaceDocument(DomDocument* document) {
  if (document_)
    document_->RemoveWorld(this);
  document_ = document;
  if (document_)
    document_->AddWorld(this);
}

DomWrapperLink* DomWrapperWorld::FindLink(DomNode* node) const {
  if (is_main_world()) {
    DomWrapperLink* link = node->main_world_link().get();
    if (link && link->world == this)
      return link;
  }
  auto it = isolated_links_.find(node);
  return it == isolated_links_.end() ? nullptr : it->second.get();
}

v8::MaybeLocal<v8::Object> DomWrapperWorld::GetWrapper(DomNode* node) const {
  DomWrapperLink* link = FindLink(node);
  if (!link || link->wrapper.IsEmpty())
    return v8::MaybeLocal<v8::Object>();
  return link->wrapper.Get(isolate_);
}

void DomWrapperWorld::SetWrapper(DomNode* node, v8::Local<v8::Object> wrapper) {
  DomWrapperLink* link = FindLink(node);
  if (link) {
    // A link whose wrapper went in a first pass: reuse it.
    CHECK(link->wrapper.IsEmpty());
    AwaitingSecondPass().erase(link);
  } else {
    auto made = std::make_unique<DomWrapperLink>();
    made->world = this;
    made->node = node;
    link = made.get();
    if (is_main_world() && !node->main_world_link()) {
      node->main_world_link() = std::move(made);
    } else {
      isolated_links_[node] = std::move(made);
    }
    AddToLinks(link);
    node->AddRef();
  }
  link->wrapper.Reset(isolate_, wrapper);
  bool strong =
      node->IsConnected() && node->document() && node->document()->is_live();
  SetLinkStrong(link, strong);
}

// static
void DomWrapperWorld::FirstWeakCallback(
    const v8::WeakCallbackInfo<DomWrapperLink>& info) {
  DomWrapperLink* link = info.GetParameter();
  link->wrapper.Reset();
  AwaitingSecondPass().insert(link);
  info.SetSecondPassCallback(SecondWeakCallback);
}

// static
void DomWrapperWorld::SecondWeakCallback(
    const v8::WeakCallbackInfo<DomWrapperLink>& info) {
  DomWrapperLink* link = info.GetParameter();
  // Compared by address only: the link may be gone already.
  if (AwaitingSecondPass().erase(link) == 0)
    return;
  link->world->DropLink(link);
}

void DomWrapperWorld::AddToLinks(DomWrapperLink* link) {
  link->previous_in_world = nullptr;
  link->next_in_world = first_link_;
  if (first_link_)
    first_link_->previous_in_world = link;
  first_link_ = link;
  ++link_count_;
}

void DomWrapperWorld::RemoveFromLinks(DomWrapperLink* link) {
  if (link->previous_in_world)
    link->previous_in_world->next_in_world = link->next_in_world;
  else
    first_link_ = link->next_in_world;
  if (link->next_in_world)
    link->next_in_world->previous_in_world = link->previous_in_world;
  link->previous_in_world = nullptr;
  link->next_in_world = nullptr;
  --link_count_;
}

void DomWrapperWorld::DropLink(DomWrapperLink* link) {
  RemoveFromLinks(link);
  DomNode* node = link->node;
  if (node->main_world_link().get() == link)
    node->main_world_link().reset();
  else
    isolated_links_.erase(node);
  node->Release();
}

void SetDomWrappersStrong(DomNode* node, bool strong) {
  if (DomWrapperLink* link = node->main_world_link().get())
    DomWrapperWorld::SetLinkStrong(link, strong);
  DomDocument* document = node->document();
  if (!document)
    return;
  for (DomWrapperWorld* world : document->worlds()) {
    DomWrapperLink* link = world->FindLink(node);
    if (link && link != node->main_world_link().get())
      DomWrapperWorld::SetLinkStrong(link, strong);
  }
}

}  // namespace engine

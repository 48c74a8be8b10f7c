// The document: its well-known elements, title and the id index.
#include "engine/content/renderer/dom_document.h"

#include <algorithm>

#include "engine/content/renderer/dom_editing.h"
#include "engine/content/renderer/dom_wrapper_world.h"

namespace engine {

// Keeps the facts about a page's tree that would be costly to find by walking it: which connected
// elements carry an id, and which title comes first. Node creation and destruction maintain a
// linked list of the document's nodes, while connecting, disconnecting and id changes update the
// id index and drop the kept title when it may be stale. Lookups read that state and walk the tree
// only when it cannot answer. Pointers to nodes, worlds and listeners are not owned, so each has a
// matching removal step. Shut() ends the live phase once; the destructor then cuts the remaining
// nodes loose.
const char* DomReadyStateName(DomReadyState state) {
  switch (state) {
    case DomReadyState::kLoading:
      return "loading";
    case DomReadyState::kInteractive:
      return "interactive";
    case DomReadyState::kComplete:
      return "complete";
  }
  // Reached only by a value outside the three enumerators.
  return "loading";
}

// static
scoped_refptr<DomDocument> DomDocument::Create(std::string url) {
  return scoped_refptr<DomDocument>(new DomDocument(std::move(url)));
}

DomDocument::DomDocument(std::string url)
    : DomNode(DomNodeType::kDocument, this), url_(std::move(url)) {}

DomDocument::~DomDocument() {
  live_ = false;
  // The caret and undo steps hold nodes: they go before the tree.
  editing_state_.reset();
  RemoveAllChildren();
  // Nodes that script still holds live on without a document.
  while (DomNode* node = first_node_) {
    // The list head moves on before the node's own link is cleared, otherwise the rest of the list
    // would be lost. Clearing document_ leaves a surviving node with no pointer to the destroyed
    // document.
    first_node_ = node->next_document_node_;
    node->document_ = nullptr;
    node->previous_document_node_ = nullptr;
    node->next_document_node_ = nullptr;
  }
}

// Copies only the URL; ready state, id index, listeners and the rest start at their defaults, and
// no children are added here.
scoped_refptr<DomNode> DomDocument::CloneSelf(DomDocument*) const {
  scoped_refptr<DomDocument> copy = Create(url_);
  return copy;
}

void DomDocument::NodeCreated(DomNode* node) {
  node->previous_document_node_ = nullptr;
  node->next_document_node_ = first_node_;
  if (first_node_)
    first_node_->previous_document_node_ = node;
  first_node_ = node;
}

// Unlinks in constant time. A node without a previous link is either the list head or not in the
// list, so the head moves only when it is this node. The unowned pointers below are cleared too,
// or they would dangle.
void DomDocument::NodeDestroyed(DomNode* node) {
  if (node->previous_document_node_)
    node->previous_document_node_->next_document_node_ =
        node->next_document_node_;
  else if (first_node_ == node)
    first_node_ = node->next_document_node_;
  if (node->next_document_node_)
    node->next_document_node_->previous_document_node_ =
        node->previous_document_node_;
  node->previous_document_node_ = nullptr;
  node->next_document_node_ = nullptr;
  if (current_script_ == node)
    current_script_ = nullptr;
  if (focused_element_ == node)
    focused_element_ = nullptr;
  if (title_element_ == node) {
    title_element_ = nullptr;
    title_known_ = false;
  }
}

// Skips children of the document that are not elements, such as comments.
DomElement* DomDocument::document_element() const {
  for (DomNode* child = first_child(); child; child = child->next_sibling()) {
    if (child->IsElement())
      return child->AsElement();
  }
  return nullptr;
}

namespace {

DomElement* ChildWithTag(const DomNode* parent, std::string_view tag) {
  if (!parent)
    return nullptr;
  for (DomNode* child = parent->first_child(); child;
       child = child->next_sibling()) {
    DomElement* element = child->AsElement();
    if (element && element->HasTagName(tag))
      return element;
  }
  return nullptr;
}

}  // namespace

// Looks only at direct children of the root, and gives null when the root is not html.
DomElement* DomDocument::head() const {
  DomElement* root = document_element();
  return root && root->HasTagName("html") ? ChildWithTag(root, "head")
                                          : nullptr;
}

DomElement* DomDocument::body() const {
  DomElement* root = document_element();
  return root && root->HasTagName("html") ? ChildWithTag(root, "body")
                                          : nullptr;
}

namespace {

DomElement* FirstTitle(const DomDocument* document) {
  for (DomNode* node = document->first_child(); node;
       node = node->NextInPreOrder(document)) {
    DomElement* element = node->AsElement();
    if (element && element->HasTagName("title"))
      return element;
  }
  return nullptr;
}

}  // namespace

DomElement* DomDocument::TitleElement() const {
  if (!title_known_) {
    title_element_ = FirstTitle(this);
    // A null result is kept as well, so a document without a title is walked once, not on every
    // call.
    title_known_ = true;
  }
  return title_element_;
}

std::string DomDocument::Title() const {
  DomElement* title = TitleElement();
  if (!title)
    return "";
  std::string collapsed;
  // Words are joined by single spaces with none at either end: the words "A" and "B" give "A B"
  // however much whitespace lay around them.
  for (const std::string& word : SplitDomTokens(title->TextContent())) {
    if (!collapsed.empty())
      collapsed += ' ';
    collapsed += word;
  }
  return collapsed;
}

void DomDocument::SetTitle(std::string_view title) {
  DomElement* element = TitleElement();
  if (!element) {
    DomElement* parent = head();
    // Without a head there is nowhere to put a title, so the call does nothing.
    if (!parent)
      return;
    scoped_refptr<DomElement> made = CreateElement("title");
    parent->AppendChild(made.get());
    element = made.get();
  }
  element->SetTextContent(title);
}

scoped_refptr<DomElement> DomDocument::CreateElement(
    std::string_view local_name,
    DomStatus* status) {
  // The validity check comes first, so the first character is read only from names it accepted. A
  // leading digit or hyphen is refused on top of that: "1a" fails, "a1" passes.
  if (!DomElement::IsValidAttributeName(local_name) || local_name[0] == '-' ||
      (local_name[0] >= '0' && local_name[0] <= '9')) {
    if (status) {
      *status = DomStatus(DomExceptionCode::kInvalidCharacterError,
                          "The tag name provided ('" + std::string(local_name) +
                              "') is not a valid name.");
    }
    return nullptr;
  }
  std::string lower(local_name);
  for (char& c : lower) {
    // Only ASCII letters change: "DIV" becomes "div", other bytes stay as they are.
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  if (status)
    *status = DomStatus::Ok();
  return scoped_refptr<DomElement>(new DomElement(this, std::move(lower)));
}

DomElement* DomDocument::GetElementById(std::string_view id) const {
  if (id.empty())
    return nullptr;
  auto it = id_index_.find(std::string(id));
  if (it == id_index_.end() || it->second.empty())
    return nullptr;
  // The index holds elements in the order they were added, not in tree order. With one entry that
  // makes no difference; with several, an element added later may stand earlier in the tree, so
  // only a walk can tell.
  if (it->second.size() == 1)
    return it->second.front();
  // Repeated ids: the first in tree order.
  for (DomNode* node = first_child(); node; node = node->NextInPreOrder(this)) {
    DomElement* element = node->AsElement();
    if (element && element->id() == id)
      return element;
  }
  return nullptr;
}

void DomDocument::ElementConnected(DomElement* element) {
  AddToIdIndex(element->id(), element);
  // It may come before the known first title.
  if (element->HasTagName("title"))
    title_known_ = false;
  RootStyleMayHaveChanged(element);
  if (frame_owner_client_ && element->HasTagName("iframe"))
    frame_owner_client_->FrameOwnerConnected(element);
}

void DomDocument::ElementDisconnected(DomElement* element) {
  // Removal looks under the element's current id, which works because IdChanged moves the entry
  // whenever the id changes.
  RemoveFromIdIndex(element->id(), element);
  // Another title leaving does not matter, since the kept one is still first.
  if (element == title_element_) {
    title_element_ = nullptr;
    title_known_ = false;
  }
  RootStyleMayHaveChanged(element);
  if (frame_owner_client_ && element->HasTagName("iframe"))
    frame_owner_client_->FrameOwnerDisconnected(element);
  if (focused_element_ == element)
    focused_element_ = nullptr;
}

void DomDocument::RootStyleMayHaveChanged(const DomElement* element) {
  if (root_style_observer_ &&
      (element->HasTagName("body") || element->HasTagName("html"))) {
    root_style_observer_->RootStyleMayHaveChanged();
  }
}

void DomDocument::IdChanged(DomElement* element,
                            const std::string& old_id,
                            const std::string& new_id) {
  RemoveFromIdIndex(old_id, element);
  AddToIdIndex(new_id, element);
}

void DomDocument::AddToIdIndex(const std::string& id, DomElement* element) {
  if (!id.empty())
    id_index_[id].push_back(element);
}

void DomDocument::RemoveFromIdIndex(const std::string& id,
                                    DomElement* element) {
  if (id.empty())
    return;
  auto it = id_index_.find(id);
  if (it == id_index_.end())
    return;
  auto& elements = it->second;
  elements.erase(std::remove(elements.begin(), elements.end(), element),
                 elements.end());
  // Dropping empty lists keeps the map from growing with ids no longer in use; `elements` is
  // invalid after this erase.
  if (elements.empty())
    id_index_.erase(it);
}

void DomDocument::AddWorld(DomWrapperWorld* world) {
  // A world is listed once however often it is added, so a single RemoveWorld undoes it.
  if (std::find(worlds_.begin(), worlds_.end(), world) == worlds_.end())
    worlds_.push_back(world);
}

void DomDocument::RemoveWorld(DomWrapperWorld* world) {
  worlds_.erase(std::remove(worlds_.begin(), worlds_.end(), world),
                worlds_.end());
}

void DomDocument::AddMutationListener(DomMutationListener* listener) {
  if (std::find(mutation_listeners_.begin(), mutation_listeners_.end(),
                listener) == mutation_listeners_.end()) {
    mutation_listeners_.push_back(listener);
  }
}

void DomDocument::RemoveMutationListener(DomMutationListener* listener) {
  mutation_listeners_.erase(std::remove(mutation_listeners_.begin(),
                                        mutation_listeners_.end(), listener),
                            mutation_listeners_.end());
}

void DomDocument::Shut() {
  if (!live_)
    return;
  live_ = false;
  frame_owner_client_ = nullptr;
  editing_observer_ = nullptr;
  // The walk starts at the document itself, so its own wrappers are released along with those of
  // the nodes in its tree.
  for (DomNode* node = this; node; node = node->NextInPreOrder(this))
    SetDomWrappersStrong(node, false);
}

}  // namespace engine

// The tree's structure and its rules; kind-specific parts live with their
// classes.
#include "engine/content/renderer/dom_node.h"

#include <utility>

#include "engine/base/check.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_wrapper_world.h"

namespace engine {

namespace {

// Keeps a page's node tree consistent while it is built, changed, walked, copied and destroyed.
// Edits such as InsertBefore and RemoveChild check their arguments first and then work through
// InsertOne and DetachOne, which relink the siblings. Those two report in a fixed order: the links
// change first, then the document's mutation listeners hear of the child, then
// NotifyConnectionChange walks its subtree. InsertOne takes the parent's counted reference;
// DetachOne or the parent's destructor gives it up, so a move needs a reference of its own in
// between.
DomStatus HierarchyError(const char* message) {
  return DomStatus(DomExceptionCode::kHierarchyRequestError, message);
}

// A shadow root passes too, since its type is that of a fragment. Text, comments and doctypes are
// leaves, and CheckInsertion refuses children for them.
bool IsParentKind(const DomNode* node) {
  return node->type() == DomNodeType::kDocument ||
         node->type() == DomNodeType::kDocumentFragment ||
         node->type() == DomNodeType::kElement;
}

// Tells the document's listeners; indexes, since none may register or leave
// from a notification.
template <typename F>
void NotifyListeners(DomDocument* document, F notify) {
  // A node that outlived its document has a null document pointer and nobody left to tell.
  if (!document)
    return;
  const std::vector<DomMutationListener*>& listeners =
      document->mutation_listeners();
  for (size_t i = 0; i < listeners.size(); ++i)
    notify(listeners[i]);
}

}  // namespace

DomNode::DomNode(DomNodeType type, DomDocument* document)
    : type_(type),
      document_(document),
      connected_(type == DomNodeType::kDocument) {
  // A document must not be entered in its own list of nodes. The destructor makes the same test,
  // so each NodeCreated is matched by a NodeDestroyed.
  if (document_ && document_ != this)
    document_->NodeCreated(this);
}

DomNode::~DomNode() {
  // Children outlive this node only if someone else holds them. Their release
  // is queued, not nested, so that a deep tree is destroyed without deep
  // recursion.
  thread_local std::vector<DomNode*>* pending = nullptr;
  std::vector<DomNode*> local;
  // The outermost destructor uses its own vector; those set off by its Release calls find
  // `pending` set and add to that same vector. For a chain A > B > C, destroying A queues B,
  // releasing B queues C and returns, and only then does A's loop release C. The stack stays two
  // destructors deep however long the chain is.
  std::vector<DomNode*>* queue = pending ? pending : &local;
  // The links are cleared for children that live on, too: they would otherwise point to a
  // destroyed parent. The parent's reference passes to the queue without a count change and is
  // given up by the one Release below.
  while (DomNode* child = first_child_) {
    first_child_ = child->next_sibling_;
    child->parent_ = nullptr;
    child->next_sibling_ = nullptr;
    child->previous_sibling_ = nullptr;
    queue->push_back(child);
  }
  last_child_ = nullptr;
  if (document_ && document_ != this)
    document_->NodeDestroyed(this);
  if (queue != &local)
    return;
  pending = &local;
  while (!local.empty()) {
    DomNode* child = local.back();
    local.pop_back();
    child->Release();
  }
  // The thread's pointer must not outlast `local`, or the next destruction would queue into a dead
  // vector.
  pending = nullptr;
}

DomElement* DomNode::AsElement() {
  return IsElement() ? static_cast<DomElement*>(this) : nullptr;
}

const DomElement* DomNode::AsElement() const {
  return IsElement() ? static_cast<const DomElement*>(this) : nullptr;
}

DomElement* DomNode::parent_element() const {
  return parent_ ? parent_->AsElement() : nullptr;
}

std::vector<DomNode*> DomNode::Children() const {
  std::vector<DomNode*> children;
  for (DomNode* child = first_child_; child; child = child->next_sibling_)
    children.push_back(child);
  return children;
}

size_t DomNode::ChildCount() const {
  size_t count = 0;
  for (DomNode* child = first_child_; child; child = child->next_sibling_)
    ++count;
  return count;
}

DomNode* DomNode::NextInPreOrder(const DomNode* stay_within) const {
  // Goes down first, then right, then up until an ancestor has a next sibling. The limit is tested
  // before a sibling is read: with P holding A and C, and A holding B, the successor of B within A
  // is null, not C.
  if (first_child_)
    return first_child_;
  const DomNode* node = this;
  while (node && node != stay_within) {
    if (node->next_sibling_)
      return node->next_sibling_;
    node = node->parent_;
  }
  return nullptr;
}

DomNode* DomNode::NextInShadowIncludingPreOrder(
    const DomNode* stay_within) const {
  if (const DomElement* element = AsElement()) {
    // The shadow root comes directly after its host. A host H with a child C and a shadow root S
    // holding X is walked H, S, X, C.
    if (element->shadow_root())
      return element->shadow_root();
  }
  if (first_child_)
    return first_child_;
  const DomNode* node = this;
  while (node && node != stay_within) {
    if (node->next_sibling_)
      return node->next_sibling_;
    if (node->is_shadow_root_) {
      // After the shadow tree come the host's own children.
      DomElement* host = node->shadow_host_;
      // Once the host is gone the shadow tree stands alone, and its end is the end of the walk.
      if (!host)
        return nullptr;
      if (host->first_child_)
        return host->first_child_;
      // A host without children is finished: the loop tests it against the limit and then goes on
      // to its siblings.
      node = host;
      continue;
    }
    node = node->parent_;
  }
  return nullptr;
}

bool DomNode::Contains(const DomNode* other) const {
  for (const DomNode* node = other; node; node = node->parent_) {
    if (node == this)
      return true;
  }
  return false;
}

DomNode* DomNode::Root() const {
  const DomNode* node = this;
  while (node->parent_)
    node = node->parent_;
  return const_cast<DomNode*>(node);
}

std::string DomNode::NodeName() const {
  switch (type_) {
    case DomNodeType::kElement:
      return AsElement()->TagName();
    case DomNodeType::kText:
      return "#text";
    case DomNodeType::kComment:
      return "#comment";
    case DomNodeType::kDocument:
      return "#document";
    case DomNodeType::kDocumentType:
      return static_cast<const DomDocumentType*>(this)->name();
    case DomNodeType::kDocumentFragment:
      return "#document-fragment";
  }
  return "";
}

void DomNode::SetData(std::string data) {
  if (!IsCharacterData())
    return;
  // The new text is in place before the listeners run, so the old text must be passed to them; the
  // node no longer has it.
  std::string old_data = std::exchange(data_, std::move(data));
  NotifyListeners(document_, [&](DomMutationListener* listener) {
    listener->CharacterDataChanged(this, old_data);
  });
}

std::string DomNode::TextContent() const {
  if (IsCharacterData())
    return data_;
  std::string text;
  // The plain pre-order walk stays out of the shadow trees of descendants. Comments below this
  // node add nothing.
  for (const DomNode* node = first_child_; node;
       node = node->NextInPreOrder(this)) {
    if (node->IsText())
      text += node->data_;
  }
  return text;
}

void DomNode::SetTextContent(std::string_view text) {
  if (IsCharacterData()) {
    SetData(std::string(text));
    return;
  }
  if (type_ == DomNodeType::kDocument || type_ == DomNodeType::kDocumentType)
    return;
  // Only elements and fragments get this far, and both may hold text, so the new node goes in
  // without CheckInsertion. InsertOne takes the parent's reference before the temporary one ends
  // with the statement.
  RemoveAllChildren();
  if (!text.empty())
    InsertOne(CreateDomText(document_, std::string(text)).get(), nullptr);
}

DomStatus DomNode::CheckInsertion(const DomNode* child,
                                  const DomNode* reference) const {
  // Only reads, so InsertBefore can return the error with the tree untouched. The first rule that
  // fails decides the message.
  if (!IsParentKind(this))
    return HierarchyError("This node type does not support children.");
  // A node without children holds no ancestor but itself: the parser's
  // fresh nodes skip the walk up a deep tree.
  if (child == this || (child->first_child_ && child->Contains(this)))
    return HierarchyError("The new child element contains the parent.");
  if (reference && reference->parent_ != this) {
    return DomStatus(DomExceptionCode::kNotFoundError,
                     "The node before which the new node is to be inserted "
                     "is not a child of this node.");
  }
  if (child->IsDocument())
    return HierarchyError("Nodes of type '#document' may not be inserted.");
  if (child->type() == DomNodeType::kDocumentType && !IsDocument())
    return HierarchyError("A doctype may only be a child of a document.");
  if (!IsDocument())
    return DomStatus::Ok();

  // A document holds at most one element and one doctype, doctype first,
  // and no text.
  int elements = 0;
  int texts = 0;
  // A fragment's children are what will arrive, so they are counted in its place. For another
  // child each count is 0 or 1.
  if (child->type() == DomNodeType::kDocumentFragment) {
    for (DomNode* node = child->first_child_; node;
         node = node->next_sibling_) {
      elements += node->IsElement();
      texts += node->IsText();
    }
  } else {
    elements = child->IsElement();
    texts = child->IsText();
  }
  if (texts > 0)
    return HierarchyError("Text may not be a child of a document.");
  bool adds_doctype = child->type() == DomNodeType::kDocumentType;
  for (DomNode* node = first_child_; node; node = node->next_sibling_) {
    // A child that is already here is being moved and must not count as a second element or
    // doctype against itself.
    if (node == child)
      continue;
    if (elements > 0 && node->IsElement())
      return HierarchyError("Only one element on document allowed.");
    if (adds_doctype && node->type() == DomNodeType::kDocumentType)
      return HierarchyError("Only one doctype on document allowed.");
  }
  // Catches a fragment that brings two or more elements to a document that has none yet.
  if (elements > 1)
    return HierarchyError("Only one element on document allowed.");
  if (elements > 0) {
    // No doctype may follow the element.
    for (const DomNode* node = reference; node; node = node->next_sibling_) {
      if (node->type() == DomNodeType::kDocumentType)
        return HierarchyError("An element may not precede the doctype.");
    }
  }
  if (adds_doctype) {
    // No element may precede the doctype.
    const DomNode* stop = reference;
    // A null reference means the end, so the whole list is searched. In a document holding a
    // comment and then html, a doctype before html passes, while an appended one is refused.
    for (const DomNode* node = first_child_; node && node != stop;
         node = node->next_sibling_) {
      if (node->IsElement())
        return HierarchyError("A doctype may not follow the element.");
    }
  }
  return DomStatus::Ok();
}

DomStatus DomNode::AppendChild(DomNode* child) {
  return InsertBefore(child, nullptr);
}

DomStatus DomNode::InsertBefore(DomNode* child, DomNode* reference) {
  DCHECK(child);
  DomStatus status = CheckInsertion(child, reference);
  if (!status.ok())
    return status;
  // The child is detached before InsertOne runs and cannot mark its own place, so its successor
  // does. The node ends up where it was.
  if (reference == child)
    reference = child->next_sibling_;
  // Held across the moves: removal from the old parent may drop the last
  // reference otherwise.
  scoped_refptr<DomNode> keep(child);
  if (child->type() == DomNodeType::kDocumentFragment) {
    // The children are listed and held first, since RemoveAllChildren gives up the fragment's
    // references. Each then goes in before the same reference: a and b before r give a, b, r.
    std::vector<DomNode*> moved = child->Children();
    std::vector<scoped_refptr<DomNode>> held(moved.begin(), moved.end());
    child->RemoveAllChildren();
    for (DomNode* node : moved)
      InsertOne(node, reference);
    return DomStatus::Ok();
  }
  if (child->parent_)
    child->parent_->DetachOne(child);
  InsertOne(child, reference);
  return DomStatus::Ok();
}

DomStatus DomNode::RemoveChild(DomNode* child) {
  if (!child || child->parent_ != this) {
    return DomStatus(DomExceptionCode::kNotFoundError,
                     "The node to be removed is not a child of this node.");
  }
  DetachOne(child);
  return DomStatus::Ok();
}

DomStatus DomNode::ReplaceChild(DomNode* child, DomNode* old_child) {
  if (!old_child || old_child->parent_ != this) {
    return DomStatus(DomExceptionCode::kNotFoundError,
                     "The node to be replaced is not a child of this node.");
  }
  if (child == old_child)
    return DomStatus::Ok();
  // Checked as an insertion before the old child's successor with the old
  // child gone: a document may swap its element for another.
  DomNode* reference = old_child->next_sibling_;
  // The new child may be the old one's neighbour. With children old, child, x the mark becomes x,
  // and the result is child, x.
  if (reference == child)
    reference = child->next_sibling_;
  scoped_refptr<DomNode> keep_old(old_child);
  DetachOne(old_child);
  DomStatus status = InsertBefore(child, reference);
  if (!status.ok()) {
    // Put the old child back where it was.
    InsertOne(old_child,
              reference && reference->parent_ == this ? reference : nullptr);
  }
  return status;
}

void DomNode::RemoveAllChildren() {
  while (DomNode* child = last_child_)
    DetachOne(child);
}

void DomNode::Remove() {
  if (parent_)
    parent_->DetachOne(this);
}

void DomNode::InsertOne(DomNode* child, DomNode* reference) {
  // Makes no checks of kind or ancestry; callers do that or know the kinds fit. The child must be
  // detached already, and a null reference appends.
  DCHECK(!child->parent_);
  child->AddRef();
  // Set before the connection notice, which reads the flag to keep elements in shadow trees out of
  // the document's ids.
  bool in_shadow_tree = in_shadow_tree_ || is_shadow_root_;
  if (child->in_shadow_tree_ != in_shadow_tree)
    SetInShadowTree(child, in_shadow_tree);
  // The subtree changes document before it is linked in, so listeners already find the right one.
  // A parent that outlived its document passes on null.
  if (child->document_ != document_ && !IsDocument())
    child->SetDocumentForSubtree(document_);
  else if (IsDocument() && child->document_ != this)
    child->SetDocumentForSubtree(static_cast<DomDocument*>(this));
  child->parent_ = this;
  child->next_sibling_ = reference;
  child->previous_sibling_ =
      reference ? reference->previous_sibling_ : last_child_;
  if (child->previous_sibling_)
    child->previous_sibling_->next_sibling_ = child;
  else
    first_child_ = child;
  if (reference)
    reference->previous_sibling_ = child;
  else
    last_child_ = child;
  NotifyListeners(document_, [&](DomMutationListener* listener) {
    listener->ChildListChanged(this, child, true, child->previous_sibling_,
                               child->next_sibling_);
  });
  if (IsConnected())
    NotifyConnectionChange(child, true);
}

void DomNode::DetachOne(DomNode* child) {
  DCHECK_EQ(child->parent_, this);
  bool was_connected = IsConnected();
  // Kept for the listeners, who are told the former neighbours after the child's own links were
  // cleared.
  DomNode* previous = child->previous_sibling_;
  DomNode* next = child->next_sibling_;
  if (child->previous_sibling_)
    child->previous_sibling_->next_sibling_ = child->next_sibling_;
  else
    first_child_ = child->next_sibling_;
  if (child->next_sibling_)
    child->next_sibling_->previous_sibling_ = child->previous_sibling_;
  else
    last_child_ = child->previous_sibling_;
  child->parent_ = nullptr;
  child->next_sibling_ = nullptr;
  child->previous_sibling_ = nullptr;
  NotifyListeners(document_, [&](DomMutationListener* listener) {
    listener->ChildListChanged(this, child, false, previous, next);
  });
  if (was_connected)
    NotifyConnectionChange(child, false);
  // Cleared only after the notices, so that those still find the child marked as part of a shadow
  // tree.
  if (child->in_shadow_tree_)
    SetInShadowTree(child, false);
  // This may be the last reference, so nothing may touch the child afterwards.
  child->Release();
}

// static
void DomNode::NotifyConnectionChange(DomNode* root, bool connected) {
  for (DomNode* node = root; node;
       node = node->NextInShadowIncludingPreOrder(root)) {
    // Changed before the document and the listeners are told, so IsConnected already gives the new
    // state in their callbacks. A node without a document gets the flag but no notices.
    node->connected_ = connected;
    DomDocument* document = node->document_;
    if (!document)
      continue;
    if (DomElement* element = node->AsElement()) {
      // Ids in shadow trees are not the document's.
      if (connected && !node->in_shadow_tree_)
        document->ElementConnected(element);
      else if (connected)
        document->RootStyleMayHaveChanged(element);
      else
        document->ElementDisconnected(element);
      NotifyListeners(document, [&](DomMutationListener* listener) {
        listener->ElementConnectionChanged(element, connected);
      });
    }
    SetDomWrappersStrong(node, connected && document->is_live());
  }
}

// static
void DomNode::SetInShadowTree(DomNode* root, bool in_shadow_tree) {
  // Shadow trees nested below keep theirs.
  for (DomNode* node = root; node; node = node->NextInPreOrder(root))
    node->in_shadow_tree_ = in_shadow_tree;
}

void DomNode::SetDocumentForSubtree(DomDocument* document) {
  for (DomNode* node = this; node;
       node = node->NextInShadowIncludingPreOrder(this)) {
    if (node->document_ == document)
      continue;
    // The node leaves the old document before it joins the new one, since its list links have room
    // for one list only. Unlike SetInShadowTree, this walk enters shadow trees, whose nodes change
    // document with their host.
    if (node->document_)
      node->document_->NodeDestroyed(node);
    node->document_ = document;
    if (document)
      document->NodeCreated(node);
  }
}

scoped_refptr<DomNode> DomNode::Clone(bool deep) const {
  scoped_refptr<DomNode> copy = CloneSelf(document_);
  if (!copy || !deep)
    return copy;
  // Walks the source in pre-order beside the copy, without recursion.
  DomNode* copy_parent = copy.get();
  // `copy_parent` is the copy of the source's parent, and the two step down and up together. With
  // A (holding B) and C below this node, A is copied, the pair steps down for B, climbs back, and
  // C lands beside A's copy.
  const DomNode* source = first_child_;
  while (source) {
    scoped_refptr<DomNode> child_copy = source->CloneSelf(document_);
    if (child_copy)
      copy_parent->InsertOne(child_copy.get(), nullptr);
    // A child that gave no copy is left out with its whole subtree, as there is nothing to hang
    // its children on.
    if (source->first_child_ && child_copy) {
      copy_parent = child_copy.get();
      source = source->first_child_;
      continue;
    }
    while (source && source != this && !source->next_sibling_) {
      source = source->parent_;
      copy_parent = copy_parent->parent_;
    }
    if (!source || source == this)
      break;
    source = source->next_sibling_;
  }
  return copy;
}

scoped_refptr<DomNode> DomNode::CloneSelf(DomDocument* document) const {
  switch (type_) {
    case DomNodeType::kText:
      return CreateDomText(document, data_);
    case DomNodeType::kComment:
      return CreateDomComment(document, data_);
    case DomNodeType::kDocumentFragment:
      return CreateDomFragment(document);
    // Other kinds need an override to be copied; Clone returns null for a node without one.
    default:
      return nullptr;
  }
}

DomDocumentType::DomDocumentType(DomDocument* document,
                                 std::string name,
                                 std::string public_id,
                                 std::string system_id)
    : DomNode(DomNodeType::kDocumentType, document),
      name_(std::move(name)),
      public_id_(std::move(public_id)),
      system_id_(std::move(system_id)) {}

DomDocumentType::~DomDocumentType() = default;

scoped_refptr<DomNode> DomDocumentType::CloneSelf(DomDocument* document) const {
  return scoped_refptr<DomNode>(
      new DomDocumentType(document, name_, public_id_, system_id_));
}

namespace {

// Text, comment and fragment nodes need nothing beyond DomNode.
class DomPlainNode : public DomNode {
 public:
  DomPlainNode(DomNodeType type, DomDocument* document, std::string data)
      : DomNode(type, document) {
    // Stored directly and not through SetData, so no listener hears of a node that is only being
    // made.
    data_ = std::move(data);
  }

 private:
  ~DomPlainNode() override = default;
};

}  // namespace

scoped_refptr<DomNode> CreateDomText(DomDocument* document, std::string data) {
  return scoped_refptr<DomNode>(
      new DomPlainNode(DomNodeType::kText, document, std::move(data)));
}

scoped_refptr<DomNode> CreateDomComment(DomDocument* document,
                                        std::string data) {
  return scoped_refptr<DomNode>(
      new DomPlainNode(DomNodeType::kComment, document, std::move(data)));
}

scoped_refptr<DomNode> CreateDomFragment(DomDocument* document) {
  return scoped_refptr<DomNode>(
      new DomPlainNode(DomNodeType::kDocumentFragment, document, ""));
}

}  // namespace engine

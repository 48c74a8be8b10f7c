// DomNode: one node of a page's native document tree (document, doctype,
// element, text, comment, fragment) with the tree's structural rules.
//
// Ownership: nodes are reference counted. A parent holds a reference to each
// child; script wrappers hold one each (dom_wrapper_world.h); the frame holds
// its document. A node never owns its parent or its document: `document()` is
// cleared when the document goes while the node still lives.
//
// Threading: the renderer main thread only.
#ifndef ENGINE_CONTENT_RENDERER_DOM_NODE_H_
#define ENGINE_CONTENT_RENDERER_DOM_NODE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/content/renderer/dom_exception.h"

namespace engine {

class DomDocument;
class DomElement;
struct DomWrapperLink;

// Values as script reads them from Node.nodeType.
enum class DomNodeType {
  kElement = 1,
  kText = 3,
  kComment = 8,
  kDocument = 9,
  kDocumentType = 10,
  kDocumentFragment = 11,
};

class DomNode : public RefCounted<DomNode> {
 public:
  DomNodeType type() const { return type_; }
  bool IsElement() const { return type_ == DomNodeType::kElement; }
  bool IsText() const { return type_ == DomNodeType::kText; }
  bool IsDocument() const { return type_ == DomNodeType::kDocument; }
  bool IsCharacterData() const {
    return type_ == DomNodeType::kText || type_ == DomNodeType::kComment;
  }
  // Null for nodes of other types.
  DomElement* AsElement();
  const DomElement* AsElement() const;

  // The document the node belongs to (itself for a document); null after
  // that document was destroyed.
  DomDocument* document() const { return document_; }

  DomNode* parent() const { return parent_; }
  DomNode* first_child() const { return first_child_; }
  DomNode* last_child() const { return last_child_; }
  DomNode* next_sibling() const { return next_sibling_; }
  DomNode* previous_sibling() const { return previous_sibling_; }
  DomElement* parent_element() const;
  std::vector<DomNode*> Children() const;
  size_t ChildCount() const;

  // Pre-order successor within the subtree of `stay_within` (null at its end).
  DomNode* NextInPreOrder(const DomNode* stay_within = nullptr) const;

  // True when `other` is this node or one of its descendants.
  bool Contains(const DomNode* other) const;
  // In a document's tree (its root is a document).
  bool IsConnected() const { return connected_; }
  DomNode* Root() const;

  // Node.nodeName: "#text", "#document", the tag name for elements...
  std::string NodeName() const;
  // Text and comment data; empty for other kinds.
  const std::string& data() const { return data_; }
  void SetData(std::string data);

  // Node.textContent: the text of all descendant text nodes (null for
  // documents and doctypes, which script sees as null).
  std::string TextContent() const;
  // Replaces the children with one text node (none for an empty string); data
  // for text and comments; nothing for documents and doctypes.
  void SetTextContent(std::string_view text);

  // Tree changes, with the usual rules. A fragment inserts its children.
  DomStatus AppendChild(DomNode* child);
  DomStatus InsertBefore(DomNode* child, DomNode* reference);
  DomStatus RemoveChild(DomNode* child);
  DomStatus ReplaceChild(DomNode* child, DomNode* old_child);
  // Removes every child.
  void RemoveAllChildren();
  // Detaches the node from its parent if it has one.
  void Remove();

  // A copy owned by the caller; `deep` copies the subtree too.
  scoped_refptr<DomNode> Clone(bool deep) const;

  // Shadow trees (dom_shadow_root.h): a shadow root is a fragment with a
  // host (null once the host went); nodes under one are in a shadow tree.
  bool IsShadowRoot() const { return is_shadow_root_; }
  DomElement* shadow_host() const { return shadow_host_; }
  bool IsInShadowTree() const { return in_shadow_tree_; }
  // The successor in shadow-including pre-order (a host's shadow root comes
  // before its children) within the subtree of `stay_within`.
  DomNode* NextInShadowIncludingPreOrder(const DomNode* stay_within) const;

  // The wrapper links of the main world (owned here) and the document whose
  // worlds keep the others (dom_wrapper_world.h).
  std::unique_ptr<DomWrapperLink>& main_world_link() {
    return main_world_link_;
  }

 protected:
  friend class RefCounted<DomNode>;
  friend class DomDocument;
  friend class DomElement;
  friend scoped_refptr<DomNode> MakeDomShadowRoot(DomElement* host);

  DomNode(DomNodeType type, DomDocument* document);
  virtual ~DomNode();

  // The kind-specific part of Clone (no children).
  virtual scoped_refptr<DomNode> CloneSelf(DomDocument* document) const;

  std::string data_;

 private:
  // Checks of insertion: null when allowed.
  DomStatus CheckInsertion(const DomNode* child,
                           const DomNode* reference) const;
  void InsertOne(DomNode* child, DomNode* reference);
  void DetachOne(DomNode* child);
  // Called for every node of a subtree entering or leaving a document's tree.
  static void NotifyConnectionChange(DomNode* root, bool connected);
  void SetDocumentForSubtree(DomDocument* document);
  static void SetInShadowTree(DomNode* root, bool in_shadow_tree);

  const DomNodeType type_;
  DomDocument* document_;
  DomNode* parent_ = nullptr;
  DomNode* first_child_ = nullptr;
  DomNode* last_child_ = nullptr;
  DomNode* next_sibling_ = nullptr;
  DomNode* previous_sibling_ = nullptr;
  // Kept by the connection notifications; a document is always connected.
  bool connected_;
  bool is_shadow_root_ = false;
  bool in_shadow_tree_ = false;
  DomElement* shadow_host_ = nullptr;
  std::unique_ptr<DomWrapperLink> main_world_link_;
  // The document's list of its living nodes (DomDocument::NodeCreated).
  DomNode* previous_document_node_ = nullptr;
  DomNode* next_document_node_ = nullptr;
};

// A doctype: name and identifiers as the parser found them.
class DomDocumentType : public DomNode {
 public:
  DomDocumentType(DomDocument* document,
                  std::string name,
                  std::string public_id,
                  std::string system_id);
  const std::string& name() const { return name_; }
  const std::string& public_id() const { return public_id_; }
  const std::string& system_id() const { return system_id_; }

 private:
  ~DomDocumentType() override;
  scoped_refptr<DomNode> CloneSelf(DomDocument* document) const override;

  std::string name_;
  std::string public_id_;
  std::string system_id_;
};

// Text, comment and fragment nodes are DomNode itself; these make them.
scoped_refptr<DomNode> CreateDomText(DomDocument* document, std::string data);
scoped_refptr<DomNode> CreateDomComment(DomDocument* document,
                                        std::string data);
scoped_refptr<DomNode> CreateDomFragment(DomDocument* document);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_NODE_H_

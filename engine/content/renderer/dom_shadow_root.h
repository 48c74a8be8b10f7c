// Shadow trees: attachShadow (open or closed), the slots of a shadow tree
// and the nodes assigned to them (by the `slot` attribute, or to the default
// slot), and their script interfaces (ShadowRoot, HTMLSlotElement, the
// element's attachShadow and shadowRoot). A shadow tree's <style> and
// <link> elements are kept as text like any other; nothing is applied.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_SHADOW_ROOT_H_
#define ENGINE_CONTENT_RENDERER_DOM_SHADOW_ROOT_H_

#include <string>
#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/content/renderer/dom_exception.h"
#include "engine/content/renderer/dom_mutation_hook.h"
#include "v8.h"

namespace engine {

class DomDocument;
class DomElement;
class DomNode;

// A new shadow root of `host` (a fragment whose host is `host`).
scoped_refptr<DomNode> MakeDomShadowRoot(DomElement* host);

// Gives `host` a shadow root. NotSupportedError for elements that cannot
// host one and for a second root.
DomStatus AttachDomShadowRoot(DomElement* host, bool closed, DomNode** root);

// The slot `node` (a child of a shadow host) is assigned to, or null.
DomElement* AssignedDomSlot(const DomNode* node);
// The nodes assigned to `slot`; with `flatten`, slots among them give
// their own (or their children when they have none), and so does `slot`.
std::vector<DomNode*> AssignedDomNodes(const DomElement* slot, bool flatten);

// The shadow-including parent: the host for a shadow root.
DomNode* DomParentOrHost(const DomNode* node);
// The root of the tree `node` is in (a document, a shadow root, a
// detached node).
DomNode* DomTreeRoot(const DomNode* node);
// True when `ancestor` is `node` or one of its shadow-including ancestors.
bool IsShadowIncludingInclusiveAncestor(const DomNode* ancestor,
                                        const DomNode* node);
// What `target` looks like from `viewer`: its first shadow-including
// ancestor (host) in a tree `viewer` can see.
DomNode* RetargetDomNode(DomNode* target, const DomNode* viewer);

// False for an event path entry inside a closed shadow tree the viewing
// entry is outside of (composedPath hides those); each given by the roots
// of the trees it is in.
bool IsDomPathEntryVisible(const std::vector<DomNode*>& entry_roots,
                           const std::vector<DomNode*>& viewer_roots);

// Fires "slotchange" at the slots of a document whose assigned nodes
// changed, once per slot in a microtask after the changes. One per
// document (the main world's context owns it).
class DomSlotChangeNotifier : public DomMutationListener {
 public:
  DomSlotChangeNotifier(v8::Isolate* isolate, DomDocument* document);
  DomSlotChangeNotifier(const DomSlotChangeNotifier&) = delete;
  DomSlotChangeNotifier& operator=(const DomSlotChangeNotifier&) = delete;
  ~DomSlotChangeNotifier() override;

  void ReplaceDocument(DomDocument* document);

  // DomMutationListener:
  void ChildListChanged(DomNode* parent,
                        DomNode* child,
                        bool added,
                        DomNode* previous,
                        DomNode* next) override;
  void AttributeChanged(DomElement* element,
                        const std::string& name,
                        const std::string* old_value,
                        const std::string* new_value) override;

 private:
  struct Assignment;

  static void Run(void* data);
  void MarkDirty(DomNode* root);
  void Check(DomNode* root);

  v8::Isolate* const isolate_;
  DomDocument* document_;
  std::vector<scoped_refptr<DomNode>> dirty_roots_;
  std::vector<Assignment> assignments_;
  bool queued_ = false;
};

// The interfaces' rows.
void AddShadowTreeRows(v8::Isolate* isolate,
                       v8::Local<v8::FunctionTemplate> element,
                       v8::Local<v8::FunctionTemplate> shadow_root,
                       v8::Local<v8::FunctionTemplate> slot);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_SHADOW_ROOT_H_

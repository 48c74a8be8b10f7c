// DomMutationListener: the one hook of the document model that hears every
// change made to a document's tree. Custom-element reactions, mutation
// observers and the agents' change notifications (datalist options, spell
// checking) all register one on the document whose changes they follow.
//
// Listeners are told after the change was made, synchronously, in the order
// they registered. A listener must not change the tree or run script from
// its notification: it records what it needs and acts later (custom-element
// reactions before the script's DOM call returns, observer records in a
// microtask).
//
// Ownership: the document keeps raw pointers; a listener removes itself
// before it goes. Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_MUTATION_HOOK_H_
#define ENGINE_CONTENT_RENDERER_DOM_MUTATION_HOOK_H_

#include <string>

namespace engine {

class DomElement;
class DomNode;

class DomMutationListener {
 public:
  // `child` was inserted into (`added`) or removed from `parent`, between
  // `previous` and `next` (either may be null).
  virtual void ChildListChanged(DomNode* parent,
                                DomNode* child,
                                bool added,
                                DomNode* previous,
                                DomNode* next) {}
  // An attribute was set, changed or removed (a null value is absence).
  virtual void AttributeChanged(DomElement* element,
                                const std::string& name,
                                const std::string* old_value,
                                const std::string* new_value) {}
  // The data of a text or comment node changed.
  virtual void CharacterDataChanged(DomNode* node,
                                    const std::string& old_data) {}
  // An element entered or left the document's tree (told for every element
  // of an inserted or removed subtree, in tree order).
  virtual void ElementConnectionChanged(DomElement* element, bool connected) {}

 protected:
  virtual ~DomMutationListener() = default;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_MUTATION_HOOK_H_

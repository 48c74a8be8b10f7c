// DomEditingObserver: hears that the user edited the text of one of a
// document's editable fields (a text field or an editing host): typing,
// deleting, pasting, undo and the other editing commands. Script that sets a
// value or changes the tree is not a user edit.
//
// Ownership: the document keeps a raw pointer (DomDocument::
// set_editing_observer), dropped when the document is shut. Threading: the
// renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_EDITING_OBSERVER_H_
#define ENGINE_CONTENT_RENDERER_DOM_EDITING_OBSERVER_H_

namespace engine {

class DomElement;

class DomEditingObserver {
 public:
  // Told after the edit, before its "input" event. It must not run script
  // or change the document from here.
  virtual void DidEditText(DomElement* element) = 0;

 protected:
  virtual ~DomEditingObserver() = default;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_EDITING_OBSERVER_H_

// Element focus in a document: which elements take focus, moving focus with
// its blur, focusout, focus and focusin events, and the sequential (Tab)
// order.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_FOCUS_H_
#define ENGINE_CONTENT_RENDERER_DOM_FOCUS_H_

#include <optional>

namespace engine {

class DomDocument;
class DomElement;

// The element's tabindex attribute when it parses as an integer in range.
std::optional<int> DomTabIndexAttribute(const DomElement* element);
// tabIndex as script reads it: the attribute, else 0 for elements focusable
// by default, else -1.
int DomTabIndex(const DomElement* element);

// Connected, not disabled, and focusable by default (a link with href, a
// form control other than a hidden input, an editable region) or through a
// tabindex attribute.
bool IsFocusableElement(const DomElement* element);

// Moves the document's focus to `element` (null: to no element) unless it
// is already there. The old element gets blur then focusout, the new one
// focus then focusin, trusted, each naming the other as related target.
// Listeners may move focus again; the rest of this move is then dropped.
// False when `element` cannot take focus (focus stays where it was).
bool SetDocumentFocus(DomDocument* document, DomElement* element);

// The next (or, `backward`, previous) element in sequential focus order
// after `from` (null: from the start or the end): positive tabindex values
// first, ascending, then tabindex 0 and focusable-by-default elements, each
// group in tree order; negative tabindex values are skipped. From an element
// outside that order, the search starts at its place in the tree. Wraps
// around; null when nothing in the document takes focus that way.
DomElement* NextSequentialFocusElement(DomDocument* document,
                                       DomElement* from,
                                       bool backward);

// Where input and elementFromPoint land without layout: the focused
// element, else the body, else the document element (null for a document
// with none).
DomElement* InputTargetElement(DomDocument* document);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_FOCUS_H_

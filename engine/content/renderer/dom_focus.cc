// Focus moves, their events, and the Tab order.
#include "engine/content/renderer/dom_focus.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_text_field.h"

namespace engine {
namespace {

// Decides which elements can hold focus, moves a document's focus while dispatching the events of
// that move, and works out where Tab goes next. IsFocusableElement gates both the move and the Tab
// order by joining the per-tag defaults with the parsed tabindex attribute. SetDocumentFocus wraps
// MoveDocumentFocus, which runs page listeners between its steps; the document's focused element
// is therefore read again after each event, and a move made by a listener wins. The Tab order is
// rebuilt from the tree on each call.
bool IsFocusableByDefault(const DomElement* element) {
  if (!element->IsHtml())
    return false;
  if (element->HasTagName("a") || element->HasTagName("area"))
    return element->HasAttribute("href");
  if (element->HasTagName("input")) {
    const std::string* type = element->GetAttribute("type");
    return !type || (*type != "hidden" && *type != "HIDDEN");
  }
  if (element->HasTagName("textarea") || element->HasTagName("select") ||
      element->HasTagName("button") || element->HasTagName("iframe")) {
    return true;
  }
  const std::string* editable = element->GetAttribute("contenteditable");
  return editable && (editable->empty() || *editable == "true" ||
                      *editable == "plaintext-only");
}

// Only these four tags are tested, so a disabled attribute on a link, for example, does not keep
// it from taking focus.
bool IsDisabledControl(const DomElement* element) {
  return (element->HasTagName("input") || element->HasTagName("textarea") ||
          element->HasTagName("select") || element->HasTagName("button")) &&
         element->HasAttribute("disabled");
}

void FireFocusEvent(DomDocument* document,
                    DomElement* target,
                    const char* type,
                    bool bubbles,
                    DomElement* related) {
  scoped_refptr<DomEvent> event =
      DomEvent::Create(type, DomEventInterface::kFocusEvent, bubbles,
                       /*cancelable=*/false, /*trusted=*/true);
  event->set_related_target(related);
  bool not_prevented = true;
  DispatchDomEvent(document, target, event.get(), &not_prevented);
}

// Appends the descendants of `node` in tree order, a parent before its children, without `node`
// itself. The tree positions compared in NextSequentialFocusElement rest on this order.
void CollectElements(DomNode* node, std::vector<DomElement*>* out) {
  for (DomNode* child = node->first_child(); child;
       child = child->next_sibling()) {
    if (child->IsElement())
      out->push_back(child->AsElement());
    CollectElements(child, out);
  }
}

}  // namespace

std::optional<int> DomTabIndexAttribute(const DomElement* element) {
  const std::string* value = element->GetAttribute("tabindex");
  if (!value)
    return std::nullopt;
  const char* begin = value->c_str();
  while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r' ||
         *begin == '\f')
    ++begin;
  char* end = nullptr;
  // strtol stops at the first character that does not fit, so "3px" gives 3, while "" and "px"
  // leave `end` at `begin` and count as no tabindex. The range is that of a signed 16-bit integer:
  // "40000" is refused, and so is a number too long for strtol, which clamps it far outside the
  // range.
  long parsed = std::strtol(begin, &end, 10);
  if (end == begin || parsed < -32768 || parsed > 32767)
    return std::nullopt;
  return int(parsed);
}

int DomTabIndex(const DomElement* element) {
  // A valid attribute wins over the default: a link with href and tabindex="-1" gives -1, so it
  // can take focus but Tab skips it.
  if (std::optional<int> index = DomTabIndexAttribute(element))
    return *index;
  return IsFocusableByDefault(element) ? 0 : -1;
}

bool IsFocusableElement(const DomElement* element) {
  if (!element || !element->IsConnected() || !element->document() ||
      IsDisabledControl(element)) {
    return false;
  }
  return IsFocusableByDefault(element) ||
         DomTabIndexAttribute(element).has_value();
}

namespace {

bool MoveDocumentFocus(DomDocument* document, DomElement* element) {
  if (!document)
    return false;
  if (element && !IsFocusableElement(element))
    return false;
  // Listeners run below and may drop other references to the document or to either element, so all
  // three are held until the return.
  scoped_refptr<DomNode> keep_document(document);
  scoped_refptr<DomElement> old_focus(document->focused_element());
  scoped_refptr<DomElement> new_focus(element);
  if (old_focus == new_focus)
    return true;
  if (old_focus) {
    // A field the user edited since it took focus reports the change first.
    DomTextField* field = DomTextField::From(old_focus.get());
    if (field && field->TakeUserEdit()) {
      scoped_refptr<DomEvent> change =
          DomEvent::Create("change", DomEventInterface::kEvent,
                           /*bubbles=*/true, /*cancelable=*/false,
                           /*trusted=*/true);
      bool not_prevented = true;
      DispatchDomEvent(document, old_focus.get(), change.get(), &not_prevented);
      // The old element is still the focused one during "change", so any other value here, null
      // included, means a listener intervened.
      if (document->focused_element() != old_focus)
        return true;  // a listener moved focus itself
    }
    // Cleared before "blur" goes out, so that a focused element found after "blur" or "focusout"
    // can only have been set by a listener.
    document->set_focused_element(nullptr);
    // A suggestion previewed in the field goes with its focus.
    if (DomTextField* left = DomTextField::From(old_focus.get()))
      left->SetSuggestedValue(std::u16string());
    FireFocusEvent(document, old_focus.get(), "blur", false, new_focus.get());
    if (document->focused_element())
      return true;  // a listener moved focus itself
    FireFocusEvent(document, old_focus.get(), "focusout", true,
                   new_focus.get());
    if (document->focused_element())
      return true;
  }
  // Tested a second time because the listeners above may have removed or disabled the element
  // since the first test. Focus then rests on no element, and the result is still true.
  if (!new_focus || !IsFocusableElement(new_focus.get()))
    return true;  // a listener took the element away
  document->set_focused_element(new_focus.get());
  FireFocusEvent(document, new_focus.get(), "focus", false, old_focus.get());
  if (document->focused_element() != new_focus)
    return true;
  FireFocusEvent(document, new_focus.get(), "focusin", true, old_focus.get());
  return true;
}

}  // namespace

bool SetDocumentFocus(DomDocument* document, DomElement* element) {
  scoped_refptr<DomNode> keep_document(document);
  // Held across the move because the notification names it afterwards. If a blur listener focuses
  // C during a move from A to B, this call reports A as the old element while C is focused.
  scoped_refptr<DomElement> old_focus(document ? document->focused_element()
                                               : nullptr);
  if (!MoveDocumentFocus(document, element))
    return false;
  // The embedder hears of the move once its events ran.
  if (document->focused_element() != old_focus.get())
    document->NotifyFocusChangeCompleted(old_focus.get());
  return true;
}

DomElement* InputTargetElement(DomDocument* document) {
  if (!document)
    return nullptr;
  if (DomElement* focused = document->focused_element())
    return focused;
  if (DomElement* body = document->body())
    return body;
  return document->document_element();
}

DomElement* NextSequentialFocusElement(DomDocument* document,
                                       DomElement* from,
                                       bool backward) {
  std::vector<DomElement*> elements;
  CollectElements(document, &elements);
  // The order: positive indices ascending, then zero; stable keeps tree
  // order within each.
  std::vector<DomElement*> order;
  for (DomElement* element : elements) {
    if (IsFocusableElement(element) && DomTabIndex(element) >= 0)
      order.push_back(element);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const DomElement* a, const DomElement* b) {
                     auto key = [](const DomElement* e) {
                       int index = DomTabIndex(e);
                       // Zero sorts as 1048576, above the largest accepted tabindex of 32767, so
                       // it comes last: 2, 0, 1 become 1, 2, 0.
                       return index == 0 ? 1 << 20 : index;
                     };
                     return key(a) < key(b);
                   });
  if (order.empty())
    return nullptr;
  auto at = std::find(order.begin(), order.end(), from);
  if (at == order.end() && from) {
    // From an element outside the order (tabindex -1, say): the next one of
    // the tabindex-0 group after it in tree order, or the last before it.
    const auto tree_position = [&](const DomElement* element) {
      return std::find(elements.begin(), elements.end(), element) -
             elements.begin();
    };
    const auto from_position = tree_position(from);
    if (!backward) {
      // The zero group stands in tree order, so the first match is the nearest element after
      // `from`.
      for (DomElement* element : order) {
        if (DomTabIndex(element) == 0 &&
            tree_position(element) > from_position) {
          return element;
        }
      }
      return order.front();
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      if (DomTabIndex(*it) == 0 && tree_position(*it) < from_position)
        return *it;
    }
    return order.back();
  }
  // Reached only with a null `from`, since an element outside the order has returned above.
  if (at == order.end())
    return backward ? order.back() : order.front();
  size_t index = size_t(at - order.begin());
  // Wraps at both ends: with three entries, backward from 0 gives 2, and forward from 2 gives 0.
  if (backward)
    return order[index == 0 ? order.size() - 1 : index - 1];
  return order[index + 1 == order.size() ? 0 : index + 1];
}

}  // namespace engine

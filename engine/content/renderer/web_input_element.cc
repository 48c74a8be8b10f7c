// The embedder's handle on text fields.
#include "engine/content/renderer/web_input_element.h"

#include "engine/base/utf_string_conversions.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_forms.h"
#include "engine/content/renderer/dom_text_field.h"

namespace engine {

// static
WebInputElement WebInputElement::From(const WebElement& element) {
  // The type is checked once here, yet the text methods below look the DomTextField up again on
  // each call, so a null handle gives an empty value, 0 or false and its setters do nothing.
  DomElement* dom = element.element();
  return DomTextField::IsTextField(dom) ? WebInputElement(dom)
                                        : WebInputElement();
}

std::string WebInputElement::Value() const {
  DomTextField* field = DomTextField::From(element());
  return field ? UTF16ToUTF8(field->Value()) : std::string();
}

void WebInputElement::SetValue(const std::string& value) {
  if (DomTextField* field = DomTextField::From(element()))
    field->SetValue(UTF8ToUTF16(value));
}

bool WebInputElement::IsEditable() const {
  DomTextField* field = DomTextField::From(element());
  return field && field->IsEditable();
}

void WebInputElement::SetAutofillValue(const std::u16string& value,
                                       WebAutofillState state) {
  // The events below run page listeners, which may remove the element; this reference keeps it
  // alive until the last use.
  scoped_refptr<DomElement> keep(element());
  DomTextField* field = DomTextField::From(element());
  if (!field)
    return;
  // Recorded before the value is set, so that the step holds the text the suggestion replaces.
  field->RecordUndoStep();
  field->SetAutofilledValue(value, state);
  // Taken before any listener runs, so both events go out with the same document even if a
  // listener moves the element.
  scoped_refptr<DomDocument> document(keep->document());
  scoped_refptr<DomEvent> input =
      DomEvent::Create("input", DomEventInterface::kInputEvent,
                       /*bubbles=*/true, /*cancelable=*/false,
                       /*trusted=*/true);
  input->input_type() = "insertReplacementText";
  input->input_data() = UTF16ToUTF8(value);
  // Neither event is cancelable, so the flag only fills the parameter and is not read afterwards.
  bool not_prevented = true;
  DispatchDomEvent(document.get(), keep.get(), input.get(), &not_prevented);
  scoped_refptr<DomEvent> change =
      DomEvent::Create("change", DomEventInterface::kEvent,
                       /*bubbles=*/true, /*cancelable=*/false,
                       /*trusted=*/true);
  DispatchDomEvent(document.get(), keep.get(), change.get(), &not_prevented);
  // The change is reported: leaving the field does not report it again.
  if (DomTextField* after = DomTextField::From(keep.get()))
    after->TakeUserEdit();
}

std::u16string WebInputElement::SuggestedValue() const {
  DomTextField* field = DomTextField::From(element());
  return field ? field->suggested_value() : std::u16string();
}

void WebInputElement::SetSuggestedValue(const std::u16string& value) {
  if (DomTextField* field = DomTextField::From(element()))
    field->SetSuggestedValue(value);
}

WebAutofillState WebInputElement::GetAutofillState() const {
  DomTextField* field = DomTextField::From(element());
  return field ? field->autofill_state() : WebAutofillState::kNotFilled;
}

bool WebInputElement::Focused() const {
  DomElement* dom = element();
  return dom && dom->document() && dom->document()->focused_element() == dom;
}

uint32_t WebInputElement::SelectionStart() const {
  DomTextField* field = DomTextField::From(element());
  return field ? field->selection_start() : 0;
}

uint32_t WebInputElement::SelectionEnd() const {
  DomTextField* field = DomTextField::From(element());
  return field ? field->selection_end() : 0;
}

std::vector<WebDatalistOption> WebInputElement::DatalistOptions() const {
  std::vector<WebDatalistOption> options;
  DomElement* input = element();
  // A null handle, a missing list attribute and an id without an element all leave `list` null,
  // and an id on something other than a datalist is turned away too; each gives no options.
  const std::string* id = input ? input->GetAttribute("list") : nullptr;
  DomElement* list = id && input->document()
                         ? input->document()->GetElementById(*id)
                         : nullptr;
  if (!list || !list->HasTagName("datalist"))
    return options;
  // Walks the list's subtree in tree order without recursion: down to a first child, else on to
  // the next sibling, else up until an ancestor has one. With option "a" followed by a select
  // holding option "c", it visits a, a's children, the select, c and c's children, then climbs to
  // the list and ends. An empty list never enters the loop.
  for (DomNode* node = list->first_child(); node;) {
    if (node->IsElement() && node->AsElement()->HasTagName("option")) {
      DomElement* option = node->AsElement();
      const std::string value = OptionValue(option);
      // Only the option's own disabled attribute is looked at, not one on an element around it.
      if (!option->HasAttribute("disabled") && !value.empty()) {
        // A label attribute that is present but empty is used as it is; the text stands in only
        // when the attribute is missing.
        const std::string* label = option->GetAttribute("label");
        options.push_back({value, label ? *label : OptionText(option)});
      }
    }
    // Options may sit in other elements of the list (a fallback select).
    if (node->first_child()) {
      node = node->first_child();
      continue;
    }
    // Stopping at `list` keeps the walk inside it; climbing further would go on to the list's own
    // siblings and collect options from the rest of the document.
    while (node != list && !node->next_sibling())
      node = node->parent();
    if (node == list)
      break;
    node = node->next_sibling();
  }
  return options;
}

}  // namespace engine

// WebInputElement: the embedder's handle on a text field (an <input> of a
// text-like type, or a <textarea>): its value and selection, and the
// options of the datalist an input names with its list attribute.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_WEB_INPUT_ELEMENT_H_
#define ENGINE_CONTENT_RENDERER_WEB_INPUT_ELEMENT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/content/renderer/dom_text_field.h"
#include "engine/content/renderer/web_document.h"

namespace engine {

using WebAutofillState = AutofillState;

struct WebDatalistOption {
  std::string value;
  // The label attribute, else the option's text.
  std::string label;
};

class WebInputElement : public WebElement {
 public:
  WebInputElement() = default;
  // Null unless `element` is a text field.
  static WebInputElement From(const WebElement& element);

  std::string Value() const;
  void SetValue(const std::string& value);
  // Neither disabled nor read-only.
  bool IsEditable() const;
  // The value a user picked from the field's suggestions: set as if typed
  // in one step (the caret to its end), with the autofill state `state`,
  // then "input" (an InputEvent of type "insertReplacementText") and
  // "change" fire at the field.
  void SetAutofillValue(const std::u16string& value, WebAutofillState state);
  // The preview shown in the field while the user chooses a suggestion
  // (empty: none); Value() never reads it. See DomTextField.
  std::u16string SuggestedValue() const;
  void SetSuggestedValue(const std::u16string& value);
  WebAutofillState GetAutofillState() const;
  // The document's focused element.
  bool Focused() const;
  uint32_t SelectionStart() const;
  uint32_t SelectionEnd() const;
  // The enabled options of the input's datalist with a value, in order;
  // none without one.
  std::vector<WebDatalistOption> DatalistOptions() const;

 private:
  explicit WebInputElement(DomElement* element) : WebElement(element) {}
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_WEB_INPUT_ELEMENT_H_

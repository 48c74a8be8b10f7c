// What a frame tells its form-field client about focus.
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/web_form_field_client.h"
#include "engine/content/renderer/web_local_frame.h"

namespace engine {

void RendererFrame::FocusChangeCompleted(DomElement* blurred) {
  LocalWebFrame* web_frame = GetWebFrame();
  WebFormFieldClient* client =
      web_frame ? web_frame->form_field_client() : nullptr;
  if (!client)
    return;
  WebInputElement field = WebInputElement::From(WebElement(blurred));
  if (!field.IsNull())
    client->TextFieldDidEndEditing(field);
  client->FocusChangeComplete();
}

}  // namespace engine

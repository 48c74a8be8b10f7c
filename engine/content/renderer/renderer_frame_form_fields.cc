// What a frame tells its form-field client about focus and the focused
// field's data list.
#include <memory>

#include "engine/base/bind.h"
#include "engine/content/renderer/datalist_change_notifier.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_text_field.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/web_form_field_client.h"
#include "engine/content/renderer/web_local_frame.h"

namespace engine {

void RendererFrame::FocusChangeCompleted(DomElement* blurred) {
  LocalWebFrame* web_frame = GetWebFrame();
  WebFormFieldClient* client =
      web_frame ? web_frame->form_field_client() : nullptr;
  datalist_notifier_.reset();
  if (!client)
    return;
  // The field that has the focus now has its data list watched.
  DomElement* focused = document_ ? document_->focused_element() : nullptr;
  if (DomTextField::IsTextField(focused)) {
    datalist_notifier_ = std::make_unique<DatalistChangeNotifier>(
        focused,
        BindRepeating(
            [](RendererFrame* frame, const WebInputElement& field) {
              // Only a field of the document the frame shows.
              LocalWebFrame* web_frame = frame->GetWebFrame();
              WebFormFieldClient* client =
                  web_frame ? web_frame->form_field_client() : nullptr;
              if (client && field.element()->document() == frame->document_)
                client->DataListOptionsChanged(field);
            },
            Unretained(this)));
  }
  WebInputElement field = WebInputElement::From(WebElement(blurred));
  if (!field.IsNull())
    client->TextFieldDidEndEditing(field);
  client->FocusChangeComplete();
}

}  // namespace engine

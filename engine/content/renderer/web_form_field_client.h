// WebFormFieldClient: what a frame tells the embedder about the user's work
// in its text fields, so that the embedder can offer suggestions (the
// options of a field's datalist). Set on the frame's LocalWebFrame
// (SetFormFieldClient); the frame calls it after the page has seen the
// event (its "input" or "keydown" listeners ran).
//
// Ownership: not owned by the frame; the client clears itself before it
// goes. Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_WEB_FORM_FIELD_CLIENT_H_
#define ENGINE_CONTENT_RENDERER_WEB_FORM_FIELD_CLIENT_H_

#include "engine/content/renderer/web_input_element.h"

namespace engine {

class WebFormFieldClient {
 public:
  // The user changed the field's text (typing, deleting, an editing
  // command).
  virtual void TextFieldDidChange(const WebInputElement& field) {}
  // A key went down in the focused field (its Windows key code).
  virtual void TextFieldDidReceiveKeyDown(const WebInputElement& field,
                                          int windows_key_code) {}
  // The user asked for the field's datalist (a left click on the focused
  // field that names one, the page not preventing the click).
  virtual void OpenDatalistChooser(const WebInputElement& field) {}
  // The options of the focused field's data list changed (added, removed,
  // their value, label or text changed, the list replaced or the field's
  // list attribute changed), told once after the task that changed them.
  virtual void DataListOptionsChanged(const WebInputElement& field) {}
  // The field lost the focus.
  virtual void TextFieldDidEndEditing(const WebInputElement& field) {}
  // The document's focus moved (after its focus events); the document's
  // focused element is the new one.
  virtual void FocusChangeComplete() {}

 protected:
  virtual ~WebFormFieldClient() = default;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_WEB_FORM_FIELD_CLIENT_H_

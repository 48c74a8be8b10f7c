// DatalistSuggestionAgent: lets the main process draw the suggestion list of
// a frame's text fields that name a datalist. The frame's form-field
// notifications (text changed, an arrow key, a click asking for
// the list, focus) make it collect the
// focused field's options and ask the frame's SuggestionPopupHost to show
// them at the field, or to hide the list (the field lost focus, a value too
// long, empty or with the caret not at its end); SuggestionSink's
// AcceptSuggestion writes the value the user chose into the focused field,
// PreviewSuggestion shows the selected row's value in it as a preview (its
// suggested value) and ClearPreviewedSuggestion takes the preview away.
// While a field shows a preview it is offered nothing. When the options of
// the focused field's data list change while its list may show, the list
// is offered again (updated, or hidden when emptied).
//
// Ownership: one per render frame, made by the renderer client; it deletes
// itself (in a posted task) when its frame goes. Threading: the renderer
// main thread.
#ifndef RENDERER_DATALIST_SUGGESTION_AGENT_H_
#define RENDERER_DATALIST_SUGGESTION_AGENT_H_

#include <memory>
#include <string>

#include "common/api/suggestion_popup_interface.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/renderer/renderer_frame_observer.h"
#include "engine/content/renderer/web_form_field_client.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"

namespace engine {
class RendererFrame;
}

namespace vornelle {

// When suggestions are offered: also for an empty value; only with no
// selection and the caret at the value's end.
struct ShowSuggestionsOptions {
  bool show_when_empty = false;
  bool caret_at_end = false;
};

class DatalistSuggestionAgent : public engine::RendererFrameObserver,
                                public engine::WebFormFieldClient {
 public:
  explicit DatalistSuggestionAgent(engine::RendererFrame* frame);
  DatalistSuggestionAgent(const DatalistSuggestionAgent&) = delete;
  DatalistSuggestionAgent& operator=(const DatalistSuggestionAgent&) = delete;

  void ShowSuggestions(const engine::WebInputElement& field,
                       ShowSuggestionsOptions options);
  void AcceptSuggestion(AcceptSuggestionParams params);
  void PreviewSuggestion(PreviewSuggestionParams params);
  void ClearPreviewedSuggestion();

  // The list a field offers, as ShowPopup sends it (trimmed to
  // kMaxSuggestions entries of at most kMaxSuggestionLength units).
  static void CollectSuggestions(const engine::WebInputElement& field,
                                 ShowSuggestionsParams* params);

 private:
  ~DatalistSuggestionAgent() override;

  void HidePopup();
  void SendShowPopup(ShowSuggestionsParams params);
  // The focused element as a field the browser's popup may write to, or
  // null.
  engine::WebInputElement FocusedListField() const;
  engine::ipc::Remote<SuggestionPopupHostInterface>& PopupHost();

  // engine::WebFormFieldClient:
  void TextFieldDidChange(const engine::WebInputElement& field) override;
  void TextFieldDidReceiveKeyDown(const engine::WebInputElement& field,
                                  int windows_key_code) override;
  void OpenDatalistChooser(const engine::WebInputElement& field) override;
  void DataListOptionsChanged(const engine::WebInputElement& field) override;
  void TextFieldDidEndEditing(const engine::WebInputElement& field) override;
  void FocusChangeComplete() override;
  // engine::RendererFrameObserver:
  void DidCommitNavigation(const std::string& url) override;
  bool OnAssociatedInterfaceRequestForFrame(
      const std::string& name,
      engine::ipc::ScopedEndpoint* end) override;
  void OnFrameDestroyed() override;

  engine::RendererFrame* frame_;
  std::unique_ptr<engine::ipc::Remote<SuggestionPopupHostInterface>>
      popup_host_;
  std::unique_ptr<engine::ipc::AssociatedReceiver<SuggestionSinkInterface>>
      sink_receiver_;
  // The list may show: set by what the last engine notification about a
  // field made the agent send (a show sets it, a hide clears it); a change
  // of the focused field's data list is offered only while it is set.
  bool popup_possibly_visible_ = false;
  // The focused field shows a preview this agent put there.
  bool previewing_ = false;
  // Set while AcceptSuggestion writes the field (its listeners run then).
  bool accepting_ = false;
  engine::WeakPtrFactory<DatalistSuggestionAgent> weak_factory_{this};
};

}  // namespace vornelle

#endif  // RENDERER_DATALIST_SUGGESTION_AGENT_H_

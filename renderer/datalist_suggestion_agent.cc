// A frame's datalist suggestions: when to offer them and what they are.
#include "renderer/datalist_suggestion_agent.h"

#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/web_document.h"
#include "engine/content/renderer/web_local_frame.h"
#include "engine/ipc/pending_remote.h"
#include "engine/ipc/scoped_endpoint.h"

namespace vornelle {
namespace {

// Typing offers the options that match so far, only with the caret at the
// end of what was typed; an arrow key opens the list even when empty; a
// field that takes the focus with a value offers its options; a click
// asking for the list opens all of it, as the arrows do.
constexpr ShowSuggestionsOptions kTextChangeOptions{false, true};
constexpr ShowSuggestionsOptions kArrowKeyOptions{true, false};
constexpr ShowSuggestionsOptions kChooserOptions{true, false};
constexpr ShowSuggestionsOptions kFocusOptions{false, true};
// A list that may show follows its options as they change, whatever the
// field holds.
constexpr ShowSuggestionsOptions kListChangeOptions{true, false};

constexpr int kUpArrowKeyCode = 38;
constexpr int kDownArrowKeyCode = 40;

std::u16string Cut(std::u16string text) {
  if (text.size() > kMaxSuggestionLength)
    text.resize(kMaxSuggestionLength);
  return text;
}

}  // namespace

DatalistSuggestionAgent::DatalistSuggestionAgent(engine::RendererFrame* frame)
    : frame_(frame) {
  frame_->AddObserver(this);
  if (engine::LocalWebFrame* web_frame = frame_->GetWebFrame())
    web_frame->SetFormFieldClient(this);
}

DatalistSuggestionAgent::~DatalistSuggestionAgent() = default;

bool DatalistSuggestionAgent::OnAssociatedInterfaceRequestForFrame(
    const std::string& name,
    engine::ipc::ScopedEndpoint* end) {
  if (name != SuggestionSinkInterface::kName)
    return false;
  // A newer connection replaces the old one.
  sink_receiver_ = std::make_unique<
      engine::ipc::AssociatedReceiver<SuggestionSinkInterface>>(
      engine::ipc::PendingReceiver<SuggestionSinkInterface>(std::move(*end)));
  sink_receiver_->On<suggestion_popup::AcceptSuggestion>(engine::BindRepeating(
      &DatalistSuggestionAgent::AcceptSuggestion, weak_factory_.GetWeakPtr()));
  sink_receiver_->On<suggestion_popup::PreviewSuggestion>(engine::BindRepeating(
      &DatalistSuggestionAgent::PreviewSuggestion, weak_factory_.GetWeakPtr()));
  sink_receiver_->On<suggestion_popup::ClearPreviewedSuggestion>(
      engine::BindRepeating(
          [](engine::WeakPtr<DatalistSuggestionAgent> agent,
             ClearPreviewParams) {
            if (agent)
              agent->ClearPreviewedSuggestion();
          },
          weak_factory_.GetWeakPtr()));
  return true;
}

engine::ipc::Remote<SuggestionPopupHostInterface>&
DatalistSuggestionAgent::PopupHost() {
  if (!popup_host_) {
    auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
    frame_->GetAssociatedBrowserInterface(SuggestionPopupHostInterface::kName,
                                          std::move(theirs));
    popup_host_ =
        std::make_unique<engine::ipc::Remote<SuggestionPopupHostInterface>>(
            engine::ipc::PendingRemote<SuggestionPopupHostInterface>(
                std::move(ours)));
  }
  return *popup_host_;
}

void DatalistSuggestionAgent::HidePopup() {
  popup_possibly_visible_ = false;
  PopupHost().Send<suggestion_popup::HidePopup>({});
}

void DatalistSuggestionAgent::SendShowPopup(ShowSuggestionsParams params) {
  // An empty list shows nothing yet, but options that arrive later do.
  popup_possibly_visible_ = true;
  PopupHost().Send<suggestion_popup::ShowPopup>(std::move(params));
}

// static
void DatalistSuggestionAgent::CollectSuggestions(
    const engine::WebInputElement& field,
    ShowSuggestionsParams* params) {
  for (const engine::WebDatalistOption& option : field.DatalistOptions()) {
    if (params->values.size() == kMaxSuggestions)
      break;
    params->values.push_back(Cut(engine::UTF8ToUTF16(option.value)));
    // A label that only repeats the value is not shown twice.
    params->labels.push_back(option.label == option.value
                                 ? std::u16string()
                                 : Cut(engine::UTF8ToUTF16(option.label)));
  }
}

void DatalistSuggestionAgent::ShowSuggestions(
    const engine::WebInputElement& field,
    ShowSuggestionsOptions options) {
  if (field.IsNull() || !field.IsEditable())
    return;
  // The user is looking at a suggestion in the field: the list stays as
  // it is.
  if (!field.SuggestedValue().empty())
    return;
  const std::u16string value = engine::UTF8ToUTF16(field.Value());
  if (value.size() > kMaxSuggestionLength) {
    HidePopup();
    return;
  }
  if (!options.show_when_empty && value.empty()) {
    HidePopup();
    return;
  }
  if (options.caret_at_end && (field.SelectionStart() != field.SelectionEnd() ||
                               field.SelectionEnd() != value.size())) {
    HidePopup();
    return;
  }
  ShowSuggestionsParams params;
  CollectSuggestions(field, &params);
  // Pages are not laid out: a field's box is the view's origin with no
  // size, and the popup opens at the top left of the page.
  SendShowPopup(std::move(params));
}

void DatalistSuggestionAgent::AcceptSuggestion(AcceptSuggestionParams params) {
  if (!frame_)
    return;
  engine::WebInputElement field =
      engine::WebInputElement::From(frame_->GetDocument().FocusedElement());
  if (field.IsNull())
    return;  // the focus went elsewhere meanwhile: nothing changes
  // The field's input and change listeners may remove the frame: the agent
  // then goes once its receiver has returned from this call.
  // The browser hides its list as it accepts; the value replaces the
  // preview.
  popup_possibly_visible_ = false;
  previewing_ = false;
  accepting_ = true;
  field.SetAutofillValue(params.value, engine::WebAutofillState::kAutofilled);
  accepting_ = false;
  if (!frame_) {
    engine::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE,
        engine::BindOnce([](DatalistSuggestionAgent* agent) { delete agent; },
                         engine::Unretained(this)));
  }
}

engine::WebInputElement DatalistSuggestionAgent::FocusedListField() const {
  if (!frame_)
    return engine::WebInputElement();
  engine::WebInputElement field =
      engine::WebInputElement::From(frame_->GetDocument().FocusedElement());
  if (field.IsNull() || !field.IsEditable() || !field.HasAttribute("list"))
    return engine::WebInputElement();
  return field;
}

void DatalistSuggestionAgent::PreviewSuggestion(
    PreviewSuggestionParams params) {
  engine::WebInputElement field = FocusedListField();
  if (field.IsNull())
    return;  // the focus went elsewhere meanwhile
  params.value = Cut(std::move(params.value));
  field.SetSuggestedValue(params.value);
  previewing_ = !params.value.empty();
}

void DatalistSuggestionAgent::ClearPreviewedSuggestion() {
  if (!previewing_)
    return;
  previewing_ = false;
  engine::WebInputElement field = FocusedListField();
  if (!field.IsNull())
    field.SetSuggestedValue(std::u16string());
}

void DatalistSuggestionAgent::TextFieldDidChange(
    const engine::WebInputElement& field) {
  // Offered once the edit's own work is over.
  engine::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, engine::BindOnce(
                     [](engine::WeakPtr<DatalistSuggestionAgent> agent,
                        engine::WebInputElement field) {
                       if (agent)
                         agent->ShowSuggestions(field, kTextChangeOptions);
                     },
                     weak_factory_.GetWeakPtr(), field));
}

void DatalistSuggestionAgent::TextFieldDidReceiveKeyDown(
    const engine::WebInputElement& field,
    int windows_key_code) {
  if (windows_key_code == kUpArrowKeyCode ||
      windows_key_code == kDownArrowKeyCode) {
    ShowSuggestions(field, kArrowKeyOptions);
  }
}

void DatalistSuggestionAgent::OpenDatalistChooser(
    const engine::WebInputElement& field) {
  ShowSuggestions(field, kChooserOptions);
}

void DatalistSuggestionAgent::DataListOptionsChanged(
    const engine::WebInputElement& field) {
  if (popup_possibly_visible_ && field.Focused())
    ShowSuggestions(field, kListChangeOptions);
}

void DatalistSuggestionAgent::TextFieldDidEndEditing(
    const engine::WebInputElement&) {
  HidePopup();
}

void DatalistSuggestionAgent::FocusChangeComplete() {
  engine::WebInputElement field =
      engine::WebInputElement::From(frame_->GetDocument().FocusedElement());
  if (!field.IsNull() && field.HasAttribute("list"))
    ShowSuggestions(field, kFocusOptions);
}

void DatalistSuggestionAgent::DidCommitNavigation(const std::string&) {
  // A new document: nothing of the old one shows.
  popup_possibly_visible_ = false;
  previewing_ = false;
  if (popup_host_)
    HidePopup();
}

void DatalistSuggestionAgent::OnFrameDestroyed() {
  weak_factory_.InvalidateWeakPtrs();
  if (engine::LocalWebFrame* web_frame = frame_->GetWebFrame())
    web_frame->SetFormFieldClient(nullptr);
  frame_->RemoveObserver(this);
  frame_ = nullptr;
  // Inside AcceptSuggestion the receiver is still dispatching: that call
  // deletes the agent afterwards. Otherwise it goes now (a task posted at
  // a renderer's shutdown would never run).
  if (accepting_)
    return;
  sink_receiver_.reset();
  delete this;
}

}  // namespace vornelle

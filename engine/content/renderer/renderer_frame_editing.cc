// Editing commands the main process sends for the focused text field:
// history (undo, redo), the clipboard (cut, copy, paste through the main
// process's clipboard), deleting, selecting and inserting text. Each edit
// fires a cancelable "beforeinput", then "input", with its input type.
#include <string>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/interfaces/frame_file_chooser.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_editing.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_forms.h"
#include "engine/content/renderer/dom_text_field.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/os/clipboard.h"

namespace engine {
namespace {

// Dispatches a bubbling, trusted input event at the element and returns false when a listener
// prevented it. The result matters only for a cancelable event, so EditField reads it for
// "beforeinput" and ignores it for "input".
bool FireInputEvent(DomElement* element,
                    const char* type,
                    bool cancelable,
                    const std::string& input_type,
                    const std::string& data) {
  scoped_refptr<DomEvent> event =
      DomEvent::Create(type, DomEventInterface::kInputEvent, /*bubbles=*/true,
                       cancelable, /*trusted=*/true);
  event->input_type() = input_type;
  event->input_data() = data;
  bool not_prevented = true;
  DispatchDomEvent(element->document(), element, event.get(), &not_prevented);
  return not_prevented;
}

// Runs `edit` on the focused `element`'s field between beforeinput and
// input, unless a listener prevents it, takes the focus away or makes the
// field read-only. History commands keep the undo history as they moved it;
// the others add a step.
template <typename Edit>
void EditField(DomDocument* document,
               DomElement* element,
               const std::string& input_type,
               const std::u16string& data,
               Edit edit) {
  // Listeners run page script that may remove the element from the document; this reference keeps
  // it alive until the last event has been sent.
  scoped_refptr<DomElement> keep(element);
  const std::string data_text = UTF16ToUTF8(data);
  if (!FireInputEvent(element, "beforeinput", true, input_type, data_text))
    return;
  // The field is looked up and tested only after "beforeinput", because its listeners may have
  // changed what the caller checked before the call.
  DomTextField* field = DomTextField::From(element);
  if (!field || !field->IsEditable() || document->focused_element() != element)
    return;
  // A prefix test: "historyUndo" has "history" at position 0, while "insertText" gives npos and so
  // records a step.
  const bool history = input_type.rfind("history", 0) == 0;
  if (!history)
    field->RecordUndoStep();
  // The edit runs before this function returns, so callers' lambdas may capture their local text
  // by reference.
  edit(field);
  field->MarkUserEdit();
  FireInputEvent(element, "input", false, input_type, data_text);
}

}  // namespace

// Asks the main process for files without waiting: the request goes out with the input's mode and
// accepted types, and the callback below puts the chosen files into the input when the answer
// comes.
void RendererFrame::RunFileChooser(DomElement* input) {
  // Only a user's click opens a chooser (not script's click()).
  if (!HasTransientUserActivation() ||
      input->HasAttribute("disabled")) {
    return;
  }
  FileChooserRecord record;
  record.mode = input->HasAttribute("multiple") ? FileChooserMode::kOpenMultiple
                                                : FileChooserMode::kOpen;
  if (const std::string* accept = input->GetAttribute("accept")) {
    // A comma-separated list, compared in lower case.
    std::string spaced = *accept;
    for (char& c : spaced) {
      if (c == ',')
        c = ' ';
      else if (c >= 'A' && c <= 'Z')
        c = char(c - 'A' + 'a');
    }
    // A token over the length limit is dropped alone and doesn't use up the count; once the count
    // is reached, the remaining tokens are left out.
    for (std::string& type : SplitDomTokens(spaced)) {
      if (record.accept_types.size() < kMaxFileChooserAcceptTypes &&
          type.size() <= kMaxFileChooserAcceptTypeBytes) {
        record.accept_types.push_back(std::move(type));
      }
    }
  }
  // The callback owns this reference, so the element outlives the wait for an answer. The frame is
  // held only weakly and may be gone by then.
  scoped_refptr<DomElement> element(input);
  host_.Call<frame_host_channel::RunFileChooser>(
      std::move(record),
      BindOnce(
          [](WeakPtr<RendererFrame> frame, scoped_refptr<DomElement> element,
             ipc::CallResult<FileChooserReply> result) {
            // The document the input was in may have gone meanwhile.
            if (!frame || !result.ok() || !element->document() ||
                element->document() != frame->document_.get()) {
              return;
            }
            // One description per path, else the answer is not used.
            const FileChooserReply& reply = result.reply;
            if (reply.files.size() != reply.paths.size())
              return;
            // Entry i of both lists describes the same file, which the size check above makes
            // possible to index together. Two empty lists pass it as well and set an empty choice.
            std::vector<DomChosenFile> files;
            for (size_t i = 0; i < reply.paths.size(); ++i) {
              files.push_back(DomChosenFile{reply.paths[i], reply.files[i].size,
                                            reply.files[i].last_modified});
            }
            v8::HandleScope scope(frame->isolate_);
            SetChosenFiles(element.get(), std::move(files));
            frame->isolate_->PerformMicrotaskCheckpoint();
          },
          weak_factory_.GetWeakPtr(), std::move(element)));
}

// Serves a focused element that has no text field. The caller has made sure that the document and
// its focused element exist, holds the handle scope and runs the microtask checkpoint afterwards,
// so the early returns here need neither. Commands without a branch, such as "moveToStart" or
// "deleteForward", do nothing.
void RendererFrame::EditHostWithCommand(DomDocument* document,
                                        const EditCommandRecord& record) {
  const std::string& command = record.command;
  if (command == "selectAll") {
    SelectAllOfFocusedHost(document);
  } else if (command == "unselect") {
    DomEditingState& state = document->EditingState();
    if (FocusedEditingHost(document))
      state.SetCaret(state.caret_node(), state.caret_offset());
  } else if (command == "copy" || command == "cut") {
    // The text is taken before a cut deletes it. With nothing selected the clipboard keeps what it
    // had.
    const std::u16string selected = SelectedTextOfFocusedHost(document);
    if (selected.empty())
      return;
    ClipboardWriteItem item;
    item.kind = ClipboardWriteKind::kText;
    item.text = selected;
    ClipboardWriteParams params;
    params.items.push_back(std::move(item));
    GetClipboardHost().Send<ClipboardHostWrite>(std::move(params));
    if (command == "cut")
      EditFocusedHost(document, "deleteByCut", {});
  } else if (command == "undo") {
    EditFocusedHost(document, "historyUndo", {});
  } else if (command == "redo") {
    EditFocusedHost(document, "historyRedo", {});
  } else if (command == "delete") {
    EditFocusedHost(document, "deleteContentBackward", {});
  } else if (command == "insertText") {
    EditFocusedHost(document, "insertText", UTF8ToUTF16(record.text));
  } else if (command == "replace") {
    EditFocusedHost(document, "insertReplacementText",
                    UTF8ToUTF16(record.text));
  } else if (command == "paste" || command == "pasteAndMatchStyle") {
    // The focused element must be its own editing host. Testing this first avoids a blocking
    // clipboard read for an element that won't take the paste.
    if (EditingHostOf(document->focused_element()) !=
        document->focused_element()) {
      return;
    }
    ClipboardReadParams params;
    params.format = ClipboardFormat::PlainText().name();
    // This thread waits for the main process's answer. A failed call or a clipboard without plain
    // text ends the paste before any edit begins.
    auto result = GetClipboardHost().CallSync<ClipboardHostRead>(params);
    if (!result.ok() || !result.reply.found)
      return;
    const std::string bytes(result.reply.data.begin(), result.reply.data.end());
    EditFocusedHost(document, "insertFromPaste", UTF8ToUTF16(bytes));
  }
}

// Binds the clipboard pipe on first use by handing its receiving end to the main process; later
// calls reuse the same remote.
ipc::Remote<ClipboardHost>& RendererFrame::GetClipboardHost() {
  if (!clipboard_host_) {
    clipboard_host_ = std::make_unique<ipc::Remote<ClipboardHost>>();
    auto receiver = clipboard_host_->BindNewPipeAndPassReceiver();
    GetBrowserInterface(ClipboardHost::kName, receiver.PassEndpoint());
  }
  return *clipboard_host_;
}

// Entry point for edit commands, with the branch order deciding what a read-only field allows.
// Selecting, moving the caret and copying come before the editable test; cut and paste check for
// themselves, and the commands after that test all edit.
void RendererFrame::OnExecuteEditCommand(EditCommandRecord record) {
  v8::HandleScope scope(isolate_);
  DomDocument* document = document_.get();
  DomElement* element = document ? document->focused_element() : nullptr;
  DomTextField* field = element ? DomTextField::From(element) : nullptr;
  if (!field) {
    // An editing host, else nothing edits.
    if (element)
      EditHostWithCommand(document, record);
    isolate_->PerformMicrotaskCheckpoint();
    return;
  }
  const std::string& command = record.command;
  const std::u16string text = UTF8ToUTF16(record.text);
  const bool editable = field->IsEditable();
  const bool has_selection = field->selection_start() != field->selection_end();

  if (command == "selectAll") {
    field->SetSelection(0, uint32_t(field->Value().size()));
  } else if (command == "unselect") {
    // Collapses the selection onto its end: 2 to 5 becomes a caret at 5.
    field->SetSelection(field->selection_end(), field->selection_end());
  } else if (command == "moveToStart" || command == "moveToEnd") {
    field->MoveCaret(command == "moveToStart" ? -1 : 1, /*to_edge=*/true,
                     /*extend=*/false);
  } else if (command == "copy" || command == "cut") {
    if (!has_selection)
      return;
    // A password's text never leaves its field.
    const std::string* type = element->GetAttribute("type");
    if (type && (*type == "password" || *type == "PASSWORD"))
      return;
    ClipboardWriteItem item;
    item.kind = ClipboardWriteKind::kText;
    item.text = field->SelectedText();
    ClipboardWriteParams params;
    params.items.push_back(std::move(item));
    GetClipboardHost().Send<ClipboardHostWrite>(std::move(params));
    // In a read-only field a cut only copies. The clipboard write has already been sent, so a
    // listener that prevents the deletion doesn't undo the copy.
    if (command == "cut" && editable) {
      EditField(document, element, "deleteByCut", {},
                [](DomTextField* f) { f->ReplaceSelection({}); });
    }
  } else if (command == "paste" || command == "pasteAndMatchStyle") {
    // Tested before the clipboard is read, so a read-only field causes no blocking call.
    if (!editable)
      return;
    ClipboardReadParams params;
    params.format = ClipboardFormat::PlainText().name();
    auto result = GetClipboardHost().CallSync<ClipboardHostRead>(params);
    if (!result.ok() || !result.reply.found)
      return;
    const std::string bytes(result.reply.data.begin(), result.reply.data.end());
    const std::u16string pasted = UTF8ToUTF16(bytes);
    EditField(document, element, "insertFromPaste", pasted,
              [&pasted](DomTextField* f) { f->ReplaceSelection(pasted); });
  } else if (!editable) {
    // Every branch below changes the field's value, so a read-only field stops here.
    return;
  } else if (command == "undo") {
    // With nothing to undo, neither input event is fired. Redo and both deletions are guarded the
    // same way.
    if (field->CanUndo()) {
      EditField(document, element, "historyUndo", {},
                [](DomTextField* f) { f->Undo(); });
    }
  } else if (command == "redo") {
    if (field->CanRedo()) {
      EditField(document, element, "historyRedo", {},
                [](DomTextField* f) { f->Redo(); });
    }
  } else if (command == "delete") {
    if (field->CanDeleteBackward()) {
      EditField(document, element, "deleteContentBackward", {},
                [](DomTextField* f) { f->DeleteBackward(); });
    }
  } else if (command == "insertText") {
    EditField(document, element, "insertText", text,
              [&text](DomTextField* f) { f->ReplaceSelection(text); });
  } else if (command == "replace") {
    // Differs from "insertText" only in the input type that listeners see.
    EditField(document, element, "insertReplacementText", text,
              [&text](DomTextField* f) { f->ReplaceSelection(text); });
  } else if (command == "replaceMisspelling") {
    // Without a selection, the word around the caret is what is replaced.
    if (!has_selection) {
      const std::u16string value = field->Value();
      // Counts ASCII letters, digits, apostrophe and underscore, so "don't" is one word. Units
      // from 0x80 up count too, which keeps accented letters and both halves of a surrogate pair
      // inside the word.
      auto is_word = [](char16_t c) {
        return c == u'\'' || c == u'_' || (c >= u'0' && c <= u'9') ||
               (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
               c >= 0x80;
      };
      // Both ends grow outward from the caret. In "a teh b" with the caret at 3, start moves to 2
      // and end to 5, which covers "teh".
      uint32_t start = field->selection_start();
      uint32_t end = start;
      while (start > 0 && is_word(value[start - 1]))
        --start;
      while (end < value.size() && is_word(value[end]))
        ++end;
      // The caret touches no word character on either side, as in an empty field, so there is
      // nothing to replace.
      if (start == end)
        return;
      // ReplaceSelection works on the field's current selection, so the word has to be selected
      // before the edit.
      field->SetSelection(start, end);
    }
    EditField(document, element, "insertReplacementText", text,
              [&text](DomTextField* f) { f->ReplaceSelection(text); });
  } else if (command == "deleteForward") {
    if (field->CanDeleteForward()) {
      EditField(document, element, "deleteContentForward", {},
                [](DomTextField* f) { f->DeleteForward(); });
    }
  }
  // Script run by the listeners may have queued microtasks.
  isolate_->PerformMicrotaskCheckpoint();
}

}  // namespace engine

// A page's input: DOM events, their default actions, context menus, acks.
#include "engine/content/renderer/widget_input.h"

#include <climits>
#include <cmath>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/dom_key.h"
#include "engine/content/common/input_event.h"
#include "engine/content/common/keyboard_code.h"
#include "engine/content/common/us_keyboard_layout.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_editing.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_focus.h"
#include "engine/content/renderer/dom_forms.h"
#include "engine/content/renderer/dom_text_field.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/web_form_field_client.h"
#include "engine/content/renderer/web_local_frame.h"
#include "v8.h"

namespace engine {
namespace {

using Ack = InputEventAckState;

// The same four flags go on mouse, wheel and key events, so every maker below ends with this call.
void SetModifiers(DomEvent* event, int32_t modifiers) {
  DomModifierFields& fields = event->modifiers();
  fields.shift = modifiers & InputEvent::kShiftKey;
  fields.ctrl = modifiers & InputEvent::kControlKey;
  fields.alt = modifiers & InputEvent::kAltKey;
  fields.meta = modifiers & InputEvent::kMetaKey;
}

// MouseEvent.buttons: the buttons held, as bits (1 left, 2 right, 4 middle).
int ButtonsHeld(int32_t modifiers) {
  // Each button sets its own bit, so left and middle held together give 1 | 4 = 5.
  return (modifiers & InputEvent::kLeftButtonDown ? 1 : 0) |
         (modifiers & InputEvent::kRightButtonDown ? 2 : 0) |
         (modifiers & InputEvent::kMiddleButtonDown ? 4 : 0);
}

// Also makes the wheel event, through `kind`; HandleWheelEvent then fills in the fields that only
// a wheel has.
scoped_refptr<DomEvent> MakeMouseEvent(
    const char* type,
    bool bubbles,
    bool cancelable,
    const InputEventRecord& input,
    DomEventInterface kind = DomEventInterface::kMouseEvent) {
  scoped_refptr<DomEvent> event =
      DomEvent::Create(type, kind, bubbles, cancelable, /*trusted=*/true);
  DomMouseFields& mouse = event->mouse();
  mouse.client_x = input.x;
  mouse.client_y = input.y;
  mouse.screen_x = input.screen_x;
  mouse.screen_y = input.screen_y;
  // A negative button (none pressed or released) becomes 0, the same number as the left button.
  // For such an event only `buttons` tells whether the left button is down.
  mouse.button = input.button < 0 ? 0 : input.button;
  mouse.buttons = ButtonsHeld(input.modifiers);
  mouse.detail = input.click_count;
  SetModifiers(event.get(), input.modifiers);
  return event;
}

// Used for keydown, keypress and keyup. The key and key code set here describe the physical press;
// HandleChar overwrites both for keypress, which describes the character instead.
scoped_refptr<DomEvent> MakeKeyEvent(const char* type,
                                     bool cancelable,
                                     const InputEventRecord& input) {
  scoped_refptr<DomEvent> event =
      DomEvent::Create(type, DomEventInterface::kKeyboardEvent,
                       /*bubbles=*/true, cancelable, /*trusted=*/true);
  DomKeyFields& key = event->key();
  key.key = DomKey(input.dom_key).ToString();
  key.code = std::string(DomCodeToString(DomCode(input.dom_code)));
  key.key_code = input.windows_key_code;
  key.repeat = input.modifiers & InputEvent::kIsAutoRepeat;
  // KeyboardEvent.location: 1 left, 2 right, 3 numeric keypad.
  key.location = input.modifiers & InputEvent::kIsKeypad  ? 3
                 : input.modifiers & InputEvent::kIsLeft  ? 1
                 : input.modifiers & InputEvent::kIsRight ? 2
                                                          : 0;
  SetModifiers(event.get(), input.modifiers);
  return event;
}

// A widget coordinate as the menu record carries it.
int32_t ToMenuCoordinate(float value) {
  // NaN and the infinities have no position, so they become 0 before the range checks.
  if (!std::isfinite(value))
    return 0;
  // The range is checked before the cast because converting an out-of-range float to int is
  // undefined behaviour.
  if (value <= float(INT_MIN))
    return INT_MIN;
  // float(INT_MAX) rounds up to 2147483648, one more than an int32_t holds, so the comparison must
  // include equality. The next smaller float, 2147483520, still fits.
  if (value >= float(INT_MAX))
    return INT_MAX;
  // The cast truncates towards zero: 10.9 becomes 10 and -10.9 becomes -10.
  return int32_t(value);
}

// Walks up from `element`, itself included, and lets the nearest contenteditable attribute decide:
// an element in a "false" region nested in a "true" one is not editable. No attribute up to the
// root means not editable.
bool IsEditableRegion(const DomElement* element) {
  for (const DomNode* node = element; node; node = node->parent()) {
    if (!node->IsElement())
      break;
    const std::string* editable =
        node->AsElement()->GetAttribute("contenteditable");
    if (!editable)
      continue;
    return editable->empty() || *editable == "true" ||
           *editable == "plaintext-only";
  }
  return false;
}

// The `edit` step EditFocusedField is given for typed text, line breaks and input-method text:
// `data` takes the place of the selection.
void ReplaceWith(DomTextField* field, const std::u16string& data) {
  field->ReplaceSelection(data);
}

}  // namespace

// Takes over both channel ends from the record. The handlers hold weak pointers to this object;
// weak_factory_ is the last member, so it is already built when this body uses it and is the first
// to go at destruction.
WidgetInput::WidgetInput(RendererFrame* frame, BindWidgetInputRecord record)
    : frame_(frame),
      handler_(std::move(record.handler)),
      host_(std::move(record.host)) {
  namespace m = widget_input_handler;
  handler_.On<m::HandleInputEvent>(BindRepeating(
      &WidgetInput::OnHandleInputEvent, weak_factory_.GetWeakPtr()));
  handler_.On<m::ImeCommitText>(
      BindRepeating(&WidgetInput::OnImeCommitText, weak_factory_.GetWeakPtr()));
}

WidgetInput::~WidgetInput() = default;

// Picks the handler by event type, finishes the page's pending work, then sends one ack with the
// event's own sequence number and type. A type that no branch takes is acked as having no
// consumer.
void WidgetInput::OnHandleInputEvent(InputEventRecord event) {
  // Holds the V8 handles made while listeners run and frees them when the event is done.
  v8::HandleScope scope(frame_->isolate_);
  Ack state = Ack::kNoConsumerExists;
  switch (event.type) {
    case InputEvent::kMouseWheel:
      state = HandleWheelEvent(event);
      break;
    case InputEvent::kRawKeyDown:
    case InputEvent::kKeyDown:
      state = HandleKeyDown(event);
      break;
    case InputEvent::kChar:
      state = HandleChar(event);
      break;
    case InputEvent::kKeyUp:
      state = HandleKeyUp(event);
      break;
    default:
      if (InputEvent::IsMouseType(event.type))
        state = HandleMouseEvent(event);
      break;
  }
  // Runs before the ack goes out, so the microtasks queued by the event's listeners have run by
  // the time the main process hears of it.
  AfterDispatch();
  host_.Send<widget_input_handler_host::InputEventAck>(
      InputEventAckRecord{event.sequence, event.type, state});
}

// Inserts text with no key events around it, so suppress_characters_ has no say here. A focused
// text field that is not editable drops the text; the editing host is tried only when the focus is
// not on a text field.
void WidgetInput::OnImeCommitText(ImeCommitTextRecord record) {
  v8::HandleScope scope(frame_->isolate_);
  DomElement* focused = frame_->document_->focused_element();
  DomTextField* field = focused ? DomTextField::From(focused) : nullptr;
  if (field && field->IsEditable() && !record.text.empty())
    EditFocusedField(focused, "insertText", record.text, &ReplaceWith);
  else if (!field && !record.text.empty())
    EditFocusedHost(frame_->document_.get(), "insertText", record.text);
  AfterDispatch();
}

// Text is dropped when the frame has no WidgetInput bound.
void RendererFrame::CommitTypedText(const std::u16string& text) {
  if (widget_input_)
    widget_input_->CommitText(text);
}

// Holds references to the document and the target for the whole dispatch, since a listener may
// remove the target from the tree or drop other references to it.
bool WidgetInput::Dispatch(DomNode* target, DomEvent* event) {
  scoped_refptr<DomDocument> document = frame_->document_;
  scoped_refptr<DomNode> keep(target);
  bool not_prevented = true;
  DispatchDomEvent(document.get(), target, event, &not_prevented);
  return not_prevented;
}

// Microtasks go first, so that the check after them also sees a title they changed or an error
// they raised.
void WidgetInput::AfterDispatch() {
  frame_->isolate_->PerformMicrotaskCheckpoint();
  frame_->CheckTitleAndErrors();
}

// One input event can fire several DOM events, all at the target chosen at the start. The ack is
// kConsumed as soon as one of them was prevented or a context menu was handled.
InputEventAckState WidgetInput::HandleMouseEvent(
    const InputEventRecord& input) {
  DomDocument* document = frame_->document_.get();
  // These two go to the document itself and cannot be cancelled, so the result of the dispatch is
  // not used.
  if (input.type == InputEvent::kMouseEnter ||
      input.type == InputEvent::kMouseLeave) {
    scoped_refptr<DomEvent> event = MakeMouseEvent(
        input.type == InputEvent::kMouseEnter ? "mouseenter" : "mouseleave",
        /*bubbles=*/false, /*cancelable=*/false, input);
    Dispatch(document, event.get());
    return Ack::kNotConsumed;
  }
  // Held by reference because the target must outlive each of the events fired at it: a mouseup
  // listener may remove the element that click and dblclick still go to.
  scoped_refptr<DomElement> target(InputTargetElement(document));
  if (!target)
    return Ack::kNoConsumerExists;
  bool consumed = false;
  // The return value is about this one event, while `consumed` stays set for the whole input: a
  // prevented mouseup makes the ack kConsumed but does not stop the click.
  auto fire = [&](const char* type) {
    scoped_refptr<DomEvent> event = MakeMouseEvent(type, true, true, input);
    if (!Dispatch(target.get(), event.get()))
      consumed = true;
    return !event->default_prevented();
  };
  auto context_menu = [&] {
    scoped_refptr<DomEvent> event =
        MakeMouseEvent("contextmenu", true, true, input);
    // Set explicitly because a kContextMenu input need not carry the right button itself.
    event->mouse().button = MouseEvent::kRightButton;
    if (Dispatch(target.get(), event.get()))
      RequestContextMenu(target.get(), input);
    // Prevented, or the main process was asked for a menu: handled.
    consumed = true;
  };
  switch (input.type) {
    case InputEvent::kMouseDown:
      // Given before the event fires, so that mousedown listeners already run with the activation.
      frame_->NotifyUserActivation();
      fire("mousedown");
      break;
    case InputEvent::kMouseUp:
      fire("mouseup");
      if (input.button == MouseEvent::kLeftButton) {
        // An unprevented click may open the field's datalist; this comes before any dblclick.
        if (fire("click"))
          RequestDatalistChooser(target.get());
        // Only a count of exactly 2 makes a dblclick, so a triple click fires click three times
        // and dblclick once.
        if (input.click_count == 2)
          fire("dblclick");
      } else if (input.button != MouseEvent::kNoButton) {
        // Middle, right and any further button. A right release therefore fires mouseup, auxclick
        // and contextmenu, in that order.
        fire("auxclick");
      }
      // Menus open on the right button's release.
      if (input.button == MouseEvent::kRightButton)
        context_menu();
      break;
    case InputEvent::kMouseMove:
      fire("mousemove");
      break;
    case InputEvent::kContextMenu:
      context_menu();
      break;
  }
  return consumed ? Ack::kConsumed : Ack::kNotConsumed;
}

// Only tells the page about the wheel; nothing scrolls here. The ack says whether a listener
// prevented the scroll.
InputEventAckState WidgetInput::HandleWheelEvent(
    const InputEventRecord& input) {
  scoped_refptr<DomElement> target(InputTargetElement(frame_->document_.get()));
  if (!target)
    return Ack::kNoConsumerExists;
  scoped_refptr<DomEvent> event = MakeMouseEvent(
      "wheel", true, true, input, DomEventInterface::kWheelEvent);
  // MakeMouseEvent put the click count here, which means nothing for a wheel.
  event->mouse().detail = 0;
  // The engine's deltas are how far the content moves (positive: towards
  // the right and bottom of the screen); a page's are how far the view
  // scrolls, the other way.
  DomWheelFields& wheel = event->wheel();
  // A delta of 120 is reported to the page as -120; a NaN or infinite one as 0.
  wheel.delta_x = std::isfinite(input.delta_x) ? -input.delta_x : 0;
  wheel.delta_y = std::isfinite(input.delta_y) ? -input.delta_y : 0;
  // WheelEvent.deltaMode: 2 is pages, 0 is pixels. Every unit other than the page is reported as
  // pixels.
  wheel.delta_mode = input.delta_unit == MouseWheelEvent::kPage ? 2 : 0;
  return Dispatch(target.get(), event.get()) ? Ack::kNotConsumed
                                             : Ack::kConsumed;
}

// Fires keydown, tells the form-field client, then runs the default action. A key that is handled
// here also silences the kChar events that follow it, through suppress_characters_.
InputEventAckState WidgetInput::HandleKeyDown(const InputEventRecord& input) {
  // Escape is how a user backs out of something; it activates nothing.
  if (KeyboardCode(input.windows_key_code) != KeyboardCode::kEscape)
    frame_->NotifyUserActivation();
  // Cleared on each key down, even one without a target, so a suppression lasts only until the
  // next key down.
  suppress_characters_ = false;
  scoped_refptr<DomElement> target(InputTargetElement(frame_->document_.get()));
  if (!target)
    return Ack::kNoConsumerExists;
  scoped_refptr<DomEvent> event = MakeKeyEvent("keydown", true, input);
  const bool not_prevented = Dispatch(target.get(), event.get());
  // The client hears of the key even when the page prevented it. The focused element is read after
  // the dispatch, as a listener may have moved the focus.
  if (WebFormFieldClient* client = FormFieldClient()) {
    WebInputElement field = WebInputElement::From(
        WebElement(frame_->document_->focused_element()));
    if (!field.IsNull())
      client->TextFieldDidReceiveKeyDown(field, input.windows_key_code);
  }
  // The default action runs only if the event was not prevented. Backspace in a text field returns
  // true, so its control character is not offered to HandleChar; a plain letter returns false and
  // is typed by the kChar that follows.
  if (!not_prevented || RunKeyDownDefault(input)) {
    // The key was handled: the characters it makes are not typed.
    suppress_characters_ = true;
    return Ack::kConsumed;
  }
  return Ack::kNotConsumed;
}

// The result means "this key was dealt with", not "something changed": Backspace at the start of a
// field returns true and edits nothing.
bool WidgetInput::RunKeyDownDefault(const InputEventRecord& input) {
  DomDocument* document = frame_->document_.get();
  const bool shift = input.modifiers & InputEvent::kShiftKey;
  const bool other_modifiers =
      input.modifiers &
      (InputEvent::kControlKey | InputEvent::kAltKey | InputEvent::kMetaKey);
  const auto key = KeyboardCode(input.windows_key_code);
  if (key == KeyboardCode::kTab) {
    // Tab with Ctrl, Alt or Meta is left unhandled; Shift alone only reverses the direction.
    if (other_modifiers)
      return false;
    DomElement* next = NextSequentialFocusElement(
        document, document->focused_element(), /*backward=*/shift);
    if (!next)
      return false;
    // The focus may not end up on `next`, hence the check before its text is selected. Tab counts
    // as handled either way.
    SetDocumentFocus(document, next);
    // A text field reached by Tab has its text selected.
    if (document->focused_element() == next) {
      if (DomTextField* field = DomTextField::From(next))
        field->SetSelection(0, uint32_t(field->Value().size()));
    }
    return true;
  }
  DomElement* focused = document->focused_element();
  DomTextField* field = focused ? DomTextField::From(focused) : nullptr;
  if (!field) {
    // An editing host selects all with Ctrl+A, moves its caret with the
    // arrows, Home and End (Shift extends the selection) and deletes at its
    // caret.
    const bool control_only =
        (input.modifiers & (InputEvent::kControlKey | InputEvent::kAltKey |
                            InputEvent::kMetaKey)) == InputEvent::kControlKey;
    if (key == KeyboardCode::kA && control_only)
      return SelectAllOfFocusedHost(document);
    if (!other_modifiers &&
        (key == KeyboardCode::kLeft || key == KeyboardCode::kRight ||
         key == KeyboardCode::kHome || key == KeyboardCode::kEnd)) {
      // Direction and distance are passed separately: Left is -1 and Home is -1 with the far flag,
      // so Shift+End becomes 1, far, extending the selection.
      const bool back = key == KeyboardCode::kLeft || key == KeyboardCode::kHome;
      return MoveCaretInFocusedHost(
          document, back ? -1 : 1,
          key == KeyboardCode::kHome || key == KeyboardCode::kEnd, shift);
    }
    if (other_modifiers ||
        (key != KeyboardCode::kBackspace && key != KeyboardCode::kDelete)) {
      return false;
    }
    // Deletion carries no data, and the result of the edit decides whether the key was handled.
    return EditFocusedHost(document,
                           key == KeyboardCode::kBackspace
                               ? "deleteContentBackward"
                               : "deleteContentForward",
                           {});
  }
  switch (key) {
    case KeyboardCode::kBackspace:
      // With nothing to delete, the page gets no beforeinput or input event and no undo step is
      // recorded, yet the key is still handled.
      if (field->IsEditable() && field->CanDeleteBackward()) {
        // The lambda captures nothing, as it must to convert to the plain function pointer that
        // EditFocusedField takes; the data argument is unused for deletions.
        EditFocusedField(focused, "deleteContentBackward", {},
                         [](DomTextField* f, const std::u16string&) {
                           f->DeleteBackward();
                         });
      }
      return true;
    case KeyboardCode::kDelete:
      if (field->IsEditable() && field->CanDeleteForward()) {
        EditFocusedField(
            focused, "deleteContentForward", {},
            [](DomTextField* f, const std::u16string&) { f->DeleteForward(); });
      }
      return true;
    // MoveCaret takes the direction, whether to go all the way (Home and End), and whether Shift
    // extends the selection.
    case KeyboardCode::kLeft:
      field->MoveCaret(-1, false, shift);
      return true;
    case KeyboardCode::kRight:
      field->MoveCaret(1, false, shift);
      return true;
    case KeyboardCode::kUp:
      field->MoveLine(-1, shift);
      return true;
    case KeyboardCode::kDown:
      field->MoveLine(1, shift);
      return true;
    case KeyboardCode::kHome:
      field->MoveCaret(-1, true, shift);
      return true;
    case KeyboardCode::kEnd:
      field->MoveCaret(1, true, shift);
      return true;
    // Character keys and Enter end here: their effect comes with the kChar event, in HandleChar.
    default:
      return false;
  }
}

// Fires keypress and, unless it is prevented, types the text into the focused field or editing
// host. Text goes in through the edit functions, so the page also gets beforeinput and can still
// refuse it there.
InputEventAckState WidgetInput::HandleChar(const InputEventRecord& input) {
  // The key down was already handled, so its characters do not even fire a keypress.
  if (suppress_characters_)
    return Ack::kConsumed;
  scoped_refptr<DomElement> target(InputTargetElement(frame_->document_.get()));
  if (!target)
    return Ack::kNoConsumerExists;
  if (input.text.empty())
    return Ack::kNotConsumed;
  const int32_t modifiers = input.modifiers;
  // Ctrl or Alt marks a shortcut unless AltGr is held, because many layouts type characters such
  // as @ with AltGr. Meta marks a shortcut in any case.
  const bool shortcut =
      ((modifiers & (InputEvent::kControlKey | InputEvent::kAltKey)) &&
       !(modifiers & InputEvent::kAltGrKey)) ||
      (modifiers & InputEvent::kMetaKey);
  // The first UTF-16 unit decides for the whole text. Of the control characters only the carriage
  // return, which is Enter, goes on.
  const char16_t first = input.text[0];
  const bool enter = first == u'\r';
  if (shortcut || (first < 0x20 && !enter) || first == 0x7F)
    return Ack::kNotConsumed;  // shortcuts and control keys type nothing

  scoped_refptr<DomEvent> event = MakeKeyEvent("keypress", true, input);
  // A keypress names the character, not the key: typing "a" gives key "a" and key code 97, where
  // the keydown had 65.
  event->key().key = enter ? "Enter" : UTF16ToUTF8(input.text);
  event->key().key_code = first;
  if (!Dispatch(target.get(), event.get()))
    return Ack::kConsumed;

  // Read again after the dispatch, because a keypress listener may have moved the focus.
  DomElement* focused = frame_->document_->focused_element();
  DomTextField* field = focused ? DomTextField::From(focused) : nullptr;
  // The editing host is tried only when no text field has the focus; if it does not take the text,
  // the check below returns kNotConsumed.
  if (!field && EditFocusedHost(frame_->document_.get(),
                                enter ? "insertLineBreak" : "insertText",
                                enter ? u"\n" : input.text)) {
    return Ack::kConsumed;
  }
  if (!field || !field->IsEditable())
    return Ack::kNotConsumed;
  if (enter) {
    // A single-line field's Enter submits its form.
    if (!field->IsMultiLine()) {
      // The key counts as consumed whatever the submission does, and no line break is inserted.
      SubmitImplicitly(focused);
      return Ack::kConsumed;
    }
    EditFocusedField(focused, "insertLineBreak", u"\n", &ReplaceWith);
    return Ack::kConsumed;
  }
  // The result is ignored: the character was handled even if a beforeinput listener refused it.
  EditFocusedField(focused, "insertText", input.text, &ReplaceWith);
  return Ack::kConsumed;
}

// A key up has no default action here and leaves suppress_characters_ as it is.
InputEventAckState WidgetInput::HandleKeyUp(const InputEventRecord& input) {
  scoped_refptr<DomElement> target(InputTargetElement(frame_->document_.get()));
  if (!target)
    return Ack::kNoConsumerExists;
  scoped_refptr<DomEvent> event = MakeKeyEvent("keyup", true, input);
  return Dispatch(target.get(), event.get()) ? Ack::kNotConsumed
                                             : Ack::kConsumed;
}

// Each user edit of a text field goes through here, so that the order stays the same: beforeinput,
// undo step, edit, input, form-field client. Listeners run at both events, so the state is checked
// again after the first.
bool WidgetInput::EditFocusedField(DomElement* element,
                                   const std::string& input_type,
                                   const std::u16string& data,
                                   void (*edit)(DomTextField* field,
                                                const std::u16string& data)) {
  // Keeps the element alive through both dispatches, as a listener may remove it from the
  // document.
  scoped_refptr<DomElement> keep(element);
  const std::string data_text = UTF16ToUTF8(data);
  scoped_refptr<DomEvent> before =
      DomEvent::Create("beforeinput", DomEventInterface::kInputEvent,
                       /*bubbles=*/true, /*cancelable=*/true, /*trusted=*/true);
  before->input_type() = input_type;
  before->input_data() = data_text;
  if (!Dispatch(element, before.get()))
    return false;
  // A listener may have moved focus, or made the field read-only.
  DomTextField* field = DomTextField::From(element);
  // The edit is dropped, but the result is still true, because it reports only that beforeinput
  // was not prevented.
  if (!field || !field->IsEditable() ||
      frame_->document_->focused_element() != element) {
    return true;
  }
  // Recorded before the edit, so that undo can return to the text as it was.
  field->RecordUndoStep();
  edit(field, data);
  field->MarkUserEdit();
  // Not cancelable, since the edit has already been made; a page that wants to stop it must do so
  // in beforeinput.
  scoped_refptr<DomEvent> input =
      DomEvent::Create("input", DomEventInterface::kInputEvent,
                       /*bubbles=*/true, /*cancelable=*/false,
                       /*trusted=*/true);
  input->input_type() = input_type;
  input->input_data() = data_text;
  Dispatch(element, input.get());
  // Told last, after the input listeners, so the client sees the value as they left it.
  if (WebFormFieldClient* client = FormFieldClient()) {
    WebInputElement changed = WebInputElement::From(WebElement(element));
    if (!changed.IsNull())
      client->TextFieldDidChange(changed);
  }
  return true;
}

void WidgetInput::RequestDatalistChooser(DomElement* target) {
  WebFormFieldClient* client = FormFieldClient();
  // The input target can be the body when nothing has focus, and a click listener may have moved
  // the focus, so the target must be the focused element now.
  if (!client || target != frame_->document_->focused_element())
    return;
  WebInputElement field = WebInputElement::From(WebElement(target));
  // Only the presence of the attribute is checked here; finding the list it names is left to the
  // client.
  if (!field.IsNull() && field.HasAttribute("list"))
    client->OpenDatalistChooser(field);
}

// Looked up on each use rather than stored, since the embedder can set or clear the client at any
// time.
WebFormFieldClient* WidgetInput::FormFieldClient() const {
  LocalWebFrame* web_frame = frame_->GetWebFrame();
  return web_frame ? web_frame->form_field_client() : nullptr;
}

// Gathers what the menu needs to know about the target: position, enclosing link, editability and
// selected text. The navigation id ties the request to the document it was made in.
void WidgetInput::RequestContextMenu(DomElement* target,
                                     const InputEventRecord& input) {
  const int64_t navigation_id = frame_->GetCommittedNavigationId();
  if (navigation_id == 0)
    return;  // the initial empty document shows no menu
  ContextMenuRecord record;
  record.navigation_id = navigation_id;
  record.x = ToMenuCoordinate(input.x);
  record.y = ToMenuCoordinate(input.y);
  // Looks for the nearest enclosing link. An href on any other kind of element is passed over, but
  // the first a or area that has one ends the walk, even if its URL is invalid; the link fields
  // then stay empty.
  for (DomNode* node = target; node; node = node->parent()) {
    if (!node->IsElement())
      break;
    DomElement* element = node->AsElement();
    const std::string* href = element->GetAttribute("href");
    if (!href || !(element->HasTagName("a") || element->HasTagName("area")))
      continue;
    // A relative href is resolved against the document's URL.
    CanonicalUrl link = CanonicalUrl(frame_->GetDocumentUrl()).Resolve(*href);
    if (link.is_valid()) {
      record.link_url = link.spec();
      record.link_text = element->TextContent();
    }
    break;
  }
  DomTextField* field = DomTextField::From(target);
  record.is_editable =
      (field && field->IsEditable()) || IsEditableRegion(target);
  // The selection is that of the focused text field, which need not be the target; with no such
  // field focused, the selection text stays empty.
  DomElement* focused = frame_->document_->focused_element();
  if (DomTextField* focused_field =
          focused ? DomTextField::From(focused) : nullptr) {
    record.selection_text = UTF16ToUTF8(focused_field->SelectedText());
  }
  frame_->host_.Send<frame_host_channel::ShowContextMenu>(std::move(record));
}

}  // namespace engine

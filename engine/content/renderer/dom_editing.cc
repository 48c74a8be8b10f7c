// Plain-text editing at the caret of contenteditable hosts, their undo
// histories, and the Selection script reads and moves.
#include "engine/content/renderer/dom_editing.h"

#include <memory>
#include <utility>

#include "engine/base/utf_string_conversions.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_script_context.h"

namespace engine {

DomEditingState::DomEditingState() = default;
DomEditingState::~DomEditingState() = default;

void DomEditingState::SetCaret(DomNode* node, uint32_t offset) {
  caret_node_ = node;
  caret_offset_ = node ? offset : 0;
}

DomEditingState::History& DomEditingState::HistoryOf(DomElement* host) {
  History& history = histories_[host];
  history.host = host;
  return history;
}

DomEditingState& DomDocument::EditingState() {
  if (!editing_state_)
    editing_state_ = std::make_unique<DomEditingState>();
  return *editing_state_;
}

namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

bool IsEditableValue(const std::string& value) {
  return value.empty() || value == "true" || value == "plaintext-only";
}

// A position's length: UTF-16 code units of a text node, else children.
uint32_t NodeLength(const DomNode* node) {
  if (node->IsText())
    return uint32_t(UTF8ToUTF16(node->data()).size());
  uint32_t count = 0;
  for (DomNode* child = node->first_child(); child;
       child = child->next_sibling()) {
    ++count;
  }
  return count;
}

DomNode* ChildAt(const DomNode* parent, uint32_t index) {
  DomNode* child = parent->first_child();
  for (; child && index > 0; --index)
    child = child->next_sibling();
  return child;
}

// The host and its descendants, in tree order.
std::vector<DomNode*> NodesOf(DomElement* host) {
  std::vector<DomNode*> nodes;
  for (DomNode* node = host; node; node = node->NextInPreOrder(host))
    nodes.push_back(node);
  return nodes;
}

// Where the caret is in `nodes`: a text node's own index, else that of the
// node after the caret (nodes.size() past the last).
size_t CaretIndex(const std::vector<DomNode*>& nodes,
                  DomNode* caret,
                  uint32_t offset) {
  DomNode* after = caret->IsText() ? caret : ChildAt(caret, offset);
  if (!after) {
    // After the last of `caret`'s descendants.
    size_t index = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (caret->Contains(nodes[i]))
        index = i + 1;
    }
    return index;
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i] == after)
      return i;
  }
  return nodes.size();
}

class HostEditor {
 public:
  HostEditor(DomDocument* document, DomElement* host)
      : state_(document->EditingState()), host_(host), document_(document) {
    PlaceCaret();
  }

  // Each returns false when there is nothing to do.
  bool Insert(const std::u16string& text) {
    if (text.empty())
      return false;
    DomNode* caret = state_.caret_node();
    DomEditingState::Step step = Begin();
    if (caret->IsText()) {
      step.text = caret;
      step.before = caret->data();
      std::u16string data = UTF8ToUTF16(caret->data());
      data.insert(state_.caret_offset(), text);
      step.after = UTF16ToUTF8(data);
      step.caret_after_offset = uint32_t(state_.caret_offset() + text.size());
    } else {
      step.inserted = true;
      step.text = CreateDomText(document_, std::string());
      step.parent = caret;
      step.next = ChildAt(caret, state_.caret_offset());
      step.after = UTF16ToUTF8(text);
      step.caret_after_offset = uint32_t(text.size());
    }
    Apply(step);
    Record(std::move(step));
    return true;
  }

  bool Delete(bool backward) {
    DomNode* caret = state_.caret_node();
    DomNode* text = nullptr;
    uint32_t at = 0;  // the code unit the deletion starts from
    if (caret->IsText()) {
      const uint32_t length = NodeLength(caret);
      if (backward ? state_.caret_offset() > 0
                   : state_.caret_offset() < length) {
        text = caret;
        at = state_.caret_offset();
      }
    }
    if (!text) {
      // The nearest non-empty text on that side, in another node.
      std::vector<DomNode*> nodes = NodesOf(host_);
      const size_t index = CaretIndex(nodes, caret, state_.caret_offset());
      if (backward) {
        for (size_t i = index; i-- > 0;) {
          if (nodes[i]->IsText() && !nodes[i]->data().empty()) {
            text = nodes[i];
            at = NodeLength(text);
            break;
          }
        }
      } else {
        for (size_t i = caret->IsText() ? index + 1 : index; i < nodes.size();
             ++i) {
          if (nodes[i]->IsText() && !nodes[i]->data().empty()) {
            text = nodes[i];
            at = 0;
            break;
          }
        }
      }
    }
    if (!text)
      return false;
    std::u16string data = UTF8ToUTF16(text->data());
    // A surrogate pair goes as one character.
    size_t start = at, count = 1;
    if (backward) {
      start = at - 1;
      if (start > 0 && (data[start] & 0xFC00) == 0xDC00 &&
          (data[start - 1] & 0xFC00) == 0xD800) {
        --start;
        count = 2;
      }
    } else if (start + 1 < data.size() && (data[start] & 0xFC00) == 0xD800 &&
               (data[start + 1] & 0xFC00) == 0xDC00) {
      count = 2;
    }
    DomEditingState::Step step = Begin();
    step.text = text;
    step.before = text->data();
    data.erase(start, count);
    step.after = UTF16ToUTF8(data);
    step.caret_after_offset = uint32_t(start);
    Apply(step);
    Record(std::move(step));
    return true;
  }

  bool Undo() {
    DomEditingState::History& history = state_.HistoryOf(host_);
    if (history.undo.empty())
      return false;
    DomEditingState::Step step = std::move(history.undo.back());
    history.undo.pop_back();
    if (!Intact(step, step.after))
      return false;
    if (step.inserted) {
      if (DomNode* parent = step.text->parent())
        parent->RemoveChild(step.text.get());
    } else {
      step.text->SetData(step.before);
    }
    DomNode* caret = step.caret_before_node.get();
    if (caret && host_->Contains(caret) &&
        step.caret_before_offset <= NodeLength(caret)) {
      state_.SetCaret(caret, step.caret_before_offset);
    } else {
      state_.SetCaret(nullptr, 0);
    }
    history.redo.push_back(std::move(step));
    return true;
  }

  bool Redo() {
    DomEditingState::History& history = state_.HistoryOf(host_);
    if (history.redo.empty())
      return false;
    DomEditingState::Step step = std::move(history.redo.back());
    history.redo.pop_back();
    if (step.inserted ? !host_->Contains(step.parent.get())
                      : !Intact(step, step.before)) {
      return false;
    }
    Apply(step);
    history.undo.push_back(std::move(step));
    return true;
  }

 private:
  // A caret inside the host stays; else it goes to the host's end.
  void PlaceCaret() {
    DomNode* caret = state_.caret_node();
    if (caret && caret != host_ && !host_->Contains(caret))
      caret = nullptr;
    if (caret && state_.caret_offset() > NodeLength(caret))
      caret = nullptr;
    if (!caret) {
      DomNode* last_text = nullptr;
      for (DomNode* node = host_; node; node = node->NextInPreOrder(host_)) {
        if (node->IsText())
          last_text = node;
      }
      if (last_text)
        state_.SetCaret(last_text, NodeLength(last_text));
      else
        state_.SetCaret(host_, NodeLength(host_));
      return;
    }
    if (!caret->IsText()) {
      // Beside a text node, the caret is in it.
      const uint32_t offset = state_.caret_offset();
      DomNode* before = offset > 0 ? ChildAt(caret, offset - 1) : nullptr;
      DomNode* after = ChildAt(caret, offset);
      if (before && before->IsText())
        state_.SetCaret(before, NodeLength(before));
      else if (after && after->IsText())
        state_.SetCaret(after, 0);
    }
  }

  DomEditingState::Step Begin() const {
    DomEditingState::Step step;
    step.caret_before_node = state_.caret_node();
    step.caret_before_offset = state_.caret_offset();
    return step;
  }

  void Apply(const DomEditingState::Step& step) {
    if (step.inserted && step.text->parent() != step.parent.get()) {
      DomNode* next = step.next.get();
      if (next && next->parent() != step.parent.get())
        next = nullptr;
      step.parent->InsertBefore(step.text.get(), next);
    }
    step.text->SetData(step.after);
    state_.SetCaret(step.text.get(), step.caret_after_offset);
  }

  void Record(DomEditingState::Step step) {
    DomEditingState::History& history = state_.HistoryOf(host_);
    history.redo.clear();
    history.undo.push_back(std::move(step));
  }

  // Script may have changed the text since (it no longer reads `expected`):
  // then the step is dropped.
  bool Intact(const DomEditingState::Step& step,
              const std::string& expected) const {
    return host_->Contains(step.text.get()) && step.text->data() == expected;
  }

  DomEditingState& state_;
  DomElement* const host_;
  DomDocument* const document_;
};

bool FireInputEvent(DomElement* host,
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
  DispatchDomEvent(host->document(), host, event.get(), &not_prevented);
  return not_prevented;
}

}  // namespace

DomElement* EditingHostOf(DomNode* node) {
  for (; node; node = node->parent()) {
    if (!node->IsElement())
      continue;
    const std::string* editable =
        node->AsElement()->GetAttribute("contenteditable");
    if (!editable)
      continue;
    return IsEditableValue(*editable) ? node->AsElement() : nullptr;
  }
  return nullptr;
}

bool EditFocusedHost(DomDocument* document,
                     const std::string& input_type,
                     const std::u16string& data) {
  scoped_refptr<DomElement> host(document->focused_element());
  if (!host || EditingHostOf(host.get()) != host.get())
    return false;
  scoped_refptr<DomDocument> keep(document);
  const std::string data_text = UTF16ToUTF8(data);
  if (!FireInputEvent(host.get(), "beforeinput", true, input_type, data_text))
    return true;
  // A listener may have moved the focus or ended the editing.
  if (document->focused_element() != host.get() ||
      EditingHostOf(host.get()) != host.get()) {
    return true;
  }
  HostEditor editor(document, host.get());
  bool changed = false;
  if (input_type == "historyUndo")
    changed = editor.Undo();
  else if (input_type == "historyRedo")
    changed = editor.Redo();
  else if (input_type == "deleteContentBackward")
    changed = editor.Delete(/*backward=*/true);
  else if (input_type == "deleteContentForward")
    changed = editor.Delete(/*backward=*/false);
  else
    changed = editor.Insert(data);
  if (changed)
    FireInputEvent(host.get(), "input", false, input_type, data_text);
  return true;
}

namespace {

DomEditingState* SelectionStateOf(Args* args) {
  DomScriptContext* context = ContextOf(args);
  DomDocument* document = context ? context->document() : nullptr;
  return document ? &document->EditingState() : nullptr;
}

// A caret whose node left the document reads as none.
DomNode* LiveCaret(Args* args, DomEditingState* state) {
  DomNode* node = state->caret_node();
  DomScriptContext* context = ContextOf(args);
  if (!node || !context || node->document() != context->document() ||
      !node->IsConnected() || state->caret_offset() > NodeLength(node)) {
    return nullptr;
  }
  return node;
}

// clang-format off
const DomMemberRow kSelectionRows[] = {
    {"anchorNode", nullptr, [](Holder, Args* a) {
       if (DomEditingState* s = SelectionStateOf(a)) ReturnNode(a, LiveCaret(a, s)); },
     nullptr},
    {"focusNode", nullptr, [](Holder, Args* a) {
       if (DomEditingState* s = SelectionStateOf(a)) ReturnNode(a, LiveCaret(a, s)); },
     nullptr},
    {"anchorOffset", nullptr, [](Holder, Args* a) {
       if (DomEditingState* s = SelectionStateOf(a))
         a->Return(LiveCaret(a, s) ? s->caret_offset() : 0u); }, nullptr},
    {"focusOffset", nullptr, [](Holder, Args* a) {
       if (DomEditingState* s = SelectionStateOf(a))
         a->Return(LiveCaret(a, s) ? s->caret_offset() : 0u); }, nullptr},
    {"isCollapsed", nullptr, [](Holder, Args* a) { a->Return(true); }, nullptr},
    {"rangeCount", nullptr, [](Holder, Args* a) {
       if (DomEditingState* s = SelectionStateOf(a))
         a->Return(LiveCaret(a, s) ? 1u : 0u); }, nullptr},
    {"type", nullptr, [](Holder, Args* a) {
       if (DomEditingState* s = SelectionStateOf(a))
         ReturnString(a, LiveCaret(a, s) ? "Caret" : "None"); }, nullptr},
    {"collapse", [](Holder, Args* a) {
       DomEditingState* state = SelectionStateOf(a);
       if (!state)
         return;
       std::vector<v8::Local<v8::Value>> rest = a->GetRemaining();
       if (rest.empty() || rest[0]->IsNull()) {
         state->SetCaret(nullptr, 0);
         return;
       }
       DomNode* node = DomScriptContext::Unwrap(rest[0]);
       if (!node) {
         a->ThrowTypeError("Selection.collapse: the first argument is not a Node.");
         return;
       }
       uint32_t offset = 0;
       if (rest.size() > 1 &&
           !rest[1]->Uint32Value(a->isolate()->GetCurrentContext()).To(&offset)) {
         return;
       }
       if (offset > NodeLength(node)) {
         ThrowNamedError(a->isolate(), "IndexSizeError", 1,
                         "Selection.collapse: the offset is past the node's end.");
         return;
       }
       // A position outside the document leaves the selection as it was.
       DomScriptContext* context = ContextOf(a);
       if (context && node->document() == context->document() &&
           node->IsConnected()) {
         state->SetCaret(node, offset);
       } }, nullptr, nullptr},
    {"removeAllRanges", [](Holder, Args* a) {
       if (DomEditingState* s = SelectionStateOf(a)) s->SetCaret(nullptr, 0); },
     nullptr, nullptr},
    {"toString", [](Holder, Args* a) { ReturnString(a, ""); }, nullptr, nullptr},
};
// clang-format on

// The context's one Selection, made on first use and kept on its global.
void ReturnSelection(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Private> key =
      v8::Private::ForApi(isolate, ToV8(isolate, "vornelle.selection"));
  v8::Local<v8::Object> global = context->Global();
  v8::Local<v8::Value> kept;
  if (global->GetPrivate(context, key).ToLocal(&kept) && kept->IsObject()) {
    info.GetReturnValue().Set(kept);
    return;
  }
  v8::Local<v8::ObjectTemplate> made = v8::ObjectTemplate::New(isolate);
  ApplyMemberRows(isolate, made, "Selection", kSelectionRows);
  v8::Local<v8::Object> selection;
  if (!made->NewInstance(context).ToLocal(&selection) ||
      global->SetPrivate(context, key, selection).IsNothing()) {
    return;
  }
  info.GetReturnValue().Set(selection);
}

}  // namespace

void AddSelectionWindowMembers(v8::Isolate* isolate,
                               v8::Local<v8::ObjectTemplate> global) {
  global->Set(isolate, "getSelection",
              v8::FunctionTemplate::New(isolate, ReturnSelection,
                                        v8::Local<v8::Value>(),
                                        v8::Local<v8::Signature>(), 0,
                                        v8::ConstructorBehavior::kThrow));
}

void InstallSelectionRow(v8::Isolate* isolate,
                         v8::Local<v8::FunctionTemplate> document) {
  document->PrototypeTemplate()->Set(
      isolate, "getSelection",
      v8::FunctionTemplate::New(
          isolate, ReturnSelection, v8::Local<v8::Value>(),
          v8::Local<v8::Signature>(), 0, v8::ConstructorBehavior::kThrow));
}

}  // namespace engine

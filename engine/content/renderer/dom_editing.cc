// Plain-text editing at the caret of contenteditable hosts, their undo
// histories, and the caret and selection keys and commands move.
#include "engine/content/renderer/dom_editing.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/utf_string_conversions.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_text_positions.h"

namespace engine {

DomEditingState::DomEditingState() = default;
DomEditingState::~DomEditingState() = default;

// The anchor always follows the focus here, so IsCollapsed() holds after every call. Offset 0 for
// a null node makes all "no caret" states compare equal.
void DomEditingState::SetCaret(DomNode* node, uint32_t offset) {
  caret_node_ = node;
  caret_offset_ = node ? offset : 0;
  anchor_node_ = caret_node_;
  anchor_offset_ = caret_offset_;
}

void DomEditingState::SetSelection(DomNode* anchor,
                                   uint32_t anchor_offset,
                                   DomNode* focus,
                                   uint32_t focus_offset) {
  // Collapsing at the focus first settles the null cases: without a focus there is no selection,
  // and without an anchor a plain caret stays at the focus.
  SetCaret(focus, focus_offset);
  if (!focus || !anchor)
    return;
  anchor_node_ = anchor;
  anchor_offset_ = anchor_offset;
}

DomEditingState::History& DomEditingState::HistoryOf(DomElement* host) {
  // operator[] makes an empty history at a host's first use. References into a std::map stay good
  // while other hosts are added, so the editor can hold one through its pushes and pops.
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

bool IsEditableValue(const std::string& value) {
  return value.empty() || value == "true" || value == "plaintext-only";
}

// A position's length: UTF-16 code units of a text node, else children.
uint32_t NodeLength(const DomNode* node) {
  // Data is kept as UTF-8 but offsets count UTF-16 units, so the text is converted to be measured:
  // "é" is two bytes and length 1.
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
  // Null when `index` is at or past the number of children, which callers take to mean "after the
  // last child".
  DomNode* child = parent->first_child();
  for (; child && index > 0; --index)
    child = child->next_sibling();
  return child;
}

// The host and its descendants, in tree order.
std::vector<DomNode*> NodesOf(DomElement* host) {
  // The pointers do not keep the nodes alive, so the list is good only until the tree changes.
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
  // With nodes {host, A, br, B}, where the last three are the host's children, a caret at (host,
  // 1) stands before br and gives 2, while (host, 3) has no child after it and gives 4.
  DomNode* after = caret->IsText() ? caret : ChildAt(caret, offset);
  if (!after) {
    // After the last of `caret`'s descendants.
    size_t index = 0;
    // In tree order an element's descendants follow one another, so the last match leaves `index`
    // just past them, even when more of the host comes after.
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

// Runs one command on one host. An edit takes a Step from Begin(), which remembers the caret and
// selection, fills in the texts before and after, makes the change through Apply() and stores the
// step with Record(). Undo() and Redo() then move that step between the two lists of the history.
// The host and document are plain pointers, so the caller must keep both alive while the editor is
// in use.
class HostEditor {
 public:
  HostEditor(DomDocument* document, DomElement* host)
      : state_(document->EditingState()), host_(host), document_(document) {
    // After this the caret is a real position in the host, which is why the methods below use
    // caret_node() without a null check.
    PlaceCaret();
  }

  // Each returns false when there is nothing to do.
  bool Insert(const std::u16string& text) {
    // Taken while the selection still stands, so that undoing the replacement selects the old text
    // again.
    DomEditingState::Step step = Begin();
    if (TakeSelection(&step)) {
      // The text replaces what was selected.
      std::u16string data = UTF8ToUTF16(step.after);
      // With "world" selected in "hello world", TakeSelection() leaves `after` as "hello " and the
      // caret at 6; inserting "you" gives "hello you" and caret 9. Removal and insertion are one
      // step, so one undo reverts both.
      data.insert(step.caret_after_offset, text);
      step.after = UTF16ToUTF8(data);
      step.caret_after_offset += uint32_t(text.size());
      Apply(step);
      Record(std::move(step));
      return true;
    }
    // Tested only after the selection: empty text still deletes what is selected, but at a bare
    // caret it would record a step that changes nothing.
    if (text.empty())
      return false;
    DomNode* caret = state_.caret_node();
    // Begun again because TakeSelection() may have collapsed a selection that held no text, and
    // undo should return to the caret as it is now.
    step = Begin();
    if (caret->IsText()) {
      step.text = caret;
      step.before = caret->data();
      std::u16string data = UTF8ToUTF16(caret->data());
      data.insert(state_.caret_offset(), text);
      step.after = UTF16ToUTF8(data);
      step.caret_after_offset = uint32_t(state_.caret_offset() + text.size());
    } else {
      step.inserted = true;
      // The node starts empty and outside the tree; Apply() puts it in place and gives it its
      // text. Keeping the node and its place in the step lets Redo() insert the same node again.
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

  // Deletes the selected text, else the character before or after the
  // caret.
  bool Delete(bool backward) {
    // A selection without text is collapsed to its start by this call, and the deletion then goes
    // on from there as for a plain caret.
    if (DeleteSelected())
      return true;
    DomNode* caret = state_.caret_node();
    DomNode* text = nullptr;
    uint32_t at = 0;  // the code unit the deletion starts from
    if (caret->IsText()) {
      const uint32_t length = NodeLength(caret);
      // In "ab" a backward delete stays in this node from offsets 1 and 2, a forward one from 0
      // and 1. At the other edge `text` stays null and the neighbouring nodes are searched.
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
        // The test comes before the decrement, so the walk visits index - 1 down to 0 and does not
        // wrap when `index` is 0.
        for (size_t i = index; i-- > 0;) {
          if (nodes[i]->IsText() && !nodes[i]->data().empty()) {
            text = nodes[i];
            at = NodeLength(text);
            break;
          }
        }
      } else {
        // For a caret in a text node, `index` is that node, which has nothing left on this side,
        // so it is skipped. For a caret between children, `index` is the node right after the
        // caret and must be looked at too.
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
      // `at` is above 0 here, being either a caret offset tested above or the length of a
      // non-empty text. For a letter followed by a surrogate pair, `at` 3 gives start 2, the
      // pair's second half, so start becomes 1 and count 2, and the letter stays.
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
    // Both directions leave the caret at the gap, which moves it into `text` when the character
    // was in another node. A node emptied this way stays in the tree, where Undo() expects to find
    // it.
    step.caret_after_offset = uint32_t(start);
    Apply(step);
    Record(std::move(step));
    return true;
  }

  bool DeleteSelected() {
    DomEditingState::Step step = Begin();
    // On false no text has changed, though a selection that held none is now collapsed.
    if (!TakeSelection(&step))
      return false;
    Apply(step);
    Record(std::move(step));
    return true;
  }

  bool Undo() {
    DomEditingState::History& history = state_.HistoryOf(host_);
    if (history.undo.empty())
      return false;
    // The step leaves the list before it is checked, so one that no longer fits is dropped for
    // good and the next undo tries the step before it.
    DomEditingState::Step step = std::move(history.undo.back());
    history.undo.pop_back();
    if (!Intact(step, step.after))
      return false;
    // A node the edit made is taken out rather than emptied. The step still holds a reference to
    // it, so Redo() can put it back.
    if (step.inserted) {
      if (DomNode* parent = step.text->parent())
        parent->RemoveChild(step.text.get());
    } else {
      step.text->SetData(step.before);
    }
    for (const DomEditingState::Step::Other& other : step.others) {
      if (host_->Contains(other.text.get()))
        other.text->SetData(other.before);
    }
    DomNode* caret = step.caret_before_node.get();
    DomNode* anchor = step.anchor_before_node.get();
    // Checked after the texts are restored, because the offsets were measured in them: with
    // "world" deleted from the end of "hello world", a caret that had been at 11 would not fit the
    // shortened text of length 6.
    if (caret && host_->Contains(caret) &&
        step.caret_before_offset <= NodeLength(caret)) {
      state_.SetCaret(caret, step.caret_before_offset);
      if (anchor && host_->Contains(anchor) &&
          step.anchor_before_offset <= NodeLength(anchor)) {
        state_.SetSelection(anchor, step.anchor_before_offset, caret,
                            step.caret_before_offset);
      }
    } else {
      // The old position is gone, so there is no caret until the next HostEditor places one at the
      // host's end.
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
    // Undo() took an inserted node out of the host, so Intact() could not hold for it; its parent
    // is checked instead. Any other step must find its `before` text in the node.
    if (step.inserted ? !host_->Contains(step.parent.get())
                      : !Intact(step, step.before)) {
      return false;
    }
    Apply(step);
    // Pushed directly, because Record() would clear the redo steps that are still to come.
    history.undo.push_back(std::move(step));
    return true;
  }

 private:
  bool InHost(DomNode* node, uint32_t offset) const {
    // An offset equal to the length is valid: it is the position after the last code unit or
    // child.
    return node && (node == host_ || host_->Contains(node)) &&
           offset <= NodeLength(node);
  }

  // The ordered ends of a selection inside the host; false for a collapsed
  // one.
  bool SelectedRange(DomBoundary* start, DomBoundary* end) const {
    if (state_.IsCollapsed())
      return false;
    DomBoundary anchor{state_.anchor_node(), state_.anchor_offset()};
    DomBoundary focus{state_.caret_node(), state_.caret_offset()};
    // A selection made backwards has its anchor after the caret: anchor 8 and caret 3 in one text
    // give start 3 and end 8.
    const bool forward = CompareDomBoundaries(anchor, focus) <= 0;
    *start = forward ? anchor : focus;
    *end = forward ? focus : anchor;
    return true;
  }

  // Fills `step` with the removal of the selected text (the first text
  // node it touches is the step's own, the others ride along); false, with
  // the selection collapsed to its start, when no text is selected.
  bool TakeSelection(DomEditingState::Step* step) {
    DomBoundary start, end;
    if (!SelectedRange(&start, &end))
      return false;
    std::vector<DomTextPiece> pieces;
    for (const DomTextPiece& piece : DomTextPiecesBetween(start, end)) {
      if (host_->Contains(piece.text))
        pieces.push_back(piece);
    }
    if (pieces.empty()) {
      state_.SetCaret(start.node, start.offset);
      return false;
    }
    // Only the step is filled here; the nodes change in Apply(). A selection from offset 1 of
    // "abc" to offset 2 of "def" makes "abc" the step's own text, with `after` "a" and caret 1,
    // and puts "def" in `others` with "f".
    for (size_t i = 0; i < pieces.size(); ++i) {
      const DomTextPiece& piece = pieces[i];
      std::u16string data = UTF8ToUTF16(piece.text->data());
      data.erase(piece.from, piece.to - piece.from);
      // The first piece is used even if its range is empty, since it gives the caret its place; an
      // empty later piece would add nothing.
      if (i == 0) {
        step->text = piece.text;
        step->before = piece.text->data();
        step->after = UTF16ToUTF8(data);
        step->caret_after_offset = piece.from;
      } else if (piece.from < piece.to) {
        step->others.push_back(
            {piece.text, piece.text->data(), UTF16ToUTF8(data)});
      }
    }
    return true;
  }

  // A selection inside the host stays; a caret inside the host stays; else
  // it goes to the host's end.
  void PlaceCaret() {
    // Both ends must be in the host. A selection with one end outside is collapsed to its caret
    // below, and the caret is then judged alone.
    if (!state_.IsCollapsed() &&
        InHost(state_.anchor_node(), state_.anchor_offset()) &&
        InHost(state_.caret_node(), state_.caret_offset())) {
      return;
    }
    if (!state_.IsCollapsed())
      state_.SetCaret(state_.caret_node(), state_.caret_offset());
    DomNode* caret = state_.caret_node();
    if (caret && caret != host_ && !host_->Contains(caret))
      caret = nullptr;
    // The node may have become shorter since the caret was set. An offset past its end would be
    // out of range for the string edits, so the caret is placed anew.
    if (caret && state_.caret_offset() > NodeLength(caret))
      caret = nullptr;
    if (!caret) {
      DomNode* last_text = nullptr;
      // There is no early exit, so the last text node in tree order wins, however deeply it is
      // nested. A host without text gets the caret after its last child.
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
      // Being in the text lets Insert() extend that node instead of making another. With children
      // "ab" and br, (host, 1) becomes offset 2 of "ab"; the text before the caret is preferred to
      // the text after it.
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
    // A null anchor in the step tells Undo() to restore a plain caret rather than a selection.
    if (!state_.IsCollapsed()) {
      step.anchor_before_node = state_.anchor_node();
      step.anchor_before_offset = state_.anchor_offset();
    }
    return step;
  }

  void Apply(const DomEditingState::Step& step) {
    // Serves both the first run and Redo(), as Undo() leaves the node without a parent. By the
    // time of a redo `next` may have left `parent`, and the node then goes in last.
    if (step.inserted && step.text->parent() != step.parent.get()) {
      DomNode* next = step.next.get();
      if (next && next->parent() != step.parent.get())
        next = nullptr;
      step.parent->InsertBefore(step.text.get(), next);
    }
    step.text->SetData(step.after);
    for (const DomEditingState::Step::Other& other : step.others) {
      if (host_->Contains(other.text.get()))
        other.text->SetData(other.after);
    }
    // Set after the text, which the new offset is measured in. This also collapses the selection
    // the edit consumed.
    state_.SetCaret(step.text.get(), step.caret_after_offset);
  }

  void Record(DomEditingState::Step step) {
    DomEditingState::History& history = state_.HistoryOf(host_);
    // The undone steps were recorded against text that this edit has just changed, so they can no
    // longer be redone.
    history.redo.clear();
    history.undo.push_back(std::move(step));
  }

  // Script may have changed the text since (it no longer reads `expected`):
  // then the step is dropped.
  bool Intact(const DomEditingState::Step& step,
              const std::string& expected) const {
    // Undo() expects the step's `after` and Redo() its `before`: each needs the text as the
    // opposite operation left it.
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
  // Stays true unless a listener cancels the event. Listeners run before this returns, so the
  // caller must check again whatever they could have changed.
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
    // The nearest element with the attribute decides: an editable element inside a "false" one is
    // a host, while a "false" one inside an editable element ends the search with null.
    return IsEditableValue(*editable) ? node->AsElement() : nullptr;
  }
  return nullptr;
}

bool EditFocusedHost(DomDocument* document,
                     const std::string& input_type,
                     const std::u16string& data) {
  // Listeners run script that may drop the last other reference to the host or document, so both
  // are held until the end.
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
  // Built only after "beforeinput" and the checks, so that the caret is placed in the tree as the
  // listeners left it.
  HostEditor editor(document, host.get());
  bool changed = false;
  // Every type not named here inserts `data`, so a line break or pasted text must already be in
  // it.
  if (input_type == "historyUndo")
    changed = editor.Undo();
  else if (input_type == "historyRedo")
    changed = editor.Redo();
  else if (input_type == "deleteContentBackward")
    changed = editor.Delete(/*backward=*/true);
  else if (input_type == "deleteContentForward")
    changed = editor.Delete(/*backward=*/false);
  else if (input_type == "deleteByCut")
    changed = editor.DeleteSelected();
  else
    changed = editor.Insert(data);
  if (changed) {
    // Reached only when the text changed: a delete with nothing to delete, or an undo with an
    // empty history, ends after "beforeinput".
    document->DidEditText(host.get());
    FireInputEvent(host.get(), "input", false, input_type, data_text);
  }
  return true;
}

DomElement* FocusedEditingHost(DomDocument* document) {
  DomElement* host = document ? document->focused_element() : nullptr;
  return host && EditingHostOf(host) == host ? host : nullptr;
}

bool SelectAllOfFocusedHost(DomDocument* document) {
  DomElement* host = FocusedEditingHost(document);
  if (!host)
    return false;
  // The ends are child positions, not text offsets: with three children they are (host, 0) and
  // (host, 3), which also covers text nested deeper.
  document->EditingState().SetSelection(host, 0, host, NodeLength(host));
  return true;
}

namespace {

// The host's text as one string, and the positions in it.
class HostText {
 public:
  explicit HostText(DomElement* host) : host_(host) {
    for (DomNode* node = host; node; node = node->NextInPreOrder(host)) {
      if (node->IsText()) {
        // Texts "ab" and "cd" give starts 0 and 2 and the string "abcd". It is a copy, good only
        // until the text changes.
        starts_.push_back(uint32_t(text_.size()));
        texts_.push_back(node);
        text_ += UTF8ToUTF16(node->data());
      }
    }
  }

  const std::u16string& text() const { return text_; }

  uint32_t IndexOf(DomNode* node, uint32_t offset) const {
    // Counting the text before the position gives positions between children an index too. It
    // matches text_ only if DomTextBetween() joins the text nodes as the constructor does, with
    // nothing between them.
    return uint32_t(DomTextBetween({host_, 0}, {node, offset}).size());
  }

  // The position at `index`: in the first text node that holds it.
  DomBoundary PositionOf(uint32_t index) const {
    for (size_t i = 0; i < texts_.size(); ++i) {
      const uint32_t length = NodeLength(texts_[i]);
      // The test includes the node's end, so index 2 in "ab" and "cd" is offset 2 of "ab", not
      // offset 0 of "cd".
      if (index <= starts_[i] + length)
        return {texts_[i], index - starts_[i]};
    }
    return {host_, 0};
  }

 private:
  DomElement* host_;
  std::u16string text_;
  std::vector<DomNode*> texts_;
  std::vector<uint32_t> starts_;
};

}  // namespace

bool MoveCaretInFocusedHost(DomDocument* document,
                            int by,
                            bool line_end,
                            bool extend) {
  DomElement* host = FocusedEditingHost(document);
  if (!host)
    return false;
  DomEditingState& state = document->EditingState();
  HostEditor place(document, host);  // a caret in the host to move from
  HostText text(host);
  const std::u16string& all = text.text();
  const uint32_t anchor =
      text.IndexOf(state.anchor_node(), state.anchor_offset());
  uint32_t focus = text.IndexOf(state.caret_node(), state.caret_offset());
  // With 3 to 8 selected, left goes to 3 and right to 8, without a further step.
  if (!extend && !line_end && anchor != focus) {
    // An arrow without Shift ends the selection at its start or end.
    focus = by < 0 ? std::min(anchor, focus) : std::max(anchor, focus);
  } else if (line_end) {
    if (by < 0) {
      // Searching from focus - 1 leaves out a newline right after the caret, and the test for 0
      // keeps the subtraction from wrapping. In "ab\ncd", focus 5 finds the newline at 2 and goes
      // to 3, while focus 2 finds none and goes to 0.
      const size_t newline = focus ? all.rfind(u'\n', focus - 1) : all.npos;
      focus = newline == all.npos ? 0 : uint32_t(newline + 1);
    } else {
      const size_t newline = all.find(u'\n', focus);
      focus = newline == all.npos ? uint32_t(all.size()) : uint32_t(newline);
    }
  } else if (by < 0 && focus > 0) {
    // Only the sign of `by` counts. At the first or last position neither branch runs, and the
    // caret stays there.
    --focus;
    // A surrogate pair is one character.
    if (focus > 0 && (all[focus] & 0xFC00) == 0xDC00 &&
        (all[focus - 1] & 0xFC00) == 0xD800) {
      --focus;
    }
  } else if (by > 0 && focus < all.size()) {
    ++focus;
    // Landing on a second half that follows its first half means the step stopped inside a pair,
    // so it takes one more unit.
    if (focus < all.size() && (all[focus] & 0xFC00) == 0xDC00 &&
        (all[focus - 1] & 0xFC00) == 0xD800) {
      ++focus;
    }
  }
  const DomBoundary moved = text.PositionOf(focus);
  if (extend) {
    // The anchor goes through its index as well, so it may come back in another node for the same
    // place: (host, 0) becomes offset 0 of the first text node.
    const DomBoundary kept = text.PositionOf(anchor);
    state.SetSelection(kept.node, kept.offset, moved.node, moved.offset);
  } else {
    state.SetCaret(moved.node, moved.offset);
  }
  return true;
}

std::u16string SelectedTextOfFocusedHost(DomDocument* document) {
  DomElement* host = FocusedEditingHost(document);
  if (!host)
    return {};
  DomEditingState& state = document->EditingState();
  if (state.IsCollapsed() || !state.caret_node() || !state.anchor_node() ||
      !host->Contains(state.caret_node()) ||
      !host->Contains(state.anchor_node())) {
    return {};
  }
  DomBoundary anchor{state.anchor_node(), state.anchor_offset()};
  DomBoundary focus{state.caret_node(), state.caret_offset()};
  // DomTextBetween() is given the earlier end first, whichever way the selection was made.
  return CompareDomBoundaries(anchor, focus) <= 0
             ? DomTextBetween(anchor, focus)
             : DomTextBetween(focus, anchor);
}

}  // namespace engine

// Text fields' values, selections and the edits keys make in them.
#include "engine/content/renderer/dom_text_field.h"

#include <algorithm>
#include <memory>

#include "engine/base/utf_string_conversions.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"

namespace engine {
namespace {

// Keeps what script and the user did to a text field apart from the element's default: while
// dirty_ is false Value() reads the element, and from the first Store() on it answers value_.
// SetValue, ReplaceSelection, both deletions, Undo and Redo end in Store(), which also ends a
// suggestion's preview, while caret moves touch the selection alone. The stored start_ and end_
// can outlast a default value that shrinks, so they are read through selection_start() and
// selection_end(), which clamp them. Undo steps and the user-edit mark are left to the caller, who
// records a step before editing.
bool IsTextLikeInputType(const std::string* type) {
  if (!type)
    return true;
  std::string lower = *type;
  // Folds ASCII letters alone, so "CheckBox" matches "checkbox" below whatever the locale.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  // clang-format off
  static constexpr const char* kOtherTypes[] = {
      "hidden", "checkbox", "radio", "file", "submit", "image", "reset",
      "button", "color", "range", "date", "datetime-local", "month", "time",
      "week", "number"};
  // clang-format on
  for (const char* other : kOtherTypes) {
    if (lower == other)
      return false;
  }
  // text, search, url, tel, email, password, and unknown types (which
  // read as text).
  return true;
}

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

// static
bool DomTextField::IsTextField(const DomElement* element) {
  if (!element)
    return false;
  if (element->HasTagName("textarea"))
    return true;
  return element->HasTagName("input") &&
         IsTextLikeInputType(element->GetAttribute("type"));
}

// static
DomTextField* DomTextField::From(DomElement* element) {
  // An element whose type stops being text-like gets null here but keeps its state, so a change
  // back finds the old value and selection again.
  if (!IsTextField(element))
    return nullptr;
  std::unique_ptr<DomTextField>& state = element->text_field_state();
  if (!state)
    state = std::make_unique<DomTextField>(element);
  return state.get();
}

void DomTextField::MarkUserEdit() {
  user_edited_ = true;
  if (DomDocument* document = element_->document())
    document->DidEditText(element_);
}

bool DomTextField::IsEditable() const {
  return !element_->HasAttribute("disabled") &&
         !element_->HasAttribute("readonly");
}

bool DomTextField::IsMultiLine() const {
  return element_->HasTagName("textarea");
}

void DomTextField::ResetToDefault() {
  // Has to be cleared before Value() is read below, so that the caret goes to the end of the
  // default text and not of the dropped value.
  dirty_ = false;
  value_.clear();
  suggested_value_.clear();
  autofill_state_ = AutofillState::kNotFilled;
  const uint32_t length = uint32_t(Value().size());
  SetSelection(length, length);
}

DomTextField::Step DomTextField::Current() const {
  return Step{Value(), selection_start(), selection_end()};
}

void DomTextField::Restore(const Step& step) {
  // The value goes first because SetSelection clamps against it: restoring "hello" with 5..5 over
  // "hi" in the other order would leave the caret at 2. A step holds no direction, so the
  // selection comes back as a forward one.
  Store(step.value);
  SetSelection(step.start, step.end);
}

void DomTextField::RecordUndoStep() {
  // A long typing session keeps its most recent steps.
  constexpr size_t kMaxSteps = 1000;
  // Undo and Redo move one step between the lists and recording empties redo_, so both lists
  // together stay within kMaxSteps with this one check.
  if (undo_.size() == kMaxSteps)
    undo_.erase(undo_.begin());
  undo_.push_back(Current());
  redo_.clear();
}

bool DomTextField::Undo() {
  if (undo_.empty())
    return false;
  // Saved before the restore overwrites it: with "a" recorded and "ab" in the field, Undo shows
  // "a" and keeps "ab" for Redo.
  redo_.push_back(Current());
  // Restore takes the step by reference, so it may leave the list only afterwards.
  Restore(undo_.back());
  undo_.pop_back();
  return true;
}

bool DomTextField::Redo() {
  if (redo_.empty())
    return false;
  undo_.push_back(Current());
  Restore(redo_.back());
  redo_.pop_back();
  return true;
}

std::u16string DomTextField::Value() const {
  if (dirty_)
    return value_;
  if (IsMultiLine())
    return UTF8ToUTF16(element_->TextContent());
  const std::string* value = element_->GetAttribute("value");
  std::u16string text = value ? UTF8ToUTF16(*value) : std::u16string();
  std::erase_if(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  return text;
}

// Leaves start_ and end_ as they were; each caller sets them afterwards for the new value.
void DomTextField::Store(std::u16string value) {
  if (!IsMultiLine()) {
    std::erase_if(value, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  }
  value_ = std::move(value);
  dirty_ = true;
  // A new value, whoever made it, ends a preview and an accepted fill.
  suggested_value_.clear();
  autofill_state_ = AutofillState::kNotFilled;
}

void DomTextField::SetValue(std::u16string value) {
  Store(std::move(value));
  // Measured on value_, since Store may have dropped line breaks: "a\nb" set on an input puts the
  // caret at 2.
  start_ = end_ = uint32_t(value_.size());
  backward_ = false;
}

void DomTextField::SetSuggestedValue(std::u16string value) {
  if (!IsMultiLine()) {
    std::erase_if(value, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  }
  if (!value.empty()) {
    // Remembers the state only when a preview begins. From kAutofilled, previewing "x", then "y",
    // then clearing gives kAutofilled back; without the check the second preview would save
    // kPreviewed.
    if (autofill_state_ != AutofillState::kPreviewed)
      state_before_preview_ = autofill_state_;
    autofill_state_ = AutofillState::kPreviewed;
  } else if (autofill_state_ == AutofillState::kPreviewed) {
    autofill_state_ = state_before_preview_;
  }
  suggested_value_ = std::move(value);
}

void DomTextField::SetAutofilledValue(std::u16string value,
                                      AutofillState state) {
  // Store() inside resets the state to kNotFilled, so `state` is assigned after it.
  SetValue(std::move(value));
  autofill_state_ = state;
}

uint32_t DomTextField::selection_start() const {
  // The stored pair keeps start_ <= end_, and clamping both to the same length preserves that
  // order.
  return std::min<uint32_t>(start_, uint32_t(Value().size()));
}

uint32_t DomTextField::selection_end() const {
  return std::min<uint32_t>(end_, uint32_t(Value().size()));
}

void DomTextField::SetSelection(uint32_t start, uint32_t end, bool backward) {
  const uint32_t length = uint32_t(Value().size());
  // The end is clamped first and the start against it, so a reversed pair collapses at its end:
  // 5..3 in a value of length 10 becomes 3..3.
  end_ = std::min(end, length);
  start_ = std::min(start, end_);
  backward_ = backward && start_ != end_;
}

std::u16string DomTextField::SelectedText() const {
  const uint32_t start = selection_start();
  return Value().substr(start, selection_end() - start);
}

void DomTextField::ReplaceSelection(const std::u16string& text) {
  std::u16string value = Value();
  const uint32_t start = selection_start();
  const uint32_t end = selection_end();
  std::u16string inserted = text;
  if (!IsMultiLine()) {
    std::erase_if(inserted,
                  [](char16_t c) { return c == u'\r' || c == u'\n'; });
  }
  // The bounds were read from the old value, and the caret counts what is left after dropping line
  // breaks: "hello" with 1..3 selected and "X\nY" inserted in an input becomes "hXYlo", caret at
  // 3.
  value.replace(start, end - start, inserted);
  Store(std::move(value));
  start_ = end_ = start + uint32_t(inserted.size());
  backward_ = false;
}

bool DomTextField::CanDeleteBackward() const {
  return selection_start() != selection_end() || selection_start() > 0;
}

bool DomTextField::CanDeleteForward() const {
  return selection_start() != selection_end() ||
         selection_end() < Value().size();
}

void DomTextField::DeleteBackward() {
  if (selection_start() == selection_end() && selection_start() > 0) {
    const std::u16string value = Value();
    uint32_t from = selection_start() - 1;
    // Takes a surrogate pair whole. With one letter before the pair and the caret at 3, `from` is
    // 2, a low surrogate, and steps back to 1. An unpaired half is removed alone.
    if (from > 0 && IsLowSurrogate(value[from]) &&
        IsHighSurrogate(value[from - 1])) {
      --from;
    }
    // Selects the character, so that replacing the selection with nothing removes it.
    start_ = from;
    end_ = selection_end();
  }
  ReplaceSelection(std::u16string());
}

void DomTextField::DeleteForward() {
  if (selection_start() == selection_end()) {
    const std::u16string value = Value();
    uint32_t to = selection_end();
    if (to < value.size()) {
      ++to;
      // The unit just passed is a high surrogate and the next its low half: from 1, `to` becomes 2
      // and then 3.
      if (to < value.size() && IsHighSurrogate(value[to - 1]) &&
          IsLowSurrogate(value[to])) {
        ++to;
      }
    }
    start_ = selection_start();
    end_ = to;
  }
  ReplaceSelection(std::u16string());
}

void DomTextField::MoveCaret(int direction, bool to_edge, bool extend) {
  const std::u16string value = Value();
  const uint32_t length = uint32_t(value.size());
  const uint32_t start = selection_start();
  const uint32_t end = selection_end();
  // The end that moves (the focus; the other is the anchor).
  uint32_t focus = backward_ ? start : end;
  if (!extend && start != end && !to_edge) {
    // A collapsed move from a selection lands on its edge.
    start_ = end_ = direction < 0 ? start : end;
    backward_ = false;
    return;
  }
  if (to_edge) {
    focus = direction < 0 ? 0 : length;
  } else if (direction < 0 && focus > 0) {
    --focus;
    // Keeps the caret from landing between the halves of a pair, as the mirrored check below does
    // for a move right.
    if (focus > 0 && IsLowSurrogate(value[focus]) &&
        IsHighSurrogate(value[focus - 1])) {
      --focus;
    }
  } else if (direction > 0 && focus < length) {
    ++focus;
    if (focus < length && IsHighSurrogate(value[focus - 1]) &&
        IsLowSurrogate(value[focus])) {
      ++focus;
    }
  }
  PlaceFocus(focus, extend);
}

void DomTextField::PlaceFocus(uint32_t focus, bool extend) {
  // Read before start_ and end_ change. With 2..4 selected backward the anchor is 4, so extending
  // to a focus of 6 gives 4..6, now forward.
  const uint32_t anchor = backward_ ? selection_end() : selection_start();
  if (!extend) {
    start_ = end_ = focus;
    backward_ = false;
    return;
  }
  start_ = std::min(anchor, focus);
  end_ = std::max(anchor, focus);
  backward_ = focus < anchor;
}

void DomTextField::MoveLine(int direction, bool extend) {
  const std::u16string value = Value();
  const uint32_t focus = backward_ ? selection_start() : selection_end();
  // Take "ab\ncdef\ng" with the focus at 6: the line starts at 3 and the column is 3. Up gives
  // min(0 + 3, 2) = 2, the end of "ab"; down gives min(8 + 3, 9) = 9, the end of "g".
  const size_t line_start =
      focus == 0 ? 0 : value.rfind(u'\n', focus - 1) + 1;  // npos + 1 is 0
  const uint32_t column = focus - uint32_t(line_start);
  uint32_t target = 0;
  if (direction < 0) {
    if (line_start == 0) {
      target = 0;
    } else {
      // The search starts just before the line break that ends the previous line. A line_start of
      // 1 means that line is empty, and 1 - 2 would wrap around.
      const size_t previous_start =
          line_start < 2 ? 0 : value.rfind(u'\n', line_start - 2) + 1;
      target =
          uint32_t(std::min<size_t>(previous_start + column, line_start - 1));
    }
  } else {
    const size_t line_end = value.find(u'\n', focus);
    if (line_end == std::u16string::npos) {
      target = uint32_t(value.size());
    } else {
      const size_t next_start = line_end + 1;
      size_t next_end = value.find(u'\n', next_start);
      if (next_end == std::u16string::npos)
        next_end = value.size();
      target = uint32_t(std::min(next_start + column, next_end));
    }
  }
  PlaceFocus(target, extend);
}

}  // namespace engine

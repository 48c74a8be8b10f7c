// DomTextField: the editing state of a text field (an <input> of a text-like
// type, or a <textarea>): its value once script or the user changed it, and
// its selection, in UTF-16 code units as script counts them. Until changed,
// the value is the element's default (the value attribute, or a textarea's
// text), read afresh each time.
//
// Ownership: held by its element (made on first use through From()).
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_TEXT_FIELD_H_
#define ENGINE_CONTENT_RENDERER_DOM_TEXT_FIELD_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class DomElement;

// How a text field's value came to be, as the embedder's suggestions see
// it: typed or set by script, a suggestion previewed in it (its suggested
// value shows), or a suggestion the user accepted.
enum class AutofillState : uint8_t {
  kNotFilled = 0,
  kPreviewed = 1,
  kAutofilled = 2,
};

class DomTextField {
 public:
  explicit DomTextField(DomElement* element) : element_(element) {}
  DomTextField(const DomTextField&) = delete;
  DomTextField& operator=(const DomTextField&) = delete;

  // Whether `element` is a text field; one that is may still refuse edits
  // (IsEditable).
  static bool IsTextField(const DomElement* element);
  // The state of `element`, made on first use; null for no text field.
  static DomTextField* From(DomElement* element);

  // Neither disabled nor read-only.
  bool IsEditable() const;
  bool IsMultiLine() const;

  std::u16string Value() const;
  // Sets the value (line breaks dropped for a single-line field); the
  // caret goes to its end.
  void SetValue(std::u16string value);
  // Back to the default value (a form's reset); the caret to its end.
  void ResetToDefault();

  // The preview of a suggestion shown in the field in place of its value
  // while the user chooses; never the value script or a form reads. Line
  // breaks are dropped for a single-line field. A non-empty one makes the
  // state kPreviewed; clearing it brings the state back from before. Any
  // change of the value, and the field losing the focus, clear it.
  const std::u16string& suggested_value() const { return suggested_value_; }
  void SetSuggestedValue(std::u16string value);
  AutofillState autofill_state() const { return autofill_state_; }
  // A value the user accepted from the suggestions: as SetValue, then the
  // state `state`.
  void SetAutofilledValue(std::u16string value, AutofillState state);

  // The user edited the field (typing, deleting, an editing command): it
  // reports "change" when it loses focus. TakeUserEdit answers whether it
  // did since last asked.
  // The document's editing observer hears of it.
  void MarkUserEdit();
  bool TakeUserEdit() { return std::exchange(user_edited_, false); }

  // The field's own undo history: RecordUndoStep keeps the value and
  // selection before a user edit (and forgets what was undone); Undo and
  // Redo move through it, false when there is nothing to move to.
  void RecordUndoStep();
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  bool Undo();
  bool Redo();

  // Clamped to the value: start <= end <= length.
  uint32_t selection_start() const;
  uint32_t selection_end() const;
  bool selection_backward() const { return backward_; }
  void SetSelection(uint32_t start, uint32_t end, bool backward = false);
  std::u16string SelectedText() const;

  // Replaces the selection with `text`; the caret goes after it.
  void ReplaceSelection(const std::u16string& text);
  // Whether Backspace (Delete) would remove anything: a selection, or a
  // character before (after) the caret.
  bool CanDeleteBackward() const;
  bool CanDeleteForward() const;
  // Removes the selection, else the character (a surrogate pair counts as
  // one) before or after the caret.
  void DeleteBackward();
  void DeleteForward();
  // Moves the caret by one character (-1 left, +1 right), or to the start
  // (`to_edge` with -1) or the end (+1); `extend` keeps the anchor (Shift).
  // A collapsed move from a selection lands on its edge.
  void MoveCaret(int direction, bool to_edge, bool extend);
  // Moves the caret to the line above (-1) or below (+1), at the same
  // column or the line's end when shorter; to the value's start or end
  // from the first or last line. Lines are the value's own (there is no
  // wrapping without layout); a single-line field has one.
  void MoveLine(int direction, bool extend);

 private:
  void Store(std::u16string value);
  // Puts the moving end of the selection at `focus`, keeping the other
  // when `extend`, else collapsing there.
  void PlaceFocus(uint32_t focus, bool extend);

  DomElement* const element_;
  bool dirty_ = false;
  std::u16string value_;
  uint32_t start_ = 0;
  uint32_t end_ = 0;
  bool backward_ = false;
  bool user_edited_ = false;
  std::u16string suggested_value_;
  AutofillState autofill_state_ = AutofillState::kNotFilled;
  // The state a preview replaced.
  AutofillState state_before_preview_ = AutofillState::kNotFilled;
  struct Step {
    std::u16string value;
    uint32_t start = 0;
    uint32_t end = 0;
  };
  Step Current() const;
  void Restore(const Step& step);
  std::vector<Step> undo_;
  std::vector<Step> redo_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_TEXT_FIELD_H_

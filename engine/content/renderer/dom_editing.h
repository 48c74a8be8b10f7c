// Plain-text editing of contenteditable elements ("true", "" and
// "plaintext-only" alike: with no layout there is no rich formatting to
// keep) and the document's selection they edit. The selection runs from an
// anchor to a focus (the caret), each a position in a text node (an offset
// in UTF-16 code units) or between an element's children; it is collapsed
// when they are one. It is the engine's own state, moved only by keys,
// edits and the main process's commands: pages have no script interface to
// it. Typed keys, IME text and the main process's editing commands insert
// and delete text at the caret of the focused editing host, replacing the
// selected text, between a cancelable "beforeinput" and an "input"; each
// host keeps its own undo history.
//
// Ownership: DomEditingState is held by its document (EditingState()).
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_EDITING_H_
#define ENGINE_CONTENT_RENDERER_DOM_EDITING_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/ref_counted.h"

namespace engine {

class DomDocument;
class DomElement;
class DomNode;

class DomEditingState {
 public:
  DomEditingState();
  DomEditingState(const DomEditingState&) = delete;
  DomEditingState& operator=(const DomEditingState&) = delete;
  ~DomEditingState();

  // The caret (the selection's focus); null node for none.
  DomNode* caret_node() const { return caret_node_.get(); }
  uint32_t caret_offset() const { return caret_offset_; }
  // A collapsed selection at `node`, `offset`.
  void SetCaret(DomNode* node, uint32_t offset);
  DomNode* anchor_node() const { return anchor_node_.get(); }
  uint32_t anchor_offset() const { return anchor_offset_; }
  void SetSelection(DomNode* anchor,
                    uint32_t anchor_offset,
                    DomNode* focus,
                    uint32_t focus_offset);
  bool IsCollapsed() const {
    return anchor_node_ == caret_node_ && anchor_offset_ == caret_offset_;
  }

  // One edit of a text node, undone by putting its data (and the caret)
  // back; a text node the edit made is taken out again.
  struct Step {
    scoped_refptr<DomNode> text;
    std::string before;
    std::string after;
    // The edit inserted `text` into `parent` before `next` (null: last).
    bool inserted = false;
    scoped_refptr<DomNode> parent;
    scoped_refptr<DomNode> next;
    scoped_refptr<DomNode> caret_before_node;
    uint32_t caret_before_offset = 0;
    uint32_t caret_after_offset = 0;
    // The selection's anchor before the edit, when it was not collapsed.
    scoped_refptr<DomNode> anchor_before_node;
    uint32_t anchor_before_offset = 0;
    // Other text nodes the edit changed (a selection over several), with
    // their text before and after.
    struct Other {
      scoped_refptr<DomNode> text;
      std::string before;
      std::string after;
    };
    std::vector<Other> others;
  };
  struct History {
    scoped_refptr<DomElement> host;
    std::vector<Step> undo;
    std::vector<Step> redo;
  };
  History& HistoryOf(DomElement* host);

 private:
  scoped_refptr<DomNode> caret_node_;
  uint32_t caret_offset_ = 0;
  scoped_refptr<DomNode> anchor_node_;
  uint32_t anchor_offset_ = 0;
  // Keyed by the host, which its History keeps alive.
  std::map<DomElement*, History> histories_;
};

// The editing host `node` is in (the nearest element marked editable, unless
// one marked contenteditable="false" comes first), or null.
DomElement* EditingHostOf(DomNode* node);

// Edits the focused editing host of `document` with `input_type`
// ("insertText", "insertLineBreak", "insertFromPaste",
// "insertReplacementText", "deleteContentBackward", "deleteContentForward",
// "deleteByCut", "historyUndo", "historyRedo"); `data` is the text
// inserted. False when the focus is on no editing host; true when the edit
// ran or had nothing to do (prevented, nothing to delete or undo).
bool EditFocusedHost(DomDocument* document,
                     const std::string& input_type,
                     const std::u16string& data);

// The focused editing host of `document`, or null.
DomElement* FocusedEditingHost(DomDocument* document);
// Selects all the text of the focused editing host; false without one.
bool SelectAllOfFocusedHost(DomDocument* document);
// Moves the caret of the focused editing host by one character (`by` -1 or
// 1) or, with `line_end`, to the start or end of its line; `extend` keeps
// the anchor (Shift). False without a focused host.
bool MoveCaretInFocusedHost(DomDocument* document,
                            int by,
                            bool line_end,
                            bool extend);
// The selected text of the focused editing host ("" when collapsed or
// outside it).
std::u16string SelectedTextOfFocusedHost(DomDocument* document);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_EDITING_H_

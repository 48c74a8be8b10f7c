// EditableTextChecker: the spell checking of one frame's editable fields.
// When the user edits a field's text (a text field of a text-like kind, or an
// editing host) and the field has spell checking on, the checker waits until
// the field has been left alone for kCheckDelay (each field on its own),
// then hands the field's text to the frame's TextCheckClient. The answer
// becomes the field's spelling markers, unless it comes for text the field
// no longer shows: a field edited again, a document that went, or script
// that set another value meanwhile make the answer stale, and it is dropped.
// Findings outside the text are dropped too.
//
// Fields checked: <textarea>, <input> without a type or of type text or
// search, and editing hosts; not disabled or read-only ones, and not those
// whose nearest element with a spellcheck attribute says "false".
//
// It hears the edits of the documents whose editing observer it is (the
// frame's current one).
//
// Ownership: owned by its LocalWebFrame. Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_EDITABLE_TEXT_CHECKER_H_
#define ENGINE_CONTENT_RENDERER_EDITABLE_TEXT_CHECKER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/renderer/dom_editing_observer.h"
#include "engine/content/renderer/dom_spelling_markers.h"
#include "engine/content/renderer/text_check_client.h"

namespace engine {

class DomDocument;
class DomElement;

class EditableTextChecker : public DomEditingObserver {
 public:
  static constexpr TimeDelta kCheckDelay = TimeDelta::FromMilliseconds(150);

  EditableTextChecker();
  EditableTextChecker(const EditableTextChecker&) = delete;
  EditableTextChecker& operator=(const EditableTextChecker&) = delete;
  ~EditableTextChecker() override;

  // Not owned; null for none. A request already made stays with the client
  // it went to.
  void SetClient(TextCheckClient* client) { client_ = client; }
  TextCheckClient* client() const { return client_; }

  // Whether `element` is a field the checker checks.
  static bool IsCheckedField(DomElement* element);
  // The text of a field as it is checked: a text field's value, an editing
  // host's text content.
  static std::u16string TextOf(DomElement* element);
  // The markers of `element` that hold for the text it shows now (none when
  // it was never checked, or its text changed since).
  static std::vector<SpellingMarker> MarkersOf(DomElement* element);

  // DomEditingObserver:
  void DidEditText(DomElement* element) override;

  // The frame's document goes: its scheduled checks and answers still to
  // come are dropped, and the client's pending requests cancelled.
  void DocumentReleased();

 private:
  class Completion;

  void RunScheduledCheck(scoped_refptr<DomElement> element,
                         DomDocument* document,
                         uint64_t edit_count);
  void Apply(DomElement* element,
             uint64_t document_generation,
             uint64_t edit_count,
             const std::u16string& text,
             const std::vector<TextCheckResult>& results);

  TextCheckClient* client_ = nullptr;
  // Counts the documents released, so that work for an older one is dropped.
  uint64_t document_generation_ = 0;
  // Requests made and not answered yet.
  int outstanding_requests_ = 0;
  WeakPtrFactory<EditableTextChecker> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_EDITABLE_TEXT_CHECKER_H_

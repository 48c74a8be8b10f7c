// Spell checking of a frame's editable fields after the user's edits.
#include "engine/content/renderer/editable_text_checker.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_editing.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_text_field.h"

namespace engine {
namespace {

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  return text;
}

// The spellcheck attribute of the nearest element that has a valid one
// ("", "true" or "false"); on when none has.
bool SpellcheckAttributeAllows(DomElement* element) {
  for (DomNode* node = element; node; node = node->parent()) {
    if (!node->IsElement())
      continue;
    const std::string* value = node->AsElement()->GetAttribute("spellcheck");
    if (!value)
      continue;
    const std::string lower = AsciiLower(*value);
    if (lower == "false")
      return false;
    if (lower.empty() || lower == "true")
      return true;
  }
  return true;
}

bool IsCheckedTextFieldKind(DomElement* element) {
  if (element->HasTagName("textarea"))
    return true;
  const std::string* type = element->GetAttribute("type");
  if (!type)
    return true;
  const std::string lower = AsciiLower(*type);
  return lower.empty() || lower == "text" || lower == "search";
}

}  // namespace

// Brings one request's answer back to the checker, which decides whether it
// still applies. A request the client drops is a cancelled one: nothing
// changes either way.
class EditableTextChecker::Completion : public TextCheckCompletion {
 public:
  Completion(WeakPtr<EditableTextChecker> checker,
             scoped_refptr<DomElement> element,
             uint64_t document_generation,
             uint64_t edit_count,
             std::u16string text)
      : checker_(std::move(checker)),
        element_(std::move(element)),
        document_generation_(document_generation),
        edit_count_(edit_count),
        text_(std::move(text)) {
    ++checker_->outstanding_requests_;
  }
  ~Completion() override { Answered(); }

  void DidFinishCheckingText(
      const std::vector<TextCheckResult>& results) override {
    if (!Answered())
      return;
    checker_->Apply(element_.get(), document_generation_, edit_count_, text_,
                    results);
  }
  void DidCancelCheckingText() override { Answered(); }

 private:
  // Whether this is the first answer, to a checker still there.
  bool Answered() {
    if (std::exchange(answered_, true) || !checker_)
      return false;
    --checker_->outstanding_requests_;
    return true;
  }

  WeakPtr<EditableTextChecker> checker_;
  scoped_refptr<DomElement> element_;
  const uint64_t document_generation_;
  const uint64_t edit_count_;
  const std::u16string text_;
  bool answered_ = false;
};

EditableTextChecker::EditableTextChecker() = default;

EditableTextChecker::~EditableTextChecker() = default;

// static
bool EditableTextChecker::IsCheckedField(DomElement* element) {
  if (!element || !SpellcheckAttributeAllows(element))
    return false;
  if (DomTextField* field = DomTextField::From(element))
    return field->IsEditable() && IsCheckedTextFieldKind(element);
  return EditingHostOf(element) == element;
}

// static
std::u16string EditableTextChecker::TextOf(DomElement* element) {
  if (DomTextField* field = DomTextField::From(element))
    return field->Value();
  return UTF8ToUTF16(element->TextContent());
}

// static
std::vector<SpellingMarker> EditableTextChecker::MarkersOf(
    DomElement* element) {
  const DomSpellingState* state =
      element ? element->spelling_state().get() : nullptr;
  if (!state || !state->checked || state->checked_text != TextOf(element))
    return {};
  return state->markers;
}

void EditableTextChecker::DidEditText(DomElement* element) {
  if (!element)
    return;
  std::unique_ptr<DomSpellingState>& state = element->spelling_state();
  if (!state) {
    // Without a client nothing is checked, nor kept.
    if (!client_)
      return;
    state = std::make_unique<DomSpellingState>();
  }
  // Counted even without a client: an answer on its way is stale now.
  const uint64_t edit_count = ++state->edit_count;
  if (!client_)
    return;
  // Each edit schedules a check; only the one of the field's last edit runs.
  SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE,
      BindOnce(&EditableTextChecker::RunScheduledCheck,
               weak_factory_.GetWeakPtr(), scoped_refptr<DomElement>(element),
               element->document(), edit_count),
      kCheckDelay);
}

void EditableTextChecker::RunScheduledCheck(scoped_refptr<DomElement> element,
                                            DomDocument* document,
                                            uint64_t edit_count) {
  DomSpellingState* state = element->spelling_state().get();
  if (!state || state->edit_count != edit_count || !client_)
    return;
  // The field must still be in the document it was edited in (compared,
  // never followed: it may have gone), that document still the frame's,
  // and the field still checked.
  DomDocument* now = element->document();
  if (!element->IsConnected() || now != document || !now->is_live() ||
      !IsCheckedField(element.get())) {
    return;
  }
  std::u16string text = TextOf(element.get());
  auto completion =
      std::make_unique<Completion>(weak_factory_.GetWeakPtr(), element,
                                   document_generation_, edit_count, text);
  client_->RequestCheckingOfText(text, std::move(completion));
}

void EditableTextChecker::Apply(DomElement* element,
                                uint64_t document_generation,
                                uint64_t edit_count,
                                const std::u16string& text,
                                const std::vector<TextCheckResult>& results) {
  DomSpellingState* state = element->spelling_state().get();
  if (!state || document_generation != document_generation_ ||
      state->edit_count != edit_count || TextOf(element) != text) {
    return;  // stale: the field shows other text now
  }
  std::vector<SpellingMarker> markers;
  for (const TextCheckResult& result : results) {
    if (result.kind != TextCheckResultKind::kSpelling)
      continue;
    const int64_t start = result.location;
    const int64_t end = start + int64_t{result.length};
    if (start < 0 || result.length <= 0 ||
        end > static_cast<int64_t>(text.size())) {
      continue;
    }
    markers.push_back(SpellingMarker{uint32_t(start), uint32_t(result.length)});
  }
  std::sort(markers.begin(), markers.end(),
            [](const SpellingMarker& a, const SpellingMarker& b) {
              return a.start < b.start;
            });
  // Overlapping findings keep the first.
  std::vector<SpellingMarker> kept;
  for (const SpellingMarker& marker : markers) {
    if (kept.empty() || marker.start >= kept.back().start + kept.back().length)
      kept.push_back(marker);
  }
  state->checked = true;
  state->checked_text = text;
  state->markers = std::move(kept);
}

void EditableTextChecker::DocumentReleased() {
  ++document_generation_;
  // A client serving other frames too keeps their requests when this
  // frame has none waiting.
  if (client_ && outstanding_requests_ > 0)
    client_->CancelAllPendingRequests();
}

}  // namespace engine

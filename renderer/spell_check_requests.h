// SpellCheckRequests: the bookkeeping of a script spelling provider's
// requests, without the script: at most one request is pending; a new one
// cancels the one before; an answer carries the id of the request it
// answers and is applied only to that request while it is the pending one,
// so a late answer for a replaced or cancelled request changes nothing. It
// also keeps the provider's verdicts on the words it was asked about, for
// the word check of one word.
//
// Ownership: owned by its ScriptSpellCheckClient. Threading: the renderer
// main thread.
#ifndef RENDERER_SPELL_CHECK_REQUESTS_H_
#define RENDERER_SPELL_CHECK_REQUESTS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/content/renderer/text_check_client.h"

namespace engine {
class SpellcheckWordIterator;
}

namespace vornelle {

// One word of a request's text: what is reported when it is misspelled, its
// text and, for a contraction, its parts.
struct SpellCheckWordEntry {
  engine::TextCheckResult result;
  std::u16string word;
  std::vector<std::u16string> parts;
};

class SpellCheckRequests {
 public:
  SpellCheckRequests();
  SpellCheckRequests(const SpellCheckRequests&) = delete;
  SpellCheckRequests& operator=(const SpellCheckRequests&) = delete;
  // A pending request goes with its completion (which counts that as
  // cancelled).
  ~SpellCheckRequests();

  // Makes `text` the pending request, cancelling the one before; its id
  // (never 0).
  uint64_t Start(std::u16string text,
                 std::unique_ptr<engine::TextCheckCompletion> completion);
  // The pending request's id, 0 for none; its text (null for none).
  uint64_t pending_id() const;
  const std::u16string* pending_text() const;

  // Splits the pending request's text into its words with `words` (made
  // with contractions) and `parts` (without): the distinct words and parts
  // to ask the provider about, sorted by code unit (empty without a pending
  // request). When either iterator could not be made for the language, the
  // pending request is cancelled and nothing is returned.
  std::optional<std::vector<std::u16string>> CollectWords(
      engine::SpellcheckWordIterator& words,
      engine::SpellcheckWordIterator& parts);

  // The provider's answer to request `id`: the words it found misspelled.
  // Applied (true) only when `id` is the pending request: it finishes with
  // the misspelled words of its text, in text order (a contraction counts
  // when it and at least one of its parts are listed); words listed that
  // the request did not ask about are ignored. False, changing nothing,
  // for any other id.
  bool Answer(uint64_t id,
              const std::unordered_set<std::u16string>& misspelled);

  // Cancels the pending request, if any, or only request `id` when given.
  void CancelPending();
  void Cancel(uint64_t id);

  // What the provider said of `word` in its last answer that asked about
  // it: true misspelled, false correct; nothing when it never did.
  std::optional<bool> Verdict(const std::u16string& word) const;
  void RecordVerdict(const std::u16string& word, bool misspelled);

 private:
  struct Pending {
    uint64_t id = 0;
    std::u16string text;
    std::vector<SpellCheckWordEntry> words;
    std::vector<std::u16string> asked;
    std::unique_ptr<engine::TextCheckCompletion> completion;
  };

  std::optional<Pending> pending_;
  uint64_t last_id_ = 0;
  std::unordered_map<std::u16string, bool> verdicts_;
};

}  // namespace vornelle

#endif  // RENDERER_SPELL_CHECK_REQUESTS_H_

// A script spelling provider's requests and answers.
#include "renderer/spell_check_requests.h"

#include <set>
#include <utility>

#include "engine/content/renderer/spellcheck_word_iterator.h"

namespace vornelle {
namespace {

// The verdicts kept start over past this many words.
constexpr size_t kMaxVerdicts = 20000;

}  // namespace

SpellCheckRequests::SpellCheckRequests() = default;

SpellCheckRequests::~SpellCheckRequests() = default;

uint64_t SpellCheckRequests::Start(
    std::u16string text,
    std::unique_ptr<engine::TextCheckCompletion> completion) {
  // The older completion hears of its cancellation before the new request is stored.
  CancelPending();
  Pending pending;
  // Incremented before use, so the first id is 1 and 0 stays free to mean that nothing is pending.
  pending.id = ++last_id_;
  pending.text = std::move(text);
  pending.completion = std::move(completion);
  pending_ = std::move(pending);
  return pending_->id;
}

uint64_t SpellCheckRequests::pending_id() const {
  return pending_ ? pending_->id : 0;
}

const std::u16string* SpellCheckRequests::pending_text() const {
  return pending_ ? &pending_->text : nullptr;
}

std::optional<std::vector<std::u16string>> SpellCheckRequests::CollectWords(
    engine::SpellcheckWordIterator& words,
    engine::SpellcheckWordIterator& parts) {
  // An empty list rather than nothing, since no request was cancelled here.
  if (!pending_)
    return std::vector<std::u16string>();
  if (!words.IsInitialized() || !parts.IsInitialized() ||
      !words.SetText(pending_->text)) {
    // Never left waiting: the engine hears that nothing will answer.
    CancelPending();
    return std::nullopt;
  }
  pending_->words.clear();
  // The set sorts and removes duplicates, while the entries keep each occurrence: "teh cat teh"
  // asks about "cat" and "teh" but stores three entries, at 0, 4 and 8.
  std::set<std::u16string> to_check;
  std::u16string word;
  size_t start = 0;
  size_t length = 0;
  for (;;) {
    const auto status = words.GetNextWord(&word, &start, &length);
    if (status == engine::SpellcheckWordIterator::Status::kEnd)
      break;
    if (status != engine::SpellcheckWordIterator::Status::kWord)
      continue;
    SpellCheckWordEntry entry;
    entry.result.kind = engine::TextCheckResultKind::kSpelling;
    entry.result.location = static_cast<int32_t>(start);
    entry.result.length = static_cast<int32_t>(length);
    entry.word = word;
    to_check.insert(word);
    std::vector<std::u16string> word_parts = parts.Words(word);
    // A single part means the word is no contraction; `parts` then stays empty and Answer goes by
    // the word alone. "don't" splits into "don" and "t", which are asked about as well.
    if (word_parts.size() > 1) {
      for (const std::u16string& part : word_parts)
        to_check.insert(part);
      entry.parts = std::move(word_parts);
    }
    pending_->words.push_back(std::move(entry));
  }
  pending_->asked.assign(to_check.begin(), to_check.end());
  return pending_->asked;
}

bool SpellCheckRequests::Answer(
    uint64_t id,
    const std::unordered_set<std::u16string>& misspelled) {
  if (!pending_ || pending_->id != id)
    return false;
  // Moved out and reset before the completion runs, so a request started from the completion is
  // not lost.
  Pending answered = std::move(*pending_);
  pending_.reset();
  // Words asked about but not listed are recorded as correct, contraction parts included.
  for (const std::u16string& word : answered.asked)
    RecordVerdict(word, misspelled.count(word) != 0);
  std::vector<engine::TextCheckResult> results;
  for (const SpellCheckWordEntry& entry : answered.words) {
    if (!misspelled.count(entry.word))
      continue;
    // For "don't", listing it alone leaves this false; listing "t" as well makes it true.
    bool counts = entry.parts.empty();
    for (const std::u16string& part : entry.parts)
      counts = counts || misspelled.count(part) != 0;
    if (counts)
      results.push_back(entry.result);
  }
  answered.completion->DidFinishCheckingText(results);
  return true;
}

void SpellCheckRequests::CancelPending() {
  if (!pending_)
    return;
  // The request is cleared before its completion is told, so a call back into this class finds
  // nothing pending and cannot cancel it twice.
  std::unique_ptr<engine::TextCheckCompletion> completion =
      std::move(pending_->completion);
  pending_.reset();
  completion->DidCancelCheckingText();
}

void SpellCheckRequests::Cancel(uint64_t id) {
  if (pending_ && pending_->id == id)
    CancelPending();
}

std::optional<bool> SpellCheckRequests::Verdict(
    const std::u16string& word) const {
  auto it = verdicts_.find(word);
  if (it == verdicts_.end())
    return std::nullopt;
  return it->second;
}

void SpellCheckRequests::RecordVerdict(const std::u16string& word,
                                       bool misspelled) {
  // At the limit a new word empties the whole map first, while a known word is just overwritten.
  // Verdict then has nothing for the earlier words until they are judged again.
  if (verdicts_.size() >= kMaxVerdicts && !verdicts_.count(word))
    verdicts_.clear();
  verdicts_[word] = misspelled;
}

}  // namespace vornelle

// ScriptSpellCheckClient: a page script's spelling provider as the spell
// checker of its frames. The engine hands it the text of an editable field;
// it splits the text into words for the provider's language, calls the
// provider's checkWords(words, callback) with the distinct words (sorted)
// and reports the words the callback names as misspelled.
//
// The provider is page script and is trusted with nothing: a callback
// answers only the request it was made for (a late answer for a request a
// newer one replaced is ignored); a checkWords that throws cancels its
// request, the error going to the page's console; one that never answers
// leaves its request pending until the next replaces it; words it names
// that it was not asked about are ignored. A language the word iterators
// cannot be made for cancels every request.
//
// Ownership: owned by its SpellingProviderHolder; posted tasks and script
// callbacks hold weak references. Threading: the renderer main thread.
#ifndef RENDERER_SCRIPT_SPELL_CHECK_CLIENT_H_
#define RENDERER_SCRIPT_SPELL_CHECK_CLIENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/weak_ptr.h"
#include "engine/content/renderer/spellcheck_word_iterator.h"
#include "engine/content/renderer/text_check_client.h"
#include "renderer/spell_check_requests.h"
#include "v8.h"

namespace vornelle {

// The provider's method.
inline constexpr char kCheckWordsMethod[] = "checkWords";

class ScriptSpellCheckClient : public engine::SpellCheckPanelClient,
                               public engine::TextCheckClient {
 public:
  ScriptSpellCheckClient(const std::string& language,
                         v8::Isolate* isolate,
                         v8::Local<v8::Object> provider);
  ScriptSpellCheckClient(const ScriptSpellCheckClient&) = delete;
  ScriptSpellCheckClient& operator=(const ScriptSpellCheckClient&) = delete;
  ~ScriptSpellCheckClient() override;

  engine::TextCheckClient* text_check_client() { return this; }
  engine::SpellCheckPanelClient* panel_client() { return this; }

  // engine::TextCheckClient:
  void RequestCheckingOfText(
      const std::u16string& text,
      std::unique_ptr<engine::TextCheckCompletion> completion) override;
  void CancelAllPendingRequests() override;

  // engine::SpellCheckPanelClient: no panel.
  bool IsShowingSpellingUI() override { return false; }
  void ShowSpellingUI(bool show) override {}
  void UpdateSpellingUIWithMisspelledWord(const std::u16string& word) override {
  }

  // The word check of one word: true when the provider judged it
  // misspelled, in its last answer that covered it or, when it never
  // judged it, in an answer it gives before checkWords returns when asked
  // now about this word alone.
  bool IsMisspelled(const std::u16string& word);

 private:
  void RunCheck(uint64_t request_id);
  // Whether both iterators are made (made on first use).
  bool InitializeIterators();
  // Calls checkWords(words, callback) in the provider's context; false
  // when it threw (reported to the page's console).
  bool CallCheckWords(const std::vector<std::u16string>& words,
                      v8::Local<v8::Function> callback);
  void OnAnswer(uint64_t request_id, v8::Local<v8::Value> misspelled);

  engine::SpellcheckCharAttributes char_attributes_;
  engine::SpellcheckWordIterator text_iterator_;
  engine::SpellcheckWordIterator contraction_iterator_;
  SpellCheckRequests requests_;
  v8::Isolate* const isolate_;
  v8::Global<v8::Context> context_;
  v8::Global<v8::Object> provider_;
  v8::Global<v8::Function> check_method_;
  // IsMisspelled is asking the provider (a provider asking again from its
  // checkWords gets no second call).
  bool asking_ = false;
  engine::WeakPtrFactory<ScriptSpellCheckClient> weak_factory_{this};
};

}  // namespace vornelle

#endif  // RENDERER_SCRIPT_SPELL_CHECK_CLIENT_H_

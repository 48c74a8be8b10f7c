// The engine's spell-checking hooks of a frame. A TextCheckClient checks the
// text of an editable field when the frame asks it to (after the user edited
// it; see editable_text_checker.h) and answers through the completion it was
// handed, at once or later. A SpellCheckPanelClient stands behind the
// frame's spelling panel.
//
// Ownership: the embedder owns its clients and takes them out of the frame
// (LocalWebFrame::SetTextCheckClient(nullptr)) before they go. A completion
// is owned by whoever holds it. Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_TEXT_CHECK_CLIENT_H_
#define ENGINE_CONTENT_RENDERER_TEXT_CHECK_CLIENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class TextCheckResultKind : int32_t {
  kSpelling = 0,
  kGrammar = 1,
};

// One finding in a checked text: its place in UTF-16 code units.
struct TextCheckResult {
  TextCheckResultKind kind = TextCheckResultKind::kSpelling;
  int32_t location = 0;
  int32_t length = 0;
  std::vector<std::u16string> replacements;
  bool operator==(const TextCheckResult&) const = default;
};

// The answer to one request. At most one of the two calls is made; a
// completion destroyed without either counts as cancelled, so a request is
// never left hanging.
class TextCheckCompletion {
 public:
  virtual ~TextCheckCompletion() = default;
  // The findings, in text order.
  virtual void DidFinishCheckingText(
      const std::vector<TextCheckResult>& results) = 0;
  virtual void DidCancelCheckingText() = 0;
};

class TextCheckClient {
 public:
  // Checks `text`; answers through `completion` (now or later).
  virtual void RequestCheckingOfText(
      const std::u16string& text,
      std::unique_ptr<TextCheckCompletion> completion) = 0;
  // The frame's document goes: requests still pending are cancelled.
  virtual void CancelAllPendingRequests() = 0;

 protected:
  virtual ~TextCheckClient() = default;
};

class SpellCheckPanelClient {
 public:
  virtual bool IsShowingSpellingUI() = 0;
  virtual void ShowSpellingUI(bool show) = 0;
  virtual void UpdateSpellingUIWithMisspelledWord(
      const std::u16string& word) = 0;

 protected:
  virtual ~SpellCheckPanelClient() = default;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_TEXT_CHECK_CLIENT_H_

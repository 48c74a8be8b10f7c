// SpellingProviderHolder: keeps the ScriptSpellCheckClient a page script
// installed for one frame (the frame object's installSpellingProvider) and
// takes it out of the engine's frames again when it is replaced or the frame
// goes. The client checks the editable text of the frame and of its
// sub-frames in this renderer (those present when it was installed), and
// stands behind the frame's spelling panel.
//
// Ownership: a holder owns itself (deleted by UnsetAndDestroy) and its
// client; every live holder is in LiveSpellingHolders(). Threading: the
// renderer main thread.
#ifndef RENDERER_SPELLING_PROVIDER_HOLDER_H_
#define RENDERER_SPELLING_PROVIDER_HOLDER_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/content/renderer/renderer_frame_observer.h"

namespace engine {
class RendererFrame;
}

namespace vornelle {

class ScriptSpellCheckClient;

class SpellingProviderHolder : public engine::RendererFrameObserver {
 public:
  // Installs `client` in `frame` and its sub-frames and registers.
  static SpellingProviderHolder* Install(
      engine::RendererFrame* frame,
      std::unique_ptr<ScriptSpellCheckClient> client);
  // The live holder installed for `frame`, or null.
  static SpellingProviderHolder* ForFrame(engine::RendererFrame* frame);
  // The client that checks `frame`'s text (installed for it or for a frame
  // above it), or null.
  static ScriptSpellCheckClient* ClientServing(engine::RendererFrame* frame);

  SpellingProviderHolder(const SpellingProviderHolder&) = delete;
  SpellingProviderHolder& operator=(const SpellingProviderHolder&) = delete;

  engine::RendererFrame* frame() const { return frame_; }
  ScriptSpellCheckClient* client() const { return client_.get(); }

  // Takes the client out of every frame that has it and deletes the holder.
  void UnsetAndDestroy();

  // engine::RendererFrameObserver:
  void OnFrameDestroyed() override;

 private:
  SpellingProviderHolder(engine::RendererFrame* frame,
                         std::unique_ptr<ScriptSpellCheckClient> client);
  ~SpellingProviderHolder() override;

  engine::RendererFrame* frame_;
  std::unique_ptr<ScriptSpellCheckClient> client_;
};

// Every live holder, by address.
std::set<SpellingProviderHolder*>& LiveSpellingHolders();

// The renderer's word check for `frame`: true when `word` (UTF-8) is spelled
// correctly as far as the frame's script provider says (true without one:
// there is no dictionary of the system's here). `suggestions`, when given,
// gets the replacements known for it: none, without a dictionary.
bool CheckSpellingOfWord(engine::RendererFrame* frame,
                         const std::string& word,
                         std::vector<std::string>* suggestions);

}  // namespace vornelle

#endif  // RENDERER_SPELLING_PROVIDER_HOLDER_H_

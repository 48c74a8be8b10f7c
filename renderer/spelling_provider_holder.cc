// Script spelling providers of frames, and the word check.
#include "renderer/spelling_provider_holder.h"

#include <utility>

#include "engine/base/utf_string_conversions.h"
#include "engine/content/renderer/render_thread.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/web_local_frame.h"
#include "renderer/script_spell_check_client.h"

namespace vornelle {
namespace {

// Whether `frame` is `root` or below it.
bool IsInTreeOf(engine::RendererFrame* frame, engine::RendererFrame* root) {
  // The walk starts at `frame` itself, so a frame counts as part of its own tree. A null `frame`
  // gives false.
  for (engine::RendererFrame* f = frame; f; f = f->parent_frame()) {
    if (f == root)
      return true;
  }
  return false;
}

std::vector<engine::RendererFrame*> AllFrames() {
  // Without a render thread the list is empty, so the loops over it simply do nothing.
  engine::RenderThread* thread = engine::RenderThread::Get();
  return thread ? thread->Frames() : std::vector<engine::RendererFrame*>();
}

}  // namespace

std::set<SpellingProviderHolder*>& LiveSpellingHolders() {
  // Holds bare pointers and owns none: the constructor adds each holder and the destructor removes
  // it.
  static std::set<SpellingProviderHolder*> holders;
  return holders;
}

// static
SpellingProviderHolder* SpellingProviderHolder::Install(
    engine::RendererFrame* frame,
    std::unique_ptr<ScriptSpellCheckClient> client) {
  // This also overwrites a client that a sub-frame already had. Both loops over `client` must come
  // before the move below, which leaves it null.
  for (engine::RendererFrame* each : AllFrames()) {
    if (IsInTreeOf(each, frame))
      each->GetWebFrame()->SetTextCheckClient(client->text_check_client());
  }
  // The panel client goes to `frame` alone, not to its sub-frames.
  frame->GetWebFrame()->SetSpellCheckPanelClient(client->panel_client());
  return new SpellingProviderHolder(frame, std::move(client));
}

// static
SpellingProviderHolder* SpellingProviderHolder::ForFrame(
    engine::RendererFrame* frame) {
  for (SpellingProviderHolder* holder : LiveSpellingHolders()) {
    if (holder->frame() == frame)
      return holder;
  }
  return nullptr;
}

// static
ScriptSpellCheckClient* SpellingProviderHolder::ClientServing(
    engine::RendererFrame* frame) {
  // The match is by the client pointer set in the web frame, not by ancestry, so a sub-frame finds
  // the holder of the frame above that supplied it.
  engine::TextCheckClient* installed =
      frame->GetWebFrame()->GetTextCheckClient();
  for (SpellingProviderHolder* holder : LiveSpellingHolders()) {
    if (installed && holder->client()->text_check_client() == installed)
      return holder->client();
  }
  // Reached when no live holder's client is the one installed; the holder registered for this very
  // frame then decides.
  SpellingProviderHolder* own = ForFrame(frame);
  return own ? own->client() : nullptr;
}

SpellingProviderHolder::SpellingProviderHolder(
    engine::RendererFrame* frame,
    std::unique_ptr<ScriptSpellCheckClient> client)
    : frame_(frame), client_(std::move(client)) {
  frame_->AddObserver(this);
  LiveSpellingHolders().insert(this);
}

SpellingProviderHolder::~SpellingProviderHolder() {
  // Leaves the set before the client goes, because ClientServing dereferences the client of every
  // holder it finds there.
  LiveSpellingHolders().erase(this);
  client_.reset();
  if (frame_)
    frame_->RemoveObserver(this);
}

void SpellingProviderHolder::UnsetAndDestroy() {
  // Only frames that still have this client lose it: a sub-frame may have
  // been given its own since.
  engine::TextCheckClient* mine = client_->text_check_client();
  for (engine::RendererFrame* each : AllFrames()) {
    engine::LocalWebFrame* web_frame = each->GetWebFrame();
    if (web_frame->GetTextCheckClient() == mine)
      web_frame->SetTextCheckClient(nullptr);
  }
  if (frame_) {
    // A frame that is going is no longer among the render thread's frames,
    // yet its web frame lives on a little: it must not keep the client.
    engine::LocalWebFrame* web_frame = frame_->GetWebFrame();
    if (web_frame->GetTextCheckClient() == mine)
      web_frame->SetTextCheckClient(nullptr);
    // Checked apart from the text client, since a later Install on this frame may have replaced
    // the panel client.
    if (web_frame->GetSpellCheckPanelClient() == client_->panel_client())
      web_frame->SetSpellCheckPanelClient(nullptr);
  }
  // Must stay last: it frees the client as well, which no frame may still point to.
  delete this;
}

void SpellingProviderHolder::OnFrameDestroyed() {
  UnsetAndDestroy();
}

bool CheckSpellingOfWord(engine::RendererFrame* frame,
                         const std::string& word,
                         std::vector<std::string>* suggestions) {
  // Cleared ahead of the early return, so a caller's old entries never survive.
  if (suggestions)
    suggestions->clear();
  ScriptSpellCheckClient* client =
      frame ? SpellingProviderHolder::ClientServing(frame) : nullptr;
  if (!client || word.empty())
    return true;
  return !client->IsMisspelled(engine::UTF8ToUTF16(word));
}

}  // namespace vornelle

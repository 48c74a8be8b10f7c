// The frame object's spelling members: installSpellingProvider,
// isSpellingError and spellingSuggestions.
#include <memory>
#include <string>
#include <vector>

#include "engine/content/renderer/renderer_frame.h"
#include "renderer/js_page_frame.h"
#include "renderer/script_spell_check_client.h"
#include "renderer/script_text.h"
#include "renderer/spelling_provider_holder.h"

namespace vornelle {
namespace {

// Thrown as a plain Error; arguments of the wrong kind give a TypeError instead.
constexpr char kProviderNeedsCheckWords[] =
    "The spelling provider needs a checkWords method.";

// Replaces the frame's spelling provider. Every check comes before the old provider is touched, so
// a call that fails one leaves the earlier provider working.
void InstallSpellingProvider(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return;
  if (info.Length() < 2 || !info[0]->IsString() || !info[1]->IsObject()) {
    ThrowTypeError(isolate,
                   "installSpellingProvider needs a language string and a "
                   "provider object.");
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> provider = info[1].As<v8::Object>();
  // A throwing proxy trap propagates.
  bool has_method = false;
  // Has also looks along the prototype chain, so a method defined by the provider's class counts.
  // It asks only whether the property exists and does not read its value.
  if (!provider->Has(context, ScriptString(isolate, kCheckWordsMethod))
           .To(&has_method)) {
    return;
  }
  if (!has_method) {
    isolate->ThrowException(
        v8::Exception::Error(ScriptString(isolate, kProviderNeedsCheckWords)));
    return;
  }
  // Fetched after Has, which can run a proxy's trap: if that script took the frame away, it is
  // noticed here and no stale pointer is used.
  engine::RendererFrame* frame =
      self->RequireLiveFrame(isolate, "installSpellingProvider");
  if (!frame)
    return;
  // The old holder goes before the new one is installed, so the frame has one at a time. `old` is
  // null on a first install and must not be used after this call.
  if (SpellingProviderHolder* old = SpellingProviderHolder::ForFrame(frame))
    old->UnsetAndDestroy();
  auto client = std::make_unique<ScriptSpellCheckClient>(
      ToUtf8(isolate, info[0]), isolate, provider);
  // Ownership of the client moves to the holder, which is tied to the frame and found again
  // through ForFrame.
  SpellingProviderHolder::Install(frame, std::move(client));
}

// The frame of a word member's receiver with its word, or null (thrown).
engine::RendererFrame* WordMemberFrame(
    const v8::FunctionCallbackInfo<v8::Value>& info,
    const char* member,
    std::string* word) {
  // Shared start of isSpellingError and spellingSuggestions; `member` serves as the name in their
  // error texts. The word is checked before the frame, so a missing word gives a TypeError even
  // when the frame has gone.
  v8::Isolate* isolate = info.GetIsolate();
  JsPageFrame* self = JsPageFrame::FromReceiver(isolate, info.This());
  if (!self)
    return nullptr;
  if (info.Length() < 1 || !info[0]->IsString()) {
    ThrowTypeError(isolate, std::string(member) + " needs a word string.");
    return nullptr;
  }
  engine::RendererFrame* frame = self->RequireLiveFrame(isolate, member);
  // `*word` is written only along with a non-null frame, so callers need to test just the returned
  // pointer.
  if (frame)
    *word = ToUtf8(isolate, info[0]);
  return frame;
}

void IsSpellingError(const v8::FunctionCallbackInfo<v8::Value>& info) {
  std::string word;
  engine::RendererFrame* frame =
      WordMemberFrame(info, "isSpellingError", &word);
  if (!frame)
    return;
  // The null argument asks for no suggestions. The result is negated because the member reports an
  // error: a word found correct gives false.
  info.GetReturnValue().Set(!CheckSpellingOfWord(frame, word, nullptr));
}

void SpellingSuggestions(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  std::string word;
  engine::RendererFrame* frame =
      WordMemberFrame(info, "spellingSuggestions", &word);
  if (!frame)
    return;
  std::vector<std::string> suggestions;
  // The verdict is not needed: without suggestions the list stays empty and script gets an empty
  // array, not undefined.
  CheckSpellingOfWord(frame, word, &suggestions);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> list =
      v8::Array::New(isolate, static_cast<int>(suggestions.size()));
  for (size_t i = 0; i < suggestions.size(); ++i) {
    // A failed Set leaves its exception pending, so the function returns without handing out a
    // partly filled array.
    if (list->Set(context, static_cast<uint32_t>(i),
                  ScriptString(isolate, suggestions[i]))
            .IsNothing()) {
      return;
    }
  }
  info.GetReturnValue().Set(list);
}

}  // namespace

// Adds the members to the shared prototype; the names must match those the handlers use in their
// error texts.
void InstallPageFrameSpellingMembers(v8::Isolate* isolate,
                                     v8::Local<v8::ObjectTemplate> prototype) {
  auto method = [&](const char* name, v8::FunctionCallback callback) {
    prototype->Set(ScriptString(isolate, name),
                   v8::FunctionTemplate::New(isolate, callback));
  };
  method("installSpellingProvider", &InstallSpellingProvider);
  method("isSpellingError", &IsSpellingError);
  method("spellingSuggestions", &SpellingSuggestions);
}

}  // namespace vornelle

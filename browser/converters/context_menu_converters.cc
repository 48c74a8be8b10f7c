// Context-menu parameters.
#include "browser/converters/context_menu_converters.h"

#include <initializer_list>
#include <optional>
#include <string_view>

#include "browser/converters/frame_converters.h"
#include "common/converters/converter_keys.h"
#include "common/converters/enum_converters.h"
#include "common/converters/geometry_converters.h"
#include "common/converters/url_converter.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/os/clipboard.h"

namespace vornelle {

namespace {

// Builds script objects from a native context-menu request. ContextMenuParamsToScriptValue sets
// its keys in a fixed order and nests the objects that the two flag converters return. Those
// converters pair each bit with a key name and leave the loop to FlagsToScriptValue. Data flows
// one way and nothing is cached here, but the canPaste answer also depends on the clipboard at the
// moment of the call.
struct FlagKey {
  std::string_view key;
  int32_t bit;
};

// Sets every listed key, false ones included, in list order. Bits without an entry are dropped:
// flags holding only the copy bit, run through the edit list, give canCopy true and the other
// seven keys false.
v8::Local<v8::Value> FlagsToScriptValue(v8::Isolate* isolate,
                                        int32_t flags,
                                        std::initializer_list<FlagKey> keys) {
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  // Comparing with zero makes each value a boolean; the bare masked value would be an integer such
  // as 8.
  for (const FlagKey& flag : keys)
    dictionary.Set(flag.key, (flags & flag.bit) != 0);
  return dictionary.GetHandle();
}

// Any available type counts, not just text. The answer is a snapshot, so an object already built
// does not follow later clipboard changes.
bool ClipboardHasContent() {
  // The list is wanted only for this test.
  return !engine::Clipboard::Get()
              ->ReadAvailableTypes(engine::ClipboardBuffer::kCopyPaste)
              .empty();
}

}  // namespace

// The paste bit is cleared first and put back only after the clipboard check, so the other bits
// pass through unchanged.
v8::Local<v8::Value> EditFlagsToScriptValue(v8::Isolate* isolate,
                                            int32_t edit_flags) {
  // Paste is offered only when there is something to paste; the clipboard is
  // read only when the element allows pasting at all.
  int32_t flags = edit_flags & ~engine::kContextMenuCanPaste;
  if ((edit_flags & engine::kContextMenuCanPaste) && ClipboardHasContent())
    flags |= engine::kContextMenuCanPaste;
  // The order here is the key order script sees. A bit needs an entry in this list to reach
  // script.
  return FlagsToScriptValue(
      isolate, flags,
      {
          {keys::kCanUndo, engine::kContextMenuCanUndo},
          {keys::kCanRedo, engine::kContextMenuCanRedo},
          {keys::kCanCut, engine::kContextMenuCanCut},
          {keys::kCanCopy, engine::kContextMenuCanCopy},
          {keys::kCanPaste, engine::kContextMenuCanPaste},
          {keys::kCanDelete, engine::kContextMenuCanDelete},
          {keys::kCanSelectAll, engine::kContextMenuCanSelectAll},
          {keys::kCanEditRichly, engine::kContextMenuCanEditRichly},
      });
}

v8::Local<v8::Value> MediaFlagsToScriptValue(v8::Isolate* isolate,
                                             int32_t media_flags) {
  // Key order is not bit order: 1 << 3 is isLooping and 1 << 4 is canSave, yet canSave is set
  // first. Sorting the entries by bit would change the serialized form.
  return FlagsToScriptValue(
      isolate, media_flags,
      {
          {keys::kInError, engine::kContextMenuMediaInError},
          {keys::kIsPaused, engine::kContextMenuMediaPaused},
          {keys::kIsMuted, engine::kContextMenuMediaMuted},
          {keys::kCanSave, engine::kContextMenuMediaCanSave},
          {keys::kHasAudio, engine::kContextMenuMediaHasAudio},
          {keys::kIsLooping, engine::kContextMenuMediaLoop},
          {keys::kIsControlsVisible, engine::kContextMenuMediaControls},
          {keys::kCanToggleControls,
           engine::kContextMenuMediaCanToggleControls},
          {keys::kCanPrint, engine::kContextMenuMediaCanPrint},
          {keys::kCanRotate, engine::kContextMenuMediaCanRotate},
          {keys::kCanShowPictureInPicture,
           engine::kContextMenuMediaCanPictureInPicture},
          {keys::kIsShowingPictureInPicture,
           engine::kContextMenuMediaPictureInPicture},
          {keys::kCanLoop, engine::kContextMenuMediaCanLoop},
      });
}

// The order of the Set calls is the enumeration order in script, so moving a line changes what
// Object.keys and JSON.stringify give.
v8::Local<v8::Value> ContextMenuParamsToScriptValue(
    v8::Isolate* isolate,
    const engine::ContextMenuParams& params) {
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  // Being non-enumerable, the frame is left out of JSON.stringify, and x is the first key
  // enumerated. A null frame_host reads as null, not undefined.
  DictionarySetLazyGetter(isolate, dictionary.GetHandle(), keys::kFrame,
                          params.frame_host, v8::DontEnum);
  dictionary.Set(keys::kX, params.x);
  dictionary.Set(keys::kY, params.y);
  dictionary.Set(keys::kLinkUrl, params.link_url);
  dictionary.Set(keys::kLinkText, params.link_text);
  dictionary.Set(keys::kPageUrl, params.page_url);
  dictionary.Set(keys::kFrameUrl, params.frame_url);
  dictionary.Set(keys::kSrcUrl, params.src_url);
  // The enum converters take plain integers, hence the cast here and for the referrer policy, form
  // control and source type below.
  dictionary.Set(keys::kMediaType,
                 ContextMenuMediaTypeToScriptValue(
                     isolate, static_cast<int32_t>(params.media_type)));
  dictionary.Set(keys::kMediaFlags,
                 MediaFlagsToScriptValue(isolate, params.media_flags));
  // The native flag counts only for images: a canvas with has_image_contents set still gives
  // false.
  dictionary.Set(keys::kHasImageContents,
                 params.media_type == engine::ContextMenuMediaType::kImage &&
                     params.has_image_contents);
  dictionary.Set(keys::kIsEditable, params.is_editable);
  // May read the clipboard, so converting the same params twice can give different canPaste
  // values.
  dictionary.Set(keys::kEditFlags,
                 EditFlagsToScriptValue(isolate, params.edit_flags));
  dictionary.Set(keys::kSelectionText, params.selection_text);
  dictionary.Set(keys::kTitleText, params.title_text);
  dictionary.Set(keys::kAltText, params.alt_text);
  dictionary.Set(keys::kSuggestedFilename, params.suggested_filename);
  dictionary.Set(keys::kMisspelledWord, params.misspelled_word);
  dictionary.Set(keys::kSelectionRect,
                 RectToScriptValue(isolate, params.selection_rect));
  dictionary.Set(keys::kDictionarySuggestions, params.dictionary_suggestions);
  dictionary.Set(keys::kSpellcheckEnabled, params.spellcheck_enabled);
  dictionary.Set(keys::kFrameCharset, params.frame_charset);
  dictionary.Set(keys::kReferrerPolicy,
                 ReferrerPolicyToScriptValue(
                     isolate, static_cast<int32_t>(params.referrer_policy)));
  // The optional is carried through instead of being flattened to a number, which keeps "no form
  // control" apart from every enumerator. Script sees it as "none".
  std::optional<int32_t> form_control_type;
  if (params.form_control_type)
    form_control_type = static_cast<int32_t>(*params.form_control_type);
  dictionary.Set(keys::kFormControlType,
                 FormControlTypeToScriptValue(isolate, form_control_type));
  // Unlike the converters above, this one returns no value to store; it is given the dictionary
  // and the key.
  ScriptDictionarySetMenuSourceType(dictionary, keys::kMenuSourceType,
                                    static_cast<int32_t>(params.source_type));
  return dictionary.GetHandle();
}

}  // namespace vornelle

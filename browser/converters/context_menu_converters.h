// The details of a context-menu request that the web contents passes with its
// context-menu event: what was clicked and what the menu may offer. One way,
// native to script. Main process, UI thread, inside a handle scope (in the
// isolate's current context); throws nothing.
#ifndef BROWSER_CONVERTERS_CONTEXT_MENU_CONVERTERS_H_
#define BROWSER_CONVERTERS_CONTEXT_MENU_CONVERTERS_H_

#include <cstdint>

#include "engine/content/common/context_menu_params.h"
#include "v8.h"

namespace vornelle {

// {frame (not enumerable, resolved when first read), x, y, linkURL, linkText,
// pageURL, frameURL, srcURL, mediaType, mediaFlags, hasImageContents,
// isEditable, editFlags, selectionText, titleText, altText, suggestedFilename,
// misspelledWord, selectionRect, dictionarySuggestions, spellcheckEnabled,
// frameCharset, referrerPolicy, formControlType, menuSourceType}.
v8::Local<v8::Value> ContextMenuParamsToScriptValue(
    v8::Isolate* isolate,
    const engine::ContextMenuParams& params);

// {canUndo, canRedo, canCut, canCopy, canPaste, canDelete, canSelectAll,
// canEditRichly}. canPaste needs the paste bit and something on this
// process's copy-paste clipboard.
v8::Local<v8::Value> EditFlagsToScriptValue(v8::Isolate* isolate,
                                            int32_t edit_flags);

// {inError, isPaused, isMuted, canSave, hasAudio, isLooping,
// isControlsVisible, canToggleControls, canPrint, canRotate,
// canShowPictureInPicture, isShowingPictureInPicture, canLoop}.
v8::Local<v8::Value> MediaFlagsToScriptValue(v8::Isolate* isolate,
                                             int32_t media_flags);

}  // namespace vornelle

#endif  // BROWSER_CONVERTERS_CONTEXT_MENU_CONVERTERS_H_

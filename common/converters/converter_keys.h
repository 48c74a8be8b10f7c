// The keys of the script objects the converters read and write. A key that
// several converters use is declared here once, so every object spells it the
// same way.
#ifndef VORNELLE_COMMON_CONVERTERS_CONVERTER_KEYS_H_
#define VORNELLE_COMMON_CONVERTERS_CONVERTER_KEYS_H_

namespace vornelle::keys {

// Identifiers of records (displays, message box buttons, ...).
inline constexpr char kId[] = "id";

// Geometry.
inline constexpr char kX[] = "x";
// ScriptValueToRect reads x, y, width and height in that order, and script can observe the order
// through getters. Property names are case-sensitive in script, so changing a literal in this
// header changes what script has to pass or gets back.
inline constexpr char kY[] = "y";
inline constexpr char kWidth[] = "width";
inline constexpr char kHeight[] = "height";

// Input events, every kind.
inline constexpr char kType[] = "type";
// The constant for the bitmask below is spelled differently from its text, "rawBitmask", so search
// for both when tracing that key.
inline constexpr char kModifiers[] = "modifiers";
// The modifier bits as one integer.
inline constexpr char kModifierBitmask[] = "rawBitmask";

// Mouse and wheel events.
inline constexpr char kButton[] = "button";
inline constexpr char kGlobalX[] = "globalX";
inline constexpr char kGlobalY[] = "globalY";
inline constexpr char kMovementX[] = "movementX";
inline constexpr char kMovementY[] = "movementY";
inline constexpr char kClickCount[] = "clickCount";
inline constexpr char kDeltaX[] = "deltaX";
inline constexpr char kDeltaY[] = "deltaY";
inline constexpr char kWheelTicksX[] = "wheelTicksX";
inline constexpr char kWheelTicksY[] = "wheelTicksY";
inline constexpr char kAccelerationRatioX[] = "accelerationRatioX";
inline constexpr char kAccelerationRatioY[] = "accelerationRatioY";
inline constexpr char kHasPreciseScrollingDeltas[] =
    "hasPreciseScrollingDeltas";
inline constexpr char kCanScroll[] = "canScroll";

// Keyboard events.
inline constexpr char kKeyCode[] = "keyCode";
inline constexpr char kSkipIfUnhandled[] = "skipIfUnhandled";
inline constexpr char kKey[] = "key";
inline constexpr char kCode[] = "code";
inline constexpr char kIsAutoRepeat[] = "isAutoRepeat";
inline constexpr char kIsComposing[] = "isComposing";
// These are property names, not flags. The accelerator parser test has integer constants called
// kShift, kControl and kAlt as well, and the keys:: prefix tells the two sets apart.
inline constexpr char kShift[] = "shift";
inline constexpr char kControl[] = "control";
inline constexpr char kAlt[] = "alt";
inline constexpr char kMeta[] = "meta";
inline constexpr char kLocation[] = "location";

// Device emulation.
inline constexpr char kScreenPosition[] = "screenPosition";
// Holds a nested object with width and height. ScriptValueToDeviceEmulationParams carries on when
// it does not convert, and the same goes for viewSize.
inline constexpr char kScreenSize[] = "screenSize";
// Holds a nested object with x and y. An array such as [1, 2] has neither key and is ignored.
inline constexpr char kViewPosition[] = "viewPosition";
inline constexpr char kDeviceScaleFactor[] = "deviceScaleFactor";
inline constexpr char kViewSize[] = "viewSize";
// Has to be a number: the string '2' leaves the scale as it was.
inline constexpr char kScale[] = "scale";

// Resource usage.
inline constexpr char kCount[] = "count";
// Written as a double together with liveSize, so 2^40 bytes reach script as 1099511627776 instead
// of being cut to 32 bits.
inline constexpr char kSize[] = "size";
inline constexpr char kLiveSize[] = "liveSize";
// ResourceUsageToScriptValue sets these six in the order listed here, from images to other, and
// Object.keys reports them in that order.
inline constexpr char kImages[] = "images";
inline constexpr char kScripts[] = "scripts";
inline constexpr char kCssStyleSheets[] = "cssStyleSheets";
inline constexpr char kXslStyleSheets[] = "xslStyleSheets";
inline constexpr char kFonts[] = "fonts";
inline constexpr char kOther[] = "other";

// The frame an event or a request comes from.
inline constexpr char kFrame[] = "frame";

// Context menus.
inline constexpr char kLinkUrl[] = "linkURL";
inline constexpr char kLinkText[] = "linkText";
// The script spelling ends in capital "URL" where the constant ends in Url. The plain kUrl key
// further down is lower case, "url", so the text cannot be derived from the constant's name.
inline constexpr char kPageUrl[] = "pageURL";
inline constexpr char kFrameUrl[] = "frameURL";
inline constexpr char kSrcUrl[] = "srcURL";
inline constexpr char kMediaType[] = "mediaType";
inline constexpr char kMediaFlags[] = "mediaFlags";
inline constexpr char kHasImageContents[] = "hasImageContents";
inline constexpr char kIsEditable[] = "isEditable";
inline constexpr char kEditFlags[] = "editFlags";
inline constexpr char kSelectionText[] = "selectionText";
inline constexpr char kTitleText[] = "titleText";
inline constexpr char kAltText[] = "altText";
inline constexpr char kSuggestedFilename[] = "suggestedFilename";
inline constexpr char kMisspelledWord[] = "misspelledWord";
inline constexpr char kSelectionRect[] = "selectionRect";
inline constexpr char kDictionarySuggestions[] = "dictionarySuggestions";
inline constexpr char kSpellcheckEnabled[] = "spellcheckEnabled";
inline constexpr char kFrameCharset[] = "frameCharset";
// A different property from kPolicy below, whose text is just "policy". The two cannot stand in
// for each other.
inline constexpr char kReferrerPolicy[] = "referrerPolicy";
inline constexpr char kFormControlType[] = "formControlType";
inline constexpr char kMenuSourceType[] = "menuSourceType";
// Edit flags.
inline constexpr char kCanUndo[] = "canUndo";
inline constexpr char kCanRedo[] = "canRedo";
inline constexpr char kCanCut[] = "canCut";
inline constexpr char kCanCopy[] = "canCopy";
inline constexpr char kCanPaste[] = "canPaste";
inline constexpr char kCanDelete[] = "canDelete";
inline constexpr char kCanSelectAll[] = "canSelectAll";
inline constexpr char kCanEditRichly[] = "canEditRichly";
// Media flags.
inline constexpr char kInError[] = "inError";
inline constexpr char kIsPaused[] = "isPaused";
inline constexpr char kIsMuted[] = "isMuted";
inline constexpr char kCanSave[] = "canSave";
inline constexpr char kHasAudio[] = "hasAudio";
inline constexpr char kIsLooping[] = "isLooping";
inline constexpr char kIsControlsVisible[] = "isControlsVisible";
inline constexpr char kCanToggleControls[] = "canToggleControls";
inline constexpr char kCanPrint[] = "canPrint";
inline constexpr char kCanRotate[] = "canRotate";
inline constexpr char kCanShowPictureInPicture[] = "canShowPictureInPicture";
inline constexpr char kIsShowingPictureInPicture[] =
    "isShowingPictureInPicture";
inline constexpr char kCanLoop[] = "canLoop";

// Referrers and the URLs of records.
inline constexpr char kUrl[] = "url";
inline constexpr char kPolicy[] = "policy";

}  // namespace vornelle::keys

#endif  // VORNELLE_COMMON_CONVERTERS_CONVERTER_KEYS_H_

// Context-menu parameters to script: the whole record in its key order, the
// flag objects, the paste rule and the lazy frame.
#include "browser/converters/context_menu_converters.h"

#include <memory>
#include <string>

#include "browser/converters/test/frame_only_script_bridge.h"
#include "browser/converters/web_contents_script_bridge.h"
#include "common/test/node_test_environment.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/os/clipboard.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::ContextMenuParams;

// Checks the context-menu converters from the script side: each result is stored as a global and
// read back with a small script, so names, order and enumerability are tested as script meets
// them. The fixture registers a bridge for frame objects and resets the shared clipboard before
// and after each test, because the paste rule depends on it. TrueKeys reduces a flag object to a
// string, which lets the flag tests compare against plain tables.
class ContextMenuConvertersTest : public test::NodeTest {
 protected:
  void SetUp() override {
    // The base fixture comes up first here and goes down last in TearDown, so the bridge is
    // registered only while the script environment exists.
    NodeTest::SetUp();
    SetWebContentsScriptBridge(&bridge_);
    engine::Clipboard::Get()->ResetForTesting();
  }
  void TearDown() override {
    // The registration holds the address of a member, so it must be dropped before the fixture is
    // destroyed.
    SetWebContentsScriptBridge(nullptr);
    engine::Clipboard::Get()->ResetForTesting();
    NodeTest::TearDown();
  }

  // The names of the keys of `value` that are true, in order.
  std::string TrueKeys(v8::Local<v8::Value> value) {
    node_env().SetGlobal("flags", value);
    // The strict comparison also checks the type: a key holding 1 instead of true would be missing
    // from the result. No true key gives an empty string.
    return RunToString(
        "Object.keys(flags).filter((k) => flags[k] === true).join()");
  }

  test::FrameOnlyScriptBridge bridge_;
};

// Comparing the whole JSON text pins names, order and nesting at once. src_url is left unset to
// show that an empty URL still gets its key.
TEST_F(ContextMenuConvertersTest, WholeRecordInKeyOrder) {
  // The frame is resolved only when script reads it, so this object has to live until the reads
  // below are done. Its second argument, 21, is what script later gets as frame.routing.
  auto frame = std::make_unique<engine::RenderFrameHost>(3, 21, nullptr);
  ContextMenuParams params;
  params.frame_host = frame.get();
  params.x = -4;
  params.y = 12;
  params.link_url = engine::CanonicalUrl("HTTPS://Link.test/a");
  params.link_text = u"l\u00e9";
  params.page_url = engine::CanonicalUrl("https://page.test/");
  // Text that is not a URL comes through unchanged instead of becoming empty.
  params.frame_url = engine::CanonicalUrl("not a url");
  params.media_type = engine::ContextMenuMediaType::kImage;
  params.has_image_contents = true;
  params.is_editable = true;
  // One bit is set in each flag word, so exactly one key of each nested object is expected to be
  // true.
  params.edit_flags = engine::kContextMenuCanCopy;
  params.media_flags = engine::kContextMenuMediaPaused;
  params.selection_text = u"sel";
  params.title_text = u"t";
  params.alt_text = u"a";
  params.suggested_filename = u"f.png";
  params.misspelled_word = u"wrod";
  params.selection_rect = engine::Rect(1, 2, 3, 4);
  params.dictionary_suggestions = {u"word", u"world"};
  params.spellcheck_enabled = true;
  params.frame_charset = "UTF-8";
  params.referrer_policy = engine::ReferrerPolicy::kNever;
  params.form_control_type = engine::FormControlType::kInputText;
  params.source_type = engine::MenuSourceType::kKeyboard;
  node_env().SetGlobal("params",
                       ContextMenuParamsToScriptValue(isolate(), params));
  // The expected text has no "frame" key, which is the check that the property is not enumerable.
  EXPECT_EQ(
      RunToString("JSON.stringify(params)"),
      R"({"x":-4,"y":12,"linkURL":"https://link.test/a","linkText":"lé",)"
      R"("pageURL":"https://page.test/","frameURL":"not a url","srcURL":"",)"
      R"("mediaType":"image","mediaFlags":{"inError":false,"isPaused":true,)"
      R"("isMuted":false,"canSave":false,"hasAudio":false,"isLooping":false,)"
      R"("isControlsVisible":false,"canToggleControls":false,)"
      R"("canPrint":false,"canRotate":false,"canShowPictureInPicture":false,)"
      R"("isShowingPictureInPicture":false,"canLoop":false},)"
      R"("hasImageContents":true,"isEditable":true,"editFlags":{)"
      R"("canUndo":false,"canRedo":false,"canCut":false,"canCopy":true,)"
      R"("canPaste":false,"canDelete":false,"canSelectAll":false,)"
      R"("canEditRichly":false},"selectionText":"sel","titleText":"t",)"
      R"("altText":"a","suggestedFilename":"f.png","misspelledWord":"wrod",)"
      R"("selectionRect":{"x":1,"y":2,"width":3,"height":4},)"
      R"("dictionarySuggestions":["word","world"],"spellcheckEnabled":true,)"
      R"("frameCharset":"UTF-8","referrerPolicy":"no-referrer",)"
      R"("formControlType":"input-text","menuSourceType":"keyboard"})");
  // The frame is there but not enumerable, and is the same object each time.
  EXPECT_EQ(
      RunToString("params.frame === params.frame && params.frame.routing"),
      "21");

  // An empty record: every field has a value; no form control gives "none";
  // no frame gives null.
  node_env().SetGlobal(
      "params", ContextMenuParamsToScriptValue(isolate(), ContextMenuParams()));
  // String is mapped over the values first because join alone would turn null into an empty
  // string. The empty second item is the link URL.
  EXPECT_EQ(RunToString("[params.frame, params.linkURL, params.mediaType, "
                        "params.dictionarySuggestions.length, "
                        "params.formControlType, params.menuSourceType, "
                        "params.referrerPolicy].map(String).join()"),
            "null,,none,0,none,none,strict-origin-when-cross-origin");
  // Tells a real null from the string "null", which the joined text above cannot do.
  EXPECT_EQ(RunToString("params.frame === null"), "true");
}

// The last two rows set the native flag on other media types, where it must be ignored.
TEST_F(ContextMenuConvertersTest, ImageContentsOnlyForImages) {
  struct Case {
    engine::ContextMenuMediaType type;
    bool has_image_contents;
    const char* expected;
  } cases[] = {
      {engine::ContextMenuMediaType::kImage, true, "true"},
      {engine::ContextMenuMediaType::kImage, false, "false"},
      {engine::ContextMenuMediaType::kVideo, true, "false"},
      {engine::ContextMenuMediaType::kCanvas, true, "false"},
  };
  for (const Case& c : cases) {
    ContextMenuParams params;
    params.media_type = c.type;
    params.has_image_contents = c.has_image_contents;
    node_env().SetGlobal("params",
                         ContextMenuParamsToScriptValue(isolate(), params));
    EXPECT_EQ(RunToString("params.hasImageContents"), c.expected);
  }
}

TEST_F(ContextMenuConvertersTest, EditFlagsAndThePasteRule) {
  // The first two rows differ only in the clipboard. 0x1FF sets the nine lowest bits, which cover
  // all eight keys. With -1 every bit is set, yet the empty clipboard still holds canPaste back.
  struct Case {
    int32_t flags;
    bool clipboard_has_text;
    const char* true_keys;
  } cases[] = {
      {engine::kContextMenuCanPaste, false, ""},
      {engine::kContextMenuCanPaste, true, "canPaste"},
      {engine::kContextMenuCanCopy, true, "canCopy"},
      // The translate bit has no key.
      {engine::kContextMenuCanTranslate, true, ""},
      {0x1FF, true,
       "canUndo,canRedo,canCut,canCopy,canPaste,canDelete,canSelectAll,"
       "canEditRichly"},
      {0x1FF & ~engine::kContextMenuCanPaste, true,
       "canUndo,canRedo,canCut,canCopy,canDelete,canSelectAll,canEditRichly"},
      {-1, false,
       "canUndo,canRedo,canCut,canCopy,canDelete,canSelectAll,canEditRichly"},
  };
  engine::Clipboard* clipboard = engine::Clipboard::Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The clipboard outlives each round, so text from an earlier row would otherwise make canPaste
    // true in a row that expects an empty one.
    clipboard->Clear(engine::ClipboardBuffer::kCopyPaste);
    // What is selected does not count.
    engine::ClipboardWriter(engine::ClipboardBuffer::kSelection)
        .WriteText(u"selected");
    if (c.clipboard_has_text) {
      engine::ClipboardWriter(engine::ClipboardBuffer::kCopyPaste)
          .WriteText(u"text");
    }
    EXPECT_EQ(TrueKeys(EditFlagsToScriptValue(isolate(), c.flags)),
              c.true_keys);
  }
}

TEST_F(ContextMenuConvertersTest, EachMediaFlagBitHasItsKey) {
  // The index is the bit number, so this order follows the bits and differs from the key order in
  // the converted object.
  const char* keys_by_bit[] = {
      "inError",
      "isPaused",
      "isMuted",
      "isLooping",
      "canSave",
      "hasAudio",
      "canToggleControls",
      "isControlsVisible",
      "canPrint",
      "canRotate",
      "canShowPictureInPicture",
      "isShowingPictureInPicture",
      "canLoop",
  };
  // The bound must match the array length. Setting one bit at a time shows up a swapped pair: 1 <<
  // 6 must give canToggleControls alone, and 1 << 7 isControlsVisible alone.
  for (int bit = 0; bit < 13; ++bit) {
    SCOPED_TRACE(bit);
    EXPECT_EQ(TrueKeys(MediaFlagsToScriptValue(isolate(), 1 << bit)),
              keys_by_bit[bit]);
  }
  // 0x1FFF is the thirteen low bits, so its complement sets only bits above the table, and none of
  // them may produce a key.
  EXPECT_EQ(TrueKeys(MediaFlagsToScriptValue(isolate(), ~0x1FFF)), "");
}

}  // namespace
}  // namespace vornelle

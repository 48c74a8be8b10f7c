// Input reaching pages in real renderer processes: the browser's order for
// keys (embedder pre-handling, key-press callbacks, observers, the page,
// then the embedder for what the page left), trusted DOM events at the
// focused element in their order, typing and Tab in the page, context menus
// reported with what they are for, user activation, and acks checked so
// that a renderer forging them ends alone.
#include "engine/content/browser/render_widget_host.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/common/context_menu_params.h"
#include "engine/content/common/event_flags.h"
#include "engine/content/common/keyboard_code.h"
#include "engine/content/common/us_keyboard_layout.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/page_files_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A key event as a US keyboard makes it (its text for the character form).
NativeKeyboardEvent Key(int type, KeyboardCode code, int modifiers = 0) {
  NativeKeyboardEvent event;
  event.type = type;
  event.modifiers = modifiers;
  event.windows_key_code = int(code);
  const DomCode dom_code = UsLayoutKeyboardCodeToDomCode(code);
  event.dom_code = uint32_t(dom_code);
  DomKey key;
  if (UsLayoutDomCodeToDomKey(dom_code, ModifiersToEventFlags(modifiers),
                              &key)) {
    event.dom_key = key.value();
  }
  if (type == InputEvent::kChar) {
    if (key.IsCharacter())
      event.text[0] = char16_t(key.ToCharacter());
    else if (code == KeyboardCode::kTab)
      event.text[0] = u'\t';
    else if (code == KeyboardCode::kBackspace)
      event.text[0] = u'\b';
    else if (code == KeyboardCode::kReturn)
      event.text[0] = u'\r';
  }
  return event;
}

// Presses and releases `code` as the system would report it: key down,
// its character, key up. Returns how many events went to the renderer.
int Press(RenderWidgetHost* widget, KeyboardCode code, int modifiers = 0) {
  int sent = 0;
  for (int type : {int(InputEvent::kRawKeyDown), int(InputEvent::kChar),
                   int(InputEvent::kKeyUp)}) {
    NativeKeyboardEvent event = Key(type, code, modifiers);
    if (type == InputEvent::kChar && !event.text[0])
      continue;  // a key that types nothing (an arrow)
    if (widget->ForwardKeyboardEvent(event))
      ++sent;
  }
  return sent;
}

MouseEvent Mouse(int type, int button, int click_count = 1) {
  MouseEvent event;
  event.type = type;
  event.button = button;
  event.click_count = click_count;
  event.position_x = 12;
  event.position_y = 34;
  return event;
}

// Logs what the widget and the embedder hooks hear, as lines:
// "pre <key code>", "callback <key code>", "observed <type>",
// "ack <type> <state>", "handled <type> <key code>", and
// "menu <link> text=<link text> editable=<0|1> selection=<text> at=<x>,<y>".
class InputLog : public RenderWidgetHost::InputEventObserver,
                 public WebContentsEmbedderHooks {
 public:
  std::vector<std::string> lines;
  std::vector<InputEventAckState> acks;
  // Key codes the embedder's pre-handling consumes.
  std::vector<int> pre_consumed;

  // Waits until `count` acks came in all; false at the deadline.
  [[nodiscard]] bool WaitForAcks(size_t count) {
    while (acks.size() < count) {
      RunLoop loop;
      wake_ = loop.QuitClosure();
      bool woke = test::WaitFor(loop);
      wake_.Reset();
      if (!woke)
        return false;
    }
    return true;
  }

  void OnInputEvent(const InputEvent& event) override {
    lines.push_back("observed " + std::to_string(event.type));
  }
  void OnInputEventAck(const InputEvent& event,
                       InputEventAckState state) override {
    lines.push_back("ack " + std::to_string(event.type) + " " +
                    std::to_string(int(state)));
    acks.push_back(state);
    if (wake_)
      wake_.Run();
  }
  bool PreHandleKeyboardEvent(WebContents* source,
                              const NativeKeyboardEvent& event) override {
    lines.push_back("pre " + std::to_string(event.windows_key_code));
    for (int code : pre_consumed) {
      if (code == event.windows_key_code)
        return true;
    }
    return false;
  }
  bool HandleKeyboardEvent(WebContents* source,
                           const NativeKeyboardEvent& event) override {
    lines.push_back("handled " + std::to_string(event.type) + " " +
                    std::to_string(event.windows_key_code));
    return true;
  }
  bool HandleContextMenu(RenderFrameHost* frame,
                         const ContextMenuParams& params) override {
    lines.push_back("menu " + params.link_url.spec() +
                    " text=" + UTF16ToUTF8(params.link_text) +
                    " editable=" + (params.is_editable ? "1" : "0") +
                    " selection=" + UTF16ToUTF8(params.selection_text) +
                    " at=" + std::to_string(params.x) + "," +
                    std::to_string(params.y));
    return true;
  }

 private:
  RepeatingClosure wake_;
};

class RenderWidgetHostTest : public test::PageFilesTest {
 protected:
  // A contents showing `html` (loaded), with `log_` as its hooks and on
  // its widget.
  std::unique_ptr<WebContents> Load(const std::string& html,
                                    const std::string& fragment = "") {
    std::unique_ptr<WebContents> contents =
        WebContents::Create(WebContents::CreateParams());
    contents->SetEmbedderHooks(&log_);
    recorder_ = std::make_unique<WebContentsRecorder>(contents.get());
    url_ = WriteFixture("page.html", html);
    EXPECT_TRUE(contents->LoadUrl(CanonicalUrl(url_ + fragment)));
    EXPECT_TRUE(recorder_->WaitForLoadStop());
    EXPECT_TRUE(recorder_->Has("load "));
    RenderWidgetHost* widget = contents->GetRenderWidgetHost();
    EXPECT_TRUE(widget);
    if (widget)
      widget->AddInputEventObserver(&log_);
    return contents;
  }

  std::vector<std::string> Console() const { return recorder_->ConsoleTexts(); }

  test::BrowserTestEnvironment environment_;
  InputLog log_;
  std::unique_ptr<WebContentsRecorder> recorder_;
  std::string url_;
};

TEST_F(RenderWidgetHostTest, ClicksReachTheFocusedElementTrustedAndActivate) {
  std::unique_ptr<WebContents> contents = Load(R"(<input id=f>
<script>
for (const type of ['mousedown', 'mouseup', 'click', 'auxclick',
                    'dblclick', 'mousemove', 'wheel']) {
  document.addEventListener(type, e => console.log([e.type,
      e.target.id || e.target.tagName, e.isTrusted, e.button, e.detail,
      testHasUserActivation()].join(' ')));
}
// A script-made press is neither trusted nor an activation.
document.body.dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));
</script>)");
  RenderWidgetHost* widget = contents->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  // Before anything is focused, input goes to the body; a move is no
  // activation.
  ASSERT_TRUE(widget->ForwardMouseEvent(Mouse(InputEvent::kMouseMove, -1, 0)));
  // Tab focuses the field; then a click, a double click, a middle click.
  ASSERT_TRUE(widget->ForwardKeyboardEvent(
      Key(InputEvent::kRawKeyDown, KeyboardCode::kTab)));
  const MouseEvent kClicks[] = {
      Mouse(InputEvent::kMouseDown, MouseEvent::kLeftButton, 1),
      Mouse(InputEvent::kMouseUp, MouseEvent::kLeftButton, 1),
      Mouse(InputEvent::kMouseDown, MouseEvent::kLeftButton, 2),
      Mouse(InputEvent::kMouseUp, MouseEvent::kLeftButton, 2),
      Mouse(InputEvent::kMouseUp, MouseEvent::kMiddleButton, 1),
  };
  for (const MouseEvent& click : kClicks)
    ASSERT_TRUE(widget->ForwardMouseEvent(click));
  MouseWheelEvent wheel;
  wheel.type = InputEvent::kMouseWheel;
  wheel.delta_y = -120;
  ASSERT_TRUE(widget->ForwardWheelEvent(wheel));
  // Events of another kind than the method's are not sent.
  EXPECT_FALSE(widget->ForwardMouseEvent(Mouse(InputEvent::kMouseWheel, 0)));
  EXPECT_FALSE(widget->ForwardWheelEvent(MouseWheelEvent()));
  ASSERT_TRUE(log_.WaitForAcks(8));
  EXPECT_EQ(widget->GetPendingAckCount(), 0u);
  EXPECT_THAT(
      Console(),
      ElementsAre("mousedown BODY false 0 0 false",
                  "mousemove BODY true 0 0 false", "mousedown f true 0 1 true",
                  "mouseup f true 0 1 true", "click f true 0 1 true",
                  "mousedown f true 0 2 true", "mouseup f true 0 2 true",
                  "click f true 0 2 true", "dblclick f true 0 2 true",
                  "mouseup f true 1 1 true", "auxclick f true 1 1 true",
                  "wheel f true 0 0 true"));
}

TEST_F(RenderWidgetHostTest, ScriptMadeEventsGiveNoActivation) {
  std::unique_ptr<WebContents> contents = Load(R"(<p>text</p><script>
document.addEventListener('mousedown', e => console.log(
    e.type + ' ' + e.isTrusted + ' ' + testHasUserActivation()));
document.addEventListener('keydown', e => console.log(
    e.type + ' ' + e.isTrusted + ' ' + testHasUserActivation()));
document.body.dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));
document.body.dispatchEvent(new KeyboardEvent('keydown', {bubbles: true}));
</script>)");
  RenderWidgetHost* widget = contents->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  // Escape backs out of things: no activation either.
  ASSERT_TRUE(widget->ForwardKeyboardEvent(
      Key(InputEvent::kRawKeyDown, KeyboardCode::kEscape)));
  ASSERT_TRUE(widget->ForwardMouseEvent(
      Mouse(InputEvent::kMouseDown, MouseEvent::kLeftButton)));
  ASSERT_TRUE(log_.WaitForAcks(2));
  EXPECT_THAT(Console(),
              ElementsAre("mousedown false false", "keydown false false",
                          "keydown true false", "mousedown true true"));
}

TEST_F(RenderWidgetHostTest, TypingEditsTheFocusedField) {
  std::unique_ptr<WebContents> contents = Load(R"(<input id=f value=a>
<script>
const f = document.getElementById('f');
for (const type of ['keydown', 'keypress', 'beforeinput', 'input', 'keyup']) {
  f.addEventListener(type, e => console.log([e.type, e.key || e.inputType,
      e.data === undefined ? '' : e.data, f.value, f.selectionStart,
      e.isTrusted].join(' ')));
}
f.focus();
f.setSelectionRange(1, 1);
</script>)");
  RenderWidgetHost* widget = contents->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  int sent = Press(widget, LetterKeyboardCode('h' - 'a'));
  sent += Press(widget, LetterKeyboardCode('i' - 'a'), InputEvent::kShiftKey);
  sent += Press(widget, KeyboardCode::kLeft);
  sent += Press(widget, KeyboardCode::kBackspace);
  ASSERT_EQ(sent, 11);
  ASSERT_TRUE(log_.WaitForAcks(11));
  ASSERT_TRUE(widget->ImeCommitText(u"\u00e9"));
  ASSERT_TRUE(recorder_->WaitForLine("console 1 input insertText \u00e9"));
  // clang-format off
  EXPECT_THAT(Console(), ElementsAre(
      "keydown h  a 1 true",
      "keypress h  a 1 true",
      "beforeinput insertText h a 1 true",
      "input insertText h ah 2 true",
      "keyup h  ah 2 true",
      "keydown I  ah 2 true",
      "keypress I  ah 2 true",
      "beforeinput insertText I ah 2 true",
      "input insertText I ahI 3 true",
      "keyup I  ahI 3 true",
      "keydown ArrowLeft  ahI 3 true",
      "keyup ArrowLeft  ahI 2 true",
      "keydown Backspace  ahI 2 true",
      "beforeinput deleteContentBackward  ahI 2 true",
      "input deleteContentBackward  aI 1 true",
      "keyup Backspace  aI 1 true",
      "beforeinput insertText \u00e9 aI 1 true",
      "input insertText \u00e9 a\u00e9I 2 true"));
  // clang-format on
  // What the page typed or edited is consumed; the rest reached the
  // embedder (key downs of letters, every key up).
  EXPECT_THAT(
      log_.acks,
      ElementsAre(
          InputEventAckState::kNotConsumed, InputEventAckState::kConsumed,
          InputEventAckState::kNotConsumed, InputEventAckState::kNotConsumed,
          InputEventAckState::kConsumed, InputEventAckState::kNotConsumed,
          // ArrowLeft moved the caret; it makes no character.
          InputEventAckState::kConsumed, InputEventAckState::kNotConsumed,
          // Backspace edited; its character is not typed.
          InputEventAckState::kConsumed, InputEventAckState::kConsumed,
          InputEventAckState::kNotConsumed));
}

TEST_F(RenderWidgetHostTest, TabMovesFocusInSequentialOrder) {
  std::unique_ptr<WebContents> contents =
      Load(R"(<input id=a><div id=skip tabindex=-1></div>
<input id=b tabindex=1><a id=c href=next.html>c</a><p id=p>p</p>
<button id=d disabled>d</button><input id=e type=hidden>
<script>
for (const type of ['focus', 'blur', 'focusin', 'focusout']) {
  window.addEventListener(type, e => console.log([e.type, e.target.id,
      e.relatedTarget ? e.relatedTarget.id : 'none', e.isTrusted,
      document.activeElement.id || document.activeElement.tagName].join(' ')),
      true);
}
</script>)");
  RenderWidgetHost* widget = contents->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  int sent = 0;
  for (int i = 0; i < 4; ++i)
    sent += Press(widget, KeyboardCode::kTab);
  sent += Press(widget, KeyboardCode::kTab, InputEvent::kShiftKey);
  ASSERT_TRUE(log_.WaitForAcks(size_t(sent)));
  // clang-format off
  EXPECT_THAT(Console(), ElementsAre(
      // Positive tab indices first, then tree order; wrapping around.
      "focus b none true b",
      "focusin b none true b",
      "blur b a true BODY",
      "focusout b a true BODY",
      "focus a b true a",
      "focusin a b true a",
      "blur a c true BODY", "focusout a c true BODY",
      "focus c a true c", "focusin c a true c",
      "blur c b true BODY", "focusout c b true BODY",
      "focus b c true b", "focusin b c true b",
      // Shift+Tab goes back.
      "blur b c true BODY", "focusout b c true BODY",
      "focus c b true c", "focusin c b true c"));
  // clang-format on
  // Each Tab was the page's: no key down or character reached the embedder.
  for (const std::string& line : log_.lines)
    EXPECT_EQ(line.find("handled 7"), std::string::npos) << line;
}

TEST_F(RenderWidgetHostTest, ContextMenusAreReportedWithWhatTheyAreFor) {
  struct Case {
    const char* name;
    const char* page;
    // The menu line expected; "" for none.
    std::string menu;
  };
  const std::string dir = "file://" + temp_.GetPath().value() + "/";
  // clang-format off
  const Case kCases[] = {
      {"a link around the target",
       "<a href='next.html?q=1'><span id=t tabindex=0>go</span></a>"
       "<script>document.getElementById('t').focus()</script>",
       "menu " + dir + "next.html?q=1 text=go editable=0 selection= at=12,34"},
      {"a field's selection",
       "<input id=t value='hello world'><script>"
       "const t = document.getElementById('t');"
       "t.focus(); t.setSelectionRange(6, 11)</script>",
       "menu  text= editable=1 selection=world at=12,34"},
      {"a read-only field",
       "<input id=t readonly value=x><script>"
       "document.getElementById('t').focus()</script>",
       "menu  text= editable=0 selection= at=12,34"},
      {"prevented by the page",
       "<p>x</p><script>addEventListener('contextmenu',"
       " e => e.preventDefault())</script>",
       ""},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    log_.lines.clear();
    log_.acks.clear();
    std::unique_ptr<WebContents> contents = Load(c.page);
    RenderWidgetHost* widget = contents->GetRenderWidgetHost();
    ASSERT_TRUE(widget);
    ASSERT_TRUE(widget->ForwardMouseEvent(
        Mouse(InputEvent::kMouseDown, MouseEvent::kRightButton)));
    ASSERT_TRUE(widget->ForwardMouseEvent(
        Mouse(InputEvent::kMouseUp, MouseEvent::kRightButton)));
    // The menu request goes before the ack of the release.
    ASSERT_TRUE(log_.WaitForAcks(2));
    std::vector<std::string> menus;
    for (const std::string& line : log_.lines) {
      if (line.rfind("menu ", 0) == 0)
        menus.push_back(line);
    }
    if (c.menu.empty())
      EXPECT_THAT(menus, ElementsAre());
    else
      EXPECT_THAT(menus, ElementsAre(c.menu));
    // Asked for, or prevented: the release was the page's either way.
    EXPECT_EQ(log_.acks.back(), InputEventAckState::kConsumed);
    widget->RemoveInputEventObserver(&log_);
  }
}

TEST_F(RenderWidgetHostTest, PreventedKeyDownIsNotHandledAgain) {
  std::unique_ptr<WebContents> contents = Load(R"(<script>
addEventListener('keydown', e => {
  if (e.key === 'x') e.preventDefault();
  console.log('keydown ' + e.key);
});
addEventListener('keypress', e => console.log('keypress ' + e.key));
</script>)");
  RenderWidgetHost* widget = contents->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  ASSERT_EQ(Press(widget, LetterKeyboardCode('x' - 'a')), 3);
  ASSERT_EQ(Press(widget, LetterKeyboardCode('y' - 'a')), 3);
  ASSERT_TRUE(log_.WaitForAcks(6));
  // The prevented key down, and the character it would have made, are
  // consumed; nothing typed into no field leaves the rest unconsumed.
  EXPECT_THAT(log_.acks, ElementsAre(InputEventAckState::kConsumed,
                                     InputEventAckState::kConsumed,
                                     InputEventAckState::kNotConsumed,
                                     InputEventAckState::kNotConsumed,
                                     InputEventAckState::kNotConsumed,
                                     InputEventAckState::kNotConsumed));
  std::vector<std::string> handled;
  for (const std::string& line : log_.lines) {
    if (line.rfind("handled ", 0) == 0)
      handled.push_back(line);
  }
  EXPECT_THAT(handled, ElementsAre("handled 9 88", "handled 7 89",
                                   "handled 10 89", "handled 9 89"));
  EXPECT_THAT(Console(), ElementsAre("keydown x", "keydown y", "keypress y"));
}

TEST_F(RenderWidgetHostTest, KeysGoThroughTheBrowserInOrder) {
  std::unique_ptr<WebContents> contents = Load(
      "<script>addEventListener('keydown',"
      " e => console.log('keydown ' + e.key))</script>");
  RenderWidgetHost* widget = contents->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  log_.pre_consumed = {int(FunctionKeyboardCode(5))};
  std::vector<std::string> callback_log;
  RenderWidgetHost::KeyPressEventCallback callback = BindRepeating(
      [](std::vector<std::string>* log, const NativeKeyboardEvent& event) {
        log->push_back("callback " + std::to_string(event.windows_key_code));
        return event.windows_key_code == int(LetterKeyboardCode('q' - 'a'));
      },
      &callback_log);
  widget->AddKeyPressEventCallback(callback);

  // The embedder's pre-handling consumes F5: nothing else hears of it.
  EXPECT_TRUE(widget->ForwardKeyboardEvent(
      Key(InputEvent::kRawKeyDown, FunctionKeyboardCode(5))));
  // The callback consumes Q after the pre-handling let it through.
  EXPECT_TRUE(widget->ForwardKeyboardEvent(
      Key(InputEvent::kRawKeyDown, LetterKeyboardCode('q' - 'a'))));
  EXPECT_EQ(widget->GetPendingAckCount(), 0u);
  // A goes all the way; mouse input skips the embedder and the callbacks.
  EXPECT_TRUE(widget->ForwardKeyboardEvent(
      Key(InputEvent::kRawKeyDown, KeyboardCode::kA)));
  EXPECT_TRUE(widget->ForwardMouseEvent(Mouse(InputEvent::kMouseMove, -1, 0)));
  ASSERT_TRUE(log_.WaitForAcks(2));
  EXPECT_THAT(log_.lines,
              ElementsAre("pre 116", "pre 81", "pre 65", "observed 7",
                          "observed 2", "ack 7 1", "handled 7 65", "ack 2 1"));
  EXPECT_THAT(callback_log, ElementsAre("callback 81", "callback 65"));
  EXPECT_THAT(Console(), ElementsAre("keydown a"));

  // A removed callback is not asked again.
  widget->RemoveKeyPressEventCallback(callback);
  EXPECT_TRUE(widget->ForwardKeyboardEvent(
      Key(InputEvent::kRawKeyDown, LetterKeyboardCode('q' - 'a'))));
  ASSERT_TRUE(log_.WaitForAcks(3));
  EXPECT_THAT(callback_log, ElementsAre("callback 81", "callback 65"));
  EXPECT_THAT(Console(), ElementsAre("keydown a", "keydown q"));
}

TEST_F(RenderWidgetHostTest, ForgedAcksAndMenusEndOnlyThatRenderer) {
  std::unique_ptr<WebContents> honest = Load("<p>honest</p>");
  RenderWidgetHost* honest_widget = honest->GetRenderWidgetHost();
  ASSERT_TRUE(honest_widget);
  honest_widget->RemoveInputEventObserver(&log_);
  struct Case {
    const char* name;
    const char* page;
    const char* fragment;
    // Whether a key down is sent to set the forgery off.
    bool press;
    // A forgery the channel refuses (it does not decode) cuts the channel
    // after the messages already read, so the page's own ack of the key
    // may still land.
    bool own_ack_may_land = false;
  };
  // clang-format off
  const Case kCases[] = {
      {"an ack with no event sent",
       "<script>testForgeInputAck(1, 7, 0)</script>", "", false},
      {"an ack ahead of the oldest event",
       "<script>addEventListener('keydown',"
       " () => testForgeInputAck(2, 7, 0))</script>", "", true},
      {"an ack of another type",
       "<script>addEventListener('keydown',"
       " () => testForgeInputAck(1, 9, 1))</script>", "", true},
      {"an ack state out of range",
       "<script>addEventListener('keydown',"
       " () => testForgeInputAck(1, 7, 3))</script>", "", true, true},
      {"a menu with an invalid link", "<p>x</p>",
       "#forge-context-menu-invalid-link", false},
      {"a menu of another document", "<p>x</p>",
       "#forge-context-menu-of-another-navigation", false},
  };
  // clang-format on
  const std::string killed =
      std::to_string(int(TerminationStatus::kKilledByHost));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    log_.lines.clear();
    log_.acks.clear();
    std::unique_ptr<WebContents> contents =
        WebContents::Create(WebContents::CreateParams());
    contents->SetEmbedderHooks(&log_);
    WebContentsRecorder recorder(contents.get());
    ASSERT_TRUE(contents->LoadUrl(
        CanonicalUrl(WriteFixture("forger.html", c.page) + c.fragment)));
    if (c.press) {
      ASSERT_TRUE(recorder.WaitForLoadStop());
      RenderWidgetHost* widget = contents->GetRenderWidgetHost();
      ASSERT_TRUE(widget);
      ASSERT_TRUE(widget->ForwardKeyboardEvent(
          Key(InputEvent::kRawKeyDown, KeyboardCode::kA)));
    }
    ASSERT_TRUE(recorder.WaitForLine("gone "));
    EXPECT_TRUE(recorder.Has("gone " + killed));
    EXPECT_TRUE(contents->IsCrashed());
    // Nothing of the forgery reached the embedder.
    for (const std::string& line : log_.lines) {
      EXPECT_EQ(line.rfind("menu ", 0), std::string::npos) << line;
      if (!c.own_ack_may_land) {
        EXPECT_EQ(line.rfind("handled ", 0), std::string::npos) << line;
      }
    }
  }
  EXPECT_FALSE(honest->IsCrashed());
  ASSERT_TRUE(honest->GetRenderProcessHost());
  EXPECT_TRUE(honest->GetRenderProcessHost()->IsAlive());
  // The honest page still takes input.
  log_.acks.clear();
  honest_widget->AddInputEventObserver(&log_);
  ASSERT_TRUE(honest_widget->ForwardMouseEvent(
      Mouse(InputEvent::kMouseDown, MouseEvent::kLeftButton)));
  ASSERT_TRUE(log_.WaitForAcks(1));
}

}  // namespace
}  // namespace engine

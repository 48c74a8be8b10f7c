// The native side of script menus: the model's questions answered by the
// wrapper's methods (by truthiness, accelerators parsed, nothing callable
// counting as no), command runs with their modifier keys, the showing and
// closing events with the pin they hold, texts kept per command, and the
// members' argument and index errors.
#include "browser/api/js_menu.h"

#include <string>

#include "common/event_emitter.h"
#include "common/test/node_test_environment.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/common/event_flags.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Each test gets a fresh menu made by the module's own initialiser, with script stubs on the Menu
// prototype in place of the script library's methods. The stubs look up their answer by method
// name and command id and log the call, so a test can check both what the native side returned and
// what it asked. Tests drive the menu from both ends: script members such as isVisibleAt(), and
// the native model that Menu() leads to. Most clear the log just before the step they check,
// because making the menu already logs an entry.
class JsMenuTest : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    v8::HandleScope scope(isolate());
    // The emitter prototype is registered before the module is initialised; the first test then
    // checks that a menu is an EventEmitter.
    SetEventEmitterPrototype(
        isolate(), Run("require('events').prototype").As<v8::Object>());
    v8::Local<v8::Object> exports = v8::Object::New(isolate());
    InitializeMenuModule(exports, v8::Undefined(isolate()), context(), nullptr);
    // Script reaches the module through this global. The stubs below go on the prototype before
    // createMenu() runs, since creation calls `_init` at once.
    node_env().SetGlobal("binding", exports);
    // The delegate methods answer from `answers[method][id]`; every call is
    // logged. A menu made by binding.createMenu() has run `_init`.
    Run(R"js(
      const EventEmitter = require('events');
      globalThis.log = [];
      globalThis.answers = {};
      const proto = binding.Menu.prototype;
      proto._init = function () { EventEmitter.call(this); log.push('init'); };
      for (const name of ['_isCommandChecked', '_isCommandEnabled',
                          '_isCommandVisible', '_shouldRegisterAccelerator',
                          '_worksWhenHidden', '_getAcceleratorForCommand']) {
        proto[name] = function (id, flag) {
          log.push(`${name} ${id}${flag === undefined ? '' : ' ' + flag}`);
          const answer = (answers[name] || {})[id];
          if (answer === 'throw')
            throw new Error('delegate failed');
          return answer;
        };
      }
      proto._executeCommand = function (event, id) {
        log.push(`run ${id} ${JSON.stringify(event)}`);
      };
      globalThis.uncaught = [];
      process.on('uncaughtException', (error) => uncaught.push(error.message));
      globalThis.menu = binding.createMenu();
    )js");
  }

  // Drops the global reference to the menu and the process listener, then runs the tasks still
  // queued while the script environment exists; the base class takes it down last.
  void TearDown() override {
    Run("delete globalThis.menu; "
        "process.removeAllListeners('uncaughtException');");
    task_environment_.RunUntilIdle();
    test::NodeTest::TearDown();
  }

  // Looks the global up anew on each call. The pointer does not keep the object alive: the global
  // `menu` does, through the wrapper.
  JsMenu* Menu() {
    v8::HandleScope scope(isolate());
    return JsMenu::FromScriptValue(isolate(), Run("menu"));
  }

  // A member of the derived class, so it is built after the NodeTest base and destroyed before it,
  // yet it covers both SetUp() and TearDown().
  engine::test::TaskEnvironment task_environment_;
};

TEST_F(JsMenuTest, DelegateAnswersAreTheTruthinessOfWhatScriptReturns) {
  EXPECT_EQ(RunToString("log.join()"), "init");
  EXPECT_EQ(RunToString("menu instanceof EventEmitter"), "true");
  // One check item per answer; the answer is what _isCommandChecked gives.
  // clang-format off
  const struct {
    // Script source pasted as it stands into an assignment: "'yes'" becomes a string and "({})" an
    // object.
    const char* answer;
    // The text of the boolean that isItemCheckedAt() returns.
    const char* checked;
  } kCases[] = {
      {"'yes'", "true"}, {"1", "true"}, {"({})", "true"}, {"true", "true"},
      {"undefined", "false"}, {"null", "false"}, {"0", "false"},
      {"''", "false"}, {"false", "false"}, {"'throw'", "false"},
  };
  // clang-format on
  Run("answers._isCommandChecked = {};");
  // The ten cases take ids 100 to 109 and are appended in order, so the item at index i has id 100
  // + i. The checks after the loop rely on this.
  int id = 100;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.answer);
    // The item goes in before its answer exists, so a "true" below shows that the state is asked
    // for at the time of the question, not stored at insertion.
    Run("menu.insertCheckItem(menu.getItemCount(), " + std::to_string(id) +
        ", 'x'); answers._isCommandChecked[" + std::to_string(id) +
        "] = " + c.answer + ";");
    EXPECT_EQ(RunToString("menu.isItemCheckedAt(menu.getItemCount() - 1)"),
              c.checked);
    ++id;
  }
  // The throwing case gave false to its caller, and its error came out once as an uncaught
  // exception instead of leaving isItemCheckedAt().
  EXPECT_EQ(RunToString("uncaught.join()"), "delegate failed");
  // No method at all counts as no, too.
  Run("delete binding.Menu.prototype._isCommandEnabled;");
  EXPECT_EQ(RunToString("menu.isEnabledAt(0)"), "false");
  Run("answers._worksWhenHidden = {100: 'on'};");
  // Index 0 is id 100, whose answer 'on' is truthy; index 1 is id 101, which has no entry, so the
  // stub returns undefined.
  EXPECT_EQ(RunToString("menu.worksWhenHiddenAt(0) + ' ' + "
                        "menu.worksWhenHiddenAt(1)"),
            "true false");
}

// The separator at index 1 has no script id, so the items at indexes 0, 2 and 3 carry ids 1, 2 and
// 3. The log shows ids while the calls use indexes.
TEST_F(JsMenuTest, VisibilityOfSeparatorsAndAcceleratorTexts) {
  Run(R"js(
    menu.insertItem(0, 1, 'Save');
    menu.insertSeparator(1);
    menu.insertItem(2, 2, 'Number');
    menu.insertItem(3, 3, 'Bad text');
    answers._isCommandVisible = {1: true, 2: true};
    answers._getAcceleratorForCommand = {1: 'Ctrl+Shift+S', 2: 7, 3: 'Ctrl+'};
    log.length = 0;
  )js");
  // A separator is visible without asking the script.
  EXPECT_EQ(RunToString("[0, 1, 3].map((i) => menu.isVisibleAt(i)).join()"),
            "true,true,false");
  // Three indexes but two calls: nothing was asked for index 1. Id 3 was asked and had no answer,
  // hence the false above.
  EXPECT_EQ(RunToString("log.join()"),
            "_isCommandVisible 1,_isCommandVisible 3");
  // Only a string the parser accepts gives an accelerator; the runtime
  // asks with the default flag.
  Run("log.length = 0;");
  // Id 2 answers with a number and id 3 with a text that names no key. JSON.stringify keeps their
  // empty results visible in the joined string.
  EXPECT_EQ(RunToString("[0, 2, 3].map((i) => "
                        "JSON.stringify(menu.getAcceleratorTextAt(i))).join()"),
            "\"Ctrl+Shift+S\",\"\",\"\"");
  EXPECT_EQ(RunToString("log.join()"),
            "_getAcceleratorForCommand 1 true,_getAcceleratorForCommand 2 "
            "true,_getAcceleratorForCommand 3 true");
  // The engine's own question asks without it.
  engine::Accelerator accelerator;
  EXPECT_TRUE(Menu()->GetAcceleratorForCommandId(1, &accelerator));
  // pop() takes just the newest entry, so the three calls logged earlier do not matter here.
  EXPECT_EQ(RunToString("log.pop()"), "_getAcceleratorForCommand 1 false");
}

TEST_F(JsMenuTest, CommandsAndTheShowingAndClosingEvents) {
  Run(R"js(
    menu.insertItem(0, 7, 'Go');
    for (const name of ['menu-will-show', 'menu-will-close'])
      menu.on(name, (event) => log.push(`${name} ${typeof event.preventDefault}`));
    log.length = 0;
  )js");
  JsMenu* menu = Menu();
  // Stops the test here, since everything below dereferences the pointer.
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->is_pinned());
  menu->model()->MenuWillShow();
  // A second showing without a closing between them: it emits its event again and leaves the menu
  // pinned.
  menu->model()->MenuWillShow();
  EXPECT_TRUE(menu->is_pinned());
  menu->model()->ActivatedAt(
      0, engine::kEventFlagShiftDown | engine::kEventFlagAltDown);
  menu->model()->MenuWillClose();
  // One closing releases the pin after two showings, so the pin is a state and not a count.
  EXPECT_FALSE(menu->is_pinned());
  // The two flags passed to ActivatedAt() come out as true and the other two modifiers as false.
  // "function" shows that each event object carries preventDefault.
  EXPECT_EQ(RunToString("log.join('; ')"),
            "menu-will-show function; menu-will-show function; run 7 "
            "{\"shiftKey\":true,\"ctrlKey\":false,\"altKey\":true,"
            "\"metaKey\":false}; menu-will-close function");
}

TEST_F(JsMenuTest, TextsSubmenusAndCommandIds) {
  Run(R"js(
    menu.insertItem(0, 5, 'Five');
    menu.setSublabel(0, 'sub');
    menu.setToolTip(0, 'tip');
    menu.setRole(0, 'role');
    globalThis.inner = binding.createMenu();
    menu.insertSubmenu(1, 6, 'More', inner);
  )js");
  // Id 6 sits at index 1, and id 42, which no item has, gives -1.
  EXPECT_EQ(RunToString("[menu.getSublabelAt(0), menu.getToolTipAt(0), "
                        "menu.getLabelAt(1), menu.getCommandIdAt(1), "
                        "menu.getIndexOfCommandId(6), "
                        "menu.getIndexOfCommandId(42)].join()"),
            "sub,tip,More,6,1,-1");
  // The handles that Run() returns to this body need an open scope.
  v8::HandleScope scope(isolate());
  JsMenu* inner = JsMenu::FromScriptValue(isolate(), Run("inner"));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->parent(), Menu());
  // The parent's model points at the inner menu's own model, not at a copy.
  EXPECT_EQ(Menu()->model()->GetSubmenuModelAt(1), inner->model());
  // Clearing keeps the texts for a later item with the same id.
  Run("menu.clear(); menu.insertItem(0, 5, 'Again');");
  EXPECT_EQ(RunToString("menu.getItemCount() + ' ' + menu.getSublabelAt(0)"),
            "1 sub");
}

// Every call is made on a menu with one item. Insertion accepts an index equal to the count, so 2
// is the first one too high there, while reading already fails at 1.
TEST_F(JsMenuTest, ArgumentAndIndexErrorsChangeNothing) {
  Run("menu.insertItem(0, 1, 'one');");
  // clang-format off
  const struct {
    const char* call;
    // Null where just the error's type is checked, not its wording.
    const char* error;
  } kCases[] = {
      {"menu.insertItem(2, 2, 'x')",
       "RangeError: The index 2 is out of range: the menu has 1 items"},
      {"menu.insertItem(-1, 2, 'x')",
       "RangeError: The index -1 is out of range: the menu has 1 items"},
      {"menu.getLabelAt(1)",
       "RangeError: The index 1 is out of range: the menu has 1 items"},
      {"menu.setSublabel(5, 'x')",
       "RangeError: The index 5 is out of range: the menu has 1 items"},
      {"menu.insertItem('0', 2, 'x')",
       "TypeError: Cannot convert the argument at index 0 (a string)."},
      {"menu.insertItem(0, 2)",
       "TypeError: Not enough arguments."},
      {"menu.insertRadioItem(0, 2, 'x', 'group')",
       "TypeError: Cannot convert the argument at index 3 (a string)."},
      {"menu.insertSubmenu(0, 2, 'x', {})",
       "TypeError: The fourth argument (submenu) must be a Menu"},
      {"menu.setIcon(0, 5)",
       "TypeError: The second argument (image) must be a NativeImage, a path "
       "or null"},
      {"menu.popup({}, -1, -1, -1, 'mouse', () => {})",
       "TypeError: The first argument (window) must be a live Window"},
      {"menu.getItemCount.call({})", nullptr},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.call);
    const std::string error = RunExpectingException(c.call);
    if (c.error)
      EXPECT_EQ(error, c.error);
    else
      EXPECT_EQ(error.rfind("TypeError: ", 0), 0u);
  }
  // Number plus string joins to "1one", so one comparison covers both the count and the untouched
  // label.
  EXPECT_EQ(RunToString("menu.getItemCount() + menu.getLabelAt(0)"), "1one");
  // An empty image leaves the item without one.
  Run("menu.setIcon(0, null);");
  EXPECT_EQ(Menu()->model()->GetIconAt(0), nullptr);
}

}  // namespace
}  // namespace vornelle

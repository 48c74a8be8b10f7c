// Script views seen from both sides: the child list against the engine
// tree (moves, reorders, the refused cycles, lifetimes across collections),
// rounded corners and backgrounds, flex layouts from options, script
// layouts and what is dropped from their answers, image views, and a
// window's content view.
#include "browser/api/js_view.h"

#include <memory>
#include <string>
#include <vector>

#include "browser/api/js_image_view.h"
#include "browser/api/js_window.h"
#include "browser/api/script_layout_manager.h"
#include "browser/app_lifecycle.h"
#include "browser/ui/shell_window_views.h"
#include "browser/ui/window_root_view.h"
#include "common/event_emitter.h"
#include "common/native_image/native_image_module.h"
#include "common/test/node_test_environment.h"
#include "engine/base/test/task_environment.h"
#include "engine/os/os_window_table.h"
#include "engine/views/engine_screen.h"
#include "engine/views/flex_layout.h"
#include "engine/views/image_view.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/view.h"
#include "engine/views/view_tracker.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Runs script views and engine views in one process, so that a test can act through script and
// then read the engine tree directly. SetUp exposes the built-in modules as script globals, and
// the helpers turn a script expression into its JsView or engine view. Tests keep their views in
// script globals, because the raw pointers the helpers return keep nothing alive. Posted work such
// as a scheduled layout runs only when a test drains the task environment, so a check made before
// that sees the state the script left behind.
class JsViewTest : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    lifecycle_ = std::make_unique<AppLifecycle>();
    lifecycle_->NotifyLaunchWillFinish();
    lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
    // Every local handle made below, by Run() as well as here, needs an open handle scope; what
    // must outlast SetUp is stored on the script global object.
    v8::HandleScope scope(isolate());
    // The emitter prototype is handed over before the class modules are initialised; tests further
    // down call on() and once() on views.
    SetEventEmitterPrototype(
        isolate(), Run("require('events').prototype").As<v8::Object>());
    // Each row becomes a script global of that name, holding the exports its initialiser filled
    // in. The initialisers are called directly, with undefined as the module and null as the
    // private pointer, so a test reaches a further module by adding a row here.
    const std::pair<const char*,
                    void (*)(v8::Local<v8::Object>, v8::Local<v8::Value>,
                             v8::Local<v8::Context>, void*)>
        modules[] = {{"views", &InitializeViewModule},
                     {"images", &InitializeImageViewModule},
                     {"windows", &InitializeWindowModule},
                     {"imageModule", &NativeImageModuleInitialize}};
    for (const auto& [name, initialize] : modules) {
      v8::Local<v8::Object> exports = v8::Object::New(isolate());
      initialize(exports, v8::Undefined(isolate()), context(), nullptr);
      node_env().SetGlobal(name, exports);
    }
    Run(R"js(
      globalThis.view = () => views.createView();
      globalThis.imageView = () => images.createImageView();
      globalThis.nativeImage = imageModule.nativeImage;
    )js");
  }

  // Takes things down in the reverse order of SetUp. Windows are destroyed through script while
  // the script environment is still there, the tasks this posts are then run, and only after that
  // do the lifecycle object and the base environment go.
  void TearDown() override {
    Run("for (const win of windows.getAllWindows()) win.destroy();");
    task_environment_.RunUntilIdle();
    lifecycle_.reset();
    test::NodeTest::TearDown();
  }

  // The view object of the script expression `expression`.
  JsView* ViewOf(const std::string& expression) {
    // The scope ends with this call, so the returned pointer is not backed by any handle. It stays
    // good only while script, a parent's child list or a window still holds the wrapper.
    v8::HandleScope scope(isolate());
    return JsView::FromScriptValue(isolate(), Run(expression));
  }
  // Null covers two cases: the expression gives no live view object, or the object is there but
  // its engine view is gone. The expression is run as script on each call, so side effects in it
  // would repeat.
  engine::View* EngineViewOf(const std::string& expression) {
    JsView* view = ViewOf(expression);
    return view ? view->view() : nullptr;
  }

  // The names (global variables listed in `names`) of the engine children
  // of `parent`, and of its object's child list, as "a b c".
  std::string EngineChildren(const std::string& parent,
                             const std::vector<std::string>& names) {
    std::string out;
    // The parent must name a view whose engine view exists, since the result is used unchecked.
    // Each name is followed by a space, so three children read "c a b " and no children read as an
    // empty string.
    for (const engine::View* child : EngineViewOf(parent)->children())
      out += NameOf(child, names) + " ";
    return out;
  }
  // Reads the order kept by the script-facing object, where EngineChildren() reads the engine's
  // own tree. Comparing both with one expected string shows that the two have not drifted apart.
  std::string ListedChildren(const std::string& parent,
                             const std::vector<std::string>& names) {
    std::string out;
    for (const engine::View* child : ViewOf(parent)->GetChildViews())
      out += NameOf(child, names) + " ";
    return out;
  }
  std::string NameOf(const engine::View* view,
                     const std::vector<std::string>& names) {
    // Views are matched by address and the first matching name wins. A child that none of the
    // names stands for comes out as "?", so an unexpected view makes the comparison fail instead
    // of being passed over.
    for (const std::string& name : names) {
      if (EngineViewOf(name) == view)
        return name;
    }
    return "?";
  }

  // Members are destroyed in reverse order, so the task environment, declared first, outlasts the
  // window table, the screen and the toolkit state.
  engine::test::TaskEnvironment task_environment_;
  engine::OsWindowTable table_;
  engine::EngineScreen screen_;
  engine::ToolkitState toolkit_state_;
  std::unique_ptr<AppLifecycle> lifecycle_;
};

// The view d is created but never added, which gives the removal of a non-child something real to
// work on. Position 0 puts c in front of a and b, hence the starting order c, a, b.
TEST_F(JsViewTest, ChildListAndEngineTreeAgree) {
  const std::vector<std::string> names = {"p", "q", "a", "b", "c", "d"};
  Run(R"js(
    for (const name of ['p', 'q', 'a', 'b', 'c', 'd'])
      globalThis[name] = view();
    p.addChildView(a);
    p.addChildView(b);
    p.addChildView(c, 0);
  )js");
  EXPECT_EQ(ListedChildren("p", names), "c a b ");
  EXPECT_EQ(EngineChildren("p", names), "c a b ");

  // [step, the list and engine order of p after it]
  const std::pair<const char*, const char*> steps[] = {
      {"p.addChildView(c, 99)", "a b c "},   // a reorder, appended
      {"p.addChildView(b, 0)", "b a c "},    // a reorder to the front
      {"p.addChildView(a, -1)", "b c a "},   // no position: to the end
      {"p.addChildView(c, 'x')", "b a c "},  // no position: to the end
      {"q.addChildView(a)", "b c "},         // moved to another parent
      {"p.removeChildView(d)", "b c "},      // not a child: nothing
      {"p.removeChildView(b)", "c "},       {"p.addChildView(b, 1.7)", "c b "},
  };
  // The steps build on each other and cannot be reordered. For instance, c stands in the middle of
  // "b c a" when it is added with 'x' as its position, and moves to the end to give "b a c"; the
  // next step then takes a away to q, leaving "b c".
  for (const auto& [step, expected] : steps) {
    SCOPED_TRACE(step);
    Run(step);
    EXPECT_EQ(ListedChildren("p", names), expected);
    EXPECT_EQ(EngineChildren("p", names), expected);
  }
  // Strict equality shows that children hands back the very wrapper that script added, not a fresh
  // object for the same engine view.
  EXPECT_EQ(RunToString("q.children.length === 1 && q.children[0] === a"),
            "true");
  EXPECT_EQ(RunToString("p.children.map((v) => v === c ? 'c' : 'b').join()"),
            "c,b");
}

TEST_F(JsViewTest, ACycleIsRefusedAndChangesNothing) {
  const std::vector<std::string> names = {"p", "a", "g"};
  Run(R"js(
    for (const name of ['p', 'a', 'g'])
      globalThis[name] = view();
    p.addChildView(a);
    a.addChildView(g);
  )js");
  // [call, the error]
  const std::pair<const char*, const char*> cases[] = {
      {"p.addChildView(p)",
       "Error: A view cannot be added as a child of itself"},
      {"a.addChildView(p)",
       "Error: A view cannot be added as a child of one of its own "
       "descendants"},
      {"g.addChildView(p, 0)",
       "Error: A view cannot be added as a child of one of its own "
       "descendants"},
      {"p.addChildView({})",
       "TypeError: The first argument (view) must be a View"},
      {"p.addChildView()",
       "TypeError: The first argument (view) must be a View"},
      {"p.removeChildView(null)",
       "TypeError: The first argument (view) must be a View"},
  };
  // Each refused call has to leave the chain p, a, g as it was, which is why the tree is checked
  // after every case and the cases do not depend on their order. Adding p to g covers an ancestor
  // two levels up, which a check of the direct parent alone would let through.
  for (const auto& [call, error] : cases) {
    SCOPED_TRACE(call);
    EXPECT_EQ(RunExpectingException(call), error);
    // p started without a parent, so a null parent here shows that it was not attached to a or g
    // before the error was thrown.
    EXPECT_EQ(EngineViewOf("p")->parent(), nullptr);
    EXPECT_EQ(EngineChildren("p", names), "a ");
    EXPECT_EQ(EngineChildren("a", names), "g ");
    EXPECT_EQ(ListedChildren("a", names), "g ");
  }
  // The argument a is a valid view, so the error can only come from the receiver, a plain object.
  EXPECT_EQ(RunExpectingException("p.addChildView.call({}, a)"),
            "TypeError: Illegal invocation: the receiver is not an instance "
            "of the class View");
}

TEST_F(JsViewTest, ChildrenLiveWhileListedAndGoWithTheirObjects) {
  // The child is created inside the call and gets no script name, so the list in p is the only
  // thing holding its wrapper.
  Run("globalThis.p = view(); p.addChildView(view());");
  // The tracker answers null once its view is deleted; a plain pointer would dangle and could not
  // be tested after the collection.
  engine::ViewTracker child(EngineViewOf("p")->children().front());
  node_env().CollectGarbage();
  ASSERT_NE(child.view(), nullptr);
  EXPECT_EQ(RunToString("p.children.length"), "1");
  EXPECT_EQ(child.view()->parent(), EngineViewOf("p"));

  // Removal drops the last strong hold on the child's wrapper. The next collection takes the
  // wrapper, and the engine view is deleted with the object that owns it.
  Run("p.removeChildView(p.children[0])");
  node_env().CollectGarbage();
  EXPECT_EQ(child.view(), nullptr);

  // A parent collected with its children lets them go; one still held by
  // script survives without a parent.
  Run("globalThis.kept = view(); { const parent = view(); "
      "parent.addChildView(kept); parent.addChildView(view()); }");
  // The parent was a block-scoped constant, so nothing reaches it any more, while kept is a
  // global. Its engine view must come loose from the dying parent without being deleted by it.
  node_env().CollectGarbage();
  ASSERT_NE(EngineViewOf("kept"), nullptr);
  EXPECT_EQ(EngineViewOf("kept")->parent(), nullptr);
  // A view object that has lost its engine view answers false here, so true also shows that kept
  // still has its own.
  EXPECT_EQ(RunToString("kept.getVisible()"), "true");
}

// The view gone is given a parent, a child and bounds other than zero before its engine view is
// deleted. The zeros read back later can therefore only come from the missing view, not from
// bounds that were never set.
TEST_F(JsViewTest, AViewWhoseEngineViewWentDoesNothing) {
  Run(R"js(
    globalThis.host = view();
    globalThis.gone = view();
    globalThis.other = view();
    gone.addChildView(view());
    host.addChildView(gone);
    host.addChildView(other);
    gone.setBounds({x: 1, y: 2, width: 3, height: 4});
  )js");
  // The engine deletes the view behind the object's back (as it may for
  // views it owns itself).
  delete EngineViewOf("gone");
  // Only the engine view is null now. The script object is still alive, and the checks below go on
  // using it through ViewOf().
  EXPECT_EQ(EngineViewOf("gone"), nullptr);
  // The host had two entries; deleting the engine view also took its entry out of the host's list,
  // leaving other.
  EXPECT_EQ(RunToString("host.children.length"), "1");
  // Members do nothing and queries answer zeros and false; the object's
  // own list still reads back.
  EXPECT_EQ(RunToString("JSON.stringify([gone.getBounds(), gone.getVisible(), "
                        "gone.children.length])"),
            "[{\"x\":0,\"y\":0,\"width\":0,\"height\":0},false,1]");
  Run("gone.setBounds({x: 0, y: 0, width: 50, height: 50}); "
      "gone.setVisible(true); gone.setBackgroundColor('#fff'); "
      "gone.setLayout({}); gone.setBorderRadius(9); gone.addChildView(view()); "
      "gone.removeChildView(gone.children[0]);");
  // The radius is stored on the script-facing object, so it is kept although there is no engine
  // view to clip.
  EXPECT_EQ(ViewOf("gone")->border_radius(), std::optional<int>(9));
  EXPECT_EQ(
      RunExpectingException("host.addChildView(gone)"),
      "Error: A view whose native view is gone cannot be added as a child");

  // A script layout drops an entry naming it and places the rest.
  Run(R"js(
    host.setLayout({calculateProposedLayout: () => ({
      size: {width: 1, height: 1}, childLayouts: [
          {view: gone, bounds: {x: 1, y: 1, width: 1, height: 1}},
          {view: other, bounds: {x: 2, y: 2, width: 2, height: 2}}]})});
  )js");
  // Calling Layout() directly runs the script function at once, without waiting for the task that
  // setLayout() scheduled.
  EngineViewOf("host")->Layout();
  EXPECT_EQ(EngineViewOf("other")->bounds(), engine::Rect(2, 2, 2, 2));
}

TEST_F(JsViewTest, BorderRadiusClipsOnlyLargeEnoughViews) {
  struct Case {
    const char* name;
    const char* script;
    std::optional<engine::View::RoundedClip> clip;
  } cases[] = {
      {"a radius within the sides",
       "v.setBounds({x: 0, y: 0, width: 100, height: 50}); "
       "v.setBorderRadius(10)",
       engine::View::RoundedClip{engine::Size(100, 50), 10}},
      {"a radius over half the shorter side is cut to it",
       "v.setBounds({x: 0, y: 0, width: 100, height: 50}); "
       "v.setBorderRadius(40)",
       engine::View::RoundedClip{engine::Size(100, 50), 25}},
      {"a view below 32 wide is not rounded",
       "v.setBounds({x: 0, y: 0, width: 31, height: 100}); "
       "v.setBorderRadius(8)",
       std::nullopt},
      {"a negative radius removes the rounding",
       "v.setBounds({x: 0, y: 0, width: 100, height: 100}); "
       "v.setBorderRadius(8); v.setBorderRadius(-3)",
       std::nullopt},
      {"growing to 32 x 32 rounds without another call",
       "v.setBounds({x: 0, y: 0, width: 20, height: 20}); "
       "v.setBorderRadius(6); "
       "v.setBounds({x: 5, y: 5, width: 40, height: 32})",
       engine::View::RoundedClip{engine::Size(40, 32), 6}},
      {"the clip follows the size",
       "v.setBounds({x: 0, y: 0, width: 100, height: 100}); "
       "v.setBorderRadius(30); v.setBounds({x: 0, y: 0, width: 50, height: "
       "40})",
       engine::View::RoundedClip{engine::Size(50, 40), 20}},
  };
  // The limit is half the shorter side: at 100 x 50 a radius of 40 becomes 25. The radius asked
  // for stays stored and is applied anew on each change of size, so 30 fits at 100 x 100 and
  // becomes 20 at 50 x 40, and a radius of 6 set at 20 x 20 takes effect once both sides reach 32.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(std::string("globalThis.v = view(); ") + c.script);
    EXPECT_EQ(EngineViewOf("v")->clip_path(), c.clip);
  }
  // Text is refused even when it reads as a number; the radius is not converted.
  EXPECT_EQ(RunExpectingException("v.setBorderRadius('5')"),
            "TypeError: The first argument (radius) must be a finite number");
}

TEST_F(JsViewTest, BackgroundColourFromTextOrNone) {
  Run("globalThis.v = view();");
  const std::pair<const char*, std::optional<uint32_t>> cases[] = {
      {"v.setBackgroundColor('#ff0000')", 0xFFFF0000u},
      {"v.setBackgroundColor('#80112233')", 0x80112233u},
      {"v.setBackgroundColor()", std::nullopt},
      {"v.setBackgroundColor('#00ff00')", 0xFF00FF00u},
      {"v.setBackgroundColor(255)", std::nullopt},
  };
  // All cases act on the same view, so their order matters: a colour is set before each case that
  // expects none, which makes the clearing visible. Six digits give an opaque colour, while eight
  // digits carry the alpha first, so '#80112233' has an alpha of 0x80. A number is no colour text
  // and clears the background without throwing.
  for (const auto& [script, color] : cases) {
    SCOPED_TRACE(script);
    Run(script);
    EXPECT_EQ(EngineViewOf("v")->background_color(), color);
  }
}

TEST_F(JsViewTest, FlexLayoutFromOptions) {
  using engine::FlexAlignment;
  struct Case {
    const char* options;
    engine::LayoutOrientation orientation;
    FlexAlignment main;
    FlexAlignment cross;
  } cases[] = {
      {"{}", engine::LayoutOrientation::kHorizontal, FlexAlignment::kStart,
       FlexAlignment::kStretch},
      {"{orientation: 'VERTICAL', mainAxisAlignment: 'END', "
       "crossAxisAlignment: 'Start'}",
       engine::LayoutOrientation::kVertical, FlexAlignment::kEnd,
       FlexAlignment::kStart},
      {"{orientation: 'diagonal', mainAxisAlignment: 'Stretch', "
       "crossAxisAlignment: 'center'}",
       engine::LayoutOrientation::kHorizontal, FlexAlignment::kStretch,
       FlexAlignment::kCenter},
      {"{orientation: 1, mainAxisAlignment: 'baseline', "
       "crossAxisAlignment: 'middle'}",
       engine::LayoutOrientation::kHorizontal, FlexAlignment::kBaseline,
       FlexAlignment::kStretch},
      // A layout function that is no function gives the flex layout.
      {"{calculateProposedLayout: 5, orientation: 'vertical'}",
       engine::LayoutOrientation::kVertical, FlexAlignment::kStart,
       FlexAlignment::kStretch},
  };
  // Names match in any letter case. An unknown name or a value of the wrong type does not throw
  // but leaves the default: horizontal, start on the main axis, stretch on the cross axis. So
  // 'middle' ends up as stretch.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Run(std::string("globalThis.v = view(); v.setLayout(") + c.options + ")");
    auto* layout = dynamic_cast<engine::FlexLayout*>(
        EngineViewOf("v")->GetLayoutManager());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->orientation(), c.orientation);
    EXPECT_EQ(layout->main_axis_alignment(), c.main);
    EXPECT_EQ(layout->cross_axis_alignment(), c.cross);
  }

  // Object.create() puts collapseMargins on the prototype, so the options object inherits it
  // without owning it, while the members given to Object.assign() become its own.
  Run(R"js(
    globalThis.v = view();
    v.setLayout(Object.assign(Object.create({collapseMargins: true}), {
      interiorMargin: {top: 1, left: 2, bottom: 3, right: 4},
      minimumCrossAxisSize: 12, includeHostInsetsInLayout: 'yes',
      ignoreDefaultMainAxisMargins: 0, flexAllocationOrder: 'REVERSE'}));
  )js");
  auto* layout =
      dynamic_cast<engine::FlexLayout*>(EngineViewOf("v")->GetLayoutManager());
  ASSERT_NE(layout, nullptr);
  // The engine type takes its sides as top, left, bottom, right, the order in which the options
  // list them.
  EXPECT_EQ(layout->interior_margin(), engine::Insets(1, 2, 3, 4));
  EXPECT_EQ(layout->minimum_cross_axis_size(), 12);
  // Only own members count for the three switches; any value by truthiness.
  EXPECT_FALSE(layout->collapse_margins());
  EXPECT_TRUE(layout->include_host_insets_in_layout());
  EXPECT_FALSE(layout->ignore_default_main_axis_margins());
  EXPECT_EQ(layout->flex_allocation_order(),
            engine::FlexAllocationOrder::kReverse);

  // A function wins over every flex member.
  Run("v.setLayout({calculateProposedLayout: () => ({}), orientation: "
      "'vertical'})");
  EXPECT_NE(
      dynamic_cast<ScriptLayoutManager*>(EngineViewOf("v")->GetLayoutManager()),
      nullptr);
  // A bad options argument throws, whereas a bad member inside a proper object, as in the cases
  // above, falls back quietly.
  EXPECT_EQ(RunExpectingException("v.setLayout('row')"),
            "TypeError: The first argument (options) must be an object");
}

TEST_F(JsViewTest, ScriptLayoutPlacesWhatItAnswers) {
  // The layout function calls whatever answer currently holds, so each case swaps the answer
  // without setting a new layout. It is written as a function expression because an arrow function
  // would not see its receiver.
  Run(R"js(
    globalThis.host = view();
    globalThis.a = view();
    globalThis.b = view();
    globalThis.outsider = view();
    host.addChildView(a);
    host.addChildView(b);
    globalThis.calls = [];
    globalThis.answer = () => ({});
    globalThis.layoutFunction = function (bounds) {
      calls.push({self: this === layoutFunction, bounds,
                  keys: Object.keys(bounds).join()});
      return answer();
    };
    host.setLayout({calculateProposedLayout: layoutFunction});
  )js");
  engine::View* host = EngineViewOf("host");
  engine::View* a = EngineViewOf("a");
  engine::View* b = EngineViewOf("b");

  // The function sees itself as receiver and the bounds as its argument;
  // the preferred size asks with both sides unbounded.
  Run("host.setBounds({x: 0, y: 0, width: 200, height: 100})");
  // Taking the last recorded call keeps the check independent of how many times the layout ran
  // before it. The keys are recorded to show that the argument has exactly width and height, in
  // that order.
  EXPECT_EQ(RunToString("JSON.stringify(calls.pop())"),
            "{\"self\":true,\"bounds\":{\"width\":200,\"height\":100},"
            "\"keys\":\"width,height\"}");
  host->GetPreferredSize();
  // The sides are joined as text because JSON would write Infinity as null.
  EXPECT_EQ(RunToString("const last = calls.pop(); "
                        "[last.bounds.width, last.bounds.height].join()"),
            "Infinity,Infinity");

  struct Case {
    const char* name;
    const char* answer;
    engine::Rect a_bounds;
    bool a_visible;
    engine::Rect b_bounds;
    engine::Size preferred;
  } cases[] = {
      {"every child placed",
       "({size: {width: 50, height: 60}, childLayouts: ["
       "{view: a, bounds: {x: 1, y: 2, width: 3, height: 4}, visible: 0},"
       "{view: b, bounds: {x: 5, y: 6, width: 7, height: 8}}]})",
       engine::Rect(1, 2, 3, 4), false, engine::Rect(5, 6, 7, 8),
       engine::Size(50, 60)},
      {"no bounds gives an empty rectangle; no visible shows",
       "({size: {width: 5, height: 6}, childLayouts: [{view: a}]})",
       engine::Rect(), true, engine::Rect(5, 6, 7, 8), engine::Size(5, 6)},
      {"one malformed entry discards the whole list",
       "({size: {width: 9, height: 9}, childLayouts: ["
       "{view: b, bounds: {x: 0, y: 0, width: 1, height: 1}}, 7]})",
       engine::Rect(), true, engine::Rect(5, 6, 7, 8), engine::Size(9, 9)},
      {"no size places nothing",
       "({childLayouts: [{view: b, bounds: {x: 0, y: 0, width: 1, height: "
       "1}}]})",
       engine::Rect(), true, engine::Rect(5, 6, 7, 8), engine::Size()},
      {"a view that is not a child is dropped, the others kept",
       "({size: {width: 1, height: 1}, childLayouts: ["
       "{view: outsider, bounds: {x: 9, y: 9, width: 9, height: 9}},"
       "{view: b, bounds: {x: 2, y: 2, width: 2, height: 2}}]})",
       engine::Rect(), true, engine::Rect(2, 2, 2, 2), engine::Size(1, 1)},
      {"a view the answer's getters moved away is dropped",
       "({size: {width: 1, height: 1}, childLayouts: ["
       "{get view() { outsider.addChildView(b); return b; },"
       " bounds: {x: 3, y: 3, width: 3, height: 3}},"
       "{view: a, bounds: {x: 4, y: 4, width: 4, height: 4}}]})",
       engine::Rect(4, 4, 4, 4), true, engine::Rect(2, 2, 2, 2),
       engine::Size(1, 1)},
      {"not an object", "42", engine::Rect(4, 4, 4, 4), true,
       engine::Rect(2, 2, 2, 2), engine::Size()},
  };
  // The cases run on the same views, so an expected rectangle may be one that an earlier case
  // left. b keeps (5, 6, 7, 8) from the first case through the three that do not place it, until
  // the fifth moves it to (2, 2, 2, 2).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(std::string("answer = () => ") + c.answer);
    host->Layout();
    EXPECT_EQ(a->bounds(), c.a_bounds);
    EXPECT_EQ(a->GetVisible(), c.a_visible);
    EXPECT_EQ(b->bounds(), c.b_bounds);
    // The size is taken from the answer separately from the child list: the malformed list places
    // nothing, yet its 9 x 9 is still the preferred size. Without a usable size the answer is
    // empty.
    EXPECT_EQ(host->GetPreferredSize(), c.preferred);
  }
  // The getter's move of b stands; only the placement in the answer was dropped. That leaves a as
  // the host's one child.
  EXPECT_EQ(b->parent(), EngineViewOf("outsider"));
  EXPECT_EQ(RunToString("host.children.length"), "1");

  // A function that throws places nothing; its exception is reported as
  // uncaught.
  Run("answer = () => { throw new Error('no layout today'); }");
  // Empties the list first, so that the count of one below covers this single layout.
  node_env().TakeUncaughtExceptions();
  host->Layout();
  EXPECT_EQ(a->bounds(), engine::Rect(4, 4, 4, 4));
  std::vector<std::string> uncaught = node_env().TakeUncaughtExceptions();
  ASSERT_EQ(uncaught.size(), 1u);
  EXPECT_NE(uncaught[0].find("no layout today"), std::string::npos);
}

TEST_F(JsViewTest, ScriptLayoutSurvivesWhatItsScriptDoes) {
  // Setting the host's bounds lays it out at once. Placing b fires its event in the middle of that
  // layout, and the listener removes a, so a must be checked again when its own entry is reached.
  // The answer names b first; in the other order a would already be placed.
  Run(R"js(
    globalThis.host = view();
    globalThis.a = view();
    globalThis.b = view();
    host.addChildView(b);
    host.addChildView(a);
    // Moving b takes a out before a's turn comes.
    b.on('bounds-changed', () => host.removeChildView(a));
    host.setLayout({calculateProposedLayout: () => ({
      size: {width: 1, height: 1}, childLayouts: [
          {view: b, bounds: {x: 0, y: 0, width: 5, height: 5}},
          {view: a, bounds: {x: 0, y: 0, width: 6, height: 6}}]})});
    host.setBounds({x: 0, y: 0, width: 30, height: 30});
  )js");
  EXPECT_EQ(EngineViewOf("b")->bounds(), engine::Rect(0, 0, 5, 5));
  EXPECT_EQ(EngineViewOf("a")->parent(), nullptr);
  EXPECT_EQ(EngineViewOf("a")->bounds(), engine::Rect());

  // The function replaces the layout it runs in: that layout places nothing
  // and ends; the new one is in place.
  Run(R"js(
    host.addChildView(a);
    host.setLayout({calculateProposedLayout() {
      host.setLayout({orientation: 'vertical'});
      return {size: {width: 1, height: 1}, childLayouts: [
          {view: a, bounds: {x: 1, y: 1, width: 7, height: 7}}]};
    }});
    host.setBounds({x: 0, y: 0, width: 40, height: 40});
  )js");
  auto* layout = dynamic_cast<engine::FlexLayout*>(
      EngineViewOf("host")->GetLayoutManager());
  // The cast gives null for any other kind of layout, so this shows that the flex layout set
  // during the call is the one that stayed.
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->orientation(), engine::LayoutOrientation::kVertical);
  // Only the old answer's rectangle is ruled out, because the new flex layout may place a on its
  // own terms.
  EXPECT_NE(EngineViewOf("a")->bounds(), engine::Rect(1, 1, 7, 7));
}

TEST_F(JsViewTest, ChangesLayTheTreeOutOnceInALaterTask) {
  // Several of these calls ask for a layout: setting one on root and on host, and adding host, a
  // and b. They all fall in one script run, before any posted task can start.
  Run(R"js(
    globalThis.root = view();
    globalThis.host = view();
    root.setLayout({});
    root.setBounds({x: 0, y: 0, width: 100, height: 50});
    root.addChildView(host);
    globalThis.calls = 0;
    host.setLayout({calculateProposedLayout: () => {
      calls++;
      return {size: {width: 10, height: 10}, childLayouts: host.children.map(
          (child, i) => ({view: child,
                          bounds: {x: i * 10, y: 0, width: 10, height: 10}}))};
    }});
    globalThis.a = view();
    globalThis.b = view();
    host.addChildView(a);
    host.addChildView(b);
    globalThis.callsBefore = calls;
  )js");
  // The request is still pending here, so b has not been placed although it is already a child.
  EXPECT_EQ(EngineViewOf("b")->bounds(), engine::Rect());
  task_environment_.RunUntilIdle();
  // The function places child i at x = i * 10, so a lands at 0 and b at 10.
  EXPECT_EQ(EngineViewOf("a")->bounds(), engine::Rect(0, 0, 10, 10));
  EXPECT_EQ(EngineViewOf("b")->bounds(), engine::Rect(10, 0, 10, 10));
  // The root's flex layout asked the host's size and laid the host out.
  EXPECT_EQ(EngineViewOf("host")->bounds(), engine::Rect(0, 0, 10, 50));
  // One pass may call the function more than once, for the preferred size and again for the
  // placement, so the check sets an upper limit and not an exact count.
  EXPECT_EQ(RunToString("calls - callsBefore <= 3"), "true");
  const std::string calls = RunToString("String(calls)");
  // Nothing changed since: a later turn lays nothing out again.
  task_environment_.RunUntilIdle();
  EXPECT_EQ(RunToString("String(calls)"), calls);
}

TEST_F(JsViewTest, ImageViewShowsTheImageItWasGiven) {
  // The buffer holds four bytes for each of the 8 x 8 pixels.
  Run(R"js(
    globalThis.iv = imageView();
    globalThis.picture = nativeImage.createFromBitmap(
        Buffer.alloc(8 * 8 * 4, 0x7f), {width: 8, height: 8, scaleFactor: 2});
  )js");
  // The cast is unchecked and relies on iv coming from imageView(), whose engine view is an image
  // view.
  auto* image_view = static_cast<engine::ImageView*>(EngineViewOf("iv"));
  ASSERT_NE(image_view, nullptr);
  EXPECT_TRUE(image_view->GetImage().IsEmpty());

  // The picture keeps its scale: 8 pixels at scale 2 are 4 units.
  Run("iv.setImage(picture); iv.setImage(picture)");
  EXPECT_EQ(image_view->GetImage().width(), 4);
  EXPECT_EQ(image_view->GetImage().image_set().GetScales(),
            std::vector<float>{2.0f});
  EXPECT_EQ(image_view->GetPreferredSize(), engine::Size(4, 4));

  // A path that loads nothing throws and keeps the picture; null clears it.
  EXPECT_EQ(RunExpectingException("iv.setImage('/no/such/picture.png')"),
            "TypeError: The first argument (image) must be a NativeImage, "
            "the path of an image file, or null");
  // A missing argument is refused; only an explicit null clears the picture.
  EXPECT_EQ(RunExpectingException("iv.setImage()"),
            "TypeError: The first argument (image) must be a NativeImage, "
            "the path of an image file, or null");
  // Both failed calls left the earlier picture in place, still 4 units wide.
  EXPECT_EQ(image_view->GetImage().width(), 4);
  Run("iv.setImage(null)");
  EXPECT_TRUE(image_view->GetImage().IsEmpty());

  // An image view is a view, and setImage needs an image view.
  Run("globalThis.p = view(); p.addChildView(iv); "
      "iv.setBounds({x: 1, y: 2, width: 3, height: 4});");
  EXPECT_EQ(image_view->parent(), EngineViewOf("p"));
  EXPECT_EQ(image_view->bounds(), engine::Rect(1, 2, 3, 4));
  // p is a real view and null a valid argument, so the call fails only because p is not an image
  // view.
  EXPECT_EQ(RunExpectingException("iv.setImage.call(p, null)"),
            "TypeError: Illegal invocation: the receiver is not an instance "
            "of the class ImageView");
}

TEST_F(JsViewTest, WindowShowsItsContentView) {
  Run("globalThis.win = windows.createWindow({show: false}); "
      "globalThis.first = win.getContentView(); 0");
  JsWindow* window = JsWindow::GetAll().back();
  engine::View* main_view = window->window()->root_view()->main_view();
  ASSERT_NE(EngineViewOf("first"), nullptr);
  // Comparing the whole list shows that the content view is the main view's only child, and after
  // the swap below that the old one did not stay beside the new one.
  EXPECT_EQ(main_view->children(), engine::View::Views{EngineViewOf("first")});
  EXPECT_EQ(RunToString("win.contentView === first"), "true");

  Run("globalThis.second = view(); win.contentView = second;");
  EXPECT_EQ(main_view->children(), engine::View::Views{EngineViewOf("second")});
  EXPECT_EQ(EngineViewOf("first")->parent(), nullptr);
  EXPECT_EQ(RunToString("win.getContentView() === second"), "true");
  // The content fills the window's client area.
  EXPECT_EQ(EngineViewOf("second")->size(), main_view->size());

  EXPECT_EQ(RunExpectingException("win.setContentView({})"),
            "TypeError: The first argument (view) must be a View");
  // The property setter checks its value as the method does, and the next check shows that neither
  // refusal changed the content view.
  EXPECT_EQ(RunExpectingException("win.contentView = 3"),
            "TypeError: The first argument (view) must be a View");
  EXPECT_EQ(RunToString("win.getContentView() === second"), "true");

  // Only the content view in use is kept by the window.
  engine::ViewTracker first(EngineViewOf("first"));
  // This drops script's last hold on the first view. Its collection then proves that the window
  // gave up its own hold when the second view replaced it.
  Run("first = null");
  node_env().CollectGarbage();
  EXPECT_EQ(first.view(), nullptr);

  // A closed window lets its content view go; the view lives on.
  Run("win.destroy()");
  task_environment_.RunUntilIdle();
  // The global second still holds the wrapper, and the view is marked as owned by its client, so
  // taking down the window's tree detaches it without deleting it.
  ASSERT_NE(EngineViewOf("second"), nullptr);
  EXPECT_EQ(EngineViewOf("second")->parent(), nullptr);
}

TEST_F(JsViewTest, AListenerMayDestroyTheWindowWhileItsContentIsSet) {
  // Setting the content gives the view a new size, which fires its event while setContentView() is
  // still running. The listener then destroys the window under that call, which has to return
  // without touching what is gone.
  Run(R"js(
    globalThis.win = windows.createWindow({show: false});
    globalThis.content = view();
    content.once('bounds-changed', () => win.destroy());
    win.setContentView(content);
  )js");
  // The window counts as destroyed as soon as the script returns; the content view's parent is
  // checked only after the posted tasks have run.
  EXPECT_EQ(RunToString("win.isDestroyed()"), "true");
  task_environment_.RunUntilIdle();
  EXPECT_EQ(EngineViewOf("content")->parent(), nullptr);
  // isDestroyed() still answers on a destroyed window, while getContentView() throws.
  EXPECT_EQ(RunExpectingException("win.getContentView()"),
            "TypeError: Object has been destroyed");
}

}  // namespace
}  // namespace vornelle

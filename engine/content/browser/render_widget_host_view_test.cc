// A web contents' view with real renderers: a copy holds the page's own
// background colour over the view's base; copies wait for a committed,
// shown (or captured) page; the page and its sub-frames hear its
// visibility, the page its focus and size;
// a renderer that forges its colour ends alone.
#include "engine/content/browser/render_widget_host_view.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/process/termination_status.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;

// Percent-encodes what a data: URL cannot hold as it is.
std::string DataPage(const std::string& html) {
  std::string url = "data:text/html,";
  for (char c : html) {
    // Unescaped, '#' would start the fragment and '%' an escape. Each input character is looked at
    // once, so the '%' of an added escape is not escaped again: "a b#" becomes "a%20b%23".
    if (c == '#' || c == '%' || c == ' ')
      url += c == '#' ? "%23" : c == '%' ? "%25" : "%20";
    else
      url += c;
  }
  return url;
}

// Copies the view and waits for the answer.
std::optional<Bitmap> Copy(RenderWidgetHostView* view,
                           const Size& output_size,
                           const Rect& source = Rect()) {
  // Two failures stay apart for the caller: nullopt means that no answer came, while a null bitmap
  // inside the optional means that the view answered but could not copy.
  std::optional<Bitmap> result;
  RunLoop loop;
  view->CopyFromSurface(source, output_size,
                        BindOnce(
                            [](std::optional<Bitmap>* result,
                               RepeatingClosure quit, const Bitmap& bitmap) {
                              *result = bitmap;
                              quit.Run();
                            },
                            &result, loop.QuitClosure()));
  if (!test::WaitFor(loop))
    return std::nullopt;
  return result;
}

// Whether every pixel is `expected` (unpremultiplied ARGB) within one step
// per channel, premultiplication rounding apart.
::testing::AssertionResult AllPixelsAre(const Bitmap& bitmap,
                                        uint32_t expected) {
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      const uint32_t color = bitmap.GetColor(x, y);
      // Shifts 0, 8, 16 and 24 cover blue, green, red and alpha, so a wrong alpha fails as well. A
      // bitmap without pixels passes, since the loops never run; check for a null bitmap first
      // where that matters.
      for (int shift = 0; shift < 32; shift += 8) {
        const int got = int((color >> shift) & 0xFF);
        const int want = int((expected >> shift) & 0xFF);
        // Allows for the rounding of premultiplying and back: 0x7F against 0x80 passes, 0x7E
        // against 0x80 does not.
        if (std::abs(got - want) > 1) {
          return ::testing::AssertionFailure()
                 << "pixel " << x << "," << y << " is " << std::hex << color
                 << ", not " << expected;
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

class RenderWidgetHostViewTest : public ::testing::Test {
 protected:
  std::unique_ptr<WebContents> NewContents(
      WebContents::CreateParams params = WebContents::CreateParams()) {
    return WebContents::Create(params);
  }

  // Loads `html` and waits for its load.
  void Load(WebContents* contents,
            WebContentsRecorder* recorder,
            const std::string& html) {
    // Clears first, so that a load stop or load line left by an earlier page cannot satisfy the
    // waits below. The ASSERT macros return from the function they are in, which is why this
    // helper returns void and why a failure here ends the helper and not the calling test.
    recorder->Clear();
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(DataPage(html))));
    ASSERT_TRUE(recorder->WaitForLoadStop());
    ASSERT_TRUE(recorder->Has("load "));
  }

  // A fixture member, so it outlives the contents and recorders, which are locals of the test
  // bodies and are destroyed first.
  test::BrowserTestEnvironment environment_;
};

TEST_F(RenderWidgetHostViewTest, CopyHoldsThePageColourOverTheBase) {
  constexpr ArgbColor kTransparent = 0x00000000;
  // One row of the table: the page, the base set under it and the colour a copy must hold. The
  // shorthand row checks that the colour is found among the other parts of the value: 18, 52, 86
  // is 0x12, 0x34, 0x56.
  struct Case {
    const char* name;
    const char* html;
    ArgbColor base;
    // Compared after the bitmap's colour is unpremultiplied. Half red over transparent is stored
    // as alpha 128 and red 128, and reads back as 0x80FF0000.
    uint32_t expected;  // unpremultiplied
  };
  // clang-format off
  const Case kCases[] = {
      {"body colour", "<body style='background-color: red'>x", kDefaultViewBackgroundColor, 0xFFFF0000},
      {"body shorthand", "<body style='background: url(a.png) rgb(18, 52, 86) no-repeat'>x", kDefaultViewBackgroundColor, 0xFF123456},
      {"html when the body has none", "<html style='background: rgb(0, 255, 0)'><body>x", kDefaultViewBackgroundColor, 0xFF00FF00},
      {"body before html", "<html style='background: blue'><body style='background: red'>x", kDefaultViewBackgroundColor, 0xFFFF0000},
      {"no colour: the base", "<p>plain", 0xFF336699, 0xFF336699},
      {"half blue on white", "<body style='background-color: rgba(0, 0, 255, 0.5)'>x", kDefaultViewBackgroundColor, 0xFF7F7FFF},
      {"half red on a transparent base", "<body style='background-color: rgba(255, 0, 0, 0.5)'>x", kTransparent, 0x80FF0000},
      {"a base below full alpha counts as transparent", "<body style='background-color: rgba(255, 0, 0, 0.5)'>x", 0xF0FFFFFF, 0x80FF0000},
      {"nothing on a transparent base", "<p>plain", kTransparent, 0x00000000},
      {"an unparsable colour is none", "<body style='background-color: nonsense'>x", kDefaultViewBackgroundColor, 0xFFFFFFFF},
  };
  // clang-format on
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  RenderWidgetHostView* view = contents->GetRenderWidgetHostView();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetBackgroundColor(), kDefaultViewBackgroundColor);
  // One contents serves the whole table, so each row also checks that nothing of the previous
  // page's colour or base is left. The two "plain" rows would show such a leftover most directly,
  // as they report no colour to cover it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    view->SetBackgroundColor(c.base);
    Load(contents.get(), &recorder, c.html);
    // The requested size has no relation to the view's own size: the output size is used as it is,
    // without the device scale.
    std::optional<Bitmap> bitmap = Copy(view, Size(4, 3));
    ASSERT_TRUE(bitmap);
    ASSERT_FALSE(bitmap->IsNull());
    EXPECT_EQ(bitmap->width(), 4);
    EXPECT_EQ(bitmap->height(), 3);
    EXPECT_EQ(bitmap->format(), kNativePixelFormat);
    EXPECT_EQ(bitmap->alpha_type(), AlphaType::kPremultiplied);
    // Reached only with a 4 by 3 bitmap known not to be null, so the comparison really looks at
    // twelve pixels.
    EXPECT_TRUE(AllPixelsAre(*bitmap, c.expected));
  }
}

// The page's colour follows its style: script changing the body's style,
// or replacing the body, is reported; a new document starts with none.
TEST_F(RenderWidgetHostViewTest, PageColourFollowsStyleChanges) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  RenderWidgetHostView* view = contents->GetRenderWidgetHostView();
  // Three colours in turn: red from the markup, blue from the load handler, then green on a new
  // body element when the view is resized. The last step checks that the colour follows the
  // document's current body and not the element it first had.
  Load(contents.get(), &recorder,
       "<body style='background: red'>x<script>"
       "addEventListener('load', () => {"
       "  document.body.style.backgroundColor = 'blue';"
       "  console.log('blue');"
       "});"
       "addEventListener('resize', () => {"
       "  const body = document.createElement('body');"
       "  body.setAttribute('style', 'background-color: #00ff00');"
       "  document.documentElement.replaceChild(body, document.body);"
       "  console.log('replaced');"
       "});</script>");
  // The script logs after it has changed the style, so the line tells that the change was made.
  // The colour is read right after it without another wait, which relies on the colour report
  // arriving ahead of the line.
  ASSERT_TRUE(recorder.WaitForLine("console 1 blue"));
  EXPECT_EQ(view->GetPageBackgroundColor(),
            std::optional<ArgbColor>(0xFF0000FF));
  // The size must differ from the view's current one: SetBounds sends no geometry for an equal
  // size, and the page would never get its resize event.
  view->SetSize(Size(10, 10));  // the page replaces its body on resize
  ASSERT_TRUE(recorder.WaitForLine("console 1 replaced"));
  EXPECT_EQ(view->GetPageBackgroundColor(),
            std::optional<ArgbColor>(0xFF00FF00));
  std::optional<Bitmap> bitmap = Copy(view, Size(2, 2));
  ASSERT_TRUE(bitmap);
  EXPECT_TRUE(AllPixelsAre(*bitmap, 0xFF00FF00));

  // Green is still the last colour reported with a value. The new document must read as having
  // none, not inherit it.
  Load(contents.get(), &recorder, "<p>no colour");
  EXPECT_EQ(view->GetPageBackgroundColor(), std::nullopt);
}

TEST_F(RenderWidgetHostViewTest, CopiesWaitForACommittedShownOrCapturedPage) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  RenderWidgetHostView* view = contents->GetRenderWidgetHostView();
  // Only the initial empty document: nothing to copy.
  EXPECT_FALSE(view->CanCopySurfaceNow());
  // A refused copy still answers, so Copy returns a value and the bitmap in it is null.
  std::optional<Bitmap> before = Copy(view, Size(2, 2));
  ASSERT_TRUE(before);
  EXPECT_TRUE(before->IsNull());

  Load(contents.get(), &recorder, "<body style='background: red'>x");
  EXPECT_TRUE(view->CanCopySurfaceNow());

  // Hiding the contents takes away the one condition that was met by being shown; the renderer and
  // its document are untouched, so the refusal comes from visibility alone.
  contents->WasHidden();
  EXPECT_FALSE(view->CanCopySurfaceNow());
  std::optional<Bitmap> hidden = Copy(view, Size(2, 2));
  ASSERT_TRUE(hidden);
  EXPECT_TRUE(hidden->IsNull());

  // The view stays hidden here. The capturer count by itself is enough to allow the copy, and the
  // page's red is still known.
  contents->IncrementCapturerCount();
  EXPECT_EQ(contents->GetCapturerCount(), 1);
  EXPECT_TRUE(view->CanCopySurfaceNow());
  std::optional<Bitmap> captured = Copy(view, Size(2, 2));
  ASSERT_TRUE(captured);
  EXPECT_TRUE(AllPixelsAre(*captured, 0xFFFF0000));
  contents->DecrementCapturerCount();
  contents->DecrementCapturerCount();  // one too many: ignored
  // The count stops at 0. If it went to -1, a later increment would give 0 and leave that capture
  // without copies.
  EXPECT_EQ(contents->GetCapturerCount(), 0);
  EXPECT_FALSE(view->CanCopySurfaceNow());

  // Goes straight from hidden to occluded: neither is showing, so copies stay refused until
  // WasShown.
  contents->WasOccluded();
  EXPECT_FALSE(view->CanCopySurfaceNow());
  contents->WasShown();
  EXPECT_TRUE(view->CanCopySurfaceNow());

  // Without an output size the copy is the source (or the view) in pixels.
  view->SetSize(Size(5, 4));
  ASSERT_TRUE(view->SetDeviceScaleFactor(2));
  // With both sizes empty the view's bounds are used: 5 by 4 DIPs at scale 2 are 10 by 8 pixels.
  std::optional<Bitmap> whole = Copy(view, Size());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->width(), 10);
  EXPECT_EQ(whole->height(), 8);
  // The source gives the size when no output size is set: 2 by 1 DIPs become 4 by 2 pixels. Its
  // origin does not matter, as the pixels are all alike.
  std::optional<Bitmap> part = Copy(view, Size(), Rect(1, 1, 2, 1));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->width(), 4);
  EXPECT_EQ(part->height(), 2);
  // Sizes that make no bitmap answer with a null one.
  view->SetSize(Size());
  // View, source and output size are all empty here, so the computed size is 0 by 0 and no bitmap
  // is allocated.
  std::optional<Bitmap> empty = Copy(view, Size());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->IsNull());
  // At four bytes a pixel this would take 19.6 billion bytes, so the allocation is refused. The
  // explicit size keeps the view's empty bounds out of the result.
  std::optional<Bitmap> huge = Copy(view, Size(70000, 70000));
  ASSERT_TRUE(huge);
  EXPECT_TRUE(huge->IsNull());

  // A renderer that went leaves nothing to copy.
  ASSERT_TRUE(contents->GetRenderProcessHost()->Kill());
  // The browser must have noticed the exit before the check. The view was shown again above, so it
  // is the dead renderer that now prevents a copy.
  ASSERT_TRUE(recorder.WaitForLine("gone "));
  EXPECT_FALSE(view->CanCopySurfaceNow());
}

// Logs the state at start, each visibilitychange with its isTrusted flag, and "mark" on each
// resize, which the test uses as a fence.
constexpr char kVisibilityPage[] =
    "<p>x<script>"
    "console.log('start ' + document.visibilityState + ' ' + document.hidden);"
    "document.addEventListener('visibilitychange', (e) => console.log("
    "  'visibility ' + document.visibilityState + ' ' + document.hidden +"
    "  ' ' + e.isTrusted));"
    "onresize = () => console.log('mark');"
    "</script>";

TEST_F(RenderWidgetHostViewTest, VisibilityReachesThePage) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  Load(contents.get(), &recorder, kVisibilityPage);
  EXPECT_TRUE(recorder.Has("console 1 start visible false"));
  struct Step {
    void (WebContents::*change)();
    // The occluded to hidden step expects nothing even though the view does send a record for it:
    // the two states differ for the view, but document.visibilityState is "hidden" in both, so no
    // event fires.
    const char* line;  // "" when the page hears nothing
  };
  // clang-format off
  const Step kSteps[] = {
      {&WebContents::WasHidden, "visibility hidden true true"},
      {&WebContents::WasShown, "visibility visible false true"},
      {&WebContents::WasOccluded, "visibility hidden true true"},
      // Occluded to hidden: still hidden to the page.
      {&WebContents::WasHidden, ""},
      {&WebContents::WasShown, "visibility visible false true"},
  };
  // clang-format on
  int mark = 0;
  // The steps build on each other, each starting from the visibility the previous one left, so
  // their order is part of the test.
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.line);
    recorder.Clear();
    (contents.get()->*step.change)();
    // A resize after the change marks where its events end.
    contents->GetRenderWidgetHostView()->SetSize(Size(++mark, 1));
    // The sizes run from 1 by 1 to 5 by 1, so each one is new and fires a resize. Visibility and
    // geometry go to the same frame in the order sent, so an event of the change is logged before
    // the mark.
    ASSERT_TRUE(recorder.WaitForLine("console 1 mark"));
    std::vector<std::string> expected;
    if (*step.line)
      expected.push_back(step.line);
    expected.push_back("mark");
    // The whole list is compared, which catches a missing event, a repeated one and, for the empty
    // step, an unexpected one.
    EXPECT_EQ(recorder.ConsoleTexts(), expected);
  }
  EXPECT_EQ(contents->GetVisibility(), PageVisibility::kVisible);
}

// Frames nested main > child > grandchild, each reporting its visibility
// at start and on every change; while hidden the main page adds one more
// frame ("late") and reads its state at once.
constexpr char kFramesVisibilityPage[] =
    "<body><script>"
    "function watch(name, nested) {"
    "  const say = (what) => console.log(name + ' ' + what + ' ' +"
    "      document.visibilityState + ' ' + document.hidden);"
    "  say('start');"
    "  document.addEventListener('visibilitychange', () => say('change'));"
    "  if (nested.length) addFrame(nested[0], nested.slice(1));"
    "}"
    "function addFrame(name, nested) {"
    "  const frame = document.createElement('iframe');"
    "  frame.setAttribute('srcdoc', '<body><script>' + watch + addFrame +"
    "      'watch(' + JSON.stringify(name) + ',' + JSON.stringify(nested) +"
    "      ')<\\/script>');"
    "  document.body.appendChild(frame);"
    "  return frame;"
    "}"
    "watch('main', ['child', 'grandchild']);"
    "document.addEventListener('visibilitychange', () => {"
    "  if (!document.hidden || window.late) return;"
    "  window.late = addFrame('late', []);"
    "  console.log('late at once ' + late.contentDocument.visibilityState);"
    "});"
    "</script>";

// A frame's visibility is its page's: sub-frames hear the page hidden,
// occluded and shown, and a frame made while the page is hidden starts
// hidden.
TEST_F(RenderWidgetHostViewTest, SubFramesHaveTheirPagesVisibility) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  Load(contents.get(), &recorder, kFramesVisibilityPage);
  // Each frame adds the next one from its own script, so the start lines arrive one after another.
  // Waiting for the three of them keeps a slow start line out of the first step's log and makes
  // sure that each frame exists to hear the change.
  for (const char* line : {"console 1 main start visible false",
                           "console 1 child start visible false",
                           "console 1 grandchild start visible false"}) {
    ASSERT_TRUE(recorder.WaitForLine(line)) << line;
  }
  struct Step {
    void (WebContents::*change)();
    std::vector<std::string> lines;
  };
  // Hiding comes first because that is when the page adds its late frame, whose two extra lines
  // belong to this step alone. "late at once" is read by the main page right after appending the
  // frame, and "late start" comes from the frame's own script. The later steps then expect a
  // change line from four frames.
  const Step kSteps[] = {
      {&WebContents::WasHidden,
       {"main change hidden true", "child change hidden true",
        "grandchild change hidden true", "late at once hidden",
        "late start hidden true"}},
      {&WebContents::WasShown,
       {"main change visible false", "child change visible false",
        "grandchild change visible false", "late change visible false"}},
      {&WebContents::WasOccluded,
       {"main change hidden true", "child change hidden true",
        "grandchild change hidden true", "late change hidden true"}},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.lines.front());
    recorder.Clear();
    (contents.get()->*step.change)();
    // Waits line by line, since the frames' lines may arrive in an order other than the one
    // listed.
    for (const std::string& line : step.lines)
      ASSERT_TRUE(recorder.WaitForLine("console 1 " + line)) << line;
    // Each frame hears the change once, and the late frame never began
    // visible.
    std::vector<std::string> texts = recorder.ConsoleTexts();
    // Both sides are sorted so that order between frames does not matter. Duplicates are kept, so
    // a frame that heard the change twice makes the lists differ.
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> expected = step.lines;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected);
  }
}

// A contents made hidden makes its sub-frames hidden from their start.
TEST_F(RenderWidgetHostViewTest, AHiddenContentsMakesHiddenSubFrames) {
  WebContents::CreateParams params;
  params.initially_hidden = true;
  std::unique_ptr<WebContents> contents = NewContents(params);
  WebContentsRecorder recorder(contents.get());
  Load(contents.get(), &recorder, kFramesVisibilityPage);
  // The page is told that it is hidden as it is created, so no visibilitychange fires and no late
  // frame is added: that script runs on a change to hidden only. Three frames are therefore what
  // this test waits for, here and after the contents is shown.
  for (const char* line : {"console 1 main start hidden true",
                           "console 1 child start hidden true",
                           "console 1 grandchild start hidden true"}) {
    ASSERT_TRUE(recorder.WaitForLine(line)) << line;
  }
  // Drops the start lines, so that what follows is the answer to WasShown.
  recorder.Clear();
  contents->WasShown();
  for (const char* line : {"console 1 main change visible false",
                           "console 1 child change visible false",
                           "console 1 grandchild change visible false"}) {
    ASSERT_TRUE(recorder.WaitForLine(line)) << line;
  }
}

// What the renderer's timers and animation frames ask: hidden with
// background throttling on.
TEST_F(RenderWidgetHostViewTest, HiddenPagesAreThrottledUnlessTurnedOff) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  RenderWidgetHostView* view = contents->GetRenderWidgetHostView();
  Load(contents.get(), &recorder, "<p>x");
  // Document idle comes after the load stop and makes an observer entry of its own. Waiting for it
  // here keeps that entry from landing in the first step, which expects a log of exactly one.
  ASSERT_TRUE(recorder.WaitForObserverEntry("RunScriptsAtDocumentIdle"));
  EXPECT_TRUE(view->background_throttling());
  // Throttled means not visible and throttling on. The steps give hidden and on: 1; hidden and
  // off: 0; shown and off: 0; occluded and off: 0; occluded and on: 1. The second and last steps
  // change the flag alone, so they check that it reaches the page without a change of visibility.
  struct Step {
    // A std::function rather than a member pointer, because some steps act on the contents and
    // others on the view.
    std::function<void()> change;
    const char* entry;
  };
  // clang-format off
  const Step kSteps[] = {
      {[&] { contents->WasHidden(); }, "OnPageVisibilityChanged throttled=1"},
      {[&] { view->SetBackgroundThrottling(false); }, "OnPageVisibilityChanged throttled=0"},
      {[&] { contents->WasShown(); }, "OnPageVisibilityChanged throttled=0"},
      {[&] { contents->WasOccluded(); }, "OnPageVisibilityChanged throttled=0"},
      {[&] { view->SetBackgroundThrottling(true); }, "OnPageVisibilityChanged throttled=1"},
  };
  // clang-format on
  for (const Step& step : kSteps) {
    recorder.Clear();
    step.change();
    ASSERT_TRUE(recorder.WaitForObserverEntry(step.entry));
    // One entry for each step: the change must reach the page once, not once for the flag and
    // again for the visibility.
    EXPECT_EQ(recorder.observer_log().size(), 1u);
  }
}

// Animation frames stop while the page is hidden and throttled, and the
// one asked for meanwhile runs once it is shown again; timers go on.
TEST_F(RenderWidgetHostViewTest, HiddenPagesGetNoAnimationFrames) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  // On being hidden the page asks for an animation frame and then sets a 100 ms timer. Both
  // callbacks log the visibility they run under, so the lines tell when each one ran.
  Load(contents.get(), &recorder,
       "<p>x<script>"
       "document.addEventListener('visibilitychange', () => {"
       "  if (!document.hidden) return;"
       "  requestAnimationFrame(() => console.log('frame ' +"
       "                                          document.visibilityState));"
       "  setTimeout(() => console.log('timer ' + document.visibilityState),"
       "             100);"
       "});</script>");
  recorder.Clear();
  contents->WasHidden();
  // Long after a shown page's next frame (throttled, the timer may wait
  // for the next whole second).
  ASSERT_TRUE(recorder.WaitForLine("console 1 timer hidden"));
  // The frame was asked for before the timer was set. Had it not been held back, its line would
  // already be here when the timer's arrives.
  EXPECT_FALSE(recorder.Has("console 1 frame"));
  contents->WasShown();
  ASSERT_TRUE(recorder.WaitForLine("console 1 frame visible"));
  // Waiting for "frame visible" alone would not rule out a frame that ran while hidden, so that
  // line is checked for as well.
  EXPECT_FALSE(recorder.Has("console 1 frame hidden"));
}

TEST_F(RenderWidgetHostViewTest, AHiddenContentsMakesAHiddenPage) {
  // Size and visibility are set at creation, so the page has to learn them from the record it is
  // made with and not from a later change.
  WebContents::CreateParams params;
  params.initially_hidden = true;
  params.initial_size = Size(800, 600);
  std::unique_ptr<WebContents> contents = NewContents(params);
  WebContentsRecorder recorder(contents.get());
  RenderWidgetHostView* view = contents->GetRenderWidgetHostView();
  EXPECT_FALSE(view->IsShowing());
  EXPECT_EQ(view->GetViewBounds().size(), Size(800, 600));
  Load(contents.get(), &recorder,
       "<p>x<script>console.log(document.visibilityState + ' ' + innerWidth +"
       " 'x' + innerHeight + ' ' + outerWidth + 'x' + outerHeight + ' ' +"
       " devicePixelRatio + ' ' + document.hasFocus())</script>");
  // The fields are visibility, inner size, outer size, pixel ratio and focus. The outer size
  // equals the view's size, the ratio is the default 1, and a view that was never focused gives
  // false.
  EXPECT_TRUE(recorder.Has("console 1 hidden 800x600 800x600 1 false"));
  // Hidden without capturers: nothing to copy yet.
  EXPECT_FALSE(view->CanCopySurfaceNow());
}

TEST_F(RenderWidgetHostViewTest, PageFocusFiresWindowFocusAndBlur) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  RenderWidgetHostView* view = contents->GetRenderWidgetHostView();
  // The onfocus handler is set before the listeners are added, so it must run first. Each listener
  // logs its event type, document.hasFocus() at that moment, isTrusted, and whether the window is
  // the target.
  Load(contents.get(), &recorder,
       "<p>x<script>"
       "onfocus = () => console.log('handler');"
       "for (const type of ['focus', 'blur'])"
       "  addEventListener(type, (e) => console.log(e.type + ' ' +"
       "      document.hasFocus() + ' ' + e.isTrusted + ' ' +"
       "      (e.target === window)));"
       "console.log('initially ' + document.hasFocus());"
       "</script>");
  EXPECT_TRUE(recorder.Has("console 1 initially false"));
  // Removes the "initially" line, because the list at the end is compared whole.
  recorder.Clear();
  contents->Focus();
  EXPECT_TRUE(view->HasFocus());
  ASSERT_TRUE(recorder.WaitForLine("console 1 focus"));
  contents->Focus();  // focused already: nothing new
  view->Blur();
  EXPECT_FALSE(view->HasFocus());
  ASSERT_TRUE(recorder.WaitForLine("console 1 blur"));
  // The blur line comes last, so anything a second focus had caused would stand before it. The
  // exact list therefore shows that focusing a focused view is silent, and that hasFocus() is
  // already false when blur fires.
  EXPECT_EQ(recorder.ConsoleTexts(),
            (std::vector<std::string>{"handler", "focus true true true",
                                      "blur false true true"}));
}

TEST_F(RenderWidgetHostViewTest, ResizeReachesThePage) {
  WebContents::CreateParams params;
  params.initial_size = Size(300, 200);
  std::unique_ptr<WebContents> contents = NewContents(params);
  WebContentsRecorder recorder(contents.get());
  RenderWidgetHostView* view = contents->GetRenderWidgetHostView();
  Load(contents.get(), &recorder,
       "<p>x<script>"
       "onresize = (e) => console.log('resize ' + innerWidth + 'x' +"
       "    innerHeight + ' ' + outerWidth + 'x' + outerHeight + ' ' +"
       "    devicePixelRatio + ' ' + e.isTrusted);"
       "console.log('size ' + innerWidth + 'x' + innerHeight);"
       "</script>");
  EXPECT_TRUE(recorder.Has("console 1 size 300x200"));
  recorder.Clear();
  // Moves and resizes at once. The view keeps the origin 10, 20, while the page's line has sizes
  // only.
  view->SetBounds(Rect(10, 20, 640, 480));
  ASSERT_TRUE(recorder.WaitForLine("console 1 resize 640x480 640x480 1 true"));
  EXPECT_EQ(view->GetViewBounds(), Rect(10, 20, 640, 480));
  recorder.Clear();
  // Moving alone, or a scale that is no scale, tells the page nothing; a
  // new scale reaches it with the next resize.
  view->SetBounds(Rect(0, 0, 640, 480));
  EXPECT_FALSE(view->SetDeviceScaleFactor(0));
  EXPECT_FALSE(view->SetDeviceScaleFactor(-1));
  // NaN needs its own case: it is neither below nor equal to zero, so a range check alone would
  // let it through.
  EXPECT_FALSE(
      view->SetDeviceScaleFactor(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(view->GetDeviceScaleFactor(), 1.0f);
  // 1.5 is exact as a float, so the page prints it without stray digits.
  ASSERT_TRUE(view->SetDeviceScaleFactor(1.5));
  view->SetSize(Size(320, 240));
  ASSERT_TRUE(
      recorder.WaitForLine("console 1 resize 320x240 320x240 1.5 true"));
  // A single line since the last Clear: the move, the three refused scales and the accepted scale
  // fired no resize event, only the new size did.
  EXPECT_EQ(recorder.ConsoleTexts().size(), 1u);
}

// A page made later (after its renderer went) starts from the view's state.
TEST_F(RenderWidgetHostViewTest, ANewRendererStartsFromTheViewsState) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  RenderWidgetHostView* view = contents->GetRenderWidgetHostView();
  // The page logs its state while its script first runs, so the line holds what the page started
  // with and not what a later message told it.
  const std::string page =
      "<p>x<script>console.log('state ' + document.visibilityState + ' ' +"
      " document.hasFocus() + ' ' + innerWidth + 'x' + innerHeight + ' ' +"
      " devicePixelRatio)</script>";
  Load(contents.get(), &recorder, page);
  // These four changes come after the first load, so a new renderer can have them only from the
  // view. Size and scale go into the page's creation record; focus and the exact visibility follow
  // in messages of their own.
  contents->WasOccluded();
  contents->Focus();
  view->SetSize(Size(50, 40));
  ASSERT_TRUE(view->SetDeviceScaleFactor(2));
  ASSERT_TRUE(contents->GetRenderProcessHost()->Kill());
  // The exit must be noticed before the reload, so that the reload makes a new renderer.
  ASSERT_TRUE(recorder.WaitForLine("gone "));
  recorder.Clear();
  ASSERT_TRUE(contents->Reload());
  ASSERT_TRUE(recorder.WaitForLoadStop());
  // Occluded reads as hidden to the page, and the size stays in DIPs: 50x40 with a ratio of 2, not
  // 100x80. Focus must arrive before the document's script runs for this to say true.
  EXPECT_TRUE(recorder.Has("console 1 state hidden true 50x40 2"));
}

// A colour report that is malformed, or names a document the frame never
// had, ends the renderer that sent it, and only that one.
TEST_F(RenderWidgetHostViewTest, ForgedColourReportsEndOnlyThatRenderer) {
  // This contents lives through both forgeries and is checked at the end, to show that ending one
  // renderer leaves another alone.
  std::unique_ptr<WebContents> honest = NewContents();
  WebContentsRecorder honest_recorder(honest.get());
  Load(honest.get(), &honest_recorder, "<body style='background: red'>x");
  // The recorder writes the status as a number after "gone ", so a crash or a normal exit gives a
  // different line and fails the check.
  const std::string killed =
      std::to_string(int(TerminationStatus::kKilledByHost));
  // Each name goes into the URL's fragment. It is appended after DataPage has run, since DataPage
  // would turn the '#' into %23 and make it part of the page's text.
  for (const char* forgery : {"background-colour-malformed",
                              "background-colour-of-another-navigation"}) {
    SCOPED_TRACE(forgery);
    std::unique_ptr<WebContents> forger = NewContents();
    WebContentsRecorder recorder(forger.get());
    ASSERT_TRUE(forger->LoadUrl(
        CanonicalUrl(DataPage("<p>forger") + "#forge-" + forgery)));
    ASSERT_TRUE(recorder.WaitForLine("gone "));
    EXPECT_TRUE(recorder.Has("gone " + killed));
    EXPECT_TRUE(forger->IsCrashed());
    // Neither report may leave a colour behind: the renderer is ended and the view still has none
    // for this page.
    EXPECT_EQ(forger->GetRenderWidgetHostView()->GetPageBackgroundColor(),
              std::nullopt);
  }
  EXPECT_FALSE(honest->IsCrashed());
  ASSERT_TRUE(honest->GetRenderProcessHost());
  EXPECT_TRUE(honest->GetRenderProcessHost()->IsAlive());
  // The other page's red must still be known and copyable, which needs its renderer alive and its
  // colour unaffected by the forged reports.
  std::optional<Bitmap> bitmap =
      Copy(honest->GetRenderWidgetHostView(), Size(1, 1));
  ASSERT_TRUE(bitmap);
  EXPECT_TRUE(AllPixelsAre(*bitmap, 0xFFFF0000));
}

}  // namespace
}  // namespace engine

// Tests of the view converters: the display description with its key order
// and support names, window edge names and colour text.
#include "common/view_converters/display_converter.h"

#include <string>

#include "common/test/node_test_environment.h"
#include "common/view_converters/color_converter.h"
#include "common/view_converters/window_edge_converter.h"
#include "engine/views/internal_display_ids.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Hands converter results to script and compares what script sees, so value types, key order and
// exact text are checked from the consumer's side. The tests that convert to script build native
// input, convert it, store the result in a global through node_env() and evaluate a short
// expression with RunToString; the colour test goes the other way, from a script value to a native
// number. The internal display ids are set through a free function and would outlive a test, so
// TearDown empties them before the node environment goes away.
class ViewConvertersTest : public test::NodeTest {
 protected:
  void TearDown() override {
    engine::SetInternalDisplayIds({});
    NodeTest::TearDown();
  }

  // JSON.stringify writes string keys in the order they were added, so comparing its text also
  // pins the key order. Each call overwrites the same global.
  std::string Json(v8::Local<v8::Value> value) {
    node_env().SetGlobal("converted", value);
    return RunToString("JSON.stringify(converted)");
  }
};

TEST_F(ViewConvertersTest, DisplayDescriptionKeysInOrder) {
  engine::DisplayInfo display;
  display.id = 2200000000;  // beyond 32 bits
  display.bounds = engine::Rect(-1920, 0, 1920, 1080);
  // Matches the bounds under the scale factor set below: -1920 * 2 = -3840.
  display.native_origin = engine::Point(-3840, 0);
  display.work_area = engine::Rect(-1920, 32, 1920, 1048);
  display.device_scale_factor = 2.0f;
  display.touch_support = engine::DisplaySupport::kAvailable;
  display.accelerometer_support = engine::DisplaySupport::kUnavailable;
  display.maximum_cursor_size = engine::Size(64, 64);
  display.color_space = engine::DisplayColorSpace::CreateDisplayP3();
  display.color_depth = 30;
  display.depth_per_component = 10;
  display.is_monochrome = true;
  display.detected = true;
  display.display_frequency = 59.5f;
  // The literal is split because a hex escape takes every hex digit that follows: written in one
  // piece, the "c" of "cran" would be read as part of \xA9.
  display.label =
      "Built-in \xC3\xA9"
      "cran";
  display.rotation = engine::DisplayRotation::kRotate270;
  // The same id as the display's, which is what makes "internal" true in the expected text.
  engine::SetInternalDisplayIds({2200000000});

  // "size" and "workAreaSize" are not set above; they repeat the width and height of the bounds
  // and of the work area. The float 59.5 is exact in binary, so it prints without stray digits.
  EXPECT_EQ(
      Json(DisplayToScriptValue(isolate(), display)),
      "{\"accelerometerSupport\":\"unavailable\","
      "\"bounds\":{\"x\":-1920,\"y\":0,\"width\":1920,\"height\":1080},"
      "\"colorDepth\":30,"
      "\"colorSpace\":\"{primaries:P3, transfer:SRGB, matrix:RGB, "
      "range:FULL}\","
      "\"depthPerComponent\":10,\"detected\":true,\"displayFrequency\":59.5,"
      "\"id\":2200000000,\"internal\":true,\"label\":\"Built-in \xC3\xA9"
      "cran\","
      "\"maximumCursorSize\":{\"width\":64,\"height\":64},"
      "\"monochrome\":true,\"nativeOrigin\":{\"x\":-3840,\"y\":0},"
      "\"rotation\":270,\"scaleFactor\":2,"
      "\"size\":{\"width\":1920,\"height\":1080},"
      "\"workArea\":{\"x\":-1920,\"y\":32,\"width\":1920,\"height\":1048},"
      "\"workAreaSize\":{\"width\":1920,\"height\":1048},"
      "\"touchSupport\":\"available\"}");
}

TEST_F(ViewConvertersTest, DisplaySupportNamesAndTheInvalidId) {
  struct Case {
    int support;
    const char* name;
  } cases[] = {{0, "unknown"},
               {1, "available"},
               {2, "unavailable"},
               {3, "unknown"},
               {-1, "unknown"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.support);
    engine::DisplayInfo display;
    // The cast lets numbers without a support name of their own, here 3 and -1, reach the
    // converter, which must still give a word.
    display.touch_support = static_cast<engine::DisplaySupport>(c.support);
    display.accelerometer_support =
        static_cast<engine::DisplaySupport>(c.support);
    node_env().SetGlobal("display", DisplayToScriptValue(isolate(), display));
    EXPECT_EQ(RunToString("display.touchSupport"), c.name);
    EXPECT_EQ(RunToString("display.accelerometerSupport"), c.name);
  }
  // The invalid id is never reported internal, whatever the list says.
  engine::SetInternalDisplayIds({-1, 5});
  // A default description carries the id -1, which is in the list just set, yet it must come out
  // as not internal.
  engine::DisplayInfo display;
  node_env().SetGlobal("display", DisplayToScriptValue(isolate(), display));
  EXPECT_EQ(RunToString("display.id + ' ' + display.internal"), "-1 false");
  // The same list with an ordinary id gives true, so the false above comes from the id and not
  // from a list that was ignored.
  display.id = 5;
  node_env().SetGlobal("display", DisplayToScriptValue(isolate(), display));
  EXPECT_EQ(RunToString("display.internal"), "true");
}

TEST_F(ViewConvertersTest, ResizeEdgeNames) {
  const char* const names[] = {"left",        "top",         "right",
                               "bottom",      "top-left",    "top-right",
                               "bottom-left", "bottom-right"};
  // The index is the engine's edge number, so the order of the names array is part of what is
  // tested.
  for (int edge = 0; edge < 8; ++edge) {
    SCOPED_TRACE(edge);
    node_env().SetGlobal("edge", ResizeEdgeToScriptValue(isolate(), edge));
    // The typeof prefix tells a real string from a value that merely prints like one.
    EXPECT_EQ(RunToString("typeof edge + ' ' + edge"),
              std::string("string ") + names[edge]);
  }
  for (int edge : {-1, 8, 1 << 30}) {
    SCOPED_TRACE(edge);
    node_env().SetGlobal("edge", ResizeEdgeToScriptValue(isolate(), edge));
    EXPECT_EQ(RunToString("edge"), "unknown");
  }
}

TEST_F(ViewConvertersTest, ScriptValueToColor) {
  struct Case {
    const char* script;
    bool converts;
    uint32_t color;  // When it converts.
  } cases[] = {
      {"'#ff0000'", true, 0xFFFF0000},
      // Alpha first in hexadecimal text.
      {"'#80112233'", true, 0x80112233},
      {"'blue'", true, 0xFF0000FF},
      // Any string converts; text that is no colour gives opaque white.
      {"'no such colour'", true, 0xFFFFFFFF},
      {"''", true, 0xFFFFFFFF},
      {"0xFF0000", false, 0},
      {"new String('red')", false, 0},
      {"undefined", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A marker value: when the conversion is refused, the output must still hold it, so callers
    // may preset a default. Colours are alpha, red, green, blue from the top byte down; '#ff0000'
    // names no alpha and becomes 0xFFFF0000.
    uint32_t color = 0x12345678;
    EXPECT_EQ(ScriptValueToColor(isolate(), Run(c.script), &color), c.converts);
    EXPECT_EQ(color, c.converts ? c.color : 0x12345678u);
  }
}

}  // namespace
}  // namespace vornelle

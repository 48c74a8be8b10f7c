// Rectangles and insets from script objects: rounding, negative and NaN sizes,
// saturation, and failures that leave the record untouched.
#include "common/converters/bounds_converters.h"

#include <limits>

#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

using BoundsConvertersTest = test::NodeTest;

TEST_F(BoundsConvertersTest, ScriptValueToRect) {
  struct Case {
    const char* script;
    bool converts;
    engine::Rect rect;  // When it converts.
  } cases[] = {
      {"({x: 0, y: 0, width: 10, height: 20})", true, {0, 0, 10, 20}},
      // A negative width is 0; edges round to the nearest integer.
      {"({x: 1.5, y: 2, width: -3, height: 4})", true, {2, 2, 0, 4}},
      {"({x: -5.4, y: -0.6, width: 3.2, height: NaN})", true, {-5, -1, 3, 0}},
      {"({x: 0, y: 0, width: Infinity, height: 1e300})",
       true,
       {0, 0, kMax, kMax}},
      // Edges beyond the range saturate, leaving no room for a size.
      {"({x: -1e300, y: 1e300, width: 1, height: 1})",
       true,
       {kMin, kMax, 0, 0}},
      {"Object.create({x: 1, y: 2, width: 3, height: 4})", true, {1, 2, 3, 4}},
      {"({x: 1, width: 3, height: 4})", false, {}},
      {"({x: 1, y: '2', width: 3, height: 4})", false, {}},
      {"({x: 1, y: 2, width: 3, height: undefined})", false, {}},
      {"({x: 1, y: 2, width: 3, height: null})", false, {}},
      {"42", false, {}},
      {"'rect'", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const engine::Rect untouched(7, 7, 7, 7);
    engine::Rect rect = untouched;
    EXPECT_EQ(ScriptValueToRect(isolate(), Run(c.script), &rect), c.converts);
    EXPECT_EQ(rect, c.converts ? c.rect : untouched);
  }
  // Reading stops at the first key that fails: later getters never run.
  Run("globalThis.reads = [];"
      "globalThis.probe = {get x() { reads.push('x'); return 'no'; },"
      "                    get y() { reads.push('y'); return 1; }};");
  engine::Rect rect;
  EXPECT_FALSE(ScriptValueToRect(isolate(), Run("probe"), &rect));
  EXPECT_EQ(RunToString("reads.join()"), "x");
}

TEST_F(BoundsConvertersTest, ScriptValueToInsets) {
  struct Case {
    const char* script;
    bool converts;
    engine::Insets insets;  // When it converts.
  } cases[] = {
      {"({top: 1, left: 2, bottom: 3, right: 4})", true, {1, 2, 3, 4}},
      // Truncation toward zero.
      {"({top: 1.9, left: -1.9, bottom: 0.5, right: -0.5})",
       true,
       {1, -1, 0, 0}},
      // Sums are kept inside the range: saturate(top + bottom) - top.
      {"({top: 2147483647, left: 0, bottom: 5, right: 0})",
       true,
       {kMax, 0, 0, 0}},
      {"({top: -2147483648, left: -10, bottom: -5, right: 3})",
       true,
       {kMin, -10, 0, 3}},
      {"({top: 0, left: 2147483000, bottom: 0, right: 1000})",
       true,
       {0, 2147483000, 0, 647}},
      // Out-of-range numbers saturate and NaN gives 0.
      {"({top: 1e10, left: -1e10, bottom: NaN, right: -Infinity})",
       true,
       {kMax, kMin, 0, 0}},
      {"({top: 1, left: 2, bottom: 3})", false, {}},
      {"({top: 1, left: 2, bottom: '3', right: 4})", false, {}},
      {"null", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const engine::Insets untouched(9);
    engine::Insets insets = untouched;
    EXPECT_EQ(ScriptValueToInsets(isolate(), Run(c.script), &insets),
              c.converts);
    EXPECT_EQ(insets, c.converts ? c.insets : untouched);
  }
}

}  // namespace
}  // namespace vornelle

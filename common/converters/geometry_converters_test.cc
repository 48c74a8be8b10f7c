// Points, sizes and rectangles between script objects and engine records:
// rounding, saturation, negatives and NaN, and failures that leave the record
// untouched.
#include "common/converters/geometry_converters.h"

#include <limits>
#include <string>

#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// The limits that out-of-range input must saturate to: 3e9 is expected as kMax and -1e300 as kMin.
constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

class GeometryConvertersTest : public test::NodeTest {
 protected:
  // Publishes the value as a global and lets script stringify it, so the comparison covers key
  // order as well as values. Each call overwrites the same global.
  std::string Json(v8::Local<v8::Value> value) {
    node_env().SetGlobal("converted", value);
    return RunToString("JSON.stringify(converted)");
  }
};

// The rows pin halves rounding away from zero (1.5 to 2, -1.5 to -2), strings not being read as
// numbers, and a throwing getter giving a plain false. An array fails because it has no x or y
// key.
TEST_F(GeometryConvertersTest, ScriptValueToPoint) {
  struct Case {
    const char* script;
    bool converts;
    engine::Point point;  // When it converts.
  } cases[] = {
      {"({x: 3, y: -2})", true, {3, -2}},
      {"({x: 1.5, y: -1.5})", true, {2, -2}},
      {"({x: 0.49, y: 2.5})", true, {0, 3}},
      {"({x: NaN, y: Infinity})", true, {0, kMax}},
      {"({x: -1e300, y: 3e9})", true, {kMin, kMax}},
      {"Object.create({x: 4, y: 5})", true, {4, 5}},  // Inherited keys count.
      {"({x: 3})", false, {}},
      {"({y: 3})", false, {}},
      {"({x: '3', y: 4})", false, {}},
      {"({x: 3, get y() { throw new Error('no'); }})", false, {}},
      {"[3, 4]", false, {}},
      {"'3,4'", false, {}},
      {"null", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // No converting row yields (7, 8), so finding it afterwards shows that a failed conversion
    // wrote nothing.
    engine::Point point(7, 8);
    EXPECT_EQ(ScriptValueToPoint(isolate(), Run(c.script), &point), c.converts);
    EXPECT_EQ(point, c.converts ? c.point : engine::Point(7, 8));
  }
}

TEST_F(GeometryConvertersTest, ScriptValueToPointFAndSize) {
  engine::PointF point_f(9, 9);
  EXPECT_TRUE(
      ScriptValueToPointF(isolate(), Run("({x: 1.25, y: -1e40})"), &point_f));
  EXPECT_EQ(point_f.x(), 1.25f);
  EXPECT_EQ(point_f.y(), -std::numeric_limits<float>::infinity());
  EXPECT_FALSE(ScriptValueToPointF(isolate(), Run("({x: 1})"), &point_f));
  // The failed call could read x as 1 before it missed y. Still finding 1.25 proves that the
  // record is written only after both keys are read.
  EXPECT_EQ(point_f.x(), 1.25f);

  struct Case {
    const char* script;
    bool converts;
    engine::Size size;
  } cases[] = {
      {"({width: -5, height: 10})", true, {0, 10}},
      {"({width: 2.9, height: NaN})", true, {2, 0}},
      {"({width: 1e10, height: -1e10})", true, {kMax, 0}},
      {"({width: 5})", false, {}},
      {"({width: 5, height: null})", false, {}},
      {"({w: 5, h: 5})", false, {}},
      {"5", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A fresh 1 by 1 size for each row; no converting row produces it, so a write on failure would
    // show up.
    engine::Size size(1, 1);
    EXPECT_EQ(ScriptValueToSize(isolate(), Run(c.script), &size), c.converts);
    EXPECT_EQ(size, c.converts ? c.size : engine::Size(1, 1));
  }
}

TEST_F(GeometryConvertersTest, RecordsToScriptObjectsInKeyOrder) {
  EXPECT_EQ(Json(PointToScriptValue(isolate(), {-3, kMax})),
            R"({"x":-3,"y":2147483647})");
  // Script numbers have no separate float type, so -2 prints without a decimal point.
  EXPECT_EQ(Json(PointFToScriptValue(isolate(), {0.5f, -2})),
            R"({"x":0.5,"y":-2})");
  EXPECT_EQ(Json(SizeToScriptValue(isolate(), {4, 5})),
            R"({"width":4,"height":5})");
  EXPECT_EQ(Json(RectToScriptValue(isolate(), {kMin, 2, 3, 4})),
            R"({"x":-2147483648,"y":2,"width":3,"height":4})");
  // Plain objects: a setter on Object.prototype does not run.
  Run("Object.defineProperty(Object.prototype, 'x', "
      "{set(v) { throw new Error('setter ran'); }, configurable: true})");
  // The keys must be defined on the object itself. An ordinary assignment would find the inherited
  // setter and throw.
  EXPECT_EQ(Json(PointToScriptValue(isolate(), {1, 2})), R"({"x":1,"y":2})");
  // Removes the setter again, which works only because it was defined as configurable.
  Run("delete Object.prototype.x");
}

}  // namespace
}  // namespace vornelle

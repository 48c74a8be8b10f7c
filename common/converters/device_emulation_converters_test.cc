// Device emulation options and resource usage reports.
#include "common/converters/device_emulation_converters.h"

#include <string>

#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::DeviceEmulationParams;

// Checks both directions of the device emulation converters against real script values. The
// Options test goes from a full object to partial ones and then to refused ones, using defaults or
// preset fields to show what was left alone. The ResourceUsage test publishes a converted record
// as a script global and compares its JSON, which covers key order and number ranges together.
class DeviceEmulationConvertersTest : public test::NodeTest {};

TEST_F(DeviceEmulationConvertersTest, Options) {
  DeviceEmulationParams params;
  ASSERT_TRUE(ScriptValueToDeviceEmulationParams(
      isolate(),
      Run("({screenPosition: 'MoBiLe', screenSize: {width: 320, height: -1}, "
          "viewPosition: {x: 1.6, y: 2}, deviceScaleFactor: 2.5, "
          "viewSize: {width: 100, height: 200}, scale: 0.5})"),
      &params));
  EXPECT_EQ(params.screen_position, DeviceEmulationParams::kMobile);
  // The height of -1 comes out as 0 while the width is kept.
  EXPECT_EQ(params.screen_size, engine::Size(320, 0));
  // The x of 1.6 is rounded to 2, not truncated to 1.
  EXPECT_EQ(params.view_position, engine::Point(2, 2));
  EXPECT_EQ(params.device_scale_factor, 2.5f);
  EXPECT_EQ(params.view_size, engine::Size(100, 200));
  EXPECT_EQ(params.scale, 0.5f);

  // Keys that are absent or do not convert leave their fields.
  DeviceEmulationParams kept;
  // These presets differ from the defaults, so a converter that reset a field would be caught.
  kept.screen_position = DeviceEmulationParams::kMobile;
  kept.view_position = engine::Point(5, 5);
  kept.scale = 3;
  // Each key here is present but unusable: a size without a height, a point without a y and a
  // scale given as a string. The call still succeeds.
  ASSERT_TRUE(ScriptValueToDeviceEmulationParams(
      isolate(),
      Run("({screenSize: {width: 1}, viewPosition: {x: 1}, scale: '2'})"),
      &kept));
  EXPECT_EQ(kept.screen_position, DeviceEmulationParams::kMobile);
  EXPECT_EQ(kept.screen_size, engine::Size());
  EXPECT_EQ(kept.view_position, engine::Point(5, 5));
  EXPECT_EQ(kept.scale, 3.0f);

  DeviceEmulationParams absent;
  ASSERT_TRUE(ScriptValueToDeviceEmulationParams(
      isolate(), Run("({screenPosition: 'DESKTOP', viewPosition: [1, 2]})"),
      &absent));
  EXPECT_EQ(absent.screen_position, DeviceEmulationParams::kDesktop);
  // The array was not taken as a point, so the optional has no value at all, which differs from
  // holding the point (0, 0).
  EXPECT_FALSE(absent.view_position.has_value());

  // An unknown screen position fails before anything else is read.
  for (const char* script : {"({screenPosition: 'tablet', scale: 9})",
                             "({screenPosition: ' mobile', scale: 9})", "5"}) {
    SCOPED_TRACE(script);
    DeviceEmulationParams untouched;
    EXPECT_FALSE(
        ScriptValueToDeviceEmulationParams(isolate(), Run(script), &untouched));
    // The scripts ask for a scale of 9; the default of 1 shows that the refusal came before that
    // key was read.
    EXPECT_EQ(untouched.scale, 1.0f);
  }
}

TEST_F(DeviceEmulationConvertersTest, ResourceUsage) {
  engine::ResourceUsage usage;
  // The count does not fit in 32 bits and the size needs more than 32, which shows that the first
  // wraps and the second does not.
  usage.images = {(1ull << 32) + 5, 1ull << 40, 7};
  usage.css_style_sheets = {1, 2, 3};
  usage.scripts = {4, 5, 6};
  // The largest 32-bit count must reach script as 4294967295; a signed conversion would make it
  // -1.
  usage.other = {0xFFFFFFFFull, 0, 0};
  node_env().SetGlobal("usage", ResourceUsageToScriptValue(isolate(), usage));
  EXPECT_EQ(RunToString("JSON.stringify(Object.keys(usage))"),
            R"(["images","scripts","cssStyleSheets","xslStyleSheets",)"
            R"("fonts","other"])");
  EXPECT_EQ(RunToString("JSON.stringify(usage.images)"),
            R"({"count":5,"size":1099511627776,"liveSize":7})");
  EXPECT_EQ(RunToString("JSON.stringify(usage.cssStyleSheets)"),
            R"({"count":1,"size":2,"liveSize":3})");
  EXPECT_EQ(RunToString("usage.other.count"), "4294967295");
}

}  // namespace
}  // namespace vornelle

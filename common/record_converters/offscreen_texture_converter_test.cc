// Offscreen texture descriptions, their release function and the warning for
// textures script never released.
#include "common/record_converters/offscreen_texture_converter.h"

#include <memory>
#include <vector>

#include "common/test/node_test_environment.h"
#include "engine/base/test/task_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

class CountingReleaser : public OffscreenFrameReleaser {
 public:
  explicit CountingReleaser(int* destroyed) : destroyed_(destroyed) {}
  ~CountingReleaser() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

OffscreenFrameRecord MakeRecord(int* destroyed) {
  OffscreenFrameRecord record;
  record.releaser = std::make_unique<CountingReleaser>(destroyed);
  return record;
}

class OffscreenTextureConverterTest : public test::NodeTest {
 protected:
  // Converts inside a scope of its own, so only script holds the result.
  void SetFrame(const char* name, OffscreenFrameRecord record) {
    v8::HandleScope scope(isolate());
    node_env().SetGlobal(
        name, OffscreenTextureInfoToScriptValue(isolate(), std::move(record)));
  }

  engine::test::TaskEnvironment task_environment_;
};

TEST_F(OffscreenTextureConverterTest, DescribesTheFrameAndReleasesOnce) {
  int destroyed = 0;
  OffscreenFrameRecord record = MakeRecord(&destroyed);
  record.widget_type = 1;
  record.pixel_format = OffscreenFrameRecord::kPixelFormatBgra;
  record.coded_size = engine::Size(640, 480);
  record.visible_rect = engine::Rect(1, 2, 630, 470);
  record.content_rect = engine::Rect(0, 0, 640, 480);
  record.capture_update_rect = engine::Rect(-5, 5, 10, 20);
  record.source_size = engine::Size(1280, 960);
  record.timestamp = int64_t{1} << 40;
  record.frame_count = 12;
  record.texture_handle = {1, 2, 3, 4, 5, 6, 7, 255};
  SetFrame("frame", std::move(record));
  EXPECT_EQ(
      RunToString("JSON.stringify(frame.textureInfo)"),
      R"({"pixelFormat":"bgra","codedSize":{"width":640,"height":480},)"
      R"("visibleRect":{"x":1,"y":2,"width":630,"height":470},)"
      R"("contentRect":{"x":0,"y":0,"width":640,"height":480},)"
      R"("timestamp":1099511627776,"widgetType":"popup",)"
      R"("metadata":{"captureUpdateRect":{"x":-5,"y":5,"width":10,)"
      R"("height":20},"regionCaptureRect":null,)"
      R"("sourceSize":{"width":1280,"height":960},"frameCount":12},)"
      R"("sharedTextureHandle":{"type":"Buffer","data":[1,2,3,4,5,6,7,255]}})");
  EXPECT_EQ(RunToString("Object.keys(frame).join()"), "release,textureInfo");

  EXPECT_EQ(RunToString("String(frame.release())"), "undefined");
  EXPECT_EQ(destroyed, 1);
  // The release function kept alone still works and frees nothing twice.
  Run("globalThis.keptRelease = frame.release; frame = undefined;");
  node_env().CollectGarbage();
  Run("keptRelease(); keptRelease = undefined;");
  EXPECT_EQ(destroyed, 1);
  node_env().CollectGarbage();

  int plain_destroyed = 0;
  SetFrame("plain", MakeRecord(&plain_destroyed));
  EXPECT_EQ(RunToString("JSON.stringify([plain.textureInfo.pixelFormat, "
                        "plain.textureInfo.widgetType, "
                        "plain.textureInfo.metadata])"),
            R"(["rgba","frame",{"captureUpdateRect":null,)"
            R"("regionCaptureRect":null,"sourceSize":null,"frameCount":0}])");
  Run("plain.release(); plain = undefined;");
  node_env().CollectGarbage();
  EXPECT_EQ(plain_destroyed, 1);
}

TEST_F(OffscreenTextureConverterTest, UnreleasedFramesWarnOncePerProcess) {
  ResetUnreleasedTextureWarningForTesting();
  Run("globalThis.seen = [];"
      "process.on('warning', (w) => seen.push(w.name));");
  int destroyed = 0;
  OffscreenFrameRecord first = MakeRecord(&destroyed);
  OffscreenFrameRecord second = MakeRecord(&destroyed);
  // The producer's cleanup, played by the test once the objects are gone.
  std::vector<OffscreenFrameReleaser*> producer_owned = {first.releaser.get(),
                                                         second.releaser.get()};
  SetFrame("first", std::move(first));
  SetFrame("second", std::move(second));
  Run("first = undefined; second = undefined;");
  node_env().CollectGarbage();
  // The collector's second pass may run as a platform task; it posts the
  // warning task, whose emission reaches listeners on the next tick, which
  // runs after the next script call.
  node_env().SpinLoop();
  task_environment_.RunUntilIdle();
  Run("undefined");
  EXPECT_EQ(RunToString("seen.join()"), "OffscreenTextureNotReleased");
  // The producer keeps the textures; collection hands nothing back.
  EXPECT_EQ(destroyed, 0);
  for (OffscreenFrameReleaser* releaser : producer_owned)
    delete releaser;
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
}  // namespace vornelle

// GPU information: DRM cards read from a fixture sysfs tree, and the writer's
// rules (wide integers kept whole, empty texts left out, durations in
// milliseconds, listed and nested dictionaries).
#include "browser/api/gpu_details.h"

#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Builds a throwaway sysfs-like tree for the tests below, with a DRM directory and a module
// directory under one temporary root, and CollectGpuInfo is pointed at both. Tests add cards
// first, then write extra attributes by path, and only then collect. The writer and feature-status
// tests need no files and work on values alone.
class GpuSysfsFixture {
 public:
  GpuSysfsFixture() {
    EXPECT_TRUE(root_.CreateUniqueTempDir());
    drm_ = root_.GetPath().Append("drm");
    modules_ = root_.GetPath().Append("module");
    EXPECT_TRUE(engine::CreateDirectory(drm_));
    EXPECT_TRUE(engine::CreateDirectory(modules_));
  }

  // A card with its device attributes; |driver| empty: no driver link.
  void AddCard(const std::string& card,
               const std::string& vendor,
               const std::string& device,
               const std::string& driver) {
    // Creates the card's own directory too, as the parent of "device", so later writes by path
    // need the card to have been added first.
    const engine::NativePath dir = drm_.Append(card).Append("device");
    EXPECT_TRUE(engine::CreateDirectory(dir));
    // The newline mimics a real sysfs attribute and makes every read depend on the trimming.
    Write(dir.Append("vendor"), vendor + "\n");
    Write(dir.Append("device"), device + "\n");
    Write(dir.Append("subsystem_vendor"), "0x1043\n");
    Write(dir.Append("subsystem_device"), "0x8788\n");
    Write(dir.Append("revision"), "0xa1\n");
    Write(dir.Append("boot_vga"), "1\n");
    // Only the last component of the link target matters to the reader, so a directory named after
    // the driver anywhere under the root will do.
    if (!driver.empty()) {
      const engine::NativePath target =
          root_.GetPath().Append("bus").Append(driver);
      EXPECT_TRUE(engine::CreateDirectory(target));
      EXPECT_EQ(
          symlink(target.value().c_str(), dir.Append("driver").value().c_str()),
          0);
    }
  }

  void Write(const engine::NativePath& path, const std::string& text) {
    EXPECT_TRUE(engine::WriteFile(path, text));
  }

  const engine::NativePath& drm() const { return drm_; }
  const engine::NativePath& modules() const { return modules_; }

 private:
  // Owns the tree that the two paths below point into, so they are useful only while the fixture
  // lives.
  engine::ScopedTempDir root_;
  engine::NativePath drm_;
  engine::NativePath modules_;
};

TEST(GpuInfoTest, ReadsCardsInOrderAndSkipsConnectors) {
  GpuSysfsFixture sysfs;
  // Added in reverse order, so the expected card0, card1 sequence has to come from sorting and not
  // from creation.
  sysfs.AddCard("card1", "0x10de", "0x2484", "nouveau");
  sysfs.AddCard("card0", "0x8086", "0x9a49", "i915");
  // A connector and a render node are not cards.
  EXPECT_TRUE(engine::CreateDirectory(sysfs.drm().Append("card0-HDMI-A-1")));
  EXPECT_TRUE(engine::CreateDirectory(sysfs.drm().Append("renderD128")));
  // 8 GiB is 2^33, a size that would become 0 if it were cut to 32 bits anywhere on the way.
  sysfs.Write(sysfs.drm().Append("card1").Append("device").Append(
                  "mem_info_vram_total"),
              "8589934592\n");
  // Only i915 gets a version file, which leaves nouveau to show the unknown case in the complete
  // pass.
  EXPECT_TRUE(engine::CreateDirectory(sysfs.modules().Append("i915")));
  sysfs.Write(sysfs.modules().Append("i915").Append("version"), "1.6.0\n");

  GpuInfoRecord basic = CollectGpuInfo(sysfs.drm(), sysfs.modules(), false);
  ASSERT_EQ(basic.devices.size(), 2u);
  EXPECT_EQ(basic.devices[0].card, "card0");
  EXPECT_EQ(basic.devices[0].vendor_id, 0x8086u);
  EXPECT_EQ(basic.devices[0].device_id, 0x9a49u);
  EXPECT_EQ(basic.devices[0].subsystem_vendor_id, 0x1043u);
  EXPECT_EQ(basic.devices[0].revision, 0xa1u);
  EXPECT_EQ(basic.devices[0].driver, "i915");
  EXPECT_TRUE(basic.devices[0].boot_vga);
  // The version file exists already, so the empty text shows that the basic level does not read
  // it.
  EXPECT_EQ(basic.devices[0].driver_version, "");
  // Comparing the optional with a plain number also fails when it is unset, so no separate check
  // is needed.
  EXPECT_EQ(basic.devices[1].vram_bytes, 8589934592u);
  EXPECT_FALSE(basic.software_rendering);

  GpuInfoRecord complete = CollectGpuInfo(sysfs.drm(), sysfs.modules(), true);
  EXPECT_EQ(complete.devices[0].driver_version, "1.6.0");
  // A missing version file leaves the text empty and the device stays in the list.
  EXPECT_EQ(complete.devices[1].driver_version, "");
}

// Each case breaks one of the two conditions for hardware drawing, a nonzero vendor id and a bound
// driver, and keeps the other intact.
TEST(GpuInfoTest, MalformedOrMissingEntriesMeanSoftware) {
  struct Case {
    const char* what;
    const char* vendor;
    const char* driver;
    uint32_t vendor_id;
  };
  // The first case keeps its vendor id and fails on the driver alone. "nvidia" has an acceptable
  // length but no "0x"; "0x123456789ab" has 13 characters where 10 are allowed; "0x10dg" fails at
  // its last character and loses the digits already read.
  const Case cases[] = {
      {"no driver bound", "0x10de", "", 0x10de},
      {"not hex", "nvidia", "nouveau", 0},
      {"too long", "0x123456789ab", "nouveau", 0},
      {"bad digit", "0x10dg", "nouveau", 0},
  };
  for (const Case& test_case : cases) {
    GpuSysfsFixture sysfs;
    sysfs.AddCard("card0", test_case.vendor, "0x1", test_case.driver);
    GpuInfoRecord record = CollectGpuInfo(sysfs.drm(), sysfs.modules(), true);
    // The card must still be listed, since a bad attribute only zeroes its own field.
    ASSERT_EQ(record.devices.size(), 1u) << test_case.what;
    EXPECT_EQ(record.devices[0].vendor_id, test_case.vendor_id)
        << test_case.what;
    EXPECT_TRUE(record.software_rendering) << test_case.what;
  }
  // No DRM directory at all.
  GpuInfoRecord none = CollectGpuInfo(engine::NativePath("/nonexistent/drm"),
                                      engine::NativePath("/nonexistent"), true);
  // A directory that cannot be opened gives an empty list, not an error.
  EXPECT_TRUE(none.devices.empty());
  EXPECT_TRUE(none.software_rendering);
}

TEST(GpuDetailsDictionaryWriterTest, FieldRules) {
  GpuDetailsDictionaryWriter writer;
  writer.AddWideInteger("small", -5);
  // The largest value that must still be stored as an integer; GetInt below relies on it.
  writer.AddWideInteger("int32Max", std::numeric_limits<int32_t>::max());
  // Past 32 bits: a number, not its low 32 bits (which would be 0 here).
  writer.AddWideInteger("eightGiB", int64_t{8} << 30);
  // Below the 32-bit minimum, so the lower bound of the range check is exercised as well.
  writer.AddWideInteger("negativeWide", -(int64_t{1} << 40));
  writer.AddText("empty", "");
  writer.AddText("text", "value");
  // 1500000 microseconds divided by 1000 gives the 1500.0 milliseconds expected below.
  writer.AddDuration("span", engine::TimeDelta::FromMicroseconds(1500000));
  writer.AddDuration("forever", engine::TimeDelta::Max());
  writer.AddDuration("never", engine::TimeDelta::Min());
  // A second write to the same key replaces the first and adds no second entry.
  writer.AddText("text", "replaced");
  engine::GenericValue::Dict result = writer.TakeResult();
  EXPECT_EQ(result.Find("small")->GetInt(), -5);
  EXPECT_EQ(result.Find("int32Max")->GetInt(),
            std::numeric_limits<int32_t>::max());
  ASSERT_TRUE(result.Find("eightGiB")->is_double());
  EXPECT_EQ(result.Find("eightGiB")->GetDouble(), 8589934592.0);
  EXPECT_EQ(result.Find("negativeWide")->GetDouble(), -1099511627776.0);
  EXPECT_EQ(result.Find("empty"), nullptr);
  EXPECT_EQ(*result.FindString("text"), "replaced");
  EXPECT_EQ(result.Find("span")->GetDouble(), 1500.0);
  EXPECT_EQ(result.Find("forever")->GetDouble(),
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(result.Find("never")->GetDouble(),
            -std::numeric_limits<double>::infinity());
}

// Contrasts the two ways of closing a nested dictionary when the same key is used repeatedly.
TEST(GpuDetailsDictionaryWriterTest, ListedEntriesCollectNestedOnesReplace) {
  GpuDetailsDictionaryWriter writer;
  for (int i = 0; i < 3; ++i) {
    writer.BeginNested();
    writer.AddInteger("index", i);
    writer.EndListed("gpuDevice");
  }
  // The second pass overwrites the first, so only index 1 remains under "aux".
  for (int i = 0; i < 2; ++i) {
    writer.BeginNested();
    writer.AddInteger("index", i);
    writer.EndNested("aux");
  }
  // Unbalanced ends do nothing.
  writer.EndNested("stray");
  writer.EndListed("stray");
  engine::GenericValue::Dict result = writer.TakeResult();
  const engine::GenericValue::List* list = result.FindList("gpuDevice");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  // Entries must come out in the order they were closed.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ((*list)[i].GetDict().Find("index")->GetInt(), i);
  EXPECT_EQ(result.FindDict("aux")->Find("index")->GetInt(), 1);
  EXPECT_EQ(result.Find("stray"), nullptr);
}

// Covers one feature that has a software form and one that has none, plus the blocking state,
// which must not change with the acceleration switch.
TEST(GpuDetailsTest, FeatureStatusFollowsTheSwitches) {
  struct Case {
    bool acceleration_off;
    bool blocking_off;
    const char* canvas;
    const char* webgl;
    const char* blocking;
  };
  // Each row after the first flips a single switch, so a changed state can be traced to it.
  const Case cases[] = {
      {false, false, "software", "unavailable_off", "enabled"},
      {true, false, "disabled_software", "disabled_off", "enabled"},
      {false, true, "software", "unavailable_off", "disabled"},
  };
  for (const Case& test_case : cases) {
    engine::GenericValue::Dict status = BuildGpuFeatureStatus(
        test_case.acceleration_off, test_case.blocking_off, true);
    EXPECT_EQ(*status.FindString("2d_canvas"), test_case.canvas);
    EXPECT_EQ(*status.FindString("webgl"), test_case.webgl);
    EXPECT_EQ(*status.FindString("3d_api_domain_blocking"), test_case.blocking);
  }
}

}  // namespace
}  // namespace vornelle

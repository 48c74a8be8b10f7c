// procfs memory figures: the lines read, the ones skipped, missing files.
#include "engine/content/interfaces/process_memory_reader.h"

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the parser on literal texts and the reader on a fake procfs tree. The first test runs a
// table of cases through ParseProcessMemory, with no files involved, and compares eight figures
// per case. The second builds a temporary root that holds only a status file for pid 42, then
// reads pids 42 and 43 to cover one missing file and two.
TEST(ProcessMemoryReaderTest, ParsesTheKnownLinesAndSkipsTheRest) {
  struct Case {
    const char* name;
    const char* status;
    const char* rollup;
    // Rows are filled by position in this order, not in the order of the lines in the text: "whole
    // files" starts 600, 700, 8000 for VmRSS, VmHWM, VmSize.
    uint64_t resident, peak, virtual_size, swap, anonymous;
    uint64_t proportional, private_dirty, private_clean;
  };
  // clang-format off
  const Case kCases[] = {
      {"whole files",
       "Name:\tvornelle\nVmPeak:\t  9000 kB\nVmSize:\t  8000 kB\nVmHWM:\t  700 kB\n"
       "VmRSS:\t  600 kB\nRssAnon:\t  400 kB\nVmSwap:\t  12 kB\n",
       "00400000-7fff0000 ---p 00000000 00:00 0  [rollup]\nRss:  600 kB\n"
       "Pss:  300 kB\nPrivate_Clean:  50 kB\nPrivate_Dirty:  250 kB\n",
       600, 700, 8000, 12, 400, 300, 250, 50},
      {"empty", "", "", 0, 0, 0, 0, 0, 0, 0, 0},
      // Malformed values leave their figure at 0; the others still count.
      {"malformed",
       "VmRSS:\tlots kB\nVmSize:\t 10 MB\nVmHWM: 5 kB\nVmSwap:\n:\nno colon\n"
       "VmPeak:\t99999999999999999999999 kB\n",
       "Pss: -3 kB\nPrivate_Dirty: 7 kB",
       0, 5, 0, 0, 0, 0, 7, 0},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // In "malformed", "10 MB" fails on its unit, while the rollup's last line has no newline and
    // still gives 7.
    ProcessMemoryRecord r = ParseProcessMemory(c.status, c.rollup);
    EXPECT_EQ(r.resident_kib, c.resident);
    EXPECT_EQ(r.peak_resident_kib, c.peak);
    EXPECT_EQ(r.virtual_kib, c.virtual_size);
    EXPECT_EQ(r.swap_kib, c.swap);
    EXPECT_EQ(r.anonymous_kib, c.anonymous);
    EXPECT_EQ(r.proportional_kib, c.proportional);
    EXPECT_EQ(r.private_dirty_kib, c.private_dirty);
    EXPECT_EQ(r.private_clean_kib, c.private_clean);
  }
}

TEST(ProcessMemoryReaderTest, MissingFilesLeaveTheirFlagsFalse) {
  ScopedTempDir proc;
  ASSERT_TRUE(proc.CreateUniqueTempDir());
  const std::string root = proc.GetPath().value();
  ASSERT_TRUE(CreateDirectory(NativePath(root + "/42")));
  ASSERT_TRUE(WriteFile(NativePath(root + "/42/status"), "VmRSS: 8 kB\n"));

  ProcessMemoryRecord only_status = ReadProcessMemory(42, root);
  EXPECT_TRUE(only_status.has_status);
  EXPECT_FALSE(only_status.has_rollup);
  EXPECT_EQ(only_status.resident_kib, 8u);

  // No directory 43 exists under the root, so both opens fail.
  ProcessMemoryRecord none = ReadProcessMemory(43, root);
  EXPECT_FALSE(none.has_status);
  EXPECT_FALSE(none.has_rollup);
}

}  // namespace
}  // namespace engine

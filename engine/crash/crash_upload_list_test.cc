// The upload log: what the uploader records is what the list reads back,
// newest first; lines that do not parse are skipped.
#include "engine/crash/crash_upload_list.h"

#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs the upload log through real files in a temporary directory: entries go in through
// RecordCrashUpload or as raw text and come back through a CrashUploadList's Load and GetUploads.
// This helper cuts a result down to its upload ids, so that one comparison checks both which
// entries survived and their order. Each test gets a fresh directory with no log in it, which the
// refusal test relies on when it expects that none appears.
std::vector<std::string> UploadIds(const std::vector<CrashUploadEntry>& list) {
  std::vector<std::string> ids;
  for (const CrashUploadEntry& entry : list)
    ids.push_back(entry.upload_id);
  return ids;
}

class CrashUploadListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }
  const NativePath& dir() const { return temp_.GetPath(); }

 private:
  ScopedTempDir temp_;
};

TEST_F(CrashUploadListTest, RecordedUploadsReadBackNewestFirst) {
  ASSERT_TRUE(RecordCrashUpload(dir(), {Time::FromTimeT(200), "b", "200-2"}));
  // Recorded out of time order, so a list that merely reversed the log would fail.
  ASSERT_TRUE(RecordCrashUpload(dir(), {Time::FromTimeT(100), "a", ""}));
  ASSERT_TRUE(RecordCrashUpload(dir(), {Time::FromTimeT(300), "c", "300-3"}));
  // Same time as the first line; being the later line, it must come out ahead of "b".
  ASSERT_TRUE(RecordCrashUpload(dir(), {Time::FromTimeT(200), "b2", ""}));

  auto list = MakeRefCounted<CrashUploadList>(dir());
  list->Load();
  std::vector<CrashUploadEntry> uploads = list->GetUploads(100);
  EXPECT_EQ(UploadIds(uploads),
            (std::vector<std::string>{"c", "b2", "b", "a"}));
  EXPECT_EQ(uploads[0].upload_time, Time::FromTimeT(300));
  EXPECT_EQ(uploads[0].local_id, "300-3");
  EXPECT_EQ(uploads[3].local_id, "");
  // The limit applies after sorting: the two newest remain, not the log's first two lines.
  EXPECT_EQ(UploadIds(list->GetUploads(2)),
            (std::vector<std::string>{"c", "b2"}));
  EXPECT_TRUE(list->GetUploads(0).empty());
}

TEST_F(CrashUploadListTest, EntriesTheLogCannotHoldAreRefused) {
  // Each case spoils one id of an otherwise valid entry; a comma or line break would shift the
  // fields or split the line on reading.
  const CrashUploadEntry cases[] = {
      {Time::FromTimeT(1), "", "local"}, {Time::FromTimeT(1), "a,b", ""},
      {Time::FromTimeT(1), "a\nb", ""},  {Time::FromTimeT(1), "a", "x,y"},
      {Time::FromTimeT(1), "a", "x\ny"},
  };
  for (const CrashUploadEntry& entry : cases) {
    SCOPED_TRACE(entry.upload_id + "|" + entry.local_id);
    EXPECT_FALSE(RecordCrashUpload(dir(), entry));
  }
  // Refused entries leave not even an empty log behind.
  EXPECT_FALSE(PathExists(dir().Append(kCrashUploadLogName)));
  // The entry itself is valid here; the directory is what does not exist.
  EXPECT_FALSE(RecordCrashUpload(dir().Append("missing"),
                                 {Time::FromTimeT(1), "a", ""}));
}

TEST_F(CrashUploadListTest, MalformedLinesAreSkipped) {
  // The NUL lines carry explicit lengths (11 and 17 bytes) because a std::string built from a bare
  // literal ends at the first NUL. The last line has valid fields but no line break, and is
  // skipped as unfinished.
  ASSERT_TRUE(WriteFile(dir().Append(kCrashUploadLogName),
                        "100,good\n"
                        "\n"
                        "nocomma\n"
                        ",noid-time\n"
                        "x100,badtime\n"
                        "-5,negative\n"
                        "200,\n"
                        "300,a,b,c\n"
                        "400,also-good,400-1\n"
                        // Ids the uploader could not have written: a
                        // carriage return or a NUL in either id.
                        "600,carriage\r\n"
                        "700,id,local\r\n"
                        "800,\r,local\n" +
                            std::string("900,nul\0id\n", 11) +
                            std::string("910,id,nul\0local\n", 17) +
                            "500,unfinished"));
  auto list = MakeRefCounted<CrashUploadList>(dir());
  list->Load();
  EXPECT_EQ(UploadIds(list->GetUploads(100)),
            (std::vector<std::string>{"also-good", "good"}));

  // A missing log is an empty list, also after a load that found one.
  ASSERT_TRUE(DeleteFile(dir().Append(kCrashUploadLogName)));
  list->Load();
  EXPECT_TRUE(list->GetUploads(100).empty());
}

}  // namespace
}  // namespace engine

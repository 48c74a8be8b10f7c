// Reading crash reports back: the format's rules and the directory list.
#include "engine/crash/crash_report.h"

#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the report reader from two sides: the text parser alone, and the directory list built on
// real files. Report() makes a well-formed report with a chosen time, and the tests bend it by
// adding lines before the end line or by cutting the finished text. Each bad case thus differs
// little from a text that parses.
constexpr char kHeader[] = "engine-crash-report 1\n";

// |body| lands between the time line and the end line, so extra entries stay inside the report.
std::string Report(int64_t time, const std::string& body = "") {
  return std::string(kHeader) + "signal 11\nsignal-code 1\n" +
         "fault-address 0x00000000000000ff\npid 12\ntid 13\ntime " +
         std::to_string(time) + "\n" + body + "end\n";
}

// The zero-padded hex address must read as 0xff, and a field with an unknown name must not make
// the report fail.
TEST(CrashReportTest, ParsesEveryField) {
  std::optional<CrashReport> report = ParseCrashReport(
      Report(1766300000,
             "annotation prod=Vornelle\nannotation ver=35.6.0\n"
             "crash-key k=a\\nb\\\\c\\r\\0\n"
             "future-field whatever\n"));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->signal, 11);
  EXPECT_EQ(report->signal_code, 1);
  EXPECT_EQ(report->fault_address, 0xffu);
  EXPECT_EQ(report->pid, 12);
  EXPECT_EQ(report->tid, 13);
  EXPECT_EQ(report->time, 1766300000);
  EXPECT_EQ(report->annotations, (std::map<std::string, std::string>{
                                     {"prod", "Vornelle"}, {"ver", "35.6.0"}}));
  // The explicit length of 7 keeps the final NUL, which a plain C string would drop: a, newline,
  // b, backslash, c, carriage return, NUL.
  EXPECT_EQ(report->crash_keys, (std::map<std::string, std::string>{
                                    {"k", std::string("a\nb\\c\r\0", 7)}}));
}

// The appended fields follow valid ones, so a bad second "signal" or "pid" has to fail the whole
// text although the first was fine.
TEST(CrashReportTest, RefusesTextThatIsNotACompleteReport) {
  const std::string complete = Report(1);
  const std::string cases[] = {
      "",
      "engine-crash-report 2\nend\n",
      complete.substr(0, complete.size() - 4),  // no end line
      complete.substr(0, complete.size() - 1),  // end without its newline
      complete + "signal 6\n",                  // text after the end
      Report(1, "signal x\n"),
      Report(1, "pid 1 2\n"),
      Report(1, "fault-address ff\n"),
      Report(1, "annotation novalue\n"),
      Report(1, "annotation =value\n"),
      Report(1, "crash-key k=bad\\escape\n"),
      Report(1, "crash-key k=trailing\\\n"),
      Report(1, "lonelyword\n"),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseCrashReport(text));
  }
}

// The files are written out of time order, so the expected order can only come from sorting.
TEST(CrashReportTest, ListHoldsCompleteReportsNewestFirst) {
  ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  const NativePath& dir = temp.GetPath();
  ASSERT_TRUE(WriteFile(dir.Append("100-1.report"), Report(100)));
  ASSERT_TRUE(WriteFile(dir.Append("300-2.report"), Report(300)));
  ASSERT_TRUE(WriteFile(dir.Append("200-3.report"), Report(200)));
  // Left out: unfinished, malformed, foreign files and directories.
  ASSERT_TRUE(WriteFile(dir.Append("400-4.tmp"), Report(400)));
  ASSERT_TRUE(WriteFile(dir.Append("500-5.report"), "garbage"));
  // Its text is a valid report with a later time than the listed ones, so only the file name can
  // keep it out; accepted, it would head the list.
  ASSERT_TRUE(WriteFile(dir.Append("notes.txt"), Report(600)));
  ASSERT_TRUE(CreateDirectory(dir.Append("700-7.report")));
  // The name is nothing but the extension, which would leave an empty id.
  ASSERT_TRUE(WriteFile(dir.Append(".report"), Report(800)));

  std::vector<CrashReport> reports = ReadCrashReportList(dir);
  std::vector<std::string> ids;
  for (const CrashReport& report : reports)
    ids.push_back(report.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"300-2", "200-3", "100-1"}));
  EXPECT_EQ(reports[0].path, dir.Append("300-2.report"));

  EXPECT_TRUE(ReadCrashReportList(dir.Append("missing")).empty());
}

}  // namespace
}  // namespace engine

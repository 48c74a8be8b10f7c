// The crash report uploader without a network: the multipart body, the
// server's answer, gzip, and which reports an upload round takes. (The
// upload to a loopback listener runs in test/apps/app_services.)
#include "engine/crash/crash_report_uploader.h"

#include <zlib.h>

#include <string>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/crash/crash_upload_list.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Exercises the uploader's building blocks on plain strings and then a whole upload round on a
// temporary directory. The body test looks for exact byte sequences, since line breaks and
// delimiters are part of the multipart format. The round test fills the upload log first, or uses
// addresses that are refused, so that no case gets as far as a connection.
TEST(CrashReportUploaderTest, BodyHoldsEveryFieldAndTheReport) {
  CrashReport report;
  report.id = "abc";
  report.annotations = {{"prod", "Vornelle"}, {"evil\"\r\nname", "v"}};
  report.crash_keys = {{"ptype", "browser"}};
  const std::string body =
      BuildCrashUploadBody(report, "engine-crash-report 1\nend\n", "BOUNDARY");
  EXPECT_NE(body.find("--BOUNDARY\r\nContent-Disposition: form-data; "
                      "name=\"prod\"\r\n\r\nVornelle\r\n"),
            std::string::npos);
  EXPECT_NE(body.find("name=\"ptype\"\r\n\r\nbrowser\r\n"), std::string::npos);
  EXPECT_NE(body.find("name=\"guid\"\r\n\r\nabc\r\n"), std::string::npos);
  // A name cannot end its quote or its header line.
  EXPECT_NE(body.find("name=\"evil___name\""), std::string::npos);
  EXPECT_NE(body.find("filename=\"abc.report\"\r\nContent-Type: "
                      "text/plain\r\n\r\nengine-crash-report 1\nend\n\r\n"),
            std::string::npos);
  EXPECT_TRUE(body.ends_with("--BOUNDARY--\r\n"));
}

// Covers both sides of the length limit, 256 and 257 characters, and bytes outside ASCII.
// Whitespace is dropped at the ends but refused in the middle.
TEST(CrashReportUploaderTest, AnswerIsAnUploadIdOrNothing) {
  struct Case {
    std::string body;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"upload-17\n", "upload-17"},
      {"  id \r\n", "id"},
      {"", std::nullopt},
      {" \n", std::nullopt},
      {"two words", std::nullopt},
      {"a,b", std::nullopt},
      {"line\nbreak", std::nullopt},
      {std::string(kMaxCrashUploadIdSize, 'x'),
       std::string(kMaxCrashUploadIdSize, 'x')},
      {std::string(kMaxCrashUploadIdSize + 1, 'x'), std::nullopt},
      {"caf\xC3\xA9", std::nullopt},
  };
  for (const Case& test_case : cases)
    EXPECT_EQ(ParseCrashUploadAnswer(test_case.body), test_case.id)
        << test_case.body;
}

TEST(CrashReportUploaderTest, GzipRoundTrips) {
  const std::string data(10000, 'r');
  std::optional<std::string> compressed = GzipCompress(data);
  ASSERT_TRUE(compressed);
  // Fatal, because the next checks index the first two bytes, which are the gzip magic number.
  ASSERT_GE(compressed->size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>((*compressed)[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>((*compressed)[1]), 0x8B);
  z_stream stream = {};
  // Adding 16 to the window bits makes zlib accept gzip framing only, so a bare zlib stream would
  // fail here.
  ASSERT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  // The 16 spare bytes leave room for output longer than the input, which the final comparison
  // would then show.
  std::string out(data.size() + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(compressed->data());
  stream.avail_in = static_cast<uInt>(compressed->size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  EXPECT_EQ(out, data);
}

// googletest builds a new fixture for each test, so each one starts with its own empty dump
// directory.
class PendingReportsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }
  const NativePath& dir() const { return temp_.GetPath(); }

  // A failed ASSERT returns from this helper only, not from the test that called it. The text is a
  // minimal complete report, so the reader lists it and the round sees it as pending.
  void WriteReport(const std::string& id) {
    ASSERT_TRUE(WriteFile(dir().Append(id + kCrashReportExtension),
                          "engine-crash-report 1\nsignal 11\nsignal-code 1\n"
                          "fault-address 0x0\npid 1\ntid 1\ntime 1\nend\n"));
  }

 private:
  // Owns the directory that dir() refers to, so that reference is good only while the fixture
  // lives.
  ScopedTempDir temp_;
};

// The log gets 10 entries from the current hour, which is the whole allowance, so both pending
// reports are deferred and neither is tried.
TEST_F(PendingReportsTest, TheRateLimitDefersAndAddressesAreChecked) {
  WriteReport("one");
  WriteReport("two");
  // An hour already full of uploads.
  for (int i = 0; i < kMaxCrashUploadsPerHour; ++i) {
    // The empty local id keeps these entries from marking "one" or "two" as already uploaded; they
    // only use up the limit.
    ASSERT_TRUE(RecordCrashUpload(
        dir(), {Time::Now(), "earlier-" + std::to_string(i), ""}));
  }
  struct Case {
    const char* what;
    CrashUploadSettings settings;
    CrashUploadOutcome expected;
  };
  // The refused addresses have the rate limit off, so their zero deferred count shows that the
  // round ended at the address check and not at the limit.
  const Case cases[] = {
      {"rate limited", {"http://127.0.0.1:9/", true, false}, {0, 0, 2}},
      // Refused before any connection: nothing is tried.
      {"not http", {"file:///etc/passwd", false, false}, {0, 0, 0}},
      {"no address", {"", false, false}, {0, 0, 0}},
  };
  // The cases can share one directory because none of them uploads anything, which leaves the log
  // as it was.
  for (const Case& test_case : cases) {
    CrashUploadOutcome outcome =
        UploadPendingCrashReports(dir(), test_case.settings);
    EXPECT_EQ(outcome.uploaded, test_case.expected.uploaded) << test_case.what;
    EXPECT_EQ(outcome.failed, test_case.expected.failed) << test_case.what;
    EXPECT_EQ(outcome.deferred, test_case.expected.deferred) << test_case.what;
  }
}

}  // namespace
}  // namespace engine

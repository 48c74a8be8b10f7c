// The archive reader: opening and its failures, path walks, links, file
// records, listing and reading file data.
#include "common/archive/archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/archive/archive_framing.h"
#include "common/archive/archive_test_util.h"
#include "engine/base/logging.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using test::TempDir;
using test::WriteArchive;
using test::WriteBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Collects the log lines written while it lives.
class ScopedLogCapture {
 public:
  struct Line {
    engine::LogSeverity severity;
    std::string message;
  };
  // The handler captures this, so the object must outlive any logging that can reach it. The tests
  // declare the capture before the Archive, which makes the archive go first.
  ScopedLogCapture() {
    engine::SetLogMessageHandler([this](engine::LogSeverity severity,
                                        const char*, int,
                                        std::string_view message) {
      // A message may be logged from a thread other than the test's, so appending takes the same
      // lock as lines().
      std::lock_guard<std::mutex> guard(lock_);
      lines_.push_back({severity, std::string(message)});
      return true;
    });
  }
  // Puts an empty handler in place, not whichever one was set before. Two captures alive at once
  // would therefore not nest: the end of the inner one leaves the outer one without messages.
  ~ScopedLogCapture() { engine::SetLogMessageHandler({}); }
  // Returns a copy made under the lock, so a test can index into it while logging goes on.
  // Messages that arrive later are not in the copy.
  std::vector<Line> lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }

 private:
  // Guards lines_, which both the log handler and lines() touch.
  std::mutex lock_;
  std::vector<Line> lines_;
};

// Joins 32-bit words as raw bytes in the host's own byte order, with nothing between them. On a
// little-endian host Words({4, 12}) is 04 00 00 00 0c 00 00 00, the layout the truncated "\4\0\0"
// case also assumes.
std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t word : words)
    out.append(reinterpret_cast<const char*>(&word), 4);
  return out;
}

// Appends the text the given number of times; zero gives an empty string, which the nesting
// helpers rely on for a depth of none.
std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out.append(text);
  return out;
}

// Gives each test its own directory, since gtest builds a new fixture object per test. Archives
// made by Open are locals of the test body, so they are destroyed before dir_ removes their files.
class ArchiveTest : public ::testing::Test {
 protected:
  // An archive made and initialised directly (not through the process-wide
  // cache).
  std::unique_ptr<Archive> Open(std::string_view header,
                                std::string_view data = {}) {
    // The counter gives each call in a test a new name (test0.vpak, test1.vpak), so a second Open
    // does not overwrite the file behind the first archive.
    const std::string path =
        dir_.Child("test" + std::to_string(count_++) + ".vpak");
    // A failed ASSERT inside WriteArchive returns from that helper alone. Open carries on and the
    // Init check below then reports the failure too.
    WriteArchive(path, header, data);
    auto archive = std::make_unique<Archive>(engine::NativePath(path));
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. A failed Init is
    // recorded, but the archive is still handed back.
    EXPECT_TRUE(archive->Init()) << header;
    return archive;
  }

  TempDir dir_;
  int count_ = 0;
};

TEST_F(ArchiveTest, TenByteHeaderPutsOffsetZeroAtTwentyEight) {
  auto archive = Open(R"({"a":"bc"})", "data");
  // Four 4-byte words come before the text: 16 + 10 = 26, padded up to the next multiple of four,
  // 28.
  EXPECT_EQ(archive->header_size(), 28u);

  // A file at offset "0" begins right after the header.
  auto with_file = Open(R"({"files":{"f":{"size":4,"offset":"0"}}})", "data");
  ArchiveFileInfo info;
  ASSERT_TRUE(with_file->GetFileInfo("f", &info));
  // The reported offset counts from the start of the archive file, while the one in the JSON
  // counts from the end of the header.
  EXPECT_EQ(info.offset, with_file->header_size());
  std::string bytes;
  ASSERT_TRUE(with_file->ReadFile(info, &bytes));
  EXPECT_EQ(bytes, "data");
}

TEST_F(ArchiveTest, MalformedArchivesFailInit) {
  const std::string valid_json = R"({"files":{}})";
  // The frame starts with two words, the constant 4 and the header record's size. The cases use
  // framed.substr(8) to drop both and put bad ones in their place, leaving a 20-byte record: two
  // more words and 12 bytes of JSON.
  const std::string framed = *FrameArchiveHeader(valid_json);
  // The cases follow the order of reading: size record, header record, its framing, then the JSON.
  // Words({4, 400}) promises 400 bytes where 20 follow. With 0xfffffffc, adding the 8 bytes of the
  // size record in 32 bits would wrap to 4 and look small enough. Words({4, 8, 8, 0}) claims an
  // 8-byte payload though 4 bytes remain after its own length word, and Words({4, 8, 4, 100})
  // claims 100 bytes of text where none are left.
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // std::nullopt: no file at all
    const char* error;  // what the one error line says; nullptr: no line
  } cases[] = {
      {"missing file", std::nullopt, nullptr},
      {"empty file", "",
       "Failed to read header size from %: archive truncated"},
      {"shorter than the size record", std::string("\4\0\0", 3),
       "Failed to read header size from %: archive truncated (3 bytes"},
      {"size record's first word not 4", Words({5, 12}) + framed.substr(8),
       "Failed to parse header size from %"},
      {"size record's payload empty", Words({0, 12}) + framed.substr(8),
       "Failed to parse header size from %"},
      {"header record beyond the file", Words({4, 400}) + framed.substr(8),
       "Failed to read header from %: archive truncated (the header record "
       "needs 400 bytes"},
      {"header size would wrap", Words({4, 0xfffffffc}) + framed.substr(8),
       "Failed to read header from %: archive truncated"},
      {"header record framing refused", Words({4, 8, 8, 0}),
       "Failed to parse header from %"},
      {"header text longer than its record", Words({4, 8, 4, 100}),
       "Failed to parse header from %"},
      {"invalid JSON", *FrameArchiveHeader(R"({"files":{)"),
       "Failed to parse header"},
      {"invalid UTF-8", *FrameArchiveHeader("{\"files\":{\"\xff\":{}}}"),
       "Failed to parse header"},
      {"root an array", *FrameArchiveHeader("[]"), "Failed to parse header"},
      {"root a string", *FrameArchiveHeader(R"("files")"),
       "Failed to parse header"},
      {"nested too deep",
       *FrameArchiveHeader(Repeat("{\"a\":", 250) + "{}" + Repeat("}", 250)),
       "Failed to parse header"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.Child(std::string(c.name) + ".vpak");
    // Without bytes no file is created, so Init meets a path that does not exist. That is the one
    // case expected to fail without logging.
    if (c.bytes)
      WriteBytes(path, *c.bytes);
    ScopedLogCapture capture;
    Archive archive{engine::NativePath(path)};
    EXPECT_FALSE(archive.Init()) << c.name;
    // Taken straight after Init, so whatever the lookups further down might log does not count
    // towards the single expected line.
    const auto lines = capture.lines();
    if (c.error) {
      // ASSERT, because lines[0] below would be out of range if nothing was logged.
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(lines[0].severity, engine::LOG_ERROR) << c.name;
      // "%" stands for the archive's path.
      std::string expected = c.error;
      // Cases whose text has no "%" are compared as they stand, so they check the start of the
      // message and not the path.
      if (size_t at = expected.find('%'); at != std::string::npos)
        expected.replace(at, 1, path);
      EXPECT_THAT(lines[0].message, HasSubstr(expected)) << c.name;
      // A short read sets no errno: its text would say nothing of the cause.
      EXPECT_THAT(lines[0].message, Not(HasSubstr("Success"))) << c.name;
    } else {
      EXPECT_TRUE(lines.empty()) << c.name;
    }
    // Every lookup on a failed archive answers false.
    ArchiveFileInfo info;
    std::vector<std::string> names;
    EXPECT_FALSE(archive.GetFileInfo("", &info)) << c.name;
    // This is the sharper of the two checks: the empty path names the root, which an opened
    // archive lists, whereas GetFileInfo on it fails even for a good archive.
    EXPECT_FALSE(archive.ListDirectory("", &names)) << c.name;
  }
}

TEST_F(ArchiveTest, NonCanonicalFramingIsAccepted) {
  // Extra bytes before the header record's payload and after its text.
  const std::string json = R"({"files":{"f":{"size":1,"offset":"0"}}})";
  // The JSON is 39 bytes, so the payload is 4 + 39 + 3 = 46 and the whole record 4 + 4 + 46 = 54.
  // The payload is thus found by counting back from the record's end, 54 - 46 = 8, which skips the
  // 0xabababab word; reading right after the length word would take that filler for the text
  // length.
  const std::string record =
      Words({static_cast<uint32_t>(4 + json.size() + 3), 0xabababab,
             static_cast<uint32_t>(json.size())}) +
      json + "pad";
  const std::string path = dir_.Child("odd.vpak");
  WriteBytes(path,
             Words({4, static_cast<uint32_t>(record.size())}) + record + "X");
  Archive archive{engine::NativePath(path)};
  ASSERT_TRUE(archive.Init());
  ArchiveFileInfo info;
  ASSERT_TRUE(archive.GetFileInfo("f", &info));
  std::string bytes;
  ASSERT_TRUE(archive.ReadFile(info, &bytes));
  // File data starts where the size record says the header ends, at 8 + 54 = 62. Starting at the
  // end of the text, byte 59, would give "p" from the padding.
  EXPECT_EQ(bytes, "X");
}

TEST_F(ArchiveTest, OnlyRegularFilesAreArchives) {
  // A FIFO under an archive's name neither blocks the open nor is read.
  const std::string fifo = dir_.Child("fifo.vpak");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
  // blocking open would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ScopedLogCapture capture;
  // /dev/zero opens at once and never runs out of bytes, so it has to be refused by its file type
  // and not by a short read.
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    Archive archive{engine::NativePath(path)};
    EXPECT_FALSE(archive.Init()) << path;
  }
  // One capture spans both paths, so this expects one line for each refusal.
  EXPECT_EQ(capture.lines().size(), 2u);
}

TEST_F(ArchiveTest, OpenFailureOtherThanMissingIsAWarning) {
  // A directory opens but is no archive; an unreadable path is a warning.
  ScopedLogCapture capture;
  Archive directory{engine::NativePath(dir_.path())};
  EXPECT_FALSE(directory.Init());
  // A parent directory is missing, so the open fails with "no such file", which is silent like the
  // missing file in MalformedArchivesFailInit.
  Archive unreadable{engine::NativePath(dir_.Child("missing-dir/x.vpak/y"))};
  EXPECT_FALSE(unreadable.Init());
  // Longer than the 255 bytes common file systems allow for one name, so the open fails with an
  // error other than "no such file". Unlike a file with its permissions removed, this also fails
  // for root.
  std::string long_name(300, 'n');
  Archive too_long{engine::NativePath(dir_.Child(long_name + ".vpak"))};
  EXPECT_FALSE(too_long.Init());
  const auto lines = capture.lines();
  // Three failed opens leave two lines: the directory's error first, then the warning for the long
  // name.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].severity, engine::LOG_ERROR);
  EXPECT_EQ(lines[1].severity, engine::LOG_WARNING);
  EXPECT_THAT(lines[1].message, HasSubstr("Opening "));
}

// The three files have the sizes 1, 2 and 3, so a size alone tells which one a path reached.
// Together they fill the data "abbccc" without gaps. The raw string keeps the JSON escape in
// to_sub, whose target after parsing is to_dir\sub with a single backslash.
constexpr char kTree[] = R"({"files":{
  "a.txt":{"size":1,"offset":"0"},
  "dir":{"files":{
    "b.txt":{"size":2,"offset":"1"},
    "sub":{"files":{"c.txt":{"size":3,"offset":"3"}}}
  }},
  "to_a":{"link":"a.txt"},
  "to_to_a":{"link":"to_dir/../a.txt"},
  "chain":{"link":"to_a"},
  "to_dir":{"link":"dir"},
  "to_sub":{"link":"to_dir\\sub"},
  "self":{"link":"self"},
  "ping":{"link":"pong"},
  "pong":{"link":"ping"},
  "loop":{"link":"loop/x"},
  "not_a_node":7
}})";

TEST_F(ArchiveTest, PathWalkRules) {
  auto archive = Open(kTree, "abbccc");
  // Some paths take several steps. "to_sub/c.txt" goes to to_dir\sub, where to_dir leads on to
  // dir, and ends at dir/sub/c.txt with size 3. "dir/sub\\\\dir/b.txt" holds two backslashes after
  // C++ escaping, so the walk starts again at the root and finds dir/b.txt. "dir//b.txt" fails
  // because the root has no b.txt. The self, ping and loop links have no end, and their lookups
  // must fail instead of running on.
  struct Case {
    const char* path;
    std::optional<uint32_t> size;  // std::nullopt: GetFileInfo fails
  } cases[] = {
      {"a.txt", 1},
      {"dir/b.txt", 2},
      {"dir\\b.txt", 2},
      {"dir/sub\\c.txt", 3},
      {"/dir/b.txt", 2},
      {"\\dir\\b.txt", 2},
      {"dir//a.txt", 1},  // two separators restart at the root
      {"dir/sub\\\\dir/b.txt", 2},
      {"dir//b.txt", std::nullopt},
      {"dir/",
       std::nullopt},  // a trailing separator names the root, which has no size
      {"", std::nullopt},
      {"missing", std::nullopt},
      {"a.txt/x", std::nullopt},
      {"not_a_node", std::nullopt},
      {"to_a", 1},
      {"chain", 1},
      {"to_dir/b.txt", 2},
      {"to_dir/sub/c.txt", 3},
      {"to_sub/c.txt", 3},
      {"to_to_a", std::nullopt},  // ".." is an ordinary (missing) name
      {"self", std::nullopt},
      {"ping", std::nullopt},
      {"loop", std::nullopt},
      {"loop/x", std::nullopt},
      {"to_dir/../a.txt", std::nullopt},
      {"DIR/b.txt", std::nullopt},
  };
  for (const Case& c : cases) {
    ArchiveFileInfo info;
    const bool found = archive->GetFileInfo(c.path, &info);
    EXPECT_EQ(found, c.size.has_value()) << c.path;
    // Both sides are tested because a mismatch was only recorded above, and reading an empty
    // optional is undefined.
    if (found && c.size) {
      EXPECT_EQ(info.size, *c.size) << c.path;
    }
  }
}

TEST_F(ArchiveTest, StatListAndResolveLinks) {
  auto archive = Open(kTree, "abbccc");
  // StatEntry does not follow a link in the last place of a path: to_a is reported as a link, and
  // so is self, which GetFileInfo cannot resolve. Links earlier in the path are followed, so
  // "to_dir/sub" is a directory.
  struct Case {
    const char* path;
    std::optional<ArchiveEntryKind> kind;
  } cases[] = {
      {"a.txt", ArchiveEntryKind::kFile},
      {"dir", ArchiveEntryKind::kDirectory},
      {"", ArchiveEntryKind::kDirectory},
      {"to_a", ArchiveEntryKind::kLink},
      {"self", ArchiveEntryKind::kLink},
      {"to_dir/sub", ArchiveEntryKind::kDirectory},
      {"missing", std::nullopt},
      {"not_a_node", std::nullopt},
  };
  for (const Case& c : cases) {
    ArchiveEntryStats stats;
    const bool found = archive->StatEntry(c.path, &stats);
    EXPECT_EQ(found, c.kind.has_value()) << c.path;
    if (found && c.kind) {
      EXPECT_EQ(stats.kind, *c.kind) << c.path;
    }
  }

  std::string target;
  ASSERT_TRUE(archive->ResolveLinkPath("chain", &target));
  EXPECT_EQ(target, "to_a");  // one level only
  // A path that ends at something other than a link comes back unchanged, and the call still
  // succeeds.
  ASSERT_TRUE(archive->ResolveLinkPath("dir/b.txt", &target));
  EXPECT_EQ(target, "dir/b.txt");
  EXPECT_FALSE(archive->ResolveLinkPath("missing", &target));

  std::vector<std::string> names;
  // Listing follows a link in the last place, unlike StatEntry, so this gives the entries of dir.
  ASSERT_TRUE(archive->ListDirectory("to_dir", &names));
  EXPECT_THAT(names, ElementsAre("b.txt", "sub"));
  names.clear();
  EXPECT_FALSE(archive->ListDirectory("a.txt", &names));
  EXPECT_FALSE(archive->ListDirectory("loop", &names));
  EXPECT_FALSE(archive->ListDirectory("self", &names));
}

TEST_F(ArchiveTest, ListingIsInByteOrderAndLastDuplicateWins) {
  // Ordinary literals instead of a raw string, because the \xc3\xa9 bytes of the non-ASCII name
  // need escapes.
  auto archive = Open(
      "{\"files\":{\"b\":{\"size\":1,\"offset\":\"0\"},\"B\":{},\"\xc3\xa9\":{}"
      ",\"a\":{},"
      "\"b\":{\"size\":2,\"offset\":\"0\"},\"_\":5,\"aa\":{\"files\":{}}}}",
      "xx");
  // The entry already present shows that ListDirectory appends to the vector and neither clears it
  // nor sorts the old content in.
  std::vector<std::string> names = {"kept"};
  ASSERT_TRUE(archive->ListDirectory("", &names));
  // The bytes run B 0x42, _ 0x5f, a 0x61, b 0x62, then 0xc3. "_" is listed although its value is a
  // number, and "b" appears once despite being given twice.
  EXPECT_THAT(names, ElementsAre("kept", "B", "_", "a", "aa", "b", "\xc3\xa9"));
  ArchiveFileInfo info;
  ASSERT_TRUE(archive->GetFileInfo("b", &info));
  EXPECT_EQ(info.size, 2u);
  names.clear();
  // An empty folder is a success with no names, which differs from the false returned for
  // something that is no folder.
  ASSERT_TRUE(archive->ListDirectory("aa", &names));
  EXPECT_TRUE(names.empty());
}

TEST_F(ArchiveTest, FileRecordFields) {
  // Sizes stop at 2147483647, which is 2^31 - 1, and must be JSON integers, so 1.0 is refused.
  // Offsets must be strings of decimal digits alone. 2^64 does not fit the type at all; 2^64 - 1
  // and 2^64 - 16 do, but adding the header, which is always more than 16 bytes, takes them past
  // the range. An "executable" value that is not a boolean counts as false.
  struct Case {
    const char* node;
    bool ok;
    uint32_t size = 0;
    uint64_t offset = 0;  // counted from the header size
    bool unpacked = false;
    bool executable = false;
  } cases[] = {
      {R"({"size":5,"offset":"7"})", true, 5, 7},
      {R"({"size":0,"offset":"0"})", true, 0, 0},
      {R"({"size":2147483647,"offset":"0"})", true, 2147483647, 0},
      {R"({"size":5,"offset":"7","executable":true})", true, 5, 7, false, true},
      {R"({"size":5,"offset":"7","executable":"yes"})", true, 5, 7},
      {R"({"size":5,"unpacked":true})", true, 5, 0, true},
      {R"({"size":5,"unpacked":false,"offset":"1"})", true, 5, 1},
      {R"({"unpacked":true})", false},
      {R"({"offset":"1"})", false},
      {R"({"size":-1,"offset":"0"})", false},
      {R"({"size":2147483648,"offset":"0"})", false},
      {R"({"size":1.5,"offset":"0"})", false},
      {R"({"size":1.0,"offset":"0"})", false},
      {R"({"size":"1","offset":"0"})", false},
      {R"({"size":1})", false},
      {R"({"size":1,"offset":0})", false},
      {R"({"size":1,"offset":""})", false},
      {R"({"size":1,"offset":"-1"})", false},
      {R"({"size":1,"offset":"+1"})", false},
      {R"({"size":1,"offset":" 1"})", false},
      {R"({"size":1,"offset":"1 "})", false},
      {R"({"size":1,"offset":"0x10"})", false},
      {R"({"size":1,"offset":"18446744073709551616"})", false},
      // The offset plus the header size (and the file's end) would pass 2^64.
      {R"({"size":1,"offset":"18446744073709551615"})", false},
      {R"({"size":0,"offset":"18446744073709551600"})", false},
  };
  for (const Case& c : cases) {
    // Open expects Init to succeed for the refused nodes too: a bad file record fails its own
    // lookup, not the opening of the archive.
    auto archive = Open(std::string(R"({"files":{"f":)") + c.node + "}}");
    ArchiveFileInfo info;
    const bool ok = archive->GetFileInfo("f", &info);
    EXPECT_EQ(ok, c.ok) << c.node;
    // The remaining fields mean something only for a record that was accepted and expected to be.
    if (!ok || !c.ok)
      continue;
    EXPECT_EQ(info.size, c.size) << c.node;
    EXPECT_EQ(info.unpacked, c.unpacked) << c.node;
    EXPECT_EQ(info.executable, c.executable) << c.node;
    // For {"size":5,"offset":"7"} the JSON is 39 bytes, so the header is 16 + 39 = 55, padded to
    // 56, and the offset is 63. An unpacked file has no place in the archive and keeps 0, without
    // the header size added.
    EXPECT_EQ(info.offset, c.unpacked ? 0 : c.offset + archive->header_size())
        << c.node;
    EXPECT_FALSE(info.integrity)
        << "integrity data only in checked archives: " << c.node;
  }
}

TEST_F(ArchiveTest, ReadsAreBoundedByTheArchiveFile) {
  auto archive = Open(R"({"files":{
      "ok":{"size":3,"offset":"1"},
      "past_end":{"size":3,"offset":"2"},
      "far":{"size":1,"offset":"4294967296"},
      "empty":{"size":0,"offset":"4"},
      "unpacked":{"size":1,"unpacked":true}}})",
                      "abcd");
  // With 4 bytes of data, "ok" ends exactly at the end (1 + 3 = 4) and "past_end" one byte beyond
  // (2 + 3 = 5). "far" sits at 2^32, which cut to 32 bits would become 0 and wrongly read "a".
  // "empty" starts right at the end, which is allowed for zero bytes.
  struct Case {
    const char* path;
    std::optional<std::string> bytes;
  } cases[] = {
      {"ok", "bcd"},
      {"empty", ""},
      {"past_end", std::nullopt},
      {"far", std::nullopt},
      {"unpacked", std::nullopt},
  };
  for (const Case& c : cases) {
    ArchiveFileInfo info;
    // Lookups succeed for all the cases, even those outside the file; the bounds show up when the
    // data is read.
    ASSERT_TRUE(archive->GetFileInfo(c.path, &info)) << c.path;
    // Old content shows that a successful read replaces the string: for "empty" the result must be
    // "", not "old".
    std::string bytes = "old";
    const bool ok = archive->ReadFile(info, &bytes);
    EXPECT_EQ(ok, c.bytes.has_value()) << c.path;
    if (ok && c.bytes) {
      EXPECT_EQ(bytes, *c.bytes) << c.path;
    }
  }
}

TEST_F(ArchiveTest, ReadsComeFromTheFileOpenedAtInit) {
  // Replacing the archive on disk must not mix the cached header with the new
  // file's bytes.
  auto archive = Open(R"({"files":{"f":{"size":5,"offset":"0"}}})", "first");
  // The replacement has the same header and the same data length, so the bytes read are the one
  // thing that can tell the two files apart.
  const std::string replacement = dir_.Child("replacement.vpak");
  WriteArchive(replacement, R"({"files":{"f":{"size":5,"offset":"0"}}})",
               "other");
  // rename points the name at the new file, while the old one lives on for as long as it is held
  // open. Writing over the file in place would change what the open archive sees and test
  // something else.
  ASSERT_EQ(rename(replacement.c_str(), archive->path().value().c_str()), 0);
  ArchiveFileInfo info;
  ASSERT_TRUE(archive->GetFileInfo("f", &info));
  std::string bytes;
  ASSERT_TRUE(archive->ReadFile(info, &bytes));
  EXPECT_EQ(bytes, "first");
  EXPECT_GE(archive->GetDescriptor(), 0);
}

TEST_F(ArchiveTest, HeaderJsonIsCheckedWholeEvenWhereTheIndexKeepsNothing) {
  // The index reads only the keys it knows, but bad JSON anywhere in the
  // header, in values it walks past, refuses the archive; the nesting limit
  // counts every value (the root object is level 1).
  const auto nested_objects = [](int count, std::string_view inner) {
    // With 199 objects the inner value sits on level 200 and is accepted; with 200 it sits on
    // level 201 and is refused. An empty innermost object adds no level below itself, so 200
    // objects in all still pass.
    return Repeat("{\"a\":", count) + std::string(inner) + Repeat("}", count);
  };
  const auto nested_arrays = [](int count) {
    // The root object takes level 1, so 199 arrays reach level 200 and 200 arrays pass the limit.
    return "{\"a\":" + Repeat("[", count) + Repeat("]", count) + "}";
  };
  struct Case {
    const char* name;
    std::string json;
    bool opens;
  } cases[] = {
      {"unknown keys of every type", R"({"x":[1,-2.5e3,"s",true,false,null,{}],
          "files":{"f":{"size":1,"offset":"0","x":{"y":[]}}}})",
       true},
      {"trailing content", R"({"files":{}} x)", false},
      {"number with a leading zero", R"({"x":01,"files":{}})", false},
      {"number out of range", R"({"x":1e999,"files":{}})", false},
      {"cut-off literal", R"({"x":tru,"files":{}})", false},
      {"misspelt null", R"({"x":nul,"files":{}})", false},
      {"trailing comma", R"({"x":[1,],"files":{}})", false},
      {"bad escape in a skipped string", R"({"x":"\q","files":{}})", false},
      {"bad escape in a name", R"({"files":{"\q":{}}})", false},
      {"control character in a string", "{\"x\":\"\x01\",\"files\":{}}", false},
      {"bad JSON in an integrity value", R"({"files":{"f":{"size":1,
          "offset":"0","integrity":{"blocks":[,]}}}})",
       false},
      {"bad JSON in a non-object entry", R"({"files":{"f":[1 2]}})", false},
      {"199 objects and a value", nested_objects(199, "1"), true},
      {"200 objects and a value", nested_objects(200, "1"), false},
      {"200 objects, the last empty", nested_objects(199, "{}"), true},
      {"199 arrays in the root", nested_arrays(199), true},
      {"200 arrays in the root", nested_arrays(200), false},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.Child(std::string(c.name) + ".vpak");
    WriteBytes(path, *FrameArchiveHeader(c.json) + "d");
    ScopedLogCapture capture;
    Archive archive{engine::NativePath(path)};
    // The nested cases that open have no "files" key at all, so the result depends on the JSON
    // being well formed and not on its content.
    EXPECT_EQ(archive.Init(), c.opens) << c.name;
  }
}

TEST_F(ArchiveTest, ReadsOfAnArchiveTruncatedInPlaceFailWithoutAFault) {
  // The same file cut short after Init (its pages past the new end are gone):
  // what it still holds reads, the rest fails as a short read would.
  std::string data(3 * 4096, 'x');
  // Each replacement is as long as what it replaces, so the data stays 12288 bytes and "tail"
  // lands on offset 8192.
  data.replace(0, 5, "first");
  data.replace(2 * 4096, 4, "tail");
  auto archive = Open(R"({"files":{
      "head":{"size":5,"offset":"0"},
      "tail":{"size":4,"offset":"8192"},
      "edge":{"size":8,"offset":"4092"}}})",
                      data);
  // Keeps the header and the first 4096 data bytes. "tail" is then wholly gone, while "edge"
  // covers 4092 to 4099 and loses its last four bytes. With 4096-byte pages these differ for a
  // mapped file: touching the page of "tail" raises SIGBUS, but the lost part of "edge" shares a
  // page with the new end and would quietly read as zeros.
  ASSERT_EQ(
      truncate(archive->path().value().c_str(), archive->header_size() + 4096),
      0);
  struct Case {
    const char* path;
    std::optional<std::string> bytes;
  } cases[] = {
      {"head", "first"},
      {"tail", std::nullopt},
      {"edge", std::nullopt},
  };
  for (const Case& c : cases) {
    ArchiveFileInfo info;
    ASSERT_TRUE(archive->GetFileInfo(c.path, &info)) << c.path;
    std::string bytes;
    const bool ok = archive->ReadFile(info, &bytes);
    EXPECT_EQ(ok, c.bytes.has_value()) << c.path;
    if (ok && c.bytes) {
      EXPECT_EQ(bytes, *c.bytes) << c.path;
    }
  }
}

// A header of |packages| folders each holding "index.js" and a "lib" folder
// with "a.js" (each file 1 byte at offset 0), padded so that the folders'
// text spans several pages.
std::string PackagesHeader(int packages) {
  std::string header = R"({"files":{)";
  for (int i = 0; i < packages; ++i) {
    if (i)
      header += ',';
    // Numbering from 1000 keeps the names at four digits for up to 9000 packages, so each takes
    // the same room, 213 bytes with its comma.
    header += "\"p" + std::to_string(1000 + i) +
              R"(":{"files":{"index.js":{"size":1,"offset":"0","pad":")" +
              std::string(100, 'x') +
              R"("},"lib":{"files":{"a.js":{"size":1,"offset":"0"}}}}})";
  }
  header += "}}";
  return header;
}

TEST_F(ArchiveTest, HeadersOfSeveralReadWindowsAreCheckedWhole) {
  // About 850 KiB of header: the check reads it in more than three windows.
  const std::string header = PackagesHeader(4000);
  // Stops the test if the header ever becomes too small to span the windows. Now 4000 packages of
  // 213 bytes give about 852,000 bytes against 786,432.
  ASSERT_GT(header.size(), 3u * 256 * 1024);
  auto archive = Open(header, "x");
  // The paths lie at the start, the middle and the very end of the text; p4999 is the last
  // package.
  for (const char* path :
       {"p1000/index.js", "p3000/lib/a.js", "p4999/lib/a.js"}) {
    ArchiveFileInfo info;
    EXPECT_TRUE(archive->GetFileInfo(path, &info)) << path;
  }

  // One bad byte anywhere refuses the archive: in the first window, at the
  // end of the last, and the text cut short inside the header record.
  const std::string framed = *FrameArchiveHeader(header) + "x";
  // The canonical framing puts the text after four words.
  const size_t text_start = 16;
  ASSERT_EQ(framed.substr(text_start, header.size()), header);
  std::string first = framed;
  // Byte 100 falls inside the first package's "pad" string, where JSON allows no raw control
  // character. The length is unchanged, so the framing still holds and the parser has to find the
  // fault.
  first[text_start + 100] = '\x01';
  std::string last = framed;
  // The last "size" belongs to p4999's a.js. Its opening quote is overwritten, so here the control
  // character stands where a key should begin.
  last[text_start + header.rfind("\"size\"")] = '\x01';
  // The 100 bytes cut off are the data byte, up to three of padding, and the end of the text. The
  // record still states its full size, so this fails as truncated before it can fail as bad JSON.
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"control character in the first window", first,
       "Failed to parse header"},
      {"control character in the last window", last, "Failed to parse header"},
      {"the last window's text cut short",
       framed.substr(0, framed.size() - 100), "archive truncated"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.Child(std::string(c.name) + ".vpak");
    WriteBytes(path, c.bytes);
    ScopedLogCapture capture;
    Archive broken{engine::NativePath(path)};
    EXPECT_FALSE(broken.Init()) << c.name;
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_THAT(lines[0].message, HasSubstr(c.error)) << c.name;
  }
}

TEST_F(ArchiveTest, DirectoriesAreIndexedWhenALookupFirstEntersThem) {
  auto archive = Open(PackagesHeader(200), "x");
  // Init has checked the whole header by now, yet that check indexes no folder.
  EXPECT_EQ(archive->indexed_directory_count_for_testing(), 0u);
  ArchiveFileInfo info;
  ASSERT_TRUE(archive->GetFileInfo("p1100/lib/a.js", &info));
  // The root, p1100 and its lib: none of the other 199 packages.
  EXPECT_EQ(archive->indexed_directory_count_for_testing(), 3u);
  ASSERT_TRUE(archive->GetFileInfo("p1100/index.js", &info));
  std::vector<std::string> names;
  // The root was indexed by the first lookup, and naming its 200 children does not enter them, so
  // the count stays at 3.
  ASSERT_TRUE(archive->ListDirectory("", &names));
  EXPECT_EQ(names.size(), 200u);
  EXPECT_EQ(archive->indexed_directory_count_for_testing(), 3u);
  // Every package answers as it would from a whole index.
  for (int i = 0; i < 200; ++i) {
    const std::string package = "p" + std::to_string(1000 + i);
    EXPECT_TRUE(archive->GetFileInfo(package + "/lib/a.js", &info)) << package;
    // A name that is absent must be refused by the folder's own index, not merely because the
    // folder was not yet entered.
    EXPECT_FALSE(archive->GetFileInfo(package + "/lib/b.js", &info)) << package;
  }
  // The root plus two folders for each package, 1 + 200 * 2; folders entered earlier are not
  // counted again.
  EXPECT_EQ(archive->indexed_directory_count_for_testing(), 401u);
}

TEST_F(ArchiveTest, AnArchiveCutShortAfterInitFailsLookupsWithoutAFault) {
  // The header is read from the file as lookups enter folders: once the file
  // lost its header, folders not yet entered cannot be, and nothing faults;
  // those already indexed still answer.
  auto archive = Open(PackagesHeader(200), "x");
  ArchiveFileInfo info;
  // Indexes the root, p1000 and its lib while the header is still there.
  ASSERT_TRUE(archive->GetFileInfo("p1000/lib/a.js", &info));
  // Leaves just the four framing words, so none of the JSON text remains in the file.
  ASSERT_EQ(truncate(archive->path().value().c_str(), 16), 0);
  EXPECT_TRUE(archive->GetFileInfo("p1000/lib/a.js", &info));
  // The root's index still knows the name p1199, but what the folder holds was never read and can
  // no longer be.
  EXPECT_FALSE(archive->GetFileInfo("p1199/lib/a.js", &info));
  std::vector<std::string> names;
  // Listing needs the folder's index as well, so it has to fail and not report an empty folder.
  EXPECT_FALSE(archive->ListDirectory("p1199", &names));
}

}  // namespace
}  // namespace vornelle

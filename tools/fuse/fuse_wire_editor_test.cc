// Tests of the fuse wire search, assignment parsing and the copy writer.
#include "tools/fuse/fuse_wire_editor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/fuse_wire_layout.h"
#include "gtest/gtest.h"

namespace vornelle::tools {
namespace {

// Builds small images in memory with a fuse wire inside and uses them to pin down parsing,
// searching, editing and copying. A wire is the marker, the version, the count and then one byte
// per fuse, eight of them here. The parsing and search tests work on strings alone. FusedCopyTest
// puts an image on disk and reads the results back through ReadFuses, so it also relies on the
// search being right.
std::string Wire(std::string_view fuses) {
  return std::string(kFuseWireMarker) + kFuseWireVersion + kFuseCountByte +
         std::string(fuses);
}

// A fake executable: some bytes, the wire, more bytes.
std::string Image(std::string_view fuses = "10110001") {
  // The explicit lengths carry NUL bytes into the strings, where a plain C string would stop at
  // the first one and lose the tail. "\x7f" stands apart because the E after it would be read as
  // another hex digit.
  return std::string(
             "\x7f"
             "ELF junk\0\0",
             10) +
         Wire(fuses) + std::string("\0tail", 5);
}

TEST(FuseAssignmentTest, ParsesValidAndRejectsInvalid) {
  // Indexes run from 0 to 7, and a value is '0', '1' or 0x with exactly two hex digits: 3=0x20
  // gives a space, 1=0x1 is refused. The twenty-digit index does not fit in 64 bits and must fail,
  // not wrap to a small one.
  struct Case {
    const char* text;
    bool valid;
    size_t index;
    char value;
  } cases[] = {
      {"0=1", true, 0, '1'},       {"7=0", true, 7, '0'},
      {"3=0x00", true, 3, '\0'},   {"3=0x20", true, 3, ' '},
      {"5=0xfF", true, 5, '\xff'}, {"8=1", false, 0, 0},
      {"12=1", false, 0, 0},       {"99999999999999999999=1", false, 0, 0},
      {"-1=1", false, 0, 0},       {"=1", false, 0, 0},
      {"1", false, 0, 0},          {"1=", false, 0, 0},
      {"1=2", false, 0, 0},        {"1=on", false, 0, 0},
      {"1=0x1", false, 0, 0},      {"1=0xzz", false, 0, 0},
      {"a=1", false, 0, 0},        {"1=1=1", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto parsed = ParseFuseAssignment(c.text, &error);
    ASSERT_EQ(parsed.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(parsed->index, c.index);
      EXPECT_EQ(parsed->value, c.value);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(FuseWireSearchTest, FindsExactlyOneWellFormedWire) {
  std::string error;
  std::string image = Image("01234567");
  auto fuses = ReadFuses(image, &error);
  ASSERT_TRUE(fuses) << error;
  EXPECT_EQ(*fuses, "01234567");

  // The last image carries nine fuse bytes to match its count of 9, so it is refused for the count
  // and not for being cut short.
  struct Case {
    const char* name;
    std::string image;
  } bad[] = {
      {"no marker", "nothing to see here"},
      {"marker twice", Image() + Image()},
      {"cut short", std::string(kFuseWireMarker) + kFuseWireVersion +
                        kFuseCountByte + "101"},
      {"other version",
       std::string(kFuseWireMarker) + "2" + kFuseCountByte + "00000000"},
      {"other count",
       std::string(kFuseWireMarker) + kFuseWireVersion + "9" + "000000000"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    // Cleared so that the message of one case cannot pass for that of the next.
    error.clear();
    EXPECT_FALSE(FindFuseBytes(c.image, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(FuseWireSearchTest, AppliesAllAssignmentsOrNone) {
  std::string image = Image("00000000");
  std::string error;
  ASSERT_TRUE(
      ApplyFuseAssignments(&image, {{0, '1'}, {7, '1'}, {3, '\0'}}, &error));
  // Fuses 0 and 7 become '1' and fuse 3 a NUL, hence the explicit length of 8. The literal is
  // split because "\0" followed by more zeros would be read as one longer octal escape.
  EXPECT_EQ(*ReadFuses(image, &error), std::string("100\0"
                                                   "0001",
                                                   8));
  EXPECT_EQ(image.size(), Image().size());

  const std::string before = image;
  // The good assignment comes first, so an editor that wrote as it went would have changed fuse 1
  // before meeting the out-of-range 8.
  EXPECT_FALSE(ApplyFuseAssignments(&image, {{1, '1'}, {8, '1'}}, &error));
  EXPECT_EQ(image, before);

  std::string no_wire = "plain bytes";
  EXPECT_FALSE(ApplyFuseAssignments(&no_wire, {{1, '1'}}, &error));
  EXPECT_EQ(no_wire, "plain bytes");
}

class FusedCopyTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fuse_copy_XXXXXX").string();
    // mkdtemp replaces the X's within the buffer, so pattern holds the real name afterwards.
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir_ = pattern;
    input_ = (dir_ / "app").string();
    Write(input_, Image("10110001"));
    ::chmod(input_.c_str(), 0751);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::filesystem::path dir_;
  std::string input_;
};

TEST_F(FusedCopyTest, WritesACopyAndLeavesTheInputAlone) {
  const std::string output = (dir_ / "copy").string();
  std::string error;
  ASSERT_TRUE(
      WriteFusedCopy(input_, output, {{1, '1'}, {0, '0'}}, false, &error))
      << error;
  EXPECT_EQ(*ReadFuses(Read(output), &error), "01110001");
  EXPECT_EQ(*ReadFuses(Read(input_), &error), "10110001");
  struct stat copy_stat;
  ASSERT_EQ(::stat(output.c_str(), &copy_stat), 0);
  // A newly created file would not get 0751 by itself, so this shows that the copy takes over the
  // input's permissions.
  EXPECT_EQ(copy_stat.st_mode & 07777, 0751u);
  // Nothing is left behind but the input and the copy.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(FusedCopyTest, RefusesInPlaceUnlessAsked) {
  const std::string hard_link = (dir_ / "other-name").string();
  ASSERT_EQ(::link(input_.c_str(), hard_link.c_str()), 0);
  const std::string dotted = (dir_ / "." / "app").string();
  // These are three names for one file, and only the first equals input_ as text, so comparing
  // path strings would not be enough to notice the other two.
  for (const std::string& output : {input_, hard_link, dotted}) {
    SCOPED_TRACE(output);
    std::string error;
    EXPECT_FALSE(WriteFusedCopy(input_, output, {{2, '0'}}, false, &error));
    EXPECT_NE(error.find("in place"), std::string::npos) << error;
    EXPECT_EQ(*ReadFuses(Read(input_), &error), "10110001");
  }

  std::string error;
  ASSERT_TRUE(WriteFusedCopy(input_, input_, {{2, '0'}}, true, &error))
      << error;
  EXPECT_EQ(*ReadFuses(Read(input_), &error), "10010001");
}

TEST_F(FusedCopyTest, FailsWithoutWritingOnBadInput) {
  const std::string output = (dir_ / "copy").string();
  const std::string no_wire = (dir_ / "no-wire").string();
  Write(no_wire, "no fuses here");
  std::string error;
  EXPECT_FALSE(WriteFusedCopy((dir_ / "missing").string(), output, {{0, '1'}},
                              false, &error));
  EXPECT_FALSE(WriteFusedCopy(no_wire, output, {{0, '1'}}, false, &error));
  EXPECT_FALSE(
      WriteFusedCopy(dir_.string(), output, {{0, '1'}}, false, &error));
  // One check covers all three failures, since nothing removes the output between them.
  EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace vornelle::tools

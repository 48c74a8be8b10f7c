// The size and header records: the canonical layout and which framings are
// accepted.
#include "common/archive/archive_framing.h"

#include <cstring>

#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Copies each word in host byte order, which matches the records' little-endian words on a
// little-endian host.
std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t word : words)
    out.append(reinterpret_cast<const char*>(&word), 4);
  return out;
}

// Ten bytes of text round up to (10 + 3) / 4 * 4 = 12, so N = 8 + 12 = 20 and P = N - 4 = 16.
TEST(ArchiveFramingTest, TenByteHeaderIsFramedCanonically) {
  const std::string json = R"({"a":"bc"})";
  ASSERT_EQ(json.size(), 10u);
  std::optional<std::string> framed = FrameArchiveHeader(json);
  ASSERT_TRUE(framed);
  // Size record {4, N = 20}, header record {P = 16, L = 10, text, 2 zero
  // bytes}: the file data begins at N + 8 = 28.
  EXPECT_EQ(*framed, Words({4, 20, 16, 10}) + json + std::string(2, '\0'));
  ASSERT_EQ(framed->size(), 28u);
  EXPECT_EQ(ParseArchiveSizeRecord(framed->substr(0, 8)), 20u);
  EXPECT_EQ(ParseArchiveHeaderRecord(std::string_view(*framed).substr(8)),
            json);
}

// The payload starts at 8 - P: P = 4 gives 4 and passes, 6 gives 2 and 8 gives 0, both refused. P
// = 0 gives 8, which the framing accepts, but the empty payload holds no value. P above 8 is
// refused before the subtraction could wrap.
TEST(ArchiveFramingTest, SizeRecords) {
  struct Case {
    const char* name;
    std::string record;
    std::optional<uint32_t> expected;
  } cases[] = {
      {"canonical", Words({4, 1234}), 1234u},
      {"empty payload", Words({0, 1234}), std::nullopt},
      {"payload starts inside the length word", Words({6, 1234}), std::nullopt},
      {"payload covers the length word", Words({8, 1234}), std::nullopt},
      {"payload longer than the record", Words({9, 1234}), std::nullopt},
      {"first word huge", Words({0xffffffff, 1234}), std::nullopt},
      {"short record", Words({4}), std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseArchiveSizeRecord(c.record), c.expected) << c.name;
}

// With extra leading bytes the record is 16 long and P = 8, so the payload starts at 8, past
// 0xdeadbeef. A length of 5 fails because only 4 bytes follow the length word.
TEST(ArchiveFramingTest, HeaderRecords) {
  struct Case {
    const char* name;
    std::string record;
    std::optional<std::string> expected;
  } cases[] = {
      {"canonical", Words({8, 2}) + "{}" + std::string(2, '\0'), "{}"},
      {"no padding after the text", Words({6, 2}) + "{}", "{}"},
      {"payload after extra leading bytes",
       Words({8, 0xdeadbeef, 2}) + "{}" + "xx", "{}"},
      {"trailing bytes after the padding",
       Words({12, 2}) + "{}" + std::string(6, '\0'), "{}"},
      {"empty text", Words({4, 0}), ""},
      {"negative length", Words({8, 0xffffffff}) + "{}xx", std::nullopt},
      {"text beyond the payload", Words({8, 5}) + "{}xx", std::nullopt},
      {"payload offset not a multiple of 4", Words({6, 2}) + "{}x",
       std::nullopt},
      {"payload length equal to the record", Words({12, 2}) + "{}xx",
       std::nullopt},
      {"no room for the text length", Words({0}), std::nullopt},
      {"shorter than the length word", std::string(3, '\0'), std::nullopt},
  };
  for (const Case& c : cases) {
    // The view points into c.record, which outlives it.
    std::optional<std::string_view> text = ParseArchiveHeaderRecord(c.record);
    // Empty text is a present, empty view, distinct from a refusal; stopping on a mismatch keeps
    // the dereference of c.expected below valid.
    ASSERT_EQ(text.has_value(), c.expected.has_value()) << c.name;
    if (text) {
      EXPECT_EQ(*text, *c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace vornelle

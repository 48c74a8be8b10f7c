// Building the header integrity table from the executable's JSON.
#include "common/archive/header_integrity_table.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Feeds JSON literals to ParseHeaderIntegrityTable and checks its outcomes: a table, warnings for
// skipped elements, or std::nullopt with an error. The last test calls LoadHeaderIntegrityTable
// instead, which reads the section of the running test binary. Each parse gets its own warnings
// vector because the parser appends without clearing.
TEST(HeaderIntegrityTableTest, KeysAndDigestsAreLowerCasedAndLaterEntriesWin) {
  std::string error;
  std::vector<std::string> warnings;
  std::optional<HeaderIntegrityTable> table = ParseHeaderIntegrityTable(
      R"([
        {"file":"Resources/APP.vpak","alg":"SHA256","value":"ABCDEF"},
        {"file":"other.vpak","alg":"Sha256","value":"11","extra":true},
        {"file":"OTHER.VPAK","alg":"sha256","value":"22"}
      ])",
      &error, &warnings);
  ASSERT_TRUE(table) << error;
  EXPECT_THAT(warnings, IsEmpty());
  // Three entries make two records: "other.vpak" and "OTHER.VPAK" fold to one key, so "22"
  // overwrites "11".
  ASSERT_EQ(table->size(), 2u);
  const IntegrityPayload& app = table->at("resources/app.vpak");
  EXPECT_EQ(app.algorithm, IntegrityAlgorithm::kSha256);
  EXPECT_EQ(app.hash, "abcdef");
  // The parser sets only the algorithm and hash, so the block fields must keep their defaults.
  EXPECT_EQ(app.block_size, 0u);
  EXPECT_THAT(app.block_hashes, IsEmpty());
  EXPECT_EQ(table->at("other.vpak").hash, "22");
}

TEST(HeaderIntegrityTableTest, MalformedElementsAreSkippedWithAWarning) {
  std::string error;
  std::vector<std::string> warnings;
  std::optional<HeaderIntegrityTable> table = ParseHeaderIntegrityTable(
      R"([
        "app.vpak",
        {"alg":"sha256","value":"11"},
        {"file":"","alg":"sha256","value":"11"},
        {"file":7,"alg":"sha256","value":"11"},
        {"file":"a.vpak","value":"11"},
        {"file":"a.vpak","alg":"md5","value":"11"},
        {"file":"a.vpak","alg":"sha256"},
        {"file":"a.vpak","alg":"sha256","value":""},
        {"file":"good.vpak","alg":"sha256","value":"33"}
      ])",
      &error, &warnings);
  ASSERT_TRUE(table) << error;
  // Five rejected elements name a.vpak, yet it gets no record, because the table is written only
  // after every field has passed.
  ASSERT_EQ(table->size(), 1u);
  EXPECT_EQ(table->at("good.vpak").hash, "33");
  // Skipped elements still advance the index, so the number in a warning is the element's position
  // in the array. An unsupported algorithm such as "md5" gets the same text as an absent one.
  ASSERT_EQ(warnings.size(), 8u);
  EXPECT_THAT(warnings[0], HasSubstr("entry 0 is not an object"));
  EXPECT_THAT(warnings[1], HasSubstr("entry 1 has no file name"));
  EXPECT_THAT(warnings[5], HasSubstr("entry 5 has no algorithm"));
  EXPECT_THAT(warnings[7], HasSubstr("entry 7 has no digest value"));
}

TEST(HeaderIntegrityTableTest, TextThatIsNotAnArrayIsRefused) {
  // "{}" and the quoted "[]" are valid JSON with the wrong root, while the others fail to parse;
  // both paths must set the error.
  for (const char* json : {"", "{", "{}", "\"[]\"", "[1,"}) {
    std::string error;
    std::vector<std::string> warnings;
    EXPECT_FALSE(ParseHeaderIntegrityTable(json, &error, &warnings)) << json;
    EXPECT_FALSE(error.empty()) << json;
  }
  std::string error;
  std::vector<std::string> warnings;
  std::optional<HeaderIntegrityTable> empty =
      ParseHeaderIntegrityTable("[]", &error, &warnings);
  // An empty array is a successful parse with no records, distinct from std::nullopt.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(HeaderIntegrityTableTest, EveryBuildCarriesAnEmptyTable) {
  // The test binary is a build like any other: its section holds the table that
  // trusts no archive.
  std::optional<HeaderIntegrityTable> table = LoadHeaderIntegrityTable();
  // A section that is missing or does not parse would end the process inside the load, before this
  // assertion.
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->empty());
}

}  // namespace
}  // namespace vornelle

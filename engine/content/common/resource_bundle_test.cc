// Resource and string lookup by id, the shared bundle and the content
// client's default answers from it.
#include "engine/content/common/resource_bundle.h"

#include <string_view>

#include "engine/content/common/content_client.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using std::string_view_literals::operator""sv;

constexpr ResourceEntry kTestTable[] = {
    {-5, "negative"},     {0, ""},  // present, and empty
    {7, "seven"},         {100, "binary\0bytes"sv},
    {2147483647, "last"},
};

constexpr ResourceEntry kTestStrings[] = {
    {400, "12"},
    {401, "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 in, UTF-16 out
};

TEST(ResourceBundleTest, LooksUpEveryIdOfTheTable) {
  ResourceBundle bundle(kTestTable);
  struct Case {
    int id;
    std::optional<std::string_view> data;
  } cases[] = {
      {-5, "negative"},
      {0, ""},
      {7, "seven"},
      {100, "binary\0bytes"sv},
      {2147483647, "last"},
      // Absent: before the first, between two, after the last.
      {-2147483647 - 1, std::nullopt},
      {1, std::nullopt},
      {99, std::nullopt},
      {2147483646, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(bundle.GetRawDataResource(c.id), c.data);
  }
  EXPECT_EQ(
      ResourceBundle(std::span<const ResourceEntry>()).GetRawDataResource(0),
      std::nullopt);
}

TEST(ResourceBundleTest, StringsComeFromTheirOwnTable) {
  ResourceBundle bundle(kTestTable, kTestStrings);
  EXPECT_EQ(bundle.GetLocalizedString(400), u"12");
  EXPECT_EQ(bundle.GetLocalizedString(401), u"caf\u00e9 \u20ac");
  // Ids of one table are not looked up in the other.
  EXPECT_EQ(bundle.GetLocalizedString(7), std::nullopt);
  EXPECT_EQ(bundle.GetRawDataResource(400), std::nullopt);
}

TEST(ResourceBundleDeathTest, TableOutOfOrderIsAProgrammingError) {
  static constexpr ResourceEntry kUnsorted[] = {{2, "b"}, {1, "a"}};
  static constexpr ResourceEntry kRepeated[] = {{1, "a"}, {1, "b"}};
  EXPECT_DEATH(ResourceBundle bundle(kUnsorted), "sorted");
  EXPECT_DEATH(ResourceBundle bundle(kRepeated), "sorted");
  EXPECT_DEATH(ResourceBundle bundle(kTestTable, kUnsorted), "sorted");
}

TEST(ResourceBundleTest, SharedInstanceServesTheContentClient) {
  ContentClient client;
  // Without a shared bundle the client has nothing to give.
  ASSERT_EQ(ResourceBundle::GetSharedInstance(), nullptr);
  EXPECT_EQ(client.GetDataResource(7, 100), "");
  EXPECT_EQ(client.GetLocalizedString(400), u"");

  ResourceBundle::InitSharedInstanceForTesting(kTestTable, kTestStrings);
  EXPECT_EQ(client.GetLocalizedString(400), u"12");
  EXPECT_EQ(client.GetLocalizedString(402), u"");
  EXPECT_EQ(client.GetDataResource(7, 100), "seven");
  // One table serves every scale factor.
  EXPECT_EQ(client.GetDataResource(7, 200), "seven");
  EXPECT_EQ(client.GetDataResource(8, 100), "");
  ResourceBundle::CleanupSharedInstanceForTesting();

  // The built-in table is the one the process loads, for any locale.
  EXPECT_EQ(ResourceBundle::InitSharedInstance("fr"), "en-US");
  ASSERT_NE(ResourceBundle::GetSharedInstance(), nullptr);
  EXPECT_EQ(ResourceBundle::GetSharedInstance()->size(),
            GetBuiltinResourceTable().size());
  ResourceBundle::CleanupSharedInstanceForTesting();
}

}  // namespace
}  // namespace engine

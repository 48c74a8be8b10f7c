// Resource and string lookup by id, the shared bundle and the content
// client's default answers from it.
#include "engine/content/common/resource_bundle.h"

#include <string_view>

#include "engine/base/string_number_conversions.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/common/content_client.h"
#include "engine/content/common/resource_ids.h"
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

  // The built-in table is the one the process loads, for any locale; a
  // second load keeps the bundle (readers on other threads may hold it).
  EXPECT_EQ(ResourceBundle::InitSharedInstance("fr"), "en-US");
  ResourceBundle* loaded = ResourceBundle::GetSharedInstance();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->size(), GetBuiltinResourceTable().size());
  EXPECT_EQ(ResourceBundle::InitSharedInstance(""), "en-US");
  EXPECT_EQ(ResourceBundle::GetSharedInstance(), loaded);
  ResourceBundle::CleanupSharedInstanceForTesting();
}

// Every message and page other parts of the system ask for by id is built
// in, in the form its reader expects.
TEST(ResourceBundleTest, BuiltinTablesServeWhatTheSystemReads) {
  // Constructing checks the order of both tables.
  ResourceBundle bundle(GetBuiltinResourceTable(), GetBuiltinStringTable());

  std::optional<std::u16string> font_size =
      bundle.GetLocalizedString(kIdsMinimumFontSize);
  ASSERT_TRUE(font_size);
  int pixels = -1;
  EXPECT_TRUE(StringToInt(UTF16ToUTF8(*font_size), &pixels))
      << UTF16ToUTF8(*font_size);
  EXPECT_GE(pixels, 0);

  struct Case {
    int id;
    // Text the reader substitutes or parses; empty: any non-empty text.
    std::u16string_view must_contain;
  } const kMessages[] = {
      {kIdsCaptionMinimize, u""},
      {kIdsCaptionMaximize, u""},
      {kIdsCaptionRestore, u""},
      {kIdsCaptionClose, u""},
      {kIdsUnknownDeviceName, u"$1"},
      {kIdsNotificationDismiss, u""},
      {kIdsBadgeOverflowText, u"$1"},
      {kIdsBadgeOverflowDescription, u"plural"},
      {kIdsBadgeUncountedDescription, u""},
      {kIdsBadgeCountDescription, u"plural"},
  };
  for (const Case& c : kMessages) {
    SCOPED_TRACE(c.id);
    std::optional<std::u16string> text = bundle.GetLocalizedString(c.id);
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->empty());
    EXPECT_NE(text->find(c.must_contain), std::u16string::npos);
  }

  for (int id : {kIdrNetErrorPage, kIdrDevToolsDiscoveryPage}) {
    std::optional<std::string_view> page = bundle.GetRawDataResource(id);
    ASSERT_TRUE(page) << id;
    EXPECT_EQ(page->rfind("<!doctype html>", 0), 0u) << id;
  }
  std::string_view error_page = *bundle.GetRawDataResource(kIdrNetErrorPage);
  EXPECT_NE(error_page.find("$1"), std::string_view::npos);
  EXPECT_NE(error_page.find("$2"), std::string_view::npos);
}

}  // namespace
}  // namespace engine

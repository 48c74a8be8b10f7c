// The zoom levels of a partition: lookups in their order, what the change
// callbacks hear, what is refused, and the page that shows its level (its
// devicePixelRatio, innerWidth and innerHeight, a resize) with real
// renderers.
#include "engine/content/browser/zoom_level_map.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/storage_partition.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the zoom levels from the arithmetic up to a rendered page. The first tests need no
// renderer: they cover the conversions and the host key, then drive a bare ZoomLevelMap with a
// callback that records or counts the changes. The last one loads a page that logs its inner size
// and devicePixelRatio, changes levels through the partition's map and waits for the page to log
// the matching numbers. That follows a level all the way from the map through the WebContents to
// script.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Each level multiplies the factor by 1.2, so level -2 is 1 / (1.2 * 1.2) = 1 / 1.44. The round
// trip goes through floating point, hence the comparison that allows for rounding.
TEST(ZoomLevelConversionTest, FactorsAndLevelsAreInverses) {
  EXPECT_EQ(ZoomLevelToFactor(0), 1.0);
  EXPECT_DOUBLE_EQ(ZoomLevelToFactor(1), 1.2);
  EXPECT_DOUBLE_EQ(ZoomLevelToFactor(-2), 1 / 1.44);
  for (double factor : {0.25, 0.5, 1.0, 1.5, 3.0, 5.0})
    EXPECT_DOUBLE_EQ(ZoomLevelToFactor(ZoomFactorToLevel(factor)), factor);
  // Levels 0.0009 apart count as equal and levels 0.002 apart do not; NaN is not equal even to
  // itself.
  EXPECT_TRUE(ZoomValuesEqual(1.0, 1.0009));
  EXPECT_FALSE(ZoomValuesEqual(1.0, 1.002));
  EXPECT_FALSE(ZoomValuesEqual(kNaN, kNaN));
}

// Covers the dropped trailing dot, the port that is not part of the key, and URLs without a host,
// which are their own key.
TEST(ZoomLevelMapTest, HostOfUrl) {
  const struct {
    const char* url;
    const char* host;
  } kCases[] = {
      {"http://example.com/a", "example.com"},
      {"https://example.com./a", "example.com"},
      {"http://127.0.0.1:8080/", "127.0.0.1"},
      {"file:///tmp/page.html", "file:///tmp/page.html"},
      {"data:text/html,x", "data:text/html,x"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ZoomHostOfUrl(CanonicalUrl(c.url)), c.host) << c.url;
}

TEST(ZoomLevelMapTest, LookupsGoFromSchemeAndHostToHostToDefault) {
  ZoomLevelMap map;
  std::vector<ZoomLevelMap::Change> changes;
  // Must be held for as long as changes are to be heard. Declared after the map and the vector, it
  // is destroyed before both.
  CallbackListSubscription subscription =
      map.AddZoomLevelChangedCallback(BindRepeating(
          [](std::vector<ZoomLevelMap::Change>* changes,
             const ZoomLevelMap::Change& change) {
            changes->push_back(change);
          },
          &changes));
  map.SetDefaultZoomLevel(0.5);
  map.SetZoomLevelForHost("a.test", 2);
  map.SetZoomLevelForHostAndScheme("https", "a.test", 3);
  EXPECT_EQ(map.GetZoomLevelForHostAndScheme("https", "a.test"), 3);
  EXPECT_EQ(map.GetZoomLevelForHostAndScheme("http", "a.test"), 2);
  EXPECT_EQ(map.GetZoomLevelForHostAndScheme("http", "b.test"), 0.5);
  // True through the host's entry, though only https has one of its own. For b.test a lookup gives
  // 0.5, but the default does not count as a kept level.
  EXPECT_TRUE(map.HasZoomLevel("http", "a.test"));
  EXPECT_FALSE(map.HasZoomLevel("http", "b.test"));
  // A level equal to the default removes the host's own; callbacks hear it.
  map.SetZoomLevelForHost("a.test", 0.5004);
  // The https entry for a.test still exists; the list holds per-host levels only.
  EXPECT_TRUE(map.GetAllZoomLevels().empty());
  // Not finite: refused, nobody hears anything.
  for (double bad : {kNaN, kInfinity, -kInfinity}) {
    map.SetDefaultZoomLevel(bad);
    map.SetZoomLevelForHost("c.test", bad);
    map.SetZoomLevelForHostAndScheme("http", "c.test", bad);
    map.SetTemporaryZoomLevel({1, 2}, bad);
  }
  EXPECT_EQ(map.GetDefaultZoomLevel(), 0.5);
  EXPECT_FALSE(map.HasZoomLevel("http", "c.test"));
  EXPECT_FALSE(map.UsesTemporaryZoomLevel({1, 2}));

  using Mode = ZoomLevelMap::ChangeMode;
  // The default, the host, the scheme and host, and the removal make four; the twelve refused
  // calls add none. An ASSERT, since the lines below index the vector.
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].mode, Mode::kDefault);
  EXPECT_EQ(changes[1].mode, Mode::kHost);
  EXPECT_EQ(changes[1].host, "a.test");
  EXPECT_EQ(changes[2].mode, Mode::kSchemeAndHost);
  EXPECT_EQ(changes[2].scheme, "https");
  // The removal reports the level that was asked for, not the default of 0.5 the host now follows.
  EXPECT_EQ(changes[3].zoom_level, 0.5004);
}

// Ids {3, 7} and {3, 8} share a process and differ only in the routing id, so a level on one must
// not show on the other. One set and one effective clear make the two changes heard.
TEST(ZoomLevelMapTest, TemporaryLevelsBelongToOneFrame) {
  ZoomLevelMap map;
  int heard = 0;
  CallbackListSubscription subscription =
      map.AddZoomLevelChangedCallback(BindRepeating(
          [](int* heard, const ZoomLevelMap::Change& change) {
            EXPECT_EQ(change.mode, ZoomLevelMap::ChangeMode::kTemporary);
            EXPECT_TRUE(change.host.empty());
            ++*heard;
          },
          &heard));
  map.SetTemporaryZoomLevel({3, 7}, -1);
  EXPECT_TRUE(map.UsesTemporaryZoomLevel({3, 7}));
  EXPECT_FALSE(map.UsesTemporaryZoomLevel({3, 8}));
  EXPECT_EQ(map.GetTemporaryZoomLevel({3, 7}), -1);
  map.ClearTemporaryZoomLevel({3, 8});  // none: nothing to hear
  map.ClearTemporaryZoomLevel({3, 7});
  EXPECT_FALSE(map.UsesTemporaryZoomLevel({3, 7}));
  EXPECT_EQ(heard, 2);
  // A subscription dropped hears no more.
  subscription.Reset();
  map.SetTemporaryZoomLevel({3, 7}, 1);
  EXPECT_EQ(heard, 2);
}

// Percent-encodes what a data: URL cannot hold as it is.
std::string DataPage(const std::string& html) {
  std::string url = "data:text/html,";
  for (char c : html) {
    // An unescaped '#' would start the fragment and cut the page short, and '%' would start an
    // escape. Each input character is handled once, so the '%' of an escape written here is not
    // encoded again: "a #" becomes "a%20%23".
    if (c == '#' || c == '%' || c == ' ')
      url += c == '#' ? "%23" : c == '%' ? "%25" : "%20";
    else
      url += c;
  }
  return url;
}

// The partition is a member, so it and its zoom map outlive the WebContents the test makes as a
// local.
class PageZoomTest : public ::testing::Test {
 protected:
  test::BrowserTestEnvironment environment_;
  StoragePartition partition_{NativePath(), /*in_memory=*/true};
};

TEST_F(PageZoomTest, ThePageShowsItsLevel) {
  WebContents::CreateParams params;
  params.storage_partition = &partition_;
  std::unique_ptr<WebContents> contents = WebContents::Create(params);
  test::WebContentsRecorder recorder(contents.get());
  RenderWidgetHostView* view = contents->GetRenderWidgetHostView();
  // Set before the load, so the first line the page logs already has this size. It divides evenly
  // by the factors used below: 600x480 gives 500x400 at 1.2, 720x576 at 1 / 1.2 and 300x240 at 2.
  view->SetSize(Size(600, 480));
  const std::string page = DataPage(
      "<p>x<script>"
      "const show = () => console.log(innerWidth + 'x' + innerHeight + ' ' +"
      "    devicePixelRatio.toFixed(3));"
      "onresize = () => { console.log('resize'); show(); };"
      "show();</script>");
  ZoomLevelMap* map = partition_.GetZoomLevelMap();
  ASSERT_TRUE(map);
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  EXPECT_TRUE(recorder.Has("console 1 600x480 1.000"));
  // A data: URL has no host, so this is the whole URL text; the steps and the reload must use the
  // same URL to hit the entry.
  const std::string host = ZoomHostOfUrl(contents->GetLastCommittedUrl());

  struct Step {
    const char* name;
    std::function<void()> change;
    const char* seen;
    double level;
  };
  // Taken after the load, when the main frame shows the page; the steps do not navigate, so the id
  // holds for all of them.
  const ZoomFrameId frame = ZoomLevelMap::MainFrameIdOf(contents.get());
  const Step kSteps[] = {
      {"the host's level", [&] { map->SetZoomLevelForHost(host, 1); },
       "console 1 500x400 1.200", 1},
      {"a temporary level wins", [&] { map->SetTemporaryZoomLevel(frame, -1); },
       "console 1 720x576 0.833", -1},
      {"cleared, the host's again",
       [&] { map->ClearTemporaryZoomLevel(frame); }, "console 1 500x400 1.200",
       1},
      {"the default when the host follows it",
       [&] {
         // The default must change first: the host's new level then equals it and removes the
         // entry. In the other order the level would be stored as the host's own.
         map->SetDefaultZoomLevel(ZoomFactorToLevel(2));
         map->SetZoomLevelForHost(host, ZoomFactorToLevel(2));
       },
       "console 1 300x240 2.000", ZoomFactorToLevel(2)},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    // Steps one and three wait for the same line, so without this the third would be satisfied by
    // what the first left in the log.
    recorder.Clear();
    step.change();
    // The browser side knows the level at once, while the page's line arrives only after the
    // renderer has applied it, hence the wait below.
    EXPECT_DOUBLE_EQ(contents->GetPageZoomLevel(), step.level);
    ASSERT_TRUE(recorder.WaitForLine(step.seen))
        << ::testing::PrintToString(recorder.ConsoleTexts());
  }
  // A new document of the same host starts at the level.
  recorder.Clear();
  // The log has just been cleared, so the awaited line must come from the reloaded page.
  ASSERT_TRUE(contents->Reload());
  ASSERT_TRUE(recorder.WaitForLoadStop());
  ASSERT_TRUE(recorder.WaitForLine("console 1 300x240 2.000"))
      << ::testing::PrintToString(recorder.ConsoleTexts());
}

}  // namespace
}  // namespace engine

/*
 * Checks the guest table with bare web contents: one entry per id, walks in id order that stop on
 * a true answer, and walks that pass over guests already destroyed. The contents are stack objects
 * and the manager holds them weakly, so a scope's end is enough to make a guest go.
 */
#include "browser/web_view_manager.h"

#include <memory>
#include <vector>

#include "engine/content/browser/web_contents.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

TEST(WebViewManagerTest, TableKeepsOneEntryPerIdInIdOrder) {
  engine::WebContents embedder, other_embedder, a, b, c;
  WebViewManager manager;
  manager.AddGuest(7, &embedder, &a);
  manager.AddGuest(3, &embedder, &b);
  // The same id again replaces both contents of its entry.
  manager.AddGuest(7, &other_embedder, &c);
  EXPECT_EQ(manager.size(), 2u);
  EXPECT_EQ(manager.GetGuestForTest(7), &c);

  std::vector<engine::WebContents*> seen;
  auto record = [&seen](engine::WebContents* guest) {
    seen.push_back(guest);
    return false;
  };
  EXPECT_FALSE(manager.ForEachGuest(&embedder, record));
  // Id 7 now belongs to other_embedder, so only the guest of id 3 is left for this one.
  EXPECT_EQ(seen, std::vector<engine::WebContents*>{&b});
  manager.AddGuest(1, &embedder, &a);
  seen.clear();
  EXPECT_FALSE(manager.ForEachGuest(&embedder, record));
  EXPECT_EQ(seen, (std::vector<engine::WebContents*>{&a, &b}));

  // The first true answer ends the walk.
  seen.clear();
  EXPECT_TRUE(manager.ForEachGuest(&embedder, [&seen](engine::WebContents* g) {
    seen.push_back(g);
    return true;
  }));
  EXPECT_EQ(seen.size(), 1u);

  manager.RemoveGuest(1);
  manager.RemoveGuest(42);  // absent: nothing
  // Ids 3 and 7 remain.
  EXPECT_EQ(manager.size(), 2u);
  EXPECT_EQ(manager.GetGuestForTest(1), nullptr);
}

TEST(WebViewManagerTest, WalkSkipsEmbeddersWithoutGuestsAndGuestsThatWent) {
  engine::WebContents embedder, lonely;
  WebViewManager manager;
  int calls = 0;
  auto count = [&calls](engine::WebContents*) {
    ++calls;
    return false;
  };
  EXPECT_FALSE(manager.ForEachGuest(&embedder, count));
  {
    engine::WebContents guest;
    manager.AddGuest(1, &embedder, &guest);
  }
  // The guest died with the scope above, but its entry stays in the table; its weak pointer reads
  // null, so the walk makes no call.
  EXPECT_FALSE(manager.ForEachGuest(&embedder, count));
  EXPECT_FALSE(manager.ForEachGuest(&lonely, count));
  EXPECT_FALSE(manager.ForEachGuest(nullptr, count));
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vornelle

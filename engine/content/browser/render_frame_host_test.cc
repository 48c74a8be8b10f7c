// Frame hosts are found by their ids while they live, and only then.
#include "engine/content/browser/render_frame_host.h"

#include <memory>

#include "engine/content/browser/web_contents.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(RenderFrameHostTest, FoundByIdsOnlyWhileAlive) {
  WebContents contents;
  auto main = std::make_unique<RenderFrameHost>(4, 1, &contents);
  auto child = std::make_unique<RenderFrameHost>(4, 2, &contents);
  auto other_process = std::make_unique<RenderFrameHost>(5, 1, nullptr);
  EXPECT_EQ(FindFrameHostByRoutingId(4, 1), main.get());
  EXPECT_EQ(FindFrameHostByRoutingId(4, 2), child.get());
  EXPECT_EQ(FindFrameHostByRoutingId(5, 1), other_process.get());
  EXPECT_EQ(FindFrameHostByRoutingId(5, 2), nullptr);
  EXPECT_EQ(main->GetWebContents(), &contents);

  child.reset();
  EXPECT_EQ(FindFrameHostByRoutingId(4, 2), nullptr);
  // The ids are free again.
  child = std::make_unique<RenderFrameHost>(4, 2, &contents);
  EXPECT_EQ(FindFrameHostByRoutingId(4, 2), child.get());
}

}  // namespace
}  // namespace engine

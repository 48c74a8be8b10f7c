// The permission manager's answers without the application's handler and
// through the hooks that stand for it.
#include "browser/embedder_permission_manager.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using Status = EmbedderPermissionManager::Status;
using engine::PermissionType;

std::optional<Status> Request(EmbedderPermissionManager& manager,
                              PermissionType type) {
  std::optional<Status> answer;
  manager.RequestWithDetails(
      type, nullptr, engine::CanonicalUrl("https://example.test/page"),
      /*user_gesture=*/false, {},
      engine::BindOnce([](std::optional<Status>* answer,
                          Status status) { *answer = status; },
                       &answer));
  return answer;
}

TEST(EmbedderPermissionManagerTest, DefaultsGrantAllButAutomaticFullscreenChecks) {
  EmbedderPermissionManager manager;
  const engine::CanonicalUrl origin("https://example.test/");
  // [type, check granted]; every request is granted
  const struct {
    PermissionType type;
    bool check;
  } kCases[] = {
      {PermissionType::kFullscreen, true},
      {PermissionType::kPointerLock, true},
      {PermissionType::kAudioCapture, true},
      {PermissionType::kAutomaticFullscreen, false},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(static_cast<int>(each.type));
    EXPECT_EQ(Request(manager, each.type), Status::kGranted);
    EXPECT_EQ(manager.CheckWithDetails(each.type, nullptr, origin, {}),
              each.check);
  }
}

TEST(EmbedderPermissionManagerTest, HooksDecideWithTheDetailsAndCanBeRemoved) {
  EmbedderPermissionManager manager;
  std::vector<std::string> seen;
  manager.SetRequestHook(engine::BindRepeating(
      [](std::vector<std::string>* seen, engine::WebContents* contents,
         PermissionType type, const engine::GenericValue::Dict& details,
         EmbedderPermissionManager::StatusCallback reply) {
        const std::string* url =
            details.FindString(permission_details::kRequestingUrl);
        seen->push_back(url ? *url : "none");
        // A reply dropped unrun is no answer.
        if (type == PermissionType::kFullscreen)
          std::move(reply).Run(Status::kDenied);
      },
      &seen));
  manager.SetCheckHook(engine::BindRepeating(
      [](engine::WebContents*, PermissionType type, const std::string& origin,
         const engine::GenericValue::Dict&) {
        return type == PermissionType::kAutomaticFullscreen &&
               origin == "https://example.test/";
      }));
  EXPECT_EQ(Request(manager, PermissionType::kFullscreen), Status::kDenied);
  EXPECT_EQ(Request(manager, PermissionType::kPointerLock), std::nullopt);
  EXPECT_EQ(seen, (std::vector<std::string>{"https://example.test/page",
                                            "https://example.test/page"}));
  const engine::CanonicalUrl origin("https://example.test/");
  EXPECT_TRUE(manager.CheckWithDetails(PermissionType::kAutomaticFullscreen,
                                       nullptr, origin, {}));
  EXPECT_FALSE(
      manager.CheckWithDetails(PermissionType::kFullscreen, nullptr, origin, {}));

  manager.SetRequestHook({});
  manager.SetCheckHook({});
  EXPECT_EQ(Request(manager, PermissionType::kFullscreen), Status::kGranted);
  EXPECT_FALSE(manager.CheckWithDetails(PermissionType::kAutomaticFullscreen,
                                        nullptr, origin, {}));
}

}  // namespace
}  // namespace vornelle

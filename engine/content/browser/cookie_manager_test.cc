// Tests of the in-memory cookie manager and its change listeners.
#include "engine/content/browser/cookie_manager.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/browser/cookie_change_listener.h"
#include "engine/content/browser/storage_partition.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

CanonicalCookie MakeCookie(std::string name,
                           std::string domain,
                           std::string path = "/",
                           std::string value = "v") {
  CanonicalCookie cookie;
  cookie.name = std::move(name);
  cookie.value = std::move(value);
  cookie.domain = std::move(domain);
  cookie.path = std::move(path);
  return cookie;
}

class RecordingListener : public CookieChangeListener {
 public:
  void OnCookieChange(const CookieChangeInfo& change) override {
    changes.push_back(change);
  }
  std::vector<CookieChangeInfo> changes;
};

class CookieManagerTest : public testing::Test {
 protected:
  test::TaskEnvironment task_environment_;
  CookieManager manager_;
};

TEST_F(CookieManagerTest, GlobalListenerSeesInsertOverwriteAndDelete) {
  RecordingListener listener;
  auto registration = manager_.AddGlobalChangeListener(&listener, {});
  ASSERT_TRUE(manager_.SetCanonicalCookie(MakeCookie("a", "example.com")));
  ASSERT_TRUE(manager_.SetCanonicalCookie(
      MakeCookie("a", "EXAMPLE.com", "/", "second")));
  ASSERT_TRUE(manager_.DeleteCanonicalCookie(MakeCookie("a", "example.com")));
  EXPECT_FALSE(manager_.DeleteCanonicalCookie(MakeCookie("a", "example.com")));

  ASSERT_EQ(listener.changes.size(), 4u);
  EXPECT_EQ(listener.changes[0].cause, CookieChangeCause::kInserted);
  EXPECT_EQ(listener.changes[1].cause, CookieChangeCause::kOverwrite);
  EXPECT_EQ(listener.changes[1].cookie.value, "v");
  EXPECT_EQ(listener.changes[2].cause, CookieChangeCause::kInserted);
  EXPECT_EQ(listener.changes[2].cookie.value, "second");
  EXPECT_EQ(listener.changes[3].cause, CookieChangeCause::kExplicit);
  EXPECT_TRUE(manager_.GetAllCookies().empty());
}

TEST_F(CookieManagerTest, RefusesMalformedCookies) {
  struct Case {
    const char* label;
    CanonicalCookie cookie;
  };
  const Case cases[] = {
      {"no name and value", MakeCookie("", "example.com", "/", "")},
      {"no domain", MakeCookie("a", "")},
      {"relative path", MakeCookie("a", "example.com", "dir")},
      {"empty path", MakeCookie("a", "example.com", "")},
      {"semicolon in value", MakeCookie("a", "example.com", "/", "x;y")},
      {"equals in name", MakeCookie("a=b", "example.com")},
      {"NUL in name", MakeCookie(std::string("a\0b", 3), "example.com")},
      {"newline in domain", MakeCookie("a", "exa\nmple.com")},
  };
  RecordingListener listener;
  auto registration = manager_.AddGlobalChangeListener(&listener, {});
  for (const Case& c : cases)
    EXPECT_FALSE(manager_.SetCanonicalCookie(c.cookie)) << c.label;
  EXPECT_TRUE(manager_.GetAllCookies().empty());
  EXPECT_TRUE(listener.changes.empty());
}

TEST_F(CookieManagerTest, UrlListenerSeesOnlyCookiesARequestWouldSend) {
  struct Case {
    const char* url;
    std::optional<std::string> name;
    CanonicalCookie cookie;
    bool seen;
  };
  const Case cases[] = {
      {"https://example.com/", std::nullopt, MakeCookie("a", "example.com"),
       true},
      {"https://www.example.com/", std::nullopt, MakeCookie("a", "example.com"),
       false},
      {"https://www.example.com/", std::nullopt,
       MakeCookie("a", ".example.com"), true},
      {"https://example.com/", std::nullopt, MakeCookie("a", ".example.com"),
       true},
      {"https://badexample.com/", std::nullopt, MakeCookie("a", ".example.com"),
       false},
      {"https://user@EXAMPLE.com:8443/docs/x?q#f", std::nullopt,
       MakeCookie("a", "example.com", "/docs"), true},
      {"https://example.com/docsx", std::nullopt,
       MakeCookie("a", "example.com", "/docs"), false},
      {"https://example.com/", std::nullopt,
       MakeCookie("a", "example.com", "/docs"), false},
      {"https://example.com/", std::string("a"), MakeCookie("a", "example.com"),
       true},
      {"https://example.com/", std::string("b"), MakeCookie("a", "example.com"),
       false},
  };
  for (const Case& c : cases) {
    CookieManager manager;
    RecordingListener listener;
    auto registration =
        manager.AddCookieChangeListener(c.url, c.name, &listener, {});
    ASSERT_TRUE(registration) << c.url;
    ASSERT_TRUE(manager.SetCanonicalCookie(c.cookie));
    EXPECT_EQ(!listener.changes.empty(), c.seen)
        << c.url << " " << c.cookie.domain << c.cookie.path;
  }
}

TEST_F(CookieManagerTest, UrlListenerNeedsAHost) {
  RecordingListener listener;
  for (const char* url : {"", "example.com", "file:///tmp/x", "https://"}) {
    EXPECT_FALSE(
        manager_.AddCookieChangeListener(url, std::nullopt, &listener, {}))
        << url;
  }
}

TEST_F(CookieManagerTest, DestroyedRegistrationHearsNothing) {
  RecordingListener listener;
  auto registration = manager_.AddGlobalChangeListener(&listener, {});
  registration.reset();
  EXPECT_EQ(manager_.listener_count_for_testing(), 0u);
  ASSERT_TRUE(manager_.SetCanonicalCookie(MakeCookie("a", "example.com")));
  EXPECT_TRUE(listener.changes.empty());
}

// A listener that drops another registration while it is told: the dropped
// one hears nothing more, and nothing runs on freed memory.
TEST_F(CookieManagerTest, ListenerMayRemoveAnotherDuringNotification) {
  std::unique_ptr<CookieManager::ListenerRegistration> second;
  struct Dropper : CookieChangeListener {
    void OnCookieChange(const CookieChangeInfo&) override { target->reset(); }
    std::unique_ptr<CookieManager::ListenerRegistration>* target;
  } dropper;
  dropper.target = &second;
  RecordingListener recorder;
  auto first = manager_.AddGlobalChangeListener(&dropper, {});
  second = manager_.AddGlobalChangeListener(&recorder, {});
  ASSERT_TRUE(manager_.SetCanonicalCookie(MakeCookie("a", "example.com")));
  EXPECT_TRUE(recorder.changes.empty());
}

TEST(StoragePartitionTest, ResetDisconnectsListenersAndMakesAFreshContext) {
  test::TaskEnvironment task_environment;
  StoragePartition partition(NativePath("/nonexistent"), /*in_memory=*/true);
  RecordingListener listener;
  int disconnects = 0;
  CookieManager* first = partition.GetCookieManagerForBrowserProcess();
  auto kept = first->AddGlobalChangeListener(
      &listener, BindOnce([](int* count) { ++*count; }, &disconnects));
  auto dropped = first->AddGlobalChangeListener(
      &listener, BindOnce([](int* count) { ++*count; }, &disconnects));

  partition.ResetNetworkContext();
  EXPECT_FALSE(kept->is_connected());
  // The disconnect arrives as a task; a registration destroyed before it runs
  // hears nothing.
  dropped.reset();
  EXPECT_EQ(disconnects, 0);
  task_environment.RunUntilIdle();
  EXPECT_EQ(disconnects, 1);

  EXPECT_NE(partition.GetCookieManagerForBrowserProcess(), nullptr);
  partition.Shutdown();
  EXPECT_EQ(partition.GetCookieManagerForBrowserProcess(), nullptr);
  EXPECT_EQ(partition.GetNetworkContext(), nullptr);
}

}  // namespace
}  // namespace engine

// Tests of the cookie manager: its answers from the store on another
// sequence, its refusals and its change listeners.
#include "engine/content/browser/cookie_manager.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/run_loop_deadline.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread_pool.h"
#include "engine/content/browser/cookie_change_listener.h"
#include "engine/content/browser/network_context.h"
#include "engine/content/browser/storage_partition.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Fills the fields directly, with no parsing or checks, so a test can hand the manager a cookie as
// malformed as it likes. The expiry is left at its default, which makes a session cookie; tests
// that need one kept on disk set it themselves. A domain with a leading dot also matches
// subdomains, while one without it matches that host alone.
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

// Keeps a copy of each change in the order told. The manager does not own its listeners, so a test
// declares this before the registration: locals are destroyed in reverse order and the
// registration goes first.
class RecordingListener : public CookieChangeListener {
 public:
  void OnCookieChange(const CookieChangeInfo& change) override {
    changes.push_back(change);
  }
  std::vector<CookieChangeInfo> changes;
};

// Runs |call| with a callback and waits for its answer.
template <typename Result, typename Call>
Result Answer(Call call) {
  // Turns an asynchronous call into a blocking one. The callback stores its value and quits the
  // loop, and it runs on this sequence while the loop spins, so the local result needs no lock.
  RunLoop loop;
  std::optional<Result> result;
  call(BindOnce(
      [](std::optional<Result>* result, OnceClosure quit, Result value) {
        *result = std::move(value);
        std::move(quit).Run();
      },
      &result, loop.QuitClosure()));
  // The deadline makes a lost answer fail the test instead of hanging it. The check is not fatal,
  // so the function still returns.
  EXPECT_TRUE(
      test::RunLoopUntilQuitOrDeadline(loop, TimeDelta::FromSeconds(30)))
      << "the cookie manager never answered";
  // Without an answer the caller gets a default-constructed value, which is why Result must be
  // default constructible; the failure has been recorded by then.
  return result.value_or(Result());
}

// Reduces the answer to stored or refused; the particular refusal is lost. Changes are told before
// the answer, so once this returns a listener has already heard what the call did.
bool Set(CookieManager& manager, const CanonicalCookie& cookie) {
  return Answer<CookieRefusal>([&](CookieManager::SetCallback done) {
           manager.SetCanonicalCookie(cookie, std::move(done));
         }) == CookieRefusal::kNone;
}
bool Delete(CookieManager& manager, const CanonicalCookie& cookie) {
  return Answer<bool>([&](CookieManager::DeleteCallback done) {
    manager.DeleteCanonicalCookie(cookie, std::move(done));
  });
}
std::vector<CanonicalCookie> GetAll(CookieManager& manager) {
  return Answer<std::vector<CanonicalCookie>>(
      [&](CookieManager::CookieListCallback done) {
        manager.GetAllCookies(std::move(done));
      });
}

class CookieManagerTest : public testing::Test {
 protected:
  // Declared before the manager because the manager's constructor picks its store sequence from
  // the environment that is running. Members are destroyed in reverse order, so the environment
  // also outlives the manager.
  test::TaskEnvironment task_environment_;
  CookieManager manager_;
};

TEST_F(CookieManagerTest, GlobalListenerSeesInsertOverwriteAndDelete) {
  RecordingListener listener;
  auto registration = manager_.AddGlobalChangeListener(&listener, {});
  ASSERT_TRUE(Set(manager_, MakeCookie("a", "example.com")));
  // The domain differs from the first cookie's only in case, so both have the same identity and
  // this replaces rather than adds. A replacement is told as two changes: the old cookie leaving
  // as kOverwrite, then the new one arriving as kInserted.
  ASSERT_TRUE(Set(manager_, MakeCookie("a", "EXAMPLE.com", "/", "second")));
  ASSERT_TRUE(Delete(manager_, MakeCookie("a", "example.com")));
  // Deleting what is no longer there answers false and tells the listener nothing. The total is
  // therefore one change for the first set, two for the second, one for the first delete and none
  // here: four.
  EXPECT_FALSE(Delete(manager_, MakeCookie("a", "example.com")));

  ASSERT_EQ(listener.changes.size(), 4u);
  EXPECT_EQ(listener.changes[0].cause, CookieChangeCause::kInserted);
  EXPECT_EQ(listener.changes[1].cause, CookieChangeCause::kOverwrite);
  // The overwrite change carries the cookie that was replaced, hence the first value and not the
  // new one.
  EXPECT_EQ(listener.changes[1].cookie.value, "v");
  EXPECT_EQ(listener.changes[2].cause, CookieChangeCause::kInserted);
  EXPECT_EQ(listener.changes[2].cookie.value, "second");
  EXPECT_EQ(listener.changes[3].cause, CookieChangeCause::kExplicit);
  EXPECT_TRUE(GetAll(manager_).empty());
}

TEST_F(CookieManagerTest, RefusesMalformedCookies) {
  struct Case {
    const char* label;
    CanonicalCookie cookie;
  };
  // Each entry breaks one rule and is otherwise well formed, so a refusal can be traced to its
  // label. The name with a NUL is built with an explicit length of 3; from a plain literal the
  // string would end at the NUL and become the valid name "a".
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
    EXPECT_FALSE(Set(manager_, c.cookie)) << c.label;
  // Checked once after the loop, since all cases share one manager: a single cookie stored by
  // mistake would show up here, and a single change told by mistake in the next check.
  EXPECT_TRUE(GetAll(manager_).empty());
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
    // A new manager starts with an empty store, so the only change a case can produce is the
    // insertion of its own cookie.
    CookieManager manager;
    RecordingListener listener;
    auto registration =
        manager.AddCookieChangeListener(c.url, c.name, &listener, {});
    ASSERT_TRUE(registration) << c.url;
    // The cookie has to be stored even in cases that expect silence; otherwise a refusal would
    // look the same as a filtered change.
    ASSERT_TRUE(Set(manager, c.cookie));
    EXPECT_EQ(!listener.changes.empty(), c.seen)
        << c.url << " " << c.cookie.domain << c.cookie.path;
  }
}

TEST_F(CookieManagerTest, UrlListenerNeedsAHost) {
  RecordingListener listener;
  // Four ways to lack a host: nothing at all, no scheme, a file URL with an empty authority, and a
  // scheme with nothing after it.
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
  // The listener is gone as soon as the registration is destroyed, with no task needing to run
  // first.
  EXPECT_EQ(manager_.listener_count_for_testing(), 0u);
  ASSERT_TRUE(Set(manager_, MakeCookie("a", "example.com")));
  EXPECT_TRUE(listener.changes.empty());
}

// A listener that drops another registration while it is told: the dropped
// one hears nothing more, and nothing runs on freed memory.
TEST_F(CookieManagerTest, ListenerMayRemoveAnotherDuringNotification) {
  std::unique_ptr<CookieManager::ListenerRegistration> second;
  // Holds a pointer to the test's variable rather than to a registration, because the recorder's
  // registration is made only after the dropper's.
  struct Dropper : CookieChangeListener {
    void OnCookieChange(const CookieChangeInfo&) override { target->reset(); }
    std::unique_ptr<CookieManager::ListenerRegistration>* target;
  } dropper;
  dropper.target = &second;
  RecordingListener recorder;
  // The dropper is registered first because it has to be told first: a recorder told before it
  // would have noted the change already, and the test would prove nothing.
  auto first = manager_.AddGlobalChangeListener(&dropper, {});
  second = manager_.AddGlobalChangeListener(&recorder, {});
  ASSERT_TRUE(Set(manager_, MakeCookie("a", "example.com")));
  EXPECT_TRUE(recorder.changes.empty());
}

TEST(StoragePartitionTest, ResetDisconnectsListenersAndMakesAFreshContext) {
  test::TaskEnvironment task_environment;
  StoragePartition partition(NativePath("/nonexistent"), /*in_memory=*/true);
  RecordingListener listener;
  int disconnects = 0;
  // Valid only until the reset below, which destroys this manager; later checks ask the partition
  // again.
  CookieManager* first = partition.GetCookieManagerForBrowserProcess();
  auto kept = first->AddGlobalChangeListener(
      &listener, BindOnce([](int* count) { ++*count; }, &disconnects));
  auto dropped = first->AddGlobalChangeListener(
      &listener, BindOnce([](int* count) { ++*count; }, &disconnects));

  partition.ResetNetworkContext();
  // The registration reads as disconnected at once, while its handler waits in a posted task. The
  // checks below rely on that gap.
  EXPECT_FALSE(kept->is_connected());
  // The disconnect arrives as a task; a registration destroyed before it runs
  // hears nothing.
  dropped.reset();
  // No task has run since the reset, so neither handler has been called. Once the tasks run the
  // count is 1 and not 2, because the second registration was destroyed while its handler was
  // still pending.
  EXPECT_EQ(disconnects, 0);
  task_environment.RunUntilIdle();
  EXPECT_EQ(disconnects, 1);

  EXPECT_NE(partition.GetCookieManagerForBrowserProcess(), nullptr);
  partition.Shutdown();
  // Shutdown is final, unlike a reset: afterwards the partition hands out neither a manager nor a
  // context.
  EXPECT_EQ(partition.GetCookieManagerForBrowserProcess(), nullptr);
  EXPECT_EQ(partition.GetNetworkContext(), nullptr);
}

// The network service reaches the store on its sequence; what it sets shows
// in the manager's answers and reaches the listeners on this sequence.
TEST_F(CookieManagerTest, NetworkSideChangesReachTheUiFace) {
  RecordingListener listener;
  auto registration = manager_.AddGlobalChangeListener(&listener, {});
  RunLoop loop;
  manager_.RunWithCookieAccessDelegate(BindOnce(
      [](OnceClosure done, CookieAccessDelegate* delegate) {
        CookieRequestContext request;
        // The page's own URL serves as the site, so the request counts as same-site and same-site
        // rules cannot be what refuses a line.
        request.url = CanonicalUrl("https://www.example.com/app/page");
        request.site_for_cookies = request.url;
        // Two of the three lines are kept. The first may widen its cookie to example.com, a parent
        // of the request's host; the second names a domain the host does not belong to and is
        // dropped; the third may be http-only because it comes from the network side and not from
        // script.
        delegate->SetCookieLines(
            request,
            {"a=1; Domain=example.com", "bad=1; Domain=other.org",
             "ho=2; HttpOnly; Max-Age=100; Path=/app/deep"},
            Time());
        std::move(done).Run();
      },
      loop.QuitClosure()));
  ASSERT_TRUE(
      test::RunLoopUntilQuitOrDeadline(loop, TimeDelta::FromSeconds(30)));
  std::vector<CanonicalCookie> all = GetAll(manager_);
  ASSERT_EQ(all.size(), 2u);
  // The delegate ran on the store's sequence; the changes were posted here.
  task_environment_.RunUntilIdle();
  ASSERT_EQ(listener.changes.size(), 2u);
  // A cookie set with a Domain attribute is stored with a leading dot, though the line had none.
  EXPECT_EQ(listener.changes[0].cookie.domain, ".example.com");

  // The first cookie has no Path attribute, so it takes the directory of the request's path,
  // "/app". That and "/app/deep" both cover "/app/deep/x", and neither cookie is Secure, so a
  // plain http URL gets both.
  auto for_url = Answer<std::vector<CanonicalCookie>>(
      [&](CookieManager::CookieListCallback done) {
        manager_.GetCookieList(
            CanonicalUrl("http://www.example.com/app/deep/x"), std::move(done));
      });
  ASSERT_EQ(for_url.size(), 2u);     // http-only included
  EXPECT_EQ(for_url[0].name, "ho");  // the longer path first

  // Only the name is set, so it alone decides: "a" goes, "ho" stays.
  CookieDeletionFilter filter;
  filter.cookie_name = "a";
  EXPECT_EQ(Answer<uint32_t>([&](CookieManager::DeleteCountCallback done) {
              manager_.DeleteCookies(filter, std::move(done));
            }),
            1u);
  EXPECT_EQ(GetAll(manager_).size(), 1u);
}

// The runner a network context on another thread is given: it reaches the
// same store from any thread, and hands out null (never a dangling store)
// once the manager is gone, while its tasks still run.
TEST_F(CookieManagerTest, DelegateRunnerReachesTheStoreUntilTheManagerGoes) {
  // On the heap rather than the fixture's own, so that the test can destroy it halfway through
  // while the runner lives on.
  auto manager = std::make_unique<CookieManager>();
  ASSERT_TRUE(Set(*manager, MakeCookie("a", "example.com")));
  CookieAccessDelegateRunner runner = manager->GetCookieAccessDelegateRunner();

  // Runs |runner| from a pool thread and waits for the line it reads.
  auto read_line = [&]() -> std::optional<std::string> {
    RunLoop loop;
    std::optional<std::string> line;
    // Taken here because the default runner is that of the current sequence; asked for inside the
    // pool task, it would not lead back to this loop.
    auto reply = SequencedTaskRunner::GetCurrentDefault();
    ThreadPool::PostTask(
        FROM_HERE, {},
        BindOnce(
            [](CookieAccessDelegateRunner runner,
               scoped_refptr<SequencedTaskRunner> reply,
               std::optional<std::string>* line, OnceClosure quit) {
              runner.Run(BindOnce(
                  [](scoped_refptr<SequencedTaskRunner> reply,
                     std::optional<std::string>* line, OnceClosure quit,
                     CookieAccessDelegate* delegate) {
                    // Stays empty when the delegate is null, which keeps a missing store distinct
                    // from a store that has no cookies to send.
                    std::optional<std::string> read;
                    if (delegate) {
                      CookieRequestContext request;
                      request.url = CanonicalUrl("https://example.com/");
                      request.site_for_cookies = request.url;
                      read = delegate->GetCookieLine(request);
                    }
                    // Posted whether or not there was a delegate, since the waiting loop quits
                    // only through this task.
                    reply->PostTask(
                        FROM_HERE, BindOnce(
                                       [](std::optional<std::string>* line,
                                          std::optional<std::string> read,
                                          OnceClosure quit) {
                                         *line = std::move(read);
                                         std::move(quit).Run();
                                       },
                                       line, std::move(read), std::move(quit)));
                  },
                  std::move(reply), line, std::move(quit)));
            },
            runner, reply, &line, loop.QuitClosure()));
    EXPECT_TRUE(
        test::RunLoopUntilQuitOrDeadline(loop, TimeDelta::FromSeconds(30)))
        << "the runner's task never ran";
    return line;
  };

  EXPECT_EQ(read_line(), "a=v");
  manager.reset();
  // The runner still posts its task after the manager is gone, and the task gets null. An expired
  // deadline would return the same empty value, but it also records a failure.
  EXPECT_EQ(read_line(), std::nullopt);
}

TEST_F(CookieManagerTest, AnswersOfAManagerGoneAreDropped) {
  bool answered = false;
  {
    // The manager dies at the end of this scope without the test's loop having run, so the answer
    // cannot have been delivered before. Running everything afterwards gives a late answer its
    // chance to arrive.
    CookieManager manager;
    manager.GetAllCookies(BindOnce(
        [](bool* answered, std::vector<CanonicalCookie>) { *answered = true; },
        &answered));
  }
  task_environment_.RunUntilIdle();
  EXPECT_FALSE(answered);
}

TEST(StoragePartitionTest, PersistentPartitionKeepsCookiesInItsDirectory) {
  test::TaskEnvironment task_environment;
  ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  CanonicalCookie persistent = MakeCookie("kept", "example.com");
  // An expiry in the future makes the cookie persistent; the one named "session" below has none.
  persistent.expiry = Time::Now() + TimeDelta::FromDays(1);
  {
    StoragePartition partition(dir.GetPath(), /*in_memory=*/false);
    CookieManager* manager = partition.GetCookieManagerForBrowserProcess();
    ASSERT_TRUE(Set(*manager, persistent));
    ASSERT_TRUE(Set(*manager, MakeCookie("session", "example.com")));
    // Waits until the changes are on disk, so the check after the reset does not depend on when
    // the store would write by itself.
    RunLoop flushed;
    manager->FlushCookieStore(flushed.QuitClosure());
    ASSERT_TRUE(
        test::RunLoopUntilQuitOrDeadline(flushed, TimeDelta::FromSeconds(30)));
    // A restart of the network service keeps the file's cookies; session
    // cookies end with the store that held them.
    partition.ResetNetworkContext();
    // Lets the old store finish and be destroyed on its own sequence before the new one is asked
    // for the same file.
    task_environment.RunUntilIdle();
    // The manager has to be fetched again, as the reset destroyed the one used above.
    std::vector<CanonicalCookie> after_reset =
        GetAll(*partition.GetCookieManagerForBrowserProcess());
    ASSERT_EQ(after_reset.size(), 1u);
    EXPECT_EQ(after_reset[0].name, "kept");
    partition.Shutdown();
  }
  task_environment.RunUntilIdle();
  EXPECT_TRUE(PathExists(dir.GetPath().Append(kCookieDatabaseFileName)));
}

TEST(StoragePartitionTest, InMemoryPartitionWritesNoCookieFile) {
  test::TaskEnvironment task_environment;
  ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  {
    StoragePartition partition(dir.GetPath(), /*in_memory=*/true);
    CanonicalCookie persistent = MakeCookie("a", "example.com");
    // With an expiry this is a cookie a persistent store would write, so the missing file is due
    // to the partition's mode and not to the kind of cookie.
    persistent.expiry = Time::Now() + TimeDelta::FromDays(1);
    ASSERT_TRUE(
        Set(*partition.GetCookieManagerForBrowserProcess(), persistent));
  }
  task_environment.RunUntilIdle();
  EXPECT_FALSE(PathExists(dir.GetPath().Append(kCookieDatabaseFileName)));
}

// The store of a persistent partition opens its database with the first call
// that needs it: a partition no one asks about cookies leaves no file, and
// whichever call comes first already sees the cookies stored before.
TEST(StoragePartitionTest, FirstCookieCallSeesTheStoredCookies) {
  test::TaskEnvironment task_environment;
  ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const NativePath database = dir.GetPath().Append(kCookieDatabaseFileName);
  CanonicalCookie stored = MakeCookie("kept", "example.com");
  stored.expiry = Time::Now() + TimeDelta::FromDays(1);
  {
    StoragePartition partition(dir.GetPath(), /*in_memory=*/false);
    CookieManager* manager = partition.GetCookieManagerForBrowserProcess();
    RecordingListener listener;
    std::unique_ptr<CookieManager::ListenerRegistration> registration =
        manager->AddGlobalChangeListener(&listener, OnceClosure());
    RunLoop flushed;
    // A flush is answered even though no store has been made yet, and it does not cause one to be
    // made.
    manager->FlushCookieStore(flushed.QuitClosure());
    ASSERT_TRUE(
        test::RunLoopUntilQuitOrDeadline(flushed, TimeDelta::FromSeconds(30)));
    task_environment.RunUntilIdle();
    EXPECT_FALSE(PathExists(database))
        << "a listener and a flush alone opened the database";
    // The first call that needs the store, and so the one that creates the file.
    ASSERT_TRUE(Set(*manager, stored));
    RunLoop written;
    manager->FlushCookieStore(written.QuitClosure());
    ASSERT_TRUE(
        test::RunLoopUntilQuitOrDeadline(written, TimeDelta::FromSeconds(30)));
    // Only the insertion was told; neither flush counts as a change.
    EXPECT_EQ(listener.changes.size(), 1u);
    partition.Shutdown();
  }
  task_environment.RunUntilIdle();
  ASSERT_TRUE(PathExists(database));

  // clang-format off
  struct Case {
    // Names the case in failure output. The lambdas below capture nothing, as they must to convert
    // to plain function pointers, so the manager and the cookie are passed in as arguments.
    const char* first_call;
    // Makes the call on a fresh partition's manager; true when its answer
    // shows the stored cookie.
    bool (*sees_stored)(CookieManager& manager, const CanonicalCookie& stored);
  } cases[] = {
    {"GetAllCookies", [](CookieManager& manager, const CanonicalCookie&) {
       std::vector<CanonicalCookie> all = GetAll(manager);
       return all.size() == 1 && all[0].name == "kept";
     }},
    {"GetCookieList", [](CookieManager& manager, const CanonicalCookie&) {
       std::vector<CanonicalCookie> list =
           Answer<std::vector<CanonicalCookie>>(
               [&](CookieManager::CookieListCallback done) {
                 manager.GetCookieList(CanonicalUrl("https://example.com/"),
                                       std::move(done));
               });
       return list.size() == 1 && list[0].name == "kept";
     }},
    {"DeleteCanonicalCookie",
     [](CookieManager& manager, const CanonicalCookie& stored) {
       // True only if the store found the cookie, so the answer itself shows that the file was
       // read before the deletion ran.
       return Delete(manager, stored);
     }},
    {"DeleteCookies", [](CookieManager& manager, const CanonicalCookie&) {
       return Answer<uint32_t>([&](CookieManager::DeleteCountCallback done) {
                // A default filter sets no condition and takes every cookie; a count of 1 means
                // the stored one had been loaded.
                manager.DeleteCookies(CookieDeletionFilter(), std::move(done));
              }) == 1u;
     }},
  };
  // clang-format on
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.first_call);
    // Each case opens the same directory with a new partition, whose store has not been made yet.
    // The call under test is therefore the one that triggers the load.
    StoragePartition partition(dir.GetPath(), /*in_memory=*/false);
    CookieManager* manager = partition.GetCookieManagerForBrowserProcess();
    // Not fatal, so one failing call does not keep the remaining ones from being tried.
    EXPECT_TRUE(test_case.sees_stored(*manager, stored));
    // Put the cookie back for the next case: the deleting calls removed it.
    ASSERT_TRUE(Set(*manager, stored));
    // The next partition reads only what is in the file, so the restored cookie has to be on disk
    // before this one shuts down.
    RunLoop flushed;
    manager->FlushCookieStore(flushed.QuitClosure());
    ASSERT_TRUE(
        test::RunLoopUntilQuitOrDeadline(flushed, TimeDelta::FromSeconds(30)));
    partition.Shutdown();
    // The store is destroyed by a task on its own sequence; running it here closes this case's
    // store before the next one opens the database.
    task_environment.RunUntilIdle();
  }
}

}  // namespace
}  // namespace engine

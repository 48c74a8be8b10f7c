// Tests of the cookie store: the Cookie line, change causes, limits, and the
// SQLite file across a store made again.
#include "engine/net/cookies/cookie_store.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/run_loop_deadline.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread_pool.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Drives CookieStore through its public calls, in memory and on a SQLite file in a temporary
// directory. Set feeds one Set-Cookie line and moves a fake clock on by a second; results are read
// back from the Cookie line, the list of cookies or the change callback. Tests of the file put the
// first store in a block, flush it, and drain the task environment once it is destroyed, so its
// database is closed before a second store opens the same path. A request made without a site
// counts as same-site, since its own URL is used for both.
CookieRequestContext Request(const char* url, const char* site = nullptr) {
  CookieRequestContext request;
  request.url = CanonicalUrl(url);
  request.site_for_cookies = CanonicalUrl(site ? site : url);
  return request;
}

// Stores are locals of the test bodies, so they are gone before the members here are destroyed.
// Members go in reverse order, which leaves the task environment alive until the directory has
// been removed.
class CookieStoreTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

  // Only names the file; the in-memory test relies on this call creating nothing.
  NativePath DatabasePath() const {
    return temp_dir_.GetPath().Append("Cookies");
  }
  // Advances with each store change so creation orders are distinct.
  void UseTestClock(CookieStore* store) {
    // The callback reads now_ through a pointer, so each later step of the clock reaches the store
    // without setting the clock again. The pointer stays valid because the fixture outlives the
    // store.
    store->SetClockForTesting(
        BindRepeating([](Time* now) { return *now; }, Unretained(&now_)));
  }
  // Spins the loop until the store reports its changes written; the deadline turns a lost reply
  // into a failure instead of a hang.
  void Flush(CookieStore* store) {
    RunLoop loop;
    store->Flush(loop.QuitClosure());
    ASSERT_TRUE(
        test::RunLoopUntilQuitOrDeadline(loop, TimeDelta::FromSeconds(30)))
        << "the flush never answered";
  }
  // A failed assertion returns from this helper alone, not from the test. The null server time
  // makes an Expires date count as written, and the clock moves only after the line was accepted.
  // A store without UseTestClock does not see that step.
  void Set(CookieStore* store, const char* url, const char* line) {
    ASSERT_EQ(store->SetCookieLine(line, CanonicalUrl(url), Time()),
              CookieRefusal::kNone)
        << line;
    now_ += TimeDelta::FromSeconds(1);
  }

  test::TaskEnvironment task_environment_;
  ScopedTempDir temp_dir_;
  // A fixed start, 4 October 2024, so expiries under the test clock do not depend on the day of
  // the run.
  Time now_ = Time::UnixEpoch() + TimeDelta::FromDays(20000);
};

// Longer paths come first and equal paths go by creation: deep (second) precedes early (fourth),
// both on /a/b, then mid on /a, then the cookies on / in the order they were set.
TEST_F(CookieStoreTest, CookieLineOrderAndMatching) {
  CookieStore store;
  UseTestClock(&store);
  Set(&store, "https://www.example.com/", "root=1");
  Set(&store, "https://www.example.com/", "deep=2; Path=/a/b");
  Set(&store, "https://www.example.com/", "mid=3; Path=/a");
  Set(&store, "https://www.example.com/", "early=4; Path=/a/b");
  Set(&store, "https://www.example.com/", "dom=5; Domain=example.com");
  Set(&store, "https://www.example.com/", "sec=6; Secure");
  Set(&store, "https://www.example.com/", "ho=7; HttpOnly");
  Set(&store, "https://www.example.com/", "strict=8; SameSite=Strict");
  Set(&store, "https://www.example.com/", "nameless");
  // A null site means same-site, and an empty line means that no cookie is sent.
  struct Case {
    const char* url;
    const char* site;
    bool top_level;
    const char* line;
  };
  // clang-format off
  const Case cases[] = {
      {"https://www.example.com/a/b/c", nullptr, false,
       "deep=2; early=4; mid=3; root=1; dom=5; sec=6; ho=7; strict=8; nameless"},
      {"http://www.example.com/", nullptr, false,
       "root=1; dom=5; ho=7; strict=8; nameless"},
      {"https://other.example.com/a", nullptr, false, "dom=5"},
      {"https://example.com/", nullptr, false, "dom=5"},
      {"https://www.example.com/", "https://elsewhere.org/", false, ""},
      {"https://www.example.com/", "https://elsewhere.org/", true,
       "root=1; dom=5; sec=6; ho=7; nameless"},
      {"https://www.example.org/", nullptr, false, ""},
      {"ftp://www.example.com/", nullptr, false, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    CookieRequestContext request = Request(c.url, c.site);
    // Across sites this flag decides alone between nothing and the cookies without SameSite;
    // strict=8 stays out either way.
    request.is_top_level_navigation = c.top_level;
    EXPECT_EQ(store.GetCookieLine(request), c.line) << c.url;
  }
}

// Replacing a cookie reports two changes, the old value as kOverwrite and then the new one as
// kInserted. An expired replacement reports only the old value, so "3" does not appear in the
// list.
TEST_F(CookieStoreTest, ChangeCausesInOrder) {
  CookieStore store;
  UseTestClock(&store);
  std::vector<std::pair<std::string, CookieChangeCause>> changes;
  store.SetChangeCallback(BindRepeating(
      [](std::vector<std::pair<std::string, CookieChangeCause>>* changes,
         const CookieChangeInfo& change) {
        changes->emplace_back(change.cookie.value, change.cause);
      },
      Unretained(&changes)));
  using C = CookieChangeCause;
  const char* url = "http://example.com/";
  Set(&store, url, "a=1; Max-Age=100");
  Set(&store, url, "a=2; Max-Age=10");
  Set(&store, url, "a=3; Max-Age=0");  // deletes by expiry
  Set(&store, url, "b=4; Max-Age=5");
  // b was set 3 seconds after the start with 5 to live, so it ends at second 8; the clock now goes
  // from 4 to 14.
  now_ += TimeDelta::FromSeconds(10);  // b expires
  // This read is what drops b and reports kExpired, ahead of the insertion of c.
  EXPECT_EQ(store.GetCookieLine(Request(url)), "");
  Set(&store, url, "c=5");
  EXPECT_TRUE(store.DeleteCanonicalCookie(store.GetAllCookies()[0]));
  EXPECT_FALSE(
      store.DeleteCanonicalCookie(CanonicalCookie{"c", "", "example.com"}));
  const std::vector<std::pair<std::string, CookieChangeCause>> expected = {
      {"1", C::kInserted},         {"1", C::kOverwrite}, {"2", C::kInserted},
      {"2", C::kExpiredOverwrite}, {"4", C::kInserted},  {"4", C::kExpired},
      {"5", C::kInserted},         {"5", C::kExplicit},
  };
  EXPECT_EQ(changes, expected);
}

// Covers refusals that depend on cookies already stored, then two that the new cookie earns by
// itself.
TEST_F(CookieStoreTest, StoreLevelRefusals) {
  CookieStore store;
  Set(&store, "https://example.com/", "s=secure; Secure");
  Set(&store, "https://example.com/", "h=http; HttpOnly");
  // An insecure URL cannot shadow the Secure cookie.
  EXPECT_EQ(store.SetCookieLine("s=plain", CanonicalUrl("http://example.com/"),
                                Time()),
            CookieRefusal::kOverwriteSecure);
  // This cookie's domain would be ".example.com", another identity than the stored "example.com",
  // so the refusal reaches beyond an exact replacement.
  EXPECT_EQ(
      store.SetCookieLine("s=plain; Domain=example.com",
                          CanonicalUrl("http://www.example.com/"), Time()),
      CookieRefusal::kOverwriteSecure);
  CanonicalCookie script_cookie{"h", "script", "example.com"};
  // An invalid source URL stands for no source; what refuses this cookie is the stored http-only
  // h.
  EXPECT_EQ(store.SetCanonicalCookie(script_cookie, CanonicalUrl(),
                                     /*allow_http_only=*/false),
            CookieRefusal::kHttpOnlyFromScript);
  EXPECT_EQ(store.SetCanonicalCookie(CanonicalCookie{"x", "y", ""},
                                     CanonicalUrl(), true),
            CookieRefusal::kInvalidField);
  EXPECT_EQ(
      store.SetCanonicalCookie(CanonicalCookie{"x", "y", "other.org"},
                               CanonicalUrl("https://example.com/"), true),
      CookieRefusal::kDomainMismatch);
  // Both first values are still there, so the refused calls changed nothing.
  EXPECT_EQ(store.GetCookieLine(Request("https://example.com/")),
            "s=secure; h=http");
}

// The three deletions run on one store, so each count depends on what the one before it left.
TEST_F(CookieStoreTest, DeleteByFilter) {
  CookieStore store;
  UseTestClock(&store);
  Set(&store, "https://a.example.com/", "one=1");
  Set(&store, "https://a.example.com/", "two=2; Max-Age=1000");
  Set(&store, "https://b.example.com/", "one=3; Domain=example.com");
  Set(&store, "https://other.org/", "one=4");
  using Session = CookieDeletionFilter::SessionControl;
  CookieDeletionFilter by_url;
  by_url.url = CanonicalUrl("https://a.example.com/");
  by_url.cookie_name = "one";
  CookieDeletionFilter persistent;
  persistent.session_control = Session::kPersistentOnly;
  CookieDeletionFilter excluding;
  excluding.excluding_domains = std::vector<std::string>{"example.com"};
  // Both criteria must hold: two=2 fits the URL but not the name, and other.org's one=4 fits the
  // name but not the URL.
  EXPECT_EQ(store.DeleteCookies(by_url), 2u);  // one=1 and one=3
  // Only two=2 has a Max-Age, and the URL filter left it in place.
  EXPECT_EQ(store.DeleteCookies(persistent), 1u);
  // What remains is one=4, whose domain is not in the excluded list.
  EXPECT_EQ(store.DeleteCookies(excluding), 1u);
  EXPECT_TRUE(store.GetAllCookies().empty());
}

TEST_F(CookieStoreTest, EvictsLeastRecentlyUsedPastTheDomainLimit) {
  CookieStore store;
  UseTestClock(&store);
  std::vector<CookieChangeInfo> evicted;
  store.SetChangeCallback(BindRepeating(
      [](std::vector<CookieChangeInfo>* evicted,
         const CookieChangeInfo& change) {
        if (change.cause == CookieChangeCause::kEvicted)
          evicted->push_back(change);
      },
      Unretained(&evicted)));
  // Fills the domain to exactly its limit, which evicts nothing yet.
  for (size_t i = 0; i < CookieStore::kMaxCookiesPerDomain; ++i) {
    std::string line = "c" + std::to_string(i) + "=v";
    Set(&store, "https://example.com/", line.c_str());
  }
  // c0 was used last, so c1 is the least recently used.
  store.GetCookiesForUrl(CanonicalUrl("https://example.com/"), {});
  // The list is sorted by name within one domain and path, and "c0" sorts before "c1" and "c10".
  CanonicalCookie c0 = store.GetAllCookies()[0];
  EXPECT_EQ(c0.name, "c0");
  store.GetCookieLine(Request("https://example.com/"));  // touches all
  now_ += TimeDelta::FromSeconds(1);
  // Deleting makes room, so setting c0 again returns to the limit and only the overflow cookie
  // goes past it.
  ASSERT_TRUE(store.DeleteCanonicalCookie(c0));
  Set(&store, "https://example.com/", "c0=again");
  Set(&store, "https://example.com/", "overflow=v");
  ASSERT_EQ(evicted.size(), 1u);
  // The untouched cookies share one access time, so the test does not say which of them goes, only
  // that the two newer ones stay.
  EXPECT_NE(evicted[0].cookie.name, "c0");
  EXPECT_NE(evicted[0].cookie.name, "overflow");
  EXPECT_EQ(store.GetAllCookies().size(), CookieStore::kMaxCookiesPerDomain);
}

// Runs on the real clock, because the second store reads its file in the constructor, before a
// test clock could be set.
TEST_F(CookieStoreTest, PersistentCookiesSurviveANewStoreSessionOnesDoNot) {
  {
    CookieStore store(DatabasePath());
    ASSERT_TRUE(store.is_persistent());
    Set(&store, "https://example.com/", "kept=1; Max-Age=10000; Secure");
    Set(&store, "https://example.com/", "gone=2; Max-Age=10000");
    Set(&store, "https://example.com/", "session=3");
    // Bytes that are not valid UTF-8 must come back from the file unchanged.
    Set(&store, "https://example.com/", "weird=\x80\xff; Max-Age=10000");
    ASSERT_TRUE(store.DeleteCanonicalCookie(store.GetAllCookies()[0]));  // gone
    Flush(&store);
  }
  // Lets the first store's database finish closing before the file is opened again.
  task_environment_.RunUntilIdle();
  CookieStore reopened(DatabasePath());
  std::vector<CanonicalCookie> cookies = reopened.GetAllCookies();
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_EQ(cookies[0].name, "kept");
  EXPECT_TRUE(cookies[0].secure);
  EXPECT_TRUE(cookies[0].IsPersistent());
  EXPECT_EQ(cookies[1].value, "\x80\xff");
  EXPECT_TRUE(reopened.moved_aside_database_for_testing().empty());
}

TEST_F(CookieStoreTest, ExpiredStoredCookiesAreDroppedAtLoad) {
  {
    CookieStore store(DatabasePath());
    UseTestClock(&store);
    // Still alive at the flush, one second into its five, so it is written and the reopened store
    // has to discard it.
    Set(&store, "https://example.com/", "short=1; Max-Age=5");
    Flush(&store);
  }
  task_environment_.RunUntilIdle();
  // The real clock is decades past the test clock's expiry.
  CookieStore reopened(DatabasePath());
  EXPECT_TRUE(reopened.GetAllCookies().empty());
}

TEST_F(CookieStoreTest, InMemoryStoreLeavesNoFile) {
  {
    CookieStore store;
    EXPECT_FALSE(store.is_persistent());
    // Max-Age makes this a cookie that a persistent store would write to its file.
    Set(&store, "https://example.com/", "a=1; Max-Age=1000");
    Flush(&store);
  }
  task_environment_.RunUntilIdle();
  EXPECT_FALSE(PathExists(DatabasePath()));
}

// A SQLite file at |path| holding what |sql| makes.
void WriteDatabase(const NativePath& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.value().c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // Not an ASSERT, so the message is freed and the database closed even when the SQL fails.
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Each case is a file the store must not take as its own. The newer schema has the full cookie
// table, so only its version number rules it out; the last case has a version but no table.
TEST_F(CookieStoreTest, UnreadableDatabaseIsMovedAsideNotOverwritten) {
  struct Case {
    const char* label;
    const char* garbage;  // the file's bytes, or null to run |sql|
    const char* sql;
  };
  const Case cases[] = {
      {"not a database", "this is not a database, but someone's bytes",
       nullptr},
      {"another program's database", nullptr,
       "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('keep me')"},
      {"a newer schema", nullptr,
       "CREATE TABLE meta(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT "
       "NULL); INSERT INTO meta VALUES('version', 99);"
       "CREATE TABLE cookies(domain BLOB NOT NULL, path BLOB NOT NULL,"
       " name BLOB NOT NULL, value BLOB NOT NULL, secure INTEGER NOT NULL,"
       " http_only INTEGER NOT NULL, same_site INTEGER NOT NULL,"
       " priority INTEGER NOT NULL, creation INTEGER NOT NULL,"
       " expiry INTEGER NOT NULL, last_access INTEGER NOT NULL,"
       " PRIMARY KEY(domain, path, name))"},
      {"no cookie table", nullptr,
       "CREATE TABLE meta(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT "
       "NULL); INSERT INTO meta VALUES('version', 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears the files of the case before, including the one moved aside.
    ASSERT_TRUE(DeletePathRecursively(temp_dir_.GetPath()));
    ASSERT_TRUE(CreateDirectory(temp_dir_.GetPath()));
    if (c.garbage)
      ASSERT_TRUE(WriteFile(DatabasePath(), c.garbage));
    else
      WriteDatabase(DatabasePath(), c.sql);
    std::string original;
    // The bytes are copied before a store opens the file, to compare with the moved one.
    ASSERT_TRUE(ReadFileToString(DatabasePath(), &original));
    {
      CookieStore store(DatabasePath());
      EXPECT_TRUE(store.GetAllCookies().empty());
      NativePath moved = store.moved_aside_database_for_testing();
      ASSERT_FALSE(moved.empty());
      std::string kept;
      ASSERT_TRUE(ReadFileToString(moved, &kept));
      EXPECT_EQ(kept, original);
      // The fresh file works.
      Set(&store, "https://example.com/", "a=1; Max-Age=1000");
      Flush(&store);
    }
    task_environment_.RunUntilIdle();
    CookieStore reopened(DatabasePath());
    EXPECT_EQ(reopened.GetAllCookies().size(), 1u);
    // The fresh file is accepted on the second opening, so nothing is moved again.
    EXPECT_TRUE(reopened.moved_aside_database_for_testing().empty());
  }
}

}  // namespace
}  // namespace engine

// Tests of the browser-context base: keyed services and teardown.
#include "engine/content/browser/browser_context.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/download_manager.h"
#include "engine/content/browser/keyed_service.h"
#include "engine/content/browser/keyed_service_factory.h"
#include "engine/content/browser/storage_partition.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the base context through a minimal in-memory subclass, with a service and a factory that
// record what happens to them. Each factory passes its name and a log pointer to the services it
// builds, and the services append to that log when shut down and destroyed. The tests compare the
// log, the build counts and the returned pointers with the expected lifetimes. The log must
// outlive the context, since services write to it during the context's destruction.
class TestContext : public BrowserContext {
 public:
  NativePath GetPath() const override { return NativePath("/data"); }
  bool IsOffTheRecord() const override { return true; }
};

// Records its Shutdown and destruction in a shared log.
class LoggingService : public KeyedService {
 public:
  LoggingService(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}
  ~LoggingService() override { log_->push_back("destroy " + name_); }
  void Shutdown() override { log_->push_back("shutdown " + name_); }

 private:
  const std::string name_;
  std::vector<std::string>* const log_;
};

class LoggingFactory : public KeyedServiceFactory {
 public:
  LoggingFactory(const char* name, std::vector<std::string>* log)
      : KeyedServiceFactory(name), log_(log) {}
  int builds = 0;

 protected:
  std::unique_ptr<KeyedService> BuildServiceInstanceFor(
      BrowserContext* context) const override {
    // The build hook is const, so counting needs the cast; it is well defined because the tests
    // declare their factories non-const.
    ++const_cast<LoggingFactory*>(this)->builds;
    return std::make_unique<LoggingService>(name(), log_);
  }

 private:
  std::vector<std::string>* const log_;
};

TEST(BrowserContextTest, ServicesShutDownThenDieNewestFirst) {
  std::vector<std::string> log;
  LoggingFactory first("first", &log);
  LoggingFactory second("second", &log);
  {
    // The inner scope ends the context before the log is compared, so the whole teardown has been
    // recorded by then.
    TestContext context;
    KeyedService* service = first.GetServiceForContext(&context, true);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(first.GetServiceForContext(&context, true), service);
    EXPECT_EQ(first.builds, 1);
    // Passing false only looks up, so nothing is built and second takes its place in the list
    // after first.
    EXPECT_EQ(second.GetServiceForContext(&context, false), nullptr);
    ASSERT_NE(second.GetServiceForContext(&context, true), nullptr);
  }
  // The list is [first, second]. One backward pass shuts both down before a second pass destroys
  // either, so no service is destroyed while a sibling is still running.
  EXPECT_EQ(log, (std::vector<std::string>{"shutdown second", "shutdown first",
                                           "destroy second", "destroy first"}));
}

TEST(BrowserContextTest, AskingForTheExistingDownloadManagerCreatesNone) {
  TestContext context;
  EXPECT_EQ(context.GetExistingDownloadManager(), nullptr);
  // Asking twice matters: had the first call created a manager, this one would return it.
  EXPECT_EQ(context.GetExistingDownloadManager(), nullptr);
  DownloadManager* downloads = context.GetDownloadManager();
  ASSERT_NE(downloads, nullptr);
  EXPECT_EQ(context.GetExistingDownloadManager(), downloads);
}

TEST(BrowserContextTest, NothingIsBuiltForAContextShuttingDown) {
  std::vector<std::string> log;
  LoggingFactory factory("late", &log);
  TestContext context;
  // Created before the flag is set; asked for the first time afterwards, it would be null.
  DownloadManager* downloads = context.GetDownloadManager();
  context.NotifyWillBeDestroyed();
  EXPECT_EQ(factory.GetServiceForContext(&context, true), nullptr);
  EXPECT_EQ(factory.builds, 0);
  // What exists stays reachable.
  EXPECT_EQ(context.GetDownloadManager(), downloads);
  // A partition first asked for now is born shut down.
  StoragePartition* partition = context.GetDefaultStoragePartition();
  // Unlike services and the download manager, the partition is never refused. The null cookie
  // manager below shows that it was shut down on creation.
  ASSERT_NE(partition, nullptr);
  EXPECT_EQ(partition->GetCookieManagerForBrowserProcess(), nullptr);
}

TEST(BrowserContextTest, DefaultPartitionUsesTheContextsPathAndMode) {
  TestContext context;
  StoragePartition* partition = context.GetDefaultStoragePartition();
  EXPECT_EQ(partition->GetPath(), NativePath("/data"));
  EXPECT_TRUE(partition->in_memory());
  EXPECT_EQ(context.GetDefaultStoragePartition(), partition);
  // The raw pointer can still be queried afterwards because this call leaves the partition owned
  // by the context.
  context.ShutdownStoragePartitions();
  EXPECT_TRUE(partition->is_shut_down());
}

}  // namespace
}  // namespace engine

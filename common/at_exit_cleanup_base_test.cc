// Tests of the at-exit cleanup order and of deletion from inside the cleanup.
#include "common/at_exit_cleanup_base.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vornelle {
namespace {

class Recorded : public AtExitCleanupBase {
 public:
  Recorded(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}
  ~Recorded() override {
    log_->push_back("delete " + name_);
    delete also_delete_;
  }
  // Deleting this object deletes `other` too (an owner of another list entry).
  void set_also_delete(Recorded* other) { also_delete_ = other; }

 private:
  void WillBeDestroyed() override { log_->push_back("hook " + name_); }

  std::string name_;
  std::vector<std::string>* log_;
  Recorded* also_delete_ = nullptr;
};

TEST(AtExitCleanupBaseTest, DeletesNewestFirstAfterTheHook) {
  std::vector<std::string> log;
  new Recorded("A", &log);
  new Recorded("B", &log);
  new Recorded("C", &log);
  AtExitCleanupBase::CleanupAll();
  EXPECT_EQ(log, (std::vector<std::string>{"hook C", "delete C", "hook B",
                                           "delete B", "hook A", "delete A"}));
  log.clear();
  AtExitCleanupBase::CleanupAll();  // The list is empty now.
  EXPECT_TRUE(log.empty());
}

TEST(AtExitCleanupBaseTest, ObjectsDeletedElsewhereLeaveTheList) {
  std::vector<std::string> log;
  Recorded* a = new Recorded("A", &log);
  Recorded* b = new Recorded("B", &log);
  Recorded* c = new Recorded("C", &log);
  delete b;
  // C owns A: deleting C during the cleanup takes A with it, and the loop goes
  // on with the current last entry instead of a stale one.
  c->set_also_delete(a);
  log.clear();
  AtExitCleanupBase::CleanupAll();
  EXPECT_EQ(log, (std::vector<std::string>{"hook C", "delete C", "delete A"}));
}

}  // namespace
}  // namespace vornelle

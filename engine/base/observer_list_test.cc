// ObserverList: changes made while the list is being walked.
#include "engine/base/observer_list.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

class Observer {
 public:
  explicit Observer(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}
  virtual ~Observer() = default;
  virtual void OnEvent() { log_->push_back(name_); }

 protected:
  std::string name_;
  std::vector<std::string>* log_;
};

// Runs an action on the list the first time it is notified.
class ActingObserver : public Observer {
 public:
  ActingObserver(std::string name,
                 std::vector<std::string>* log,
                 ObserverList<Observer>* list,
                 Observer* other,
                 bool add)
      : Observer(std::move(name), log), list_(list), other_(other), add_(add) {}
  void OnEvent() override {
    Observer::OnEvent();
    if (acted_)
      return;
    acted_ = true;
    if (add_) {
      list_->AddObserver(other_);
    } else {
      list_->RemoveObserver(other_);
    }
  }

 private:
  ObserverList<Observer>* list_;
  Observer* other_;
  bool add_;
  bool acted_ = false;
};

void NotifyAll(ObserverList<Observer>& list) {
  for (Observer& observer : list)
    observer.OnEvent();
}

TEST(ObserverListTest, ObserverAddedDuringNotificationIsNotified) {
  std::vector<std::string> log;
  ObserverList<Observer> list;
  Observer late("late", &log);
  ActingObserver adder("adder", &log, &list, &late, /*add=*/true);
  list.AddObserver(&adder);
  NotifyAll(list);
  EXPECT_EQ(log, (std::vector<std::string>{"adder", "late"}));
  EXPECT_TRUE(list.HasObserver(&late));
}

TEST(ObserverListTest, RemovalDuringNotificationIsDeferred) {
  std::vector<std::string> log;
  ObserverList<Observer> list;
  Observer first("first", &log);
  Observer victim("victim", &log);
  ActingObserver remover("remover", &log, &list, &victim, /*add=*/false);
  list.AddObserver(&first);
  list.AddObserver(&remover);
  list.AddObserver(&victim);
  {
    // Hold a walk open across the removal: the victim is skipped at once, and
    // the slot is compacted only when the last walk ends.
    auto outer = list.begin();
    NotifyAll(list);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "remover"}));
    EXPECT_FALSE(list.HasObserver(&victim));
    EXPECT_EQ(&*outer, &first);  // the open walk still stands where it was
    list.RemoveObserver(&first);
    ++outer;
    EXPECT_EQ(&*outer, &remover);
  }
  log.clear();
  NotifyAll(list);
  EXPECT_EQ(log, (std::vector<std::string>{"remover"}));

  // An observer removing itself, and re-adding a removed observer while
  // walking.
  list.Clear();
  EXPECT_TRUE(list.empty());
  list.AddObserver(&first);
  log.clear();
  for (Observer& observer : list) {
    observer.OnEvent();
    list.RemoveObserver(&observer);
    if (&observer == &first)
      list.AddObserver(&victim);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"first", "victim"}));
  EXPECT_TRUE(list.empty());
}

TEST(ObserverListDeathTest, AddingTwiceIsAProgrammingError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::string> log;
  ObserverList<Observer> list;
  Observer observer("o", &log);
  list.AddObserver(&observer);
  EXPECT_DEATH(list.AddObserver(&observer), "observer added twice");
  EXPECT_DEATH(list.AddObserver(nullptr), "null observer");
}

}  // namespace
}  // namespace engine

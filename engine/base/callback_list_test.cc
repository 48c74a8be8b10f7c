// Callback lists: subscriptions, changes during Notify(), once semantics and
// lifetimes.
#include "engine/base/callback_list.h"

#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/bind.h"

namespace engine {
namespace {

// Pins down how callback lists and the subscriptions from Add() behave together. Callbacks write
// to a local log or counter through pointers bound into them, and the checks read it after
// Notify(), so both the order and the number of runs show. The lists change between calls and also
// from inside a running callback, including one that destroys its own list. Repeating lists keep
// callbacks across Notify() calls, while a once list gives them up after they run.
TEST(CallbackListTest, SubscriptionRemovesAndMayOutliveTheList) {
  std::vector<int> got;
  auto list = std::make_unique<RepeatingCallbackList<void(int)>>();
  CallbackListSubscription a = list->Add(BindRepeating(
      [](std::vector<int>* got, int v) { got->push_back(v); }, &got));
  CallbackListSubscription b = list->Add(BindRepeating(
      [](std::vector<int>* got, int v) { got->push_back(v * 10); }, &got));
  list->Notify(1);
  b.Reset();
  list->Notify(2);
  EXPECT_EQ(got, (std::vector<int>{1, 10, 2}));
  EXPECT_FALSE(list->empty());
  a = CallbackListSubscription();  // move-assigning removes the old callback
  EXPECT_TRUE(list->empty());

  CallbackListSubscription late = list->Add(BindRepeating([](int) {}));
  list.reset();
  late.Reset();  // the list is gone: nothing to remove, no crash
}

TEST(CallbackListTest, ChangesDuringNotify) {
  std::vector<std::string> log;
  RepeatingCallbackList<void()> list;
  // The first callback needs pointers to both slots before either is filled, so they start empty.
  // By the time it runs, second holds a subscription, and reset() destroys that.
  std::optional<CallbackListSubscription> second;
  std::optional<CallbackListSubscription> added;
  CallbackListSubscription first = list.Add(BindRepeating(
      [](std::vector<std::string>* log, RepeatingCallbackList<void()>* list,
         std::optional<CallbackListSubscription>* second,
         std::optional<CallbackListSubscription>* added) {
        log->push_back("first");
        second->reset();  // removed before its turn: not run
        // Adds on the first run only; a new assignment during the second Notify() would drop the
        // old subscription, and with it the callback the log expects.
        if (!*added) {
          *added = list->Add(BindRepeating(
              [](std::vector<std::string>* log) { log->push_back("added"); },
              log));
        }
      },
      &log, &list, &second, &added));
  second = list.Add(BindRepeating(
      [](std::vector<std::string>* log) { log->push_back("second"); }, &log));
  list.Notify();
  EXPECT_EQ(log, (std::vector<std::string>{
                     "first"}));  // "added" waits for the next Notify
  list.Notify();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "first", "added"}));
}

TEST(CallbackListTest, CallbackMayDestroyTheList) {
  int later_runs = 0;
  auto list = std::make_unique<RepeatingCallbackList<void()>>();
  CallbackListSubscription destroyer = list->Add(BindRepeating(
      [](std::unique_ptr<RepeatingCallbackList<void()>>* list) {
        list->reset();
      },
      &list));
  CallbackListSubscription later =
      list->Add(BindRepeating([](int* runs) { ++*runs; }, &later_runs));
  list->Notify();
  EXPECT_FALSE(list);
  EXPECT_EQ(later_runs, 0);
}

TEST(CallbackListTest, OnceListRunsEachCallbackOnce) {
  int runs = 0;
  OnceCallbackList<void(int)> list;
  CallbackListSubscription kept =
      list.Add(BindOnce([](int* runs, int v) { *runs += v; }, &runs));
  {
    // Goes out of scope before the first Notify(), which removes its callback; had it run too,
    // runs would be 101.
    CallbackListSubscription dropped =
        list.Add(BindOnce([](int* runs, int v) { *runs += 100; }, &runs));
  }
  list.Notify(1);
  list.Notify(1);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(list.empty());
  kept.Reset();  // already run: nothing left to remove
}

}  // namespace
}  // namespace engine

// Tests of user data attached to an owner: set, get, replace, remove, and
// destruction with the owner, including data whose destructor reaches back into
// the owner.
#include "engine/base/supports_user_data.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

const int kFirstKey = 0;
const int kSecondKey = 0;  // same value, different address: a different key

class Owner : public SupportsUserData {
 public:
  using SupportsUserData::ClearAllUserData;
};

// Records its destruction and can run something from its destructor.
class Recorder : public SupportsUserData::Data {
 public:
  Recorder(std::string name,
           std::vector<std::string>* log,
           std::function<void()> on_destroy = {})
      : name_(std::move(name)), log_(log), on_destroy_(std::move(on_destroy)) {}
  ~Recorder() override {
    log_->push_back(name_);
    if (on_destroy_)
      on_destroy_();
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::vector<std::string>* log_;
  std::function<void()> on_destroy_;
};

std::string NameUnder(const SupportsUserData& owner, const void* key) {
  auto* data = static_cast<Recorder*>(owner.GetUserData(key));
  return data ? data->name() : "";
}

TEST(SupportsUserDataTest, SetGetReplaceRemove) {
  std::vector<std::string> destroyed;
  Owner owner;
  EXPECT_EQ(owner.GetUserData(&kFirstKey), nullptr);

  owner.SetUserData(&kFirstKey, std::make_unique<Recorder>("a", &destroyed));
  owner.SetUserData(&kSecondKey, std::make_unique<Recorder>("b", &destroyed));
  EXPECT_EQ(NameUnder(owner, &kFirstKey), "a");
  EXPECT_EQ(NameUnder(owner, &kSecondKey), "b");

  owner.SetUserData(&kFirstKey, std::make_unique<Recorder>("a2", &destroyed));
  EXPECT_THAT(destroyed, ElementsAre("a"));
  EXPECT_EQ(NameUnder(owner, &kFirstKey), "a2");

  owner.RemoveUserData(&kSecondKey);
  owner.RemoveUserData(&kSecondKey);  // absent: nothing happens
  EXPECT_THAT(destroyed, ElementsAre("a", "b"));
  EXPECT_EQ(owner.GetUserData(&kSecondKey), nullptr);

  owner.SetUserData(&kFirstKey, nullptr);  // null removes
  EXPECT_THAT(destroyed, ElementsAre("a", "b", "a2"));
  EXPECT_EQ(owner.GetUserData(&kFirstKey), nullptr);
}

TEST(SupportsUserDataTest, DestroyingTheOwnerDestroysTheData) {
  std::vector<std::string> destroyed;
  {
    Owner owner;
    owner.SetUserData(&kFirstKey, std::make_unique<Recorder>("a", &destroyed));
    owner.SetUserData(&kSecondKey, std::make_unique<Recorder>("b", &destroyed));
  }
  EXPECT_THAT(destroyed, UnorderedElementsAre("a", "b"));

  destroyed.clear();
  Owner owner;
  owner.SetUserData(&kFirstKey, std::make_unique<Recorder>("c", &destroyed));
  owner.ClearAllUserData();
  EXPECT_THAT(destroyed, ElementsAre("c"));
  EXPECT_EQ(owner.GetUserData(&kFirstKey), nullptr);
}

// Destructors that use the owner: the entry being destroyed is already gone,
// and data added while the owner is being torn down is destroyed too.
TEST(SupportsUserDataTest, DestructorsMayUseTheOwner) {
  std::vector<std::string> destroyed;
  std::vector<std::string> seen_from_destructor;
  {
    Owner owner;
    owner.SetUserData(
        &kFirstKey, std::make_unique<Recorder>("self-looker", &destroyed, [&] {
          seen_from_destructor.push_back(NameUnder(owner, &kFirstKey));
        }));
    owner.RemoveUserData(&kFirstKey);
    EXPECT_THAT(seen_from_destructor, ElementsAre(""));

    // Replacing: the old data's destructor sees its replacement.
    owner.SetUserData(
        &kFirstKey, std::make_unique<Recorder>("old", &destroyed, [&] {
          seen_from_destructor.push_back(NameUnder(owner, &kFirstKey));
        }));
    owner.SetUserData(&kFirstKey,
                      std::make_unique<Recorder>("new", &destroyed));
    EXPECT_THAT(seen_from_destructor, ElementsAre("", "new"));

    // Tearing down: a destructor that attaches data again.
    owner.SetUserData(
        &kSecondKey, std::make_unique<Recorder>("reattacher", &destroyed, [&] {
          owner.SetUserData(&kSecondKey,
                            std::make_unique<Recorder>("late", &destroyed));
        }));
  }
  EXPECT_THAT(destroyed, UnorderedElementsAre("self-looker", "old", "new",
                                              "reattacher", "late"));
}

}  // namespace
}  // namespace engine

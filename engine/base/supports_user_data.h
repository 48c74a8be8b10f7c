// SupportsUserData: a base for objects that let other components attach data to
// them, each piece under a key that is the address of a constant the attaching
// component owns.
#ifndef ENGINE_BASE_SUPPORTS_USER_DATA_H_
#define ENGINE_BASE_SUPPORTS_USER_DATA_H_

#include <map>
#include <memory>

namespace engine {

// Usage:
//   static const int kMyDataKey = 0;
//   owner->SetUserData(&kMyDataKey, std::make_unique<MyData>());
//   auto* data = static_cast<MyData*>(owner->GetUserData(&kMyDataKey));
// The owner owns its data; destroying the owner destroys every piece. Not
// thread-safe: use the owner on its own sequence. A piece's destructor may use
// the owner's user data (it sees the map without itself).
class SupportsUserData {
 public:
  class Data {
   public:
    virtual ~Data() = default;
  };

  SupportsUserData();
  SupportsUserData(const SupportsUserData&) = delete;
  SupportsUserData& operator=(const SupportsUserData&) = delete;
  virtual ~SupportsUserData();

  // The data under |key|, or null.
  Data* GetUserData(const void* key) const;
  // Replaces (and destroys) what |key| held. Null |data| removes the entry.
  void SetUserData(const void* key, std::unique_ptr<Data> data);
  // Destroys the data under |key|, if any.
  void RemoveUserData(const void* key);

 protected:
  // Destroys all data now, for owners whose data must go before their own
  // members do.
  void ClearAllUserData();

 private:
  std::map<const void*, std::unique_ptr<Data>> user_data_;
};

}  // namespace engine

#endif  // ENGINE_BASE_SUPPORTS_USER_DATA_H_

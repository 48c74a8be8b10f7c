// A copyable strong handle on a script object.
#ifndef VORNELLE_COMMON_PERSISTENT_OBJECT_HOLDER_H_
#define VORNELLE_COMMON_PERSISTENT_OBJECT_HOLDER_H_

#include "v8.h"

namespace vornelle {

// Keeps the object alive while held; each copy takes its own global handle on
// the same object. Used and destroyed on the isolate's thread while the isolate
// lives.
class PersistentObjectHolder {
 public:
  PersistentObjectHolder() = default;
  PersistentObjectHolder(v8::Isolate* isolate, v8::Local<v8::Object> object);
  PersistentObjectHolder(const PersistentObjectHolder& other);
  PersistentObjectHolder& operator=(const PersistentObjectHolder& other);
  ~PersistentObjectHolder();

  // Empty when nothing is held.
  v8::Local<v8::Object> Get() const;
  v8::Isolate* isolate() const { return isolate_; }

 private:
  v8::Isolate* isolate_ = nullptr;
  v8::Global<v8::Object> object_;
};

}  // namespace vornelle

#endif  // VORNELLE_COMMON_PERSISTENT_OBJECT_HOLDER_H_

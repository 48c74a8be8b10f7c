// PinnedWrapper: the script wrapper of a process-wide native object that lives
// as long as the object itself (the application object, the updater).
#ifndef BROWSER_API_PINNED_WRAPPER_H_
#define BROWSER_API_PINNED_WRAPPER_H_

#include "v8.h"

namespace engine {
class BindingWrappable;
}

namespace vornelle {

// Made on first use where an event-emitter object can be made, then held
// strongly, so script dropping it never deletes the object. Owned by that
// object; UI thread.
class PinnedWrapper {
 public:
  PinnedWrapper();
  PinnedWrapper(const PinnedWrapper&) = delete;
  PinnedWrapper& operator=(const PinnedWrapper&) = delete;
  ~PinnedWrapper();

  // The wrapper of |object| in |isolate|, made on the first call. Empty when
  // it cannot be made now (no binding data, no context entered, no event
  // emitter yet); |object| is then untouched: the cases in which making a
  // wrapper would fail, and delete an object nothing owns, are refused first.
  v8::MaybeLocal<v8::Object> GetOrCreate(engine::BindingWrappable* object,
                                         v8::Isolate* isolate);

  // The wrapper's isolate once made; before that the isolate entered on this
  // thread (the process's script environment enters its isolate for its whole
  // life), or null.
  v8::Isolate* isolate() const;

  // Lets go of the wrapper (the object is being destroyed).
  void Reset();

 private:
  v8::Isolate* isolate_ = nullptr;
  v8::Global<v8::Object> strong_wrapper_;
};

}  // namespace vornelle

#endif  // BROWSER_API_PINNED_WRAPPER_H_

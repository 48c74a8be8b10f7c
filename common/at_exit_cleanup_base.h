// Native objects that the script environment deletes, newest first, when it
// shuts down.
#ifndef VORNELLE_COMMON_AT_EXIT_CLEANUP_BASE_H_
#define VORNELLE_COMMON_AT_EXIT_CLEANUP_BASE_H_

namespace vornelle {

// Every instance is in one process-wide list from its construction to its
// destruction. CleanupAll() deletes whatever is still alive, newest first; the
// script environment calls it once at shutdown, inside a handle scope and
// before its microtask runner goes away. The list does not own its entries
// otherwise: deleting an object by any other road removes it.
//
// Threading: instances are created and destroyed on the thread that owns the
// isolate; the list itself is created lazily and thread-safely but is not
// otherwise synchronised.
class AtExitCleanupBase {
 public:
  AtExitCleanupBase(const AtExitCleanupBase&) = delete;
  AtExitCleanupBase& operator=(const AtExitCleanupBase&) = delete;
  virtual ~AtExitCleanupBase();

  // While the list is not empty, takes its current last entry, calls its
  // WillBeDestroyed() and deletes it. An object that deletes other entries from
  // its destructor does not disturb the loop.
  static void CleanupAll();

 protected:
  AtExitCleanupBase();

  // Called just before CleanupAll() deletes the object.
  virtual void WillBeDestroyed() {}

 private:
  // The list is threaded through its entries, oldest first, so that joining
  // and leaving it cost the same however many objects live (short-lived
  // ones, such as event objects, come and go by the thousand).
  AtExitCleanupBase* previous_ = nullptr;
  AtExitCleanupBase* next_ = nullptr;
};

}  // namespace vornelle

#endif  // VORNELLE_COMMON_AT_EXIT_CLEANUP_BASE_H_

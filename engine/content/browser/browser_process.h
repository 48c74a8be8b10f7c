// BrowserProcess: what the engine reaches of the main process's process-wide
// state: its local-state preferences and the application locale.
#ifndef ENGINE_CONTENT_BROWSER_BROWSER_PROCESS_H_
#define ENGINE_CONTENT_BROWSER_BROWSER_PROCESS_H_

#include <memory>
#include <string>

namespace engine {

class PrefService;

// Implemented by the embedder, which owns the one instance. While it exists
// (from the base constructor to the base destructor) Get() names it. The
// network work adds the system network context and the network-state
// trackers. UI thread.
class BrowserProcess {
 public:
  // The instance, or null before construction and after destruction.
  static BrowserProcess* Get();

  BrowserProcess(const BrowserProcess&) = delete;
  BrowserProcess& operator=(const BrowserProcess&) = delete;

  // The process's own preferences; null until the embedder has created them.
  virtual PrefService* local_state() = 0;
  virtual const std::string& GetApplicationLocale() = 0;

  // Object kept alive until now that nobody needs any more: destroyed at
  // once (the engine hands over objects whose owners went away).
  template <typename T>
  void DestroyNow(std::unique_ptr<T> object) {
    object.reset();
  }

 protected:
  // A second live instance is a programming error.
  BrowserProcess();
  virtual ~BrowserProcess();

  // Makes Get() answer null from now on; a derived destructor calls it
  // before it destroys anything, so nobody reaches a half-destroyed object.
  void ClearInstance();
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_BROWSER_PROCESS_H_

// Screen: the process's screen model (the displays, their bounds and scale,
// configurable by tests, once the windows work fills it; no display yet).
#ifndef ENGINE_VIEWS_SCREEN_H_
#define ENGINE_VIEWS_SCREEN_H_

namespace engine {

// At most one per process; whoever creates it owns it. UI thread.
class Screen {
 public:
  Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  ~Screen();

  // The living instance, or null.
  static Screen* GetScreen();
};

}  // namespace engine

#endif  // ENGINE_VIEWS_SCREEN_H_

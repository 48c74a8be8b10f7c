// AccessibilityState: whether the process serves the desktop's
// accessibility clients (screen readers) through the engine's native
// accessibility interfaces. Switched on by the application or when a
// window finds a screen reader running; observers hear every change.
// Process-wide; UI thread.
#ifndef ENGINE_VIEWS_ACCESSIBILITY_STATE_H_
#define ENGINE_VIEWS_ACCESSIBILITY_STATE_H_

namespace engine {

class AccessibilityState {
 public:
  class Observer {
   public:
    virtual void OnAccessibilityStateChanged() = 0;

   protected:
    virtual ~Observer() = default;
  };

  AccessibilityState() = delete;

  static bool HasNativeApiSupport();
  // Notifies the observers when the value changes.
  static void SetNativeApiSupport(bool on);

  // Observers are not owned and remove themselves before they go.
  static void AddObserver(Observer* observer);
  static void RemoveObserver(Observer* observer);
};

}  // namespace engine

#endif  // ENGINE_VIEWS_ACCESSIBILITY_STATE_H_

// The process's screen model (no displays yet).
#include "engine/views/screen.h"

#include "engine/base/process_wide.h"

namespace engine {

namespace {
RegisteredInstance<Screen> g_screen;
}  // namespace

Screen::Screen() {
  g_screen.Register(this, "Screen");
}

Screen::~Screen() {
  g_screen.Unregister(this);
}

// static
Screen* Screen::GetScreen() {
  return g_screen.GetIfExists();
}

}  // namespace engine

// The process's screen model (no displays yet).
#include "engine/views/screen.h"

#include "engine/base/check.h"

namespace engine {

namespace {
Screen* g_screen = nullptr;
}  // namespace

Screen::Screen() {
  CHECK(!g_screen) << "one Screen per process";
  g_screen = this;
}

Screen::~Screen() {
  g_screen = nullptr;
}

// static
Screen* Screen::GetScreen() {
  return g_screen;
}

}  // namespace engine

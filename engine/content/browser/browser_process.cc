// The process-wide pointer to the browser-process object.
#include "engine/content/browser/browser_process.h"

#include "engine/base/check.h"

namespace engine {
namespace {

BrowserProcess* g_browser_process = nullptr;

}  // namespace

// static
BrowserProcess* BrowserProcess::Get() {
  return g_browser_process;
}

BrowserProcess::BrowserProcess() {
  CHECK(!g_browser_process) << "a second browser-process object";
  g_browser_process = this;
}

BrowserProcess::~BrowserProcess() {
  ClearInstance();
}

void BrowserProcess::ClearInstance() {
  if (g_browser_process == this)
    g_browser_process = nullptr;
}

}  // namespace engine

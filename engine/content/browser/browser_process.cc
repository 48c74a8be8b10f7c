// The process-wide pointer to the browser-process object.
#include "engine/content/browser/browser_process.h"

#include "engine/base/process_wide.h"

namespace engine {
namespace {

RegisteredInstance<BrowserProcess> g_browser_process;

}  // namespace

// static
BrowserProcess* BrowserProcess::Get() {
  return g_browser_process.GetIfExists();
}

BrowserProcess::BrowserProcess() {
  g_browser_process.Register(this, "browser-process object");
}

BrowserProcess::~BrowserProcess() {
  ClearInstance();
}

void BrowserProcess::ClearInstance() {
  g_browser_process.Unregister(this);
}

}  // namespace engine

// The developer tools' HTTP handler (records that it was asked to start).
#include "browser/ui/devtools_http_handler.h"

namespace vornelle {

namespace {
bool g_started = false;
}  // namespace

void StartDevToolsHttpHandler() {
  g_started = true;
}

bool IsDevToolsHttpHandlerStarted() {
  return g_started;
}

}  // namespace vornelle

// The developer tools' HTTP handler for remote debugging (serves the
// inspectable targets on 127.0.0.1 at the port the port-debugging switch
// names, once the developer tools host exists; it starts nothing yet).
#ifndef BROWSER_UI_DEVTOOLS_HTTP_HANDLER_H_
#define BROWSER_UI_DEVTOOLS_HTTP_HANDLER_H_

namespace vornelle {

// Main process, UI thread, from the pre-main-loop stage.
void StartDevToolsHttpHandler();
// Whether StartDevToolsHttpHandler() ran in this process.
bool IsDevToolsHttpHandlerStarted();

}  // namespace vornelle

#endif  // BROWSER_UI_DEVTOOLS_HTTP_HANDLER_H_

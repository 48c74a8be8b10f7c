// The web-socket requests a compromised renderer would send past the page's
// checks, for the test child's "#forge-<what>" pages.
#ifndef ENGINE_CONTENT_TEST_FORGED_WEB_SOCKET_REQUESTS_H_
#define ENGINE_CONTENT_TEST_FORGED_WEB_SOCKET_REQUESTS_H_

#include <string>

namespace engine {

class RendererFrame;

// Sends the forgery `what` names ("web-socket-bad-scheme",
// "web-socket-credentials", "web-socket-oversize-message",
// "web-socket-bad-close"); false for any other name.
bool ForgeWebSocketRequest(RendererFrame* frame, const std::string& what);

}  // namespace engine

#endif  // ENGINE_CONTENT_TEST_FORGED_WEB_SOCKET_REQUESTS_H_

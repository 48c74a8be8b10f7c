// libcurl's process-wide start, made on the first transfer that needs curl:
// the network service itself starts without it, so an application whose pages
// come from files and data never loads libcurl and its libraries, and the
// thread that opens the first window never waits for them.
#ifndef ENGINE_NET_SERVICE_CURL_GLOBAL_H_
#define ENGINE_NET_SERVICE_CURL_GLOBAL_H_

namespace engine {

// Loads libcurl and runs curl_global_init once; true when curl is usable.
// Every later call gives the first call's answer. Safe from any thread.
bool EnsureCurlInitialized();

}  // namespace engine

#endif  // ENGINE_NET_SERVICE_CURL_GLOBAL_H_

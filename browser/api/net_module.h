// The net module of the main process and of utility processes: network
// requests and the network helpers script uses (online state, header checks,
// file URLs, host resolution). A utility process's requests go through the
// URL loader factory the main process bound for it (JsUrlLoader).
#ifndef BROWSER_API_NET_MODULE_H_
#define BROWSER_API_NET_MODULE_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kNetModuleName[] = "vornelle_net";

// Sets the module's functions on |exports|: isOnline, isValidHeaderName,
// isValidHeaderValue, createLoader (JsUrlLoader::CreateFromScript),
// fileUrlToPath, resolveHost, and createScriptModule, which runs the module's
// script half (lib/common/net.js) with the binding and a require function and
// returns what require('vornelle').net exports.
void InitializeNetModule(v8::Local<v8::Object> exports,
                         v8::Local<v8::Value> module,
                         v8::Local<v8::Context> context,
                         void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_NET_MODULE_H_

// The browsing window's built-in module: attachPage(window, view) ties a
// Window to the page a WebContentsView shows (see js_browsing_window.cc and
// the BrowsingWindow class of lib/browser).
#ifndef BROWSER_API_JS_BROWSING_WINDOW_H_
#define BROWSER_API_JS_BROWSING_WINDOW_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kBrowsingWindowModuleName[] = "vornelle_browsing_window";

void InitializeBrowsingWindowModule(v8::Local<v8::Object> exports,
                                    v8::Local<v8::Value> module,
                                    v8::Local<v8::Context> context,
                                    void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_JS_BROWSING_WINDOW_H_

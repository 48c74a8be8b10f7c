// The web view manager's built-in module of the main process: the runtime's
// own script library registers the guest pages it embeds and removes them
// before a guest or its embedder goes. Internal: applications do not call
// it; the library's web view element does.
#ifndef BROWSER_API_WEB_VIEW_MANAGER_MODULE_H_
#define BROWSER_API_WEB_VIEW_MANAGER_MODULE_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kWebViewManagerModuleName[] = "vornelle_web_view_manager";

// Sets on `exports`:
// - addGuest(instanceId, embedder, guest, options): records `guest` (a
//   WebContents) as embedded in `embedder` under the integer `instanceId`
//   in the embedder's guest manager (an id recorded before is replaced);
//   a number above 0 under `zoom` in the `options` object becomes the
//   guest's default zoom factor.
// - removeGuest(embedder, instanceId): forgets that entry (nothing when
//   there is none).
// A WebContents that is destroyed, a value of another type or a missing
// argument throws a TypeError naming the argument.
void InitializeWebViewManagerModule(v8::Local<v8::Object> exports,
                                    v8::Local<v8::Value> module,
                                    v8::Local<v8::Context> context,
                                    void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_WEB_VIEW_MANAGER_MODULE_H_

// The script half of the main process's application messages
// (lib/browser/main_messages.js): `messages`, contents.post and frame.post.
#ifndef BROWSER_API_MESSAGES_MODULE_H_
#define BROWSER_API_MESSAGES_MODULE_H_

#include "v8.h"

namespace vornelle {

// Adds createMessagesModule(require) to the web contents module's `exports`:
// runs the script half with a require function and returns what it exports
// (its install function). A first argument that is not a function throws a
// TypeError; a script that fails throws an Error.
void AddMessagesScriptModule(v8::Local<v8::Context> context,
                             v8::Local<v8::Object> exports);

}  // namespace vornelle

#endif  // BROWSER_API_MESSAGES_MODULE_H_

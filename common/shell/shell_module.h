// The shell module: script opens paths and URLs with the desktop's programs,
// shows items in their folders, moves them to the trash, rings the bell and
// writes and reads shortcut links.
#ifndef COMMON_SHELL_SHELL_MODULE_H_
#define COMMON_SHELL_SHELL_MODULE_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kShellModuleName[] = "vornelle_shell";

// Sets the module's seven functions on |exports| (docs/api/shell.md). The
// opening, showing and trash operations run on the thread pool and settle
// their promises on the calling thread, which needs the engine's task runner
// (the main thread of every process has one); the shortcut functions block
// the calling thread.
void ShellModuleInitialize(v8::Local<v8::Object> exports,
                           v8::Local<v8::Value> module,
                           v8::Local<v8::Context> context,
                           void* priv);

}  // namespace vornelle

#endif  // COMMON_SHELL_SHELL_MODULE_H_

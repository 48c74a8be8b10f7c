// The command-line module: script reads and changes the engine's command line
// of the current process.
#ifndef COMMON_API_COMMAND_LINE_MODULE_H_
#define COMMON_API_COMMAND_LINE_MODULE_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kCommandLineModuleName[] = "vornelle_command_line";

// Switch names whose value is a path end with this suffix (any letter case).
inline constexpr char kPathSwitchSuffix[] = "-path";

// Sets, in order: hasSwitch(name), getSwitchValue(name), appendSwitch(name[,
// value]), removeSwitch(name), appendArgument(text). Switch names are given
// without dashes and lowered (ASCII) before use; the first argument must be a
// string. The command line is the process-wide ProcessCommandLine, changed
// only from the script thread that calls (it has no lock).
void InitializeCommandLineModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv);

}  // namespace vornelle

#endif  // COMMON_API_COMMAND_LINE_MODULE_H_

// Node process warnings ("warning" events on the process object) from native
// code.
#ifndef COMMON_PROCESS_WARNING_H_
#define COMMON_PROCESS_WARNING_H_

#include <string_view>

namespace v8 {
class Isolate;
}

namespace vornelle {

// Calls process.emitWarning(message, type, "") of the Node environment of
// |isolate|'s current context. Returns false, and calls nothing, when there is
// no such environment (no isolate, no current context, a context without Node,
// an isolate that is terminating) or no callable emitWarning; an exception
// thrown by it is caught and counts as false. Thread of |isolate|.
bool EmitProcessWarning(v8::Isolate* isolate,
                        std::string_view message,
                        std::string_view type);

// Warns through the process's script isolate when the current thread has one
// with a Node environment; otherwise (a renderer without Node, a process whose
// script has not started or has ended) writes the warning to the log. Never
// stops the process.
void EmitProcessWarningInMainIsolate(std::string_view message,
                                     std::string_view type);

}  // namespace vornelle

#endif  // COMMON_PROCESS_WARNING_H_

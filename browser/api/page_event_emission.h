// The emission road of a page's events: the event object is made and the
// listeners are called by a small script function of the wrapper's context
// (one per argument count), so that an event costs one native-to-script call.
#ifndef BROWSER_API_PAGE_EVENT_EMISSION_H_
#define BROWSER_API_PAGE_EVENT_EMISSION_H_

#include "common/call_script_method.h"
#include "v8.h"

namespace vornelle {

// Calls wrapper.emit(name, event, ...args) where `arguments` holds the event's
// name first and then its arguments, and `event` is a fresh plain object with
// defaultPrevented (false) and preventDefault(), which sets it. `context` is
// the wrapper's creation context, entered by the caller. Returns whether a
// listener prevented the default, also when a later listener threw (what it
// threw goes to Node's uncaught-exception handling). Nothing is called and the
// result is false when the context has no Node environment or the wrapper's
// emit is not a function. Handles made stay in the caller's handle scope. The
// isolate's thread.
bool EmitPageEventThroughScript(v8::Isolate* isolate,
                                v8::Local<v8::Context> context,
                                v8::Local<v8::Object> wrapper,
                                ScriptMethodArguments arguments);

}  // namespace vornelle

#endif  // BROWSER_API_PAGE_EVENT_EMISSION_H_

// RendererCallStackReporter: the renderer's side of RendererCallStack. It
// lives on the IO thread; a request interrupts the page isolate's running
// script (or runs as a task when none runs), reads the stack there and
// answers from the IO thread.
//
// Threading: Bind and SetPageIsolate on the main thread; the reporter itself
// on the IO thread. The isolate is used from the IO thread only to request
// an interrupt, under a lock that SetPageIsolate(nullptr) takes before the
// isolate goes.
#ifndef ENGINE_CONTENT_RENDERER_RENDERER_CALL_STACK_REPORTER_H_
#define ENGINE_CONTENT_RENDERER_RENDERER_CALL_STACK_REPORTER_H_

#include "engine/content/interfaces/renderer_call_stack.h"
#include "engine/ipc/scoped_endpoint.h"
#include "v8.h"

namespace engine {

class RendererCallStackReporter {
 public:
  // Serves `end` on the IO thread from now on (a second end is closed).
  static void Bind(ipc::ScopedEndpoint end);
  // The page isolate once it runs; null before it is disposed.
  static void SetPageIsolate(v8::Isolate* isolate);

  // The stack of the script `isolate` runs now (main thread).
  static CallStackRecord CaptureNow(v8::Isolate* isolate);
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_RENDERER_CALL_STACK_REPORTER_H_

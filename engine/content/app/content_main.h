// ContentMain: the engine's entry for every process of the executable. It
// builds the command line, dispatches on the process-type switch and runs the
// main delegate's hooks and the engine's main for the type.
#ifndef ENGINE_CONTENT_APP_CONTENT_MAIN_H_
#define ENGINE_CONTENT_APP_CONTENT_MAIN_H_

namespace engine {

class ContentMainDelegate;

struct ContentMainParams {
  explicit ContentMainParams(ContentMainDelegate* delegate)
      : delegate(delegate) {}

  // Not owned; must outlive the ContentMain call. Required.
  ContentMainDelegate* delegate;
  // The process's arguments (argv[0] the program). With argc 0 the command
  // line is read from /proc/self/cmdline. Ignored when the embedder already
  // built the process's ProcessCommandLine.
  int argc = 0;
  const char* const* argv = nullptr;
};

// Exit codes of ContentMain's own failures; every other code is the result
// of the delegate or of the main that ran.
inline constexpr int kContentMainUnknownProcessType = 1;
// --engine-test-control given to an executable that refuses it (see
// engine/content/child/engine_test_control_switch.h).
inline constexpr int kContentMainTestControlRefused = 4;

// Runs the process to its end and returns its exit code. The hook order is in
// content_main_delegate.h. ContentMain holds the process's AtExitManager for
// the run (none may exist when it is called); its callbacks run before
// ContentMain returns. Call once per process from its main thread (tests
// call it repeatedly, resetting ProcessCommandLine and the feature list in
// between). Process types: none (the main process: the browser main loop),
// "renderer", "utility", "gpu-process", the crash handler (its stand-in main
// runs without any delegate hook), and whatever the delegate's RunProcess
// takes on; any other type ends with kContentMainUnknownProcessType.
int ContentMain(ContentMainParams params);

}  // namespace engine

#endif  // ENGINE_CONTENT_APP_CONTENT_MAIN_H_

// The executable's entry: run-as-Node mode or the engine's content main.
#include "app/process_entry.h"

#include <string_view>

#include <uv.h>

#include "app/embedder_main_delegate.h"
#include "app/run_as_node_main.h"
#include "common/environment_variables.h"
#include "common/fuses.h"
#include "common/saved_process_arguments.h"
#include "engine/base/at_exit.h"
#include "engine/base/command_line.h"
#include "engine/base/environment.h"
#include "engine/base/string_util.h"
#include "engine/content/app/content_main.h"
#include "engine/content/app/content_main_switches.h"
#include "engine/crash/crash_handler_main.h"
#include "engine/process/process_switches.h"

namespace vornelle {
namespace {

// ASCII classification, whatever the process's locale is.
bool IsUrlLike(std::string_view argument) {
  const size_t colon = argument.find(':');
  if (colon == std::string_view::npos || colon < 2)
    return false;
  if (!engine::IsAsciiAlpha(argument[0]))
    return false;
  for (size_t i = 0; i < colon; ++i) {
    if (engine::IsAsciiWhitespace(argument[i]))
      return false;
  }
  return true;
}

}  // namespace

bool ValidateProcessArguments(const std::vector<std::string>& arguments) {
  // The program path is where the process came from, not what it was asked
  // to open: a relative path such as "ab:c/vornelle" must not refuse every
  // argument.
  bool previous_was_url = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--")
      return true;
    if (previous_was_url)
      return false;
    previous_was_url = IsUrlLike(arguments[i]);
  }
  return true;
}

bool IsRendererSandboxEnabled(const engine::ProcessCommandLine& command_line) {
  if (command_line.HasSwitch(kEnableSandboxSwitch))
    return true;
  return !command_line.HasSwitch(engine::switches::kNoSandbox);
}

int ProcessEntry(int argc, char** argv) {
  // libuv keeps the process title in the memory of the original argv and
  // hands back a copy of the arguments to use instead. Without this, every
  // title lookup fails as "no room", and Node's start-up grows a buffer to
  // over a megabyte asking for it (and setting process.title does nothing).
  argv = uv_setup_args(argc, argv);
  // argv is already split and UTF-8: there is no shell splitting that could
  // fail here, and no console to attach to.
  engine::ProcessCommandLine::Init(argc, argv);
  SaveProcessArguments(argc, argv);

  if (IsBuildFuseSet(BuildFuse::kRunAsNode) &&
      engine::ProcessEnvironment::Has(environment::kRunAsNode)) {
    engine::AtExitManager exit_manager;
    return RunAsNodeMain();
  }

  const engine::ProcessCommandLine& command_line =
      *engine::ProcessCommandLine::ForCurrentProcess();
  // The crash handler is started by the runtime itself with switches only;
  // ContentMain runs it without the delegate.
  const bool is_crash_handler =
      command_line.GetSwitchValueNative(engine::kProcessTypeSwitch) ==
      engine::kCrashHandlerProcessType;
  if (!is_crash_handler) {
    // The original order: the engine's own order puts switches first, which
    // would let a switch after a URL-like argument slip through.
    std::vector<std::string> arguments(argv, argv + argc);
    if (!ValidateProcessArguments(arguments))
      return kRefusedCommandLineExitCode;
  }

  EmbedderMainDelegate delegate;
  engine::ContentMainParams params(&delegate);
  params.argc = argc;
  params.argv = argv;
  return engine::ContentMain(params);
}

}  // namespace vornelle

// Node and V8 start-up for test binaries.
#include "engine/binding/test/node_process_for_tests.h"

#include <string>

#include "engine/base/check.h"
#include "engine/base/logging.h"

namespace engine::test {

// Starts Node with two arguments, the program name and --expose-gc, and hands the result to the
// caller only after checking that start-up went through and a platform exists.
std::unique_ptr<node::InitializationResult> InitializeNodeProcessForTests(
    const char* program_name) {
  std::unique_ptr<node::InitializationResult> result =
      node::InitializeOncePerProcess(
          {program_name, "--expose-gc"},
          {node::ProcessInitializationFlags::kNoStdioInitialization,
           node::ProcessInitializationFlags::kNoDefaultSignalHandling,
           node::ProcessInitializationFlags::kDisableNodeOptionsEnv,
           node::ProcessInitializationFlags::kNoAdjustResourceLimits,
           node::ProcessInitializationFlags::kNoUseLargePages,
           node::ProcessInitializationFlags::kNoPrintHelpOrVersionOutput,
           node::ProcessInitializationFlags::kNoParseGlobalDebugVariables});
  // Logged before the checks below, so the reasons are already in the log when a failed start ends
  // the process.
  for (const std::string& error : result->errors())
    LOG(ERROR) << "Node initialisation: " << error;
  CHECK(!result->early_return()) << "Node initialisation failed";
  // BindingTest creates its isolates on this platform and drains their tasks through it, so a null
  // one must stop here.
  CHECK(result->platform());
  // Also set directly: the collection helpers need it whatever Node did with
  // the argument.
  v8::V8::SetFlagsFromString("--expose-gc");
  return result;
}

}  // namespace engine::test

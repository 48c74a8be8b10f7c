// The process-wide Node and V8 start-up every test binary that runs scripts
// shares, with the flags tests need.
#ifndef ENGINE_BINDING_TEST_NODE_PROCESS_FOR_TESTS_H_
#define ENGINE_BINDING_TEST_NODE_PROCESS_FOR_TESTS_H_

#include <memory>

#include "node.h"

namespace engine::test {

// Initialises Node and V8 for the process; call once, from the binary's main
// or its own once-only initialiser, and keep the result until
// node::TearDownOncePerProcess(). V8 runs with --expose-gc so tests can force
// collections. Tests own stdio, signals and resource limits: Node leaves them
// alone and ignores NODE_OPTIONS. Ends the process when Node cannot start.
std::unique_ptr<node::InitializationResult> InitializeNodeProcessForTests(
    const char* program_name);

}  // namespace engine::test

#endif  // ENGINE_BINDING_TEST_NODE_PROCESS_FOR_TESTS_H_

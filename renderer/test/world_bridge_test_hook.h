// The test renderer's set-up of worlds for tests of the world bridge: every
// isolated world of a frame gets the module's exports as its global
// `worldBridge` (as the runtime's preload world gets the module), and the
// main world gets `testNativeAdd(a, b)`, a function bound through a plain
// native callback that returns a + b (the benchmark's reference).
#ifndef RENDERER_TEST_WORLD_BRIDGE_TEST_HOOK_H_
#define RENDERER_TEST_WORLD_BRIDGE_TEST_HOOK_H_

namespace vornelle::test {

// Installs the set-up in the content test child; call first thing in main(),
// before RunContentTestChild.
void InstallWorldBridgeTestHook();

}  // namespace vornelle::test

#endif  // RENDERER_TEST_WORLD_BRIDGE_TEST_HOOK_H_

// Test-only binding through which script makes native code emit events: used by
// the event tests and the clone benchmark (emission of a two-argument event
// from script).
#ifndef VORNELLE_COMMON_TEST_EVENT_EMISSION_TEST_BINDING_H_
#define VORNELLE_COMMON_TEST_EVENT_EMISSION_TEST_BINDING_H_

#include "common/test/node_test_environment.h"

namespace vornelle::test {

// In `environment`'s context: initialises the event-emitter module on a new
// exports object, kept on the global object as `eventEmitterModule`, and hands
// it Node's EventEmitter.prototype. Then installs the global function
// `createTestEventTarget()`: it returns a native event-emitting object (an
// EventEmitter in script) whose method `emitFromNative(name, first, second)`
// emits `name` from native code with a new preventable event and the two
// values, and returns whether a listener prevented the default.
void InstallEventEmissionTestBinding(NodeTestEnvironment& environment);

}  // namespace vornelle::test

#endif  // VORNELLE_COMMON_TEST_EVENT_EMISSION_TEST_BINDING_H_

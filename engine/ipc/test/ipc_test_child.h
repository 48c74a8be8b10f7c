// The child side of the two-process IPC tests: a test binary re-executed with
// --type=<role> runs RunIpcTestChild instead of its tests.
//
// Roles: "ipc-service" serves EchoInterface and OrderInterface until the parent
// goes away; "ipc-bad-sender --case=N" sends the parent's HostInterface
// malformed message N (0: unknown message id, 1: record that fails validation,
// 2: one-way method sent as a call) and waits to be cut off. A child still
// running at its deadline exits with kChildDeadlineExitCode.
#ifndef ENGINE_IPC_TEST_IPC_TEST_CHILD_H_
#define ENGINE_IPC_TEST_IPC_TEST_CHILD_H_

#include <string>

namespace engine::ipc::test {

inline constexpr char kServiceRole[] = "ipc-service";
inline constexpr char kBadSenderRole[] = "ipc-bad-sender";
inline constexpr int kChildDeadlineExitCode = 124;

// Whether `role` is one RunIpcTestChild plays.
bool IsIpcTestChildRole(const std::string& role);
// Runs the role; returns the process exit code.
int RunIpcTestChild(const std::string& role, int argc, char** argv);

}  // namespace engine::ipc::test

#endif  // ENGINE_IPC_TEST_IPC_TEST_CHILD_H_

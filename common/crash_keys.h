// Crash keys of the runtime: the dynamic keys script sets by name, and the two
// fixed keys the start-up code sets (process type and platform). Their values
// go into every crash report.
#ifndef COMMON_CRASH_KEYS_H_
#define COMMON_CRASH_KEYS_H_

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace vornelle {

// Names of dynamic keys must be shorter than this many characters.
inline constexpr size_t kCrashKeyNameLimit = 40;
// A dynamic key's value keeps at most this many bytes; longer values are cut.
inline constexpr size_t kCrashKeyValueCapacity = 20320;
// The process-type key keeps at most this many bytes.
inline constexpr size_t kProcessTypeCrashKeyCapacity = 16;

// Names of the fixed keys and their fixed values.
inline constexpr char kProcessTypeCrashKeyName[] = "ptype";
inline constexpr char kPlatformCrashKeyName[] = "platform";
inline constexpr char kPlatformCrashKeyValue[] = "linux";
inline constexpr char kMainProcessCrashKeyValue[] = "browser";
inline constexpr char kRunAsNodeCrashKeyValue[] = "node";
inline constexpr char kCrashKeyWarningType[] = "CrashKey";

// Registers |name| on first use (keys are never unregistered) and sets its
// value, cut to kCrashKeyValueCapacity bytes. A name of kCrashKeyNameLimit
// characters or more is refused with a process warning (or a log line where no
// Node environment can take it) and sets nothing. Called on the thread that
// runs script.
void SetCrashKey(std::string_view name, std::string_view value);

// Adds to |keys| every dynamic key whose current value is not empty.
void GetCrashKeys(std::map<std::string, std::string>* keys);

// Sets the process-type key: the run-as-Node value when fuse 0 is on and the
// run-as-Node environment variable is present; otherwise |process_type| (the
// process-type switch), cut to kProcessTypeCrashKeyCapacity bytes, or the
// main-process value when it is empty.
void SetProcessTypeCrashKey(std::string_view process_type);

// Sets the platform key.
void SetPlatformCrashKey();

}  // namespace vornelle

#endif  // COMMON_CRASH_KEYS_H_

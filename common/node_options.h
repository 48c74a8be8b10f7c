// What the runtime lets reach Node: the Node options environment variables,
// Node's argument list, and the process-initialisation and environment flags
// of each process kind. Pure functions, so the tables can be tested without
// initialising Node; NodeIntegration::Initialize applies them.
#ifndef COMMON_NODE_OPTIONS_H_
#define COMMON_NODE_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/node_process_kind.h"

namespace vornelle {

inline constexpr char kNodeOptionsVariable[] = "NODE_OPTIONS";
inline constexpr char kNodeExtraCaCertsVariable[] = "NODE_EXTRA_CA_CERTS";

// Rewrites the value of the Node options variable: pieces split at spaces,
// trimmed, empty ones dropped. A packaged application keeps only the pieces
// whose key (the text before the first "=") is in the packaged table; the
// keys of the removed set never survive, however Node would spell them
// (double quotes taken out, '_' read as '-'). Pieces inside double quotes
// belong to the argument Node reads them in, and go or stay with it. Each
// dropped argument is logged as an error. Kept pieces are each followed by one
// space ("" when none is kept).
std::string RewriteNodeOptions(std::string_view value, bool packaged);

// Whether `key` is in the removed set: options that would change the OpenSSL
// set-up Node shares with the engine, which never reach Node.
bool IsRemovedNodeOptionKey(std::string_view key);

// Node's argument list from the process's arguments (the program first):
// "vornelle", then the arguments whose key is in the general table, those in
// the debugging table when `debugging_allowed` (fuse 3), and "--"; renderers
// and workers then have "--no-experimental-fetch" (pages have their own
// fetch), renderers "--force-context-aware" (add-ons that are not context
// aware are refused); the main process and renderers end with
// "--unhandled-rejections=warn-with-error-code" (an unhandled rejection is
// reported and sets the exit code instead of ending the application), which
// wins over one given earlier.
std::vector<std::string> BuildNodeArguments(
    const std::vector<std::string>& process_arguments,
    NodeProcessKind kind,
    bool debugging_allowed);

// Node's process-initialisation flag bits for `kind` (V8, the platform and
// signals are the runtime's); with
// `node_options_allowed` false (fuse 2 off) Node does not read NODE_OPTIONS.
uint64_t NodeProcessInitializationFlags(NodeProcessKind kind,
                                        bool node_options_allowed);

// Node's environment flag bits for `kind`. With `debugging_allowed` false
// (fuse 3 off) no inspector is created, so no debug signal handler exists.
uint64_t NodeEnvironmentFlags(NodeProcessKind kind, bool debugging_allowed);

// Applies the rules above to the process's environment: with
// `node_options_allowed` false both Node variables are removed (with a
// warning); otherwise NODE_OPTIONS, when set, is rewritten. Not thread-safe
// against other readers of the environment: call before any thread that
// reads it starts (NodeIntegration::Initialize does).
void FilterNodeEnvironmentVariables(bool node_options_allowed, bool packaged);

// The application search list of the main process, in order: the archive,
// the folder, the default application's archive; with `only_vpak` (fuse 5)
// the archive alone.
std::vector<std::string> GetAppSearchPaths(bool only_vpak);

// The libuv thread count Node's platform gets: the logical processors times
// a multiplier, rounded up, clamped to 3..8.
int NodePlatformWorkerCount(int logical_processors);

}  // namespace vornelle

#endif  // COMMON_NODE_OPTIONS_H_

// Tables of the Node options the runtime passes on.
#include "common/node_options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "engine/base/environment.h"
#include "engine/base/logging.h"
#include "engine/base/string_split.h"
#include "engine/base/string_util.h"
#include "node.h"

namespace vornelle {
namespace {

// Each table is sorted byte-wise and searched by key.

// The only NODE_OPTIONS a packaged application may carry: they tune the
// network stack and change nothing about what code runs.
constexpr std::array<std::string_view, 2> kPackagedAllowedKeys = {
    "--dns-result-order",
    "--max-http-header-size",
};

// Never passed on: Node and the engine's network service share one OpenSSL
// in the process, so options that would load another configuration, change
// its certificate store or switch it to FIPS mode would change the engine's
// TLS under it.
constexpr std::array<std::string_view, 5> kRemovedKeys = {
    "--enable-fips",    "--force-fips",     "--openssl-config",
    "--use-bundled-ca", "--use-openssl-ca",
};

// Command-line arguments for debugging and profiling, accepted only while
// fuse 3 is on.
constexpr std::array<std::string_view, 9> kDebuggingArgumentKeys = {
    "--cpu-prof",    "--cpu-prof-dir",  "--debug-port",
    "--heap-prof",   "--heap-prof-dir", "--inspect",
    "--inspect-brk", "--inspect-port",  "--inspect-publish-uid",
};

// Command-line arguments always passed on to Node.
constexpr std::array<std::string_view, 7> kGeneralArgumentKeys = {
    "--enable-source-maps",   "--experimental-vm-modules",
    "--max-http-header-size", "--pending-deprecation",
    "--throw-deprecation",    "--trace-deprecation",
    "--trace-warnings",
};

// The mode for unhandled rejections of the main process and of pages (a
// name of 20 characters): report and set the exit code.
constexpr char kUnhandledRejectionsOption[] =
    "--unhandled-rejections=warn-with-error-code";
static_assert(sizeof("warn-with-error-code") - 1 == 20);

template <size_t N>
constexpr bool IsSorted(const std::array<std::string_view, N>& table) {
  for (size_t i = 1; i < N; ++i) {
    if (!(table[i - 1] < table[i]))
      return false;
  }
  return true;
}
static_assert(IsSorted(kPackagedAllowedKeys));
static_assert(IsSorted(kRemovedKeys));
static_assert(IsSorted(kDebuggingArgumentKeys));
static_assert(IsSorted(kGeneralArgumentKeys));

template <size_t N>
bool Contains(const std::array<std::string_view, N>& table,
              std::string_view key) {
  return std::binary_search(table.begin(), table.end(), key);
}

std::string_view KeyOf(std::string_view piece) {
  return piece.substr(0, piece.find('='));
}

// The option name Node reads from a piece of the options variable (a piece
// holds no space): Node takes the double quotes out of an argument, a
// backslash inside them escaping the next character, and reads '_' in an
// option's name (after its first two characters) as '-'. The removed set is
// matched against this name, so neither "--use_openssl_ca" nor
// "\"--use-openssl-ca\"" gets past it.
std::string NodeOptionName(std::string_view piece) {
  std::string argument;
  bool quoted = false;
  for (size_t i = 0; i < piece.size(); ++i) {
    char c = piece[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (c == '\\' && quoted) {
      if (i + 1 == piece.size())
        break;  // Node refuses the value there
      c = piece[++i];
    }
    argument.push_back(c);
  }
  std::string name(KeyOf(argument));
  // After the leading dashes: "-_x" is no option to Node.
  if (name.size() > 2)
    std::replace(name.begin() + 2, name.end(), '_', '-');
  return name;
}

// Whether Node is inside a double-quoted part of the value after `piece`,
// given whether it was before (a backslash inside quotes escapes the next
// character, which may be the space after the piece).
bool QuoteOpenAfter(std::string_view piece, bool quoted) {
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == '\\' && quoted)
      ++i;
    else if (piece[i] == '"')
      quoted = !quoted;
  }
  return quoted;
}

constexpr char kNoNodeOptionsWarning[] =
    "Node options from the environment are disabled in this build; ignoring ";

}  // namespace

std::string RewriteNodeOptions(std::string_view value, bool packaged) {
  std::string rewritten;
  // Node splits the value at spaces outside double quotes: a piece that starts
  // inside quotes continues the argument of the piece before it (it names no
  // option) and goes or stays with that argument.
  bool quoted = false;
  bool keep_argument = true;
  for (std::string_view piece : engine::SplitStringPiece(
           value, " ", engine::kTrimWhitespace, engine::kSplitWantNonEmpty)) {
    bool continues_argument = quoted;
    quoted = QuoteOpenAfter(piece, quoted);
    if (continues_argument) {
      if (keep_argument) {
        rewritten.append(piece);
        rewritten.push_back(' ');
      }
      continue;
    }
    keep_argument = false;
    std::string_view key = KeyOf(piece);
    if (packaged && !Contains(kPackagedAllowedKeys, key)) {
      LOG(ERROR) << "Most Node options are not allowed in packaged apps. "
                 << "See the documentation for the ones that are: " << key;
      continue;
    }
    if (IsRemovedNodeOptionKey(NodeOptionName(piece))) {
      LOG(ERROR) << "The Node option " << key
                 << " is not supported by this runtime and was removed";
      continue;
    }
    keep_argument = true;
    rewritten.append(piece);
    rewritten.push_back(' ');
  }
  return rewritten;
}

bool IsRemovedNodeOptionKey(std::string_view key) {
  return Contains(kRemovedKeys, key);
}

std::vector<std::string> BuildNodeArguments(
    const std::vector<std::string>& process_arguments,
    NodeProcessKind kind,
    bool debugging_allowed) {
  std::vector<std::string> arguments = {"vornelle"};
  for (const std::string& argument : process_arguments) {
    std::string_view key = KeyOf(argument);
    bool keep;
    if (Contains(kDebuggingArgumentKeys, key))
      keep = debugging_allowed;
    else if (Contains(kGeneralArgumentKeys, key))
      keep = true;
    else
      keep = key == "--";
    if (keep)
      arguments.push_back(argument);
  }
  if (kind == NodeProcessKind::kRenderer || kind == NodeProcessKind::kWorker)
    arguments.push_back("--no-experimental-fetch");
  // Pages refuse add-ons that are not context aware: a renderer makes an
  // environment per page, and such an add-on keeps state of one.
  if (kind == NodeProcessKind::kRenderer)
    arguments.push_back("--force-context-aware");
  if (kind == NodeProcessKind::kBrowser || kind == NodeProcessKind::kRenderer)
    arguments.push_back(kUnhandledRejectionsOption);
  return arguments;
}

uint64_t NodeProcessInitializationFlags(NodeProcessKind kind,
                                        bool node_options_allowed) {
  namespace flags = node::ProcessInitializationFlags;
  // V8 and the platform are the script environment's (JsEnvironment). Node's
  // default signal handling is off for every kind: in Node 18 it is also what
  // enables V8's WebAssembly trap handler, which V8 refuses once it has been
  // initialised (the runtime ignores SIGPIPE itself, the one disposition of
  // Node's that matters to it).
  uint64_t value = flags::kNoInitializeV8 | flags::kNoInitializeNodeV8Platform |
                   flags::kNoDefaultSignalHandling;
  if (kind != NodeProcessKind::kUtility)
    value |= flags::kEnableStdioInheritance;
  if (!node_options_allowed)
    value |= flags::kDisableNodeOptionsEnv;
  return value;
}

uint64_t NodeEnvironmentFlags(NodeProcessKind kind, bool debugging_allowed) {
  namespace flags = node::EnvironmentFlags;
  uint64_t value = flags::kDefaultFlags | flags::kNoRegisterESMLoader |
                   flags::kHideConsoleWindows | flags::kNoGlobalSearchPaths;
  if (kind == NodeProcessKind::kRenderer || kind == NodeProcessKind::kWorker)
    value |= flags::kNoBrowserGlobals | flags::kNoCreateInspector;
  if (!debugging_allowed)
    value |= flags::kNoCreateInspector;
  return value;
}

void FilterNodeEnvironmentVariables(bool node_options_allowed, bool packaged) {
  for (const char* name : {kNodeExtraCaCertsVariable, kNodeOptionsVariable}) {
    std::optional<std::string> value = engine::ProcessEnvironment::Get(name);
    if (!value)
      continue;
    if (!node_options_allowed) {
      LOG(WARNING) << kNoNodeOptionsWarning << name;
      engine::ProcessEnvironment::Unset(name);
      continue;
    }
    if (std::string_view(name) == kNodeOptionsVariable) {
      engine::ProcessEnvironment::Set(name,
                                      RewriteNodeOptions(*value, packaged));
    }
  }
}

std::vector<std::string> GetAppSearchPaths(bool only_vpak) {
  if (only_vpak)
    return {"app.vpak"};
  return {"app.vpak", "app", "default_app.vpak"};
}

int NodePlatformWorkerCount(int logical_processors) {
  // Node's platform threads serve V8's background compilation and GC and
  // Node's own background work: one per four processors, within bounds (13
  // to 16 processors get Node's own default of four). Each of them keeps the
  // memory its compile jobs freed in a malloc arena of its own; one per
  // processor held megabytes more after an application's start and did not
  // make the start any faster.
  constexpr double kCoresMultiplier = 0.25;
  int count = static_cast<int>(
      std::ceil(std::max(logical_processors, 0) * kCoresMultiplier));
  return std::clamp(count, 3, 8);
}

}  // namespace vornelle

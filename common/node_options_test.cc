// Tests of what the runtime lets reach Node: the Node options rewrite, Node's
// argument list, the flags of each process kind and the platform's thread
// count.
#include "common/node_options.h"

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "common/packaged_app.h"
#include "common/saved_process_arguments.h"
#include "engine/base/logging.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "node.h"

namespace vornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Collects the messages logged while it lives.
class LogCapture {
 public:
  LogCapture() {
    // The handler is process-wide and holds `this`, so captures must not overlap: a second one
    // would take over the messages of the first.
    engine::SetLogMessageHandler([this](engine::LogSeverity severity,
                                        const char*, int,
                                        std::string_view message) {
      lines_.push_back({severity, std::string(message)});
      return true;
    });
  }
  // Takes the handler out before `lines_` goes away. It installs an empty one and does not bring
  // back an earlier handler.
  ~LogCapture() { engine::SetLogMessageHandler({}); }

  // Copies out the texts of one severity in the order they were logged, so tests can match them by
  // position.
  std::vector<std::string> Messages(engine::LogSeverity severity) const {
    std::vector<std::string> messages;
    for (const auto& [line_severity, text] : lines_) {
      if (line_severity == severity)
        messages.push_back(text);
    }
    return messages;
  }

 private:
  std::vector<std::pair<engine::LogSeverity, std::string>> lines_;
};

// Runs the rewrite over a table of values. Both the exact text, with its trailing space, and the
// number of logged errors are compared, since a piece dropped silently and one dropped with an
// error give the same text.
TEST(NodeOptionsTest, RewriteKeepsAllowedPiecesAndLogsTheOthers) {
  const struct {
    const char* value;
    bool packaged;
    const char* rewritten;
    // Counts dropped arguments, not pieces. In "\"--use-openssl-ca=a b\"" the first piece opens a
    // quote and is dropped with an error; the second, `b"`, continues that argument and goes
    // without another, so the count is 1.
    size_t errors;
  } kCases[] = {
      // Unpackaged: everything but the removed keys, single spaces, one
      // trailing space.
      {"--max-old-space-size=4096   --trace-warnings", false,
       "--max-old-space-size=4096 --trace-warnings ", 0},
      {"  \t--require=./x.js\t ", false, "--require=./x.js ", 0},
      {"--use-openssl-ca --trace-warnings --openssl-config=/etc/x", false,
       "--trace-warnings ", 2},
      // A piece without "=" is its own key.
      {"--force-fips", false, "", 1},
      // Removed keys as Node reads them: without their double quotes (a
      // backslash inside them escapes the next character), with '_' for '-'.
      {"\"--use-openssl-ca\" --trace-warnings", false, "--trace-warnings ", 1},
      {"--use_openssl_ca --openssl_config=/etc/x --force_fips", false, "", 3},
      {"--open\"ssl-config\"=/etc/x --enable-fips\"\"", false, "", 2},
      {"\"--use-\\bundled-ca\" --trace_warnings", false, "--trace_warnings ",
       1},
      // Other quoted pieces stay as they are.
      {"\"--require=./a b.js\"", false, "\"--require=./a b.js\" ", 0},
      // Node splits at spaces outside double quotes only: a piece inside them
      // belongs to the argument before it, goes with it and names no option.
      {"--title=\"x --use-openssl-ca\" --trace-warnings", false,
       "--title=\"x --use-openssl-ca\" --trace-warnings ", 0},
      {"--title=\"a\\\" --use-openssl-ca\"", false,
       "--title=\"a\\\" --use-openssl-ca\" ", 0},
      {"\"--use-openssl-ca=a b\" --trace-warnings", false, "--trace-warnings ",
       1},
      {"", false, "", 0},
      {"   ", false, "", 0},
      // Packaged: only the two allowed keys; a removed key outside them is
      // reported once, as not allowed.
      {"--max-http-header-size=9000 --require=./x.js --dns-result-order="
       "ipv4first --use-openssl-ca",
       true, "--max-http-header-size=9000 --dns-result-order=ipv4first ", 2},
      {"--max-http-header-size", true, "--max-http-header-size ", 0},
      {"--dns-result-order=\"ipv4first x\" --require=\"a b\"", true,
       "--dns-result-order=\"ipv4first x\" ", 1},
      {"--max-http-header-sizes=1", true, "", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    // A fresh capture for each case, so the count starts at zero.
    LogCapture capture;
    EXPECT_EQ(RewriteNodeOptions(c.value, c.packaged), c.rewritten);
    EXPECT_EQ(capture.Messages(engine::LOG_ERROR).size(), c.errors);
  }
}

// The message carries the key as written, cut at the first "=": "--inspect=9229" is reported as
// "--inspect". The two calls reach different branches, the removed set and the packaged table, in
// that order.
TEST(NodeOptionsTest, RewriteErrorsNameTheDroppedKey) {
  LogCapture capture;
  RewriteNodeOptions("--use-bundled-ca", false);
  RewriteNodeOptions("--inspect=9229", true);
  EXPECT_THAT(
      capture.Messages(engine::LOG_ERROR),
      ElementsAre(HasSubstr("--use-bundled-ca"), HasSubstr("--inspect")));
  // The second message comes from the packaged call. "--inspect" is not in the removed set, so the
  // packaged table alone is what drops it.
  EXPECT_THAT(capture.Messages(engine::LOG_ERROR)[1],
              HasSubstr("not allowed in packaged apps"));
}

TEST(NodeOptionsTest, ArgumentsComeOnlyFromTheTables) {
  // Mixes arguments from both tables with ones from neither: the program path, "--type=renderer",
  // "app/main.js" and "--expose-gc" match no key and fall out. The "--" is kept but does not end
  // the filtering; "--trace-deprecation" after it passes because it is in the general table.
  const std::vector<std::string> kCommandLine = {
      "/opt/app/vornelle",  "--type=renderer",      "--inspect=9229",
      "--trace-warnings",   "app/main.js",          "--inspect-brk",
      "--expose-gc",        "--enable-source-maps", "--",
      "--trace-deprecation"};
  // With debugging allowed, "--inspect=9229" is matched by its key and passed on whole, value
  // included. Kept arguments stay in command-line order, and the switch for the main process comes
  // after them.
  EXPECT_THAT(BuildNodeArguments(kCommandLine, NodeProcessKind::kBrowser, true),
              ElementsAre("vornelle", "--inspect=9229", "--trace-warnings",
                          "--inspect-brk", "--enable-source-maps", "--",
                          "--trace-deprecation",
                          "--unhandled-rejections=warn-with-error-code"));
  // The same command line without debugging loses both inspect arguments. A utility process gets
  // no switch of its own, so the list ends with the last kept argument.
  EXPECT_THAT(
      BuildNodeArguments(kCommandLine, NodeProcessKind::kUtility, false),
      ElementsAre("vornelle", "--trace-warnings", "--enable-source-maps", "--",
                  "--trace-deprecation"));
  // Renderers and workers always have the fetch switch; renderers refuse
  // add-ons that are not context aware and have the rejection mode.
  EXPECT_THAT(
      BuildNodeArguments({"/opt/app/vornelle"}, NodeProcessKind::kWorker, true),
      ElementsAre("vornelle", "--no-experimental-fetch"));
  // Fixes the order of the added switches too: fetch, context awareness, then the rejection mode.
  EXPECT_THAT(BuildNodeArguments({"/opt/app/vornelle", "--trace-warnings"},
                                 NodeProcessKind::kRenderer, false),
              ElementsAre("vornelle", "--trace-warnings",
                          "--no-experimental-fetch", "--force-context-aware",
                          "--unhandled-rejections=warn-with-error-code"));
  // The command line cannot choose the main process's rejection mode.
  EXPECT_THAT(
      BuildNodeArguments({"/opt/app/vornelle", "--unhandled-rejections=throw"},
                         NodeProcessKind::kBrowser, true),
      ElementsAre("vornelle", "--unhandled-rejections=warn-with-error-code"));
}

TEST(NodeOptionsTest, FlagsOfEachKind) {
  namespace process = node::ProcessInitializationFlags;
  namespace environment = node::EnvironmentFlags;
  const uint64_t kEmbedded = process::kNoInitializeV8 |
                             process::kNoInitializeNodeV8Platform |
                             process::kNoDefaultSignalHandling;
  // What NodeEnvironmentFlags gives for a kind that adds no bits, with debugging allowed. It is
  // written as a number so that a change in Node's own flag values shows up here. Renderers and
  // workers have 937, which is 169 + 768, the 768 being kNoBrowserGlobals and kNoCreateInspector
  // together.
  const uint64_t kBaseEnvironment = 169;
  const struct {
    NodeProcessKind kind;
    // Both columns hold the value for the permissive call; the loop adds the bit that each refusal
    // sets.
    uint64_t process_flags;
    uint64_t environment_flags;
  } kCases[] = {
      {NodeProcessKind::kBrowser, kEmbedded | process::kEnableStdioInheritance,
       kBaseEnvironment},
      {NodeProcessKind::kRenderer, kEmbedded | process::kEnableStdioInheritance,
       937},
      {NodeProcessKind::kUtility, kEmbedded, kBaseEnvironment},
      {NodeProcessKind::kWorker, kEmbedded | process::kEnableStdioInheritance,
       937},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(NodeProcessKindName(c.kind));
    EXPECT_EQ(NodeProcessInitializationFlags(c.kind, true), c.process_flags);
    EXPECT_EQ(NodeProcessInitializationFlags(c.kind, false),
              c.process_flags | process::kDisableNodeOptionsEnv);
    // Renderers and workers have kNoCreateInspector even here, so for them the expectation without
    // debugging is the same number; for the other two kinds it differs.
    EXPECT_EQ(NodeEnvironmentFlags(c.kind, true), c.environment_flags);
    // Without debugging no inspector exists, so nothing answers SIGUSR1.
    EXPECT_EQ(NodeEnvironmentFlags(c.kind, false),
              c.environment_flags | environment::kNoCreateInspector);
  }
}

// The cases sit on the edges: 12 processors give exactly 3, 13 give 3.25 and so 4, 32 give exactly
// 8, and 33 give 8.25, rounded to 9 and clamped to 8. Zero and one are lifted to the lower bound
// of 3.
TEST(NodeOptionsTest, PlatformWorkerCountStaysWithinThreeToEight) {
  // A quarter of the processors, rounded up.
  const std::pair<int, int> kCases[] = {{0, 3},  {1, 3},  {12, 3}, {13, 4},
                                        {16, 4}, {17, 5}, {32, 8}, {33, 8},
                                        {64, 8}};
  for (const auto& [processors, workers] : kCases)
    EXPECT_EQ(NodePlatformWorkerCount(processors), workers) << processors;
}

TEST(NodeOptionsTest, SearchListIsCutToTheArchiveByFuse5) {
  // The order matters as well as the names, because the list is searched from the front.
  EXPECT_THAT(GetAppSearchPaths(false),
              ElementsAre("app.vpak", "app", "default_app.vpak"));
  EXPECT_THAT(GetAppSearchPaths(true), ElementsAre("app.vpak"));
}

// Sets or unsets a variable for the test's duration.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // Copied into a string before the change below, since setenv and unsetenv may invalidate the
    // pointer getenv returned.
    if (const char* old = getenv(name))
      previous_ = old;
    // A null value means the test wants the variable absent, which is not the same as set to "".
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Puts back the state found at construction, including absence. Guards in one scope are undone
  // in reverse order, so two on the same name would still restore the first value.
  ~ScopedVariable() {
    if (previous_)
      setenv(name_, previous_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Not copied: the name must outlive the guard, as the constants and literals used here do.
  const char* name_;
  // Empty when the variable was not set, which keeps that apart from a variable set to "".
  std::optional<std::string> previous_;
};

// Reads the real environment, with nullopt for an absent variable, so a test can tell removal from
// an empty value.
std::optional<std::string> Variable(const char* name) {
  const char* value = getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Each block has its own guards, so the variables are restored before the next block sets them.
TEST(NodeOptionsTest, EnvironmentVariablesWithAndWithoutFuse2) {
  {
    ScopedVariable options(kNodeOptionsVariable,
                           "--trace-warnings --use-openssl-ca");
    ScopedVariable certificates(kNodeExtraCaCertsVariable, "/etc/ca.pem");
    LogCapture capture;
    // Both variables go, with one warning each, hence two. The packaged argument has no effect
    // here, because the rewrite is not reached.
    FilterNodeEnvironmentVariables(/*node_options_allowed=*/false, false);
    EXPECT_EQ(Variable(kNodeOptionsVariable), std::nullopt);
    EXPECT_EQ(Variable(kNodeExtraCaCertsVariable), std::nullopt);
    EXPECT_EQ(capture.Messages(engine::LOG_WARNING).size(), 2u);
  }
  {
    ScopedVariable options(kNodeOptionsVariable,
                           "--trace-warnings --use-openssl-ca");
    ScopedVariable certificates(kNodeExtraCaCertsVariable, "/etc/ca.pem");
    LogCapture capture;
    // The options are rewritten: the OpenSSL switch is dropped with one error, and the kept piece
    // has its trailing space. The certificates variable is left as it was.
    FilterNodeEnvironmentVariables(/*node_options_allowed=*/true, false);
    EXPECT_EQ(Variable(kNodeOptionsVariable), "--trace-warnings ");
    EXPECT_EQ(Variable(kNodeExtraCaCertsVariable), "/etc/ca.pem");
    EXPECT_EQ(capture.Messages(engine::LOG_ERROR).size(), 1u);
  }
  {
    ScopedVariable options(kNodeOptionsVariable, nullptr);
    // An absent variable must stay absent and not come back as an empty one.
    FilterNodeEnvironmentVariables(true, true);
    EXPECT_EQ(Variable(kNodeOptionsVariable), std::nullopt);
  }
}

TEST(PackagedAppTest, PackagedUnlessRunByTheRuntimesOwnExecutable) {
  // The name is compared without regard to letter case but otherwise whole, so "vornelle.exe" and
  // "" count as packaged. A set variable wins over the name, as "VORNELLE" shows.
  const struct {
    const char* name;
    bool variable;
    bool packaged;
  } kCases[] = {
      {"vornelle", false, false},    {"Vornelle", false, false},
      {"VORNELLE", true, true},      {"my-app", false, true},
      {"vornelle.exe", false, true}, {"", false, true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsPackagedAppFor(c.name, c.variable), c.packaged)
        << c.name << " " << c.variable;
  }
  {
    // The override holds for the life of the object; the block ends it before the next one starts.
    ScopedPackagedAppForTesting packaged(false);
    EXPECT_FALSE(IsPackagedApp());
  }
  {
    ScopedPackagedAppForTesting packaged(true);
    EXPECT_TRUE(IsPackagedApp());
  }
  // A test binary's name is not the runtime's.
  ScopedVariable variable(kForcePackagedVariable, nullptr);
  // Neither override is alive now, and the variable was unset above, so the answer has to come
  // from the executable's name and not from the environment the tests run in.
  EXPECT_TRUE(IsPackagedApp());
}

TEST(SavedProcessArgumentsTest, SwitchValues) {
  // The switch appears three times: the later of the two before "--" wins, giving "--c", and the
  // one after "--" is not looked at, or the result would be "--late".
  const std::vector<std::string> kArguments = {
      "prog", "--js-flags=--a --b", "-x=1", "--js-flags=--c", "--flag",
      "--",   "--js-flags=--late"};
  // Shared by the calls below, so each must write it even when nothing matches; a true left by the
  // call before would fail the EXPECT_FALSE checks.
  bool found = false;
  EXPECT_EQ(FindSwitchValue(kArguments, "js-flags", &found), "--c");
  EXPECT_TRUE(found);
  // One dash makes a plain argument.
  EXPECT_EQ(FindSwitchValue(kArguments, "x", &found), "");
  EXPECT_FALSE(found);
  // A switch without "=" gives "" just as a missing one does; `found` is what tells them apart.
  EXPECT_EQ(FindSwitchValue(kArguments, "flag", &found), "");
  EXPECT_TRUE(found);
  EXPECT_EQ(FindSwitchValue(kArguments, "prog", &found), "");
  EXPECT_FALSE(found);
  // Before anything is saved the kernel's copy answers.
  EXPECT_FALSE(GetSavedProcessArguments().empty());
}

}  // namespace
}  // namespace vornelle

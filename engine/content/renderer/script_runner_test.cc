// How module specifiers become URLs.
#include "engine/content/renderer/script_runner.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

// Each row resolves one specifier against a base and compares the whole result; an empty string
// means the specifier was refused.
TEST(ScriptRunnerTest, ModuleSpecifiersResolveAgainstTheImporter) {
  struct Case {
    const char* specifier;
    const char* base;
    const char* url;
  };
  // The file name and the query both drop out of the base: "./util.js" against /lib/main.js?v=1
  // gives /lib/util.js, without main.js or v=1.
  constexpr char kBase[] = "https://app.example/lib/main.js?v=1";
  // clang-format off
  const Case kCases[] = {
      {"./util.js", kBase, "https://app.example/lib/util.js"},
      {"../top.js", kBase, "https://app.example/top.js"},
      {"/root.js", kBase, "https://app.example/root.js"},
      {"./a/../b.js", kBase, "https://app.example/lib/b.js"},
      {"https://cdn.example/x.js", kBase, "https://cdn.example/x.js"},
      {"data:text/javascript,export default 1", kBase,
       "data:text/javascript,export default 1"},
      {"./m.js", "file:///app/index.html", "file:///app/m.js"},
      // Bare names and other relative forms do not resolve.
      {"lodash", kBase, ""},
      {"util.js", kBase, ""},
      {".hidden.js", kBase, ""},
      {"", kBase, ""},
  };
  // clang-format on
  for (const Case& c : kCases) {
    // Rows share one EXPECT line, so the trace tells which specifier failed; the loop still goes
    // on to the rest.
    SCOPED_TRACE(c.specifier);
    EXPECT_EQ(ScriptRunner::ResolveModuleSpecifier(c.specifier, c.base), c.url);
  }
}

}  // namespace
}  // namespace engine

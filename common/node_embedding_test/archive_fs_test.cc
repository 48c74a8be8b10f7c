// Every kind of Node environment reads paths into vpak archives through fs and
// require once loaded, before any application code runs.
#include <fstream>
#include <string>

#include "common/archive/archive_framing.h"
#include "common/archive/archive_module.h"
#include "common/builtin_modules.h"
#include "common/node_embedding_test/node_embedding_fixture.h"
#include "common/node_environment.h"
#include "gtest/gtest.h"

namespace vornelle::test {
namespace {

constexpr BuiltinModuleEntry kArchiveModule[] = {
    {kArchiveModuleName, &ArchiveModuleInitialize}};

// An archive with "data.txt" and "answer.js", framed as the packer frames
// archives; returns its path.
std::string WriteTestArchive() {
  const std::string data = "from the archive";
  const std::string script = "module.exports = 6 * 7;\n";
  const std::string json =
      R"({"files":{"data.txt":{"size":)" + std::to_string(data.size()) +
      R"(,"offset":"0"},"answer.js":{"size":)" + std::to_string(script.size()) +
      R"(,"offset":")" + std::to_string(data.size()) + R"("}}})";
  const std::string bytes = FrameArchiveHeader(json).value() + data + script;
  // Beside the scripts the fixture writes, which live as long as the process.
  const std::string marker = WriteScriptFile("archive_fs_marker.js", "");
  std::string path = marker.substr(0, marker.find_last_of('/')) + "/test.vpak";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

class ArchiveFsTest : public NodeEmbeddingTest,
                      public ::testing::WithParamInterface<NodeProcessKind> {};

TEST_P(ArchiveFsTest, ArchivedFilesReadThroughFsAndRequire) {
  const std::string archive = WriteTestArchive();
  const NodeProcessKind kind = GetParam();
  std::vector<std::string> arguments;
  // Renderers and workers give the global scope a require; the entry script
  // of the other kinds hands theirs out.
  if (kind == NodeProcessKind::kBrowser || kind == NodeProcessKind::kUtility) {
    arguments.push_back(WriteScriptFile("archive_fs_entry.js",
                                        "globalThis.require = require;\n"));
  }
  StartEnvironment(kind, arguments);
  // The module is reached on first use of an archive path, so adding it now
  // is as good as registering it with the environment.
  AddBuiltinModules(environment()->env(), kArchiveModule);
  EXPECT_EQ(RunScriptNow("require('fs').readFileSync('" + archive +
                         "/data.txt', 'utf8') + ' ' + require('" + archive +
                         "/answer')"),
            "from the archive 42");
  StopEnvironment();
}

INSTANTIATE_TEST_SUITE_P(EveryKind,
                         ArchiveFsTest,
                         ::testing::Values(NodeProcessKind::kBrowser,
                                           NodeProcessKind::kRenderer,
                                           NodeProcessKind::kWorker,
                                           NodeProcessKind::kUtility));

}  // namespace
}  // namespace vornelle::test

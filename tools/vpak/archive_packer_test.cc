// The vpak tool: packing, listing, extracting and sealing, checked through the
// runtime's reader and the tool's own command line.
#include "tools/vpak/archive_packer.h"

#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/archive/archive.h"
#include "common/archive/archive_test_util.h"
#include "common/archive/elf_section_reader.h"
#include "common/archive/header_integrity_table.h"
#include "common/archive/integrity_payload.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "simdjson.h"
#include "tools/vpak/archive_extractor.h"
#include "tools/vpak/executable_sealer.h"

namespace vornelle::tools {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::RunChild;
using test::TempDir;
using test::WriteArchive;
using test::WriteBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives each test its own temporary source tree, with a case for every kind of entry the packer
// handles: nested files, an empty file, an empty directory, an executable, a native addon to leave
// unpacked, and links to a file and to a directory.
class VpakToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = dir_.Child("src");
    WriteBytes(src_ + "/package.json", R"({"main":"main.js"})");
    WriteBytes(src_ + "/main.js", "require('./lib/a')");
    WriteBytes(src_ + "/lib/a.js", std::string(20, 'a'));
    WriteBytes(src_ + "/lib/empty", "");
    WriteBytes(src_ + "/bin/tool", "#!/bin/sh\n");
    WriteBytes(src_ + "/addon.node", "native");
    fs::create_directories(src_ + "/empty_dir");
    // Only this file gets the owner's execute bit, which the packer turns into the executable
    // flag.
    chmod((src_ + "/bin/tool").c_str(), 0755);
    // Both link texts are relative and are resolved from the directory holding the link, here the
    // source root.
    symlink("lib/a.js", (src_ + "/alias.js").c_str());
    symlink("lib", (src_ + "/lib_link").c_str());
  }

  // Packs the source tree and opens the result with the runtime's reader, so the tests check the
  // format against its real consumer. The checks are non-fatal because a function that returns a
  // value cannot use ASSERT; a failed pack is reported and the archive is still returned.
  std::unique_ptr<Archive> Pack(const PackOptions& options,
                                const std::string& name) {
    const std::string path = dir_.Child(name);
    std::string error;
    EXPECT_TRUE(PackDirectory(src_, path, options, &error)) << error;
    auto archive = std::make_unique<Archive>(engine::NativePath(path));
    EXPECT_TRUE(archive->Init());
    return archive;
  }

  TempDir dir_;
  std::string src_;
};

// The "*.node" pattern sends addon.node to the unpacked directory while the rest goes into the
// archive, so both ways of storing a file are covered by one pack.
TEST_F(VpakToolTest, PackedTreeReadsBack) {
  PackOptions options;
  options.unpack_patterns = {"*.node"};
  auto archive = Pack(options, "app.vpak");
  struct Case {
    const char* path;
    std::string bytes;
    bool executable;
  } cases[] = {
      {"package.json", R"({"main":"main.js"})", false},
      {"main.js", "require('./lib/a')", false},
      {"lib/a.js", std::string(20, 'a'), false},
      {"lib/empty", "", false},
      {"bin/tool", "#!/bin/sh\n", true},
      {"alias.js", std::string(20, 'a'), false},
      {"lib_link/a.js", std::string(20, 'a'), false},
  };
  // The last two cases go through links: alias.js must yield the bytes of lib/a.js, and
  // lib_link/a.js must resolve a link in the middle of the path.
  for (const Case& c : cases) {
    ArchiveFileInfo info;
    ASSERT_TRUE(archive->GetFileInfo(c.path, &info)) << c.path;
    std::string bytes;
    ASSERT_TRUE(archive->ReadFile(info, &bytes)) << c.path;
    EXPECT_EQ(bytes, c.bytes) << c.path;
    EXPECT_EQ(info.executable, c.executable) << c.path;
  }
  ArchiveFileInfo addon;
  ASSERT_TRUE(archive->GetFileInfo("addon.node", &addon));
  EXPECT_TRUE(addon.unpacked);
  // Read straight from the disk, which shows that the packer made the copy beside the archive.
  EXPECT_EQ(ReadBytes(dir_.Child("app.vpak.unpacked/addon.node")), "native");

  std::vector<std::string> names;
  ASSERT_TRUE(archive->ListDirectory("", &names));
  // The order matters to ElementsAre: names come back sorted, with "lib" ahead of "lib_link"
  // because it is a prefix of it.
  EXPECT_THAT(names, ElementsAre("addon.node", "alias.js", "bin", "empty_dir",
                                 "lib", "lib_link", "main.js", "package.json"));
  ArchiveEntryStats stats;
  // StatEntry reports the link itself, whereas GetFileInfo above followed it to the file.
  ASSERT_TRUE(archive->StatEntry("alias.js", &stats));
  EXPECT_EQ(stats.kind, ArchiveEntryKind::kLink);
  std::string target;
  ASSERT_TRUE(archive->ResolveLinkPath("lib_link", &target));
  EXPECT_EQ(target, "lib");
}

TEST_F(VpakToolTest, IntegrityDataCoversFilesAndBlocks) {
  PackOptions options;
  // A small block size splits the 20 bytes of lib/a.js into blocks of 8, 8 and 4, so full blocks
  // and a short last one are both checked.
  options.block_size = 8;
  Pack(options, "app.vpak");
  std::string error;
  std::optional<std::string> header =
      ReadArchiveHeaderText(dir_.Child("app.vpak"), &error);
  ASSERT_TRUE(header) << error;
  // The parser owns the parsed document, so it must outlive every element taken from it below.
  simdjson::dom::parser parser;
  simdjson::dom::element root = parser.parse(*header);
  simdjson::dom::object integrity =
      root["files"]["lib"]["files"]["a.js"]["integrity"];
  const std::string bytes(20, 'a');
  EXPECT_EQ(std::string_view(integrity["algorithm"]), "SHA256");
  EXPECT_EQ(std::string_view(integrity["hash"]), Sha256HexDigest(bytes));
  EXPECT_EQ(int64_t(integrity["blockSize"]), 8);
  std::vector<std::string> blocks;
  for (simdjson::dom::element block : simdjson::dom::array(integrity["blocks"]))
    blocks.emplace_back(std::string_view(block));
  EXPECT_THAT(blocks, ElementsAre(Sha256HexDigest(bytes.substr(0, 8)),
                                  Sha256HexDigest(bytes.substr(8, 8)),
                                  Sha256HexDigest(bytes.substr(16))));
  // An empty file has one block: the digest of nothing.
  simdjson::dom::array empty_blocks =
      root["files"]["lib"]["files"]["empty"]["integrity"]["blocks"];
  ASSERT_EQ(empty_blocks.size(), 1u);
  EXPECT_EQ(std::string_view(empty_blocks.at(0)), Sha256HexDigest(""));

  PackOptions bare;
  bare.integrity = false;
  Pack(bare, "bare.vpak");
  header = ReadArchiveHeaderText(dir_.Child("bare.vpak"), &error);
  ASSERT_TRUE(header);
  // A plain text search is enough here, since no file name or link target in the source tree
  // contains the word.
  EXPECT_EQ(header->find("integrity"), std::string::npos);
}

// Each refusal must name the offending entry in its error, or at least fail for a source directory
// that does not exist.
TEST_F(VpakToolTest, PackRefusesWhatCannotBeStored) {
  std::string error;
  symlink("/etc/passwd", (src_ + "/outside").c_str());
  EXPECT_FALSE(
      PackDirectory(src_, dir_.Child("a.vpak"), PackOptions(), &error));
  EXPECT_THAT(error, HasSubstr("outside"));
  // The first bad link has to go before the next case; otherwise the pack could stop at it and
  // never reach the dangling one.
  unlink((src_ + "/outside").c_str());
  symlink("missing", (src_ + "/dangling").c_str());
  EXPECT_FALSE(
      PackDirectory(src_, dir_.Child("a.vpak"), PackOptions(), &error));
  EXPECT_THAT(error, HasSubstr("dangling"));
  EXPECT_FALSE(PackDirectory(dir_.Child("no-such-dir"), dir_.Child("a.vpak"),
                             PackOptions(), &error));
}

// Extraction is compared with the source tree itself, so the test covers packing and extracting
// together.
TEST_F(VpakToolTest, ListAndExtractRoundTrip) {
  PackOptions options;
  options.unpack_patterns = {"*.node"};
  Pack(options, "app.vpak");
  std::string error;
  std::optional<std::vector<std::string>> lines =
      ListArchive(dir_.Child("app.vpak"), &error);
  ASSERT_TRUE(lines) << error;
  // Links are listed with their target and not descended into, so nothing appears below lib_link.
  // The unpacked file is listed like the others.
  EXPECT_THAT(*lines, ElementsAre("addon.node", "alias.js -> lib/a.js", "bin",
                                  "bin/tool", "empty_dir", "lib", "lib/a.js",
                                  "lib/empty", "lib_link -> lib", "main.js",
                                  "package.json"));

  const std::string out = dir_.Child("out");
  ASSERT_TRUE(ExtractArchive(dir_.Child("app.vpak"), out, &error)) << error;
  // This includes addon.node, whose bytes are not in the archive file, and two paths that only
  // work if the extracted links resolve.
  for (const char* path :
       {"package.json", "main.js", "lib/a.js", "lib/empty", "bin/tool",
        "addon.node", "alias.js", "lib_link/a.js"}) {
    EXPECT_EQ(ReadBytes(out + "/" + path), ReadBytes(src_ + "/" + path))
        << path;
  }
  EXPECT_TRUE(fs::is_symlink(out + "/alias.js"));
  // The link must stay relative so that the extracted tree can be moved. For a link at the top
  // level, the relative text equals the target stored in the archive.
  EXPECT_EQ(fs::read_symlink(out + "/alias.js"), "lib/a.js");
  EXPECT_TRUE(fs::is_directory(out + "/empty_dir"));
  struct stat info;
  ASSERT_EQ(stat((out + "/bin/tool").c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
}

// Uses hand-made headers, since the packer takes its names from real directory entries and cannot
// produce these. Each file entry describes one byte at offset 0, which the data "x" supplies, so
// the refusal is due to the name and not to missing data. The last header has a valid name but a
// link that climbs out of the destination.
TEST_F(VpakToolTest, ExtractWritesNothingOutsideTheDestination) {
  const std::string out = dir_.Child("out");
  for (const char* header :
       {R"({"files":{"..":{"files":{"evil":{"size":1,"offset":"0"}}}}})",
        R"({"files":{".":{"size":1,"offset":"0"}}})",
        R"({"files":{"":{"size":1,"offset":"0"}}})",
        R"({"files":{"a/b":{"size":1,"offset":"0"}}})",
        R"({"files":{"up":{"link":"../../etc"}}})"}) {
    // The character at index 12 differs between the headers and to_string prints its code, so each
    // gets its own archive: evil46, evil34, evil58, evil47 and evil112.
    const std::string archive =
        dir_.Child("evil" + std::to_string(header[12]) + ".vpak");
    WriteArchive(archive, header, "x");
    std::string error;
    EXPECT_FALSE(ExtractArchive(archive, out, &error)) << header;
    // This is where "../evil" would land when followed from the destination directory.
    EXPECT_FALSE(fs::exists(dir_.Child("evil"))) << header;
  }
}

// Seals a copy of the running test binary and reads the section back, then checks that the copy
// keeps its mode and can be started.
TEST_F(VpakToolTest, SealedExecutableCarriesTheTable) {
  // Any ELF executable built with the archive library has the section; this
  // test binary does.
  const std::string self = test::SelfPath();
  const std::string sealed = dir_.Child("sealed");
  const std::string table =
      R"([{"file":"app.vpak","alg":"sha256","value":"00"}])";
  std::string error;
  ASSERT_TRUE(WriteExecutableWithIntegrityTable(self, sealed, table, &error))
      << error;
  const int fd = open(sealed.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::optional<std::string> section =
      ReadElfSection(fd, kHeaderIntegritySectionName, SHT_PROGBITS, &error);
  close(fd);
  ASSERT_TRUE(section) << error;
  EXPECT_EQ(*section, table);
  struct stat info;
  ASSERT_EQ(stat(sealed.c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  // The copy still runs.
  test::ChildResult run = RunChild(sealed, {"--gtest_list_tests"}, dir_.path());
  EXPECT_TRUE(run.exited && run.exit_code == 0);
  EXPECT_THAT(run.out, HasSubstr("SealedExecutableCarriesTheTable"));

  // Not an ELF file, or one without the section.
  WriteBytes(dir_.Child("text"), "plain text");
  EXPECT_FALSE(WriteExecutableWithIntegrityTable(
      dir_.Child("text"), dir_.Child("x"), table, &error));
  // The output name appears only through the final rename, so a failed seal must leave no file
  // there.
  EXPECT_FALSE(fs::exists(dir_.Child("x")));
}

// Runs the built tool as a child process, taking one archive through pack, list, extract and seal,
// and then checks that bad command lines fail.
TEST_F(VpakToolTest, CommandLine) {
  const std::string tool = VORNELLE_VPAK_TOOL_PATH;
  const std::string archive = dir_.Child("cli.vpak");
  test::ChildResult pack = RunChild(
      tool, {"pack", src_, archive, "--block-size=16", "--unpack=*.node"},
      dir_.path());
  ASSERT_EQ(pack.exit_code, 0) << pack.err;
  EXPECT_TRUE(fs::exists(archive + ".unpacked/addon.node"));

  test::ChildResult list = RunChild(tool, {"list", archive}, dir_.path());
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("lib/a.js\n"));

  test::ChildResult extract =
      RunChild(tool, {"extract", archive, dir_.Child("x")}, dir_.path());
  ASSERT_EQ(extract.exit_code, 0) << extract.err;
  EXPECT_EQ(ReadBytes(dir_.Child("x/main.js")), "require('./lib/a')");

  const std::string self = test::SelfPath();
  test::ChildResult seal = RunChild(
      tool, {"seal", self, dir_.Child("sealed"), archive}, dir_.path());
  ASSERT_EQ(seal.exit_code, 0) << seal.err;
  std::string error;
  const int fd = open(dir_.Child("sealed").c_str(), O_RDONLY);
  std::optional<std::string> section =
      ReadElfSection(fd, kHeaderIntegritySectionName, SHT_PROGBITS, &error);
  close(fd);
  ASSERT_TRUE(section) << error;
  std::vector<std::string> warnings;
  std::optional<HeaderIntegrityTable> parsed =
      ParseHeaderIntegrityTable(*section, &error, &warnings);
  ASSERT_TRUE(parsed) << error;
  // The key is the archive's path relative to the directory that holds the sealed output, here the
  // temporary directory shared by both, so it is just the file name. The check is fatal because
  // the lookup below needs the entry.
  ASSERT_EQ(parsed->count("cli.vpak"), 1u);
  EXPECT_EQ(parsed->at("cli.vpak").hash,
            Sha256HexDigest(*ReadArchiveHeaderText(archive, &error)));

  // In order: no command, a missing argument, a block size of zero, an archive that does not
  // exist, an archive outside the executable's directory, and an unknown command. Each must exit
  // with a nonzero code and explain itself on the error stream.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{},
        {"pack", src_},
        {"pack", src_, archive, "--block-size=0"},
        {"list", dir_.Child("missing.vpak")},
        {"seal", self, dir_.Child("s2"), "/etc/hostname"},
        {"frobnicate"}}) {
    test::ChildResult result = RunChild(tool, bad, dir_.path());
    EXPECT_NE(result.exit_code, 0);
    EXPECT_FALSE(result.err.empty());
  }
}

}  // namespace
}  // namespace vornelle::tools

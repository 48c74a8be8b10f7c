// The archive module from script: its records (file records, entries,
// listings, links, extraction, the descriptor, the path split) on archives
// packed in the test, its errors, the shape of its class, the life of its
// instances, and, through sealed child processes, the records and checks of an
// archive whose header the executable vouches for.
#include "common/archive/archive_module.h"

#include <filesystem>
#include <memory>
#include <string>

#include "common/archive/archive.h"
#include "common/archive/archive_cache.h"
#include "common/archive/archive_test_util.h"
#include "common/archive/integrity_payload.h"
#include "common/builtin_modules.h"
#include "common/test/node_test_environment.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tools/vpak/archive_packer.h"
#include "tools/vpak/executable_sealer.h"

namespace vornelle {
namespace {

namespace fs = std::filesystem;

using test::ChildResult;
using test::ReadBytes;
using test::RunChild;
using test::TempDir;
using test::WriteArchive;
using test::WriteBytes;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The module as the runtime's library reaches it: a linked binding.
constexpr BuiltinModuleEntry kArchiveModule[] = {
    {kArchiveModuleName, &ArchiveModuleInitialize}};

// Script helpers every test has: `Archive` and `splitPath` from the module as
// the runtime's library reaches it, `archivePath` (the packed fixture),
// `archive` (an instance of it), `show` (a result as JSON, undefined as
// "undefined"), and `readAt` (the bytes at a file record's offset, read from
// the archive's descriptor as the runtime's library does).
constexpr char kPrelude[] = R"js(
  globalThis.vpak = process._linkedBinding('vornelle_archive');
  globalThis.Archive = vpak.Archive;
  globalThis.splitPath = vpak.splitPath;
  globalThis.archive = new Archive(archivePath);
  globalThis.show = (value) =>
      value === undefined ? 'undefined' : JSON.stringify(value);
  globalThis.readAt = (file) => {
    const fs = require('fs');
    const buffer = Buffer.alloc(file.size);
    const read = fs.readSync(archive.getArchiveFileDescriptorNumber(), buffer,
                             0, file.size, file.offset);
    return read === file.size ? buffer.toString() : 'short read';
  };
)js";

class ArchiveModuleTest : public test::NodeTest {
 protected:
  static void SetUpTestSuite() { test::InitializeNodeForTesting(); }

  void SetUp() override {
    NodeTest::SetUp();
    const std::string src = dir_.Child("src");
    WriteBytes(src + "/index.js", "module.exports = 'index';\n");
    WriteBytes(src + "/lib/util.js", "exports.util = true;\n");
    WriteBytes(src + "/lib/deep/notes.txt", "deep notes");
    WriteBytes(src + "/empty.txt", "");
    WriteBytes(src + "/LICENSE", "no extension");
    WriteBytes(src + "/names/caf\xc3\xa9.txt", "cafe");
    WriteBytes(src + "/names/\xe2\x82\xac.txt", "eur");
    WriteBytes(src + "/addon.node", "ELF?");
    fs::create_symlink("index.js", src + "/entry.js");
    fs::create_directory_symlink("lib", src + "/libs");
    archive_path_ = dir_.Child("app.vpak");
    std::string error;
    tools::PackOptions options;
    options.unpack_patterns = {"*.node"};
    ASSERT_TRUE(tools::PackDirectory(src, archive_path_, options, &error))
        << error;

    AddBuiltinModules(node_env().env(), kArchiveModule);
    node_env().SetGlobal("archivePath", Str(archive_path_));
    node_env().SetGlobal("testDir", Str(dir_.path()));
    Run(kPrelude);
  }

  TempDir dir_;
  std::string archive_path_;
};

TEST_F(ArchiveModuleTest, ExportsTheClassAndTheSplitter) {
  EXPECT_EQ(RunToString("Object.keys(vpak).join()"), "Archive,splitPath");
  EXPECT_EQ(RunToString("Object.getOwnPropertyNames(Archive.prototype).join()"),
            "getFileInfo,stat,getEntryKind,readdir,realpath,copyFileOut,"
            "getArchiveFileDescriptorNumber,constructor");
  EXPECT_EQ(RunToString("archive instanceof Archive && Archive.name"),
            "Archive");
  // Loaded once per environment.
  EXPECT_EQ(RunToString("vpak === process._linkedBinding('vornelle_archive')"),
            "true");
}

TEST_F(ArchiveModuleTest, FileRecords) {
  struct Case {
    const char* call;
    const char* record;  // JSON without the offset, or "false"
    const char* bytes;   // what lies at the offset; null when not packed
  } cases[] = {
      {"archive.getFileInfo('index.js')", R"({"size":26,"unpacked":false})",
       "module.exports = 'index';\n"},
      {"archive.getFileInfo('lib/util.js')", R"({"size":21,"unpacked":false})",
       "exports.util = true;\n"},
      // Separators of both kinds, leading and doubled ones.
      {"archive.getFileInfo('lib\\\\util.js')",
       R"({"size":21,"unpacked":false})", "exports.util = true;\n"},
      {"archive.getFileInfo('/lib/deep/notes.txt')",
       R"({"size":10,"unpacked":false})", "deep notes"},
      {"archive.getFileInfo('lib//index.js')",
       R"({"size":26,"unpacked":false})", "module.exports = 'index';\n"},
      // Links are followed, also through a linked directory.
      {"archive.getFileInfo('entry.js')", R"({"size":26,"unpacked":false})",
       "module.exports = 'index';\n"},
      {"archive.getFileInfo('libs/deep/notes.txt')",
       R"({"size":10,"unpacked":false})", "deep notes"},
      {"archive.getFileInfo('empty.txt')", R"({"size":0,"unpacked":false})",
       ""},
      // No integrity data: the header of an archive outside the executable's
      // directory is not checked.
      {"archive.getFileInfo('addon.node')",
       R"({"size":4,"unpacked":true,"offset":0})", nullptr},
      {"archive.getFileInfo('missing.js')", "false", nullptr},
      {"archive.getFileInfo('lib')", "false", nullptr},
      {"archive.getFileInfo('lib/')", "false", nullptr},  // the root
      {"archive.getFileInfo()", "false", nullptr},
      {"archive.getFileInfo(null)", "false", nullptr},
      {"archive.getFileInfo(7)", "false", nullptr},
      {"archive.getFileInfo({})", "false", nullptr},
      {"archive.getFileInfo('index.js\\0')", "false", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Run(std::string("globalThis.record = ") + c.call + ";");
    if (!c.bytes) {
      EXPECT_EQ(RunToString("show(record)"), c.record);
      continue;
    }
    EXPECT_EQ(RunToString("{ const {offset, ...rest} = record; show(rest) }"),
              c.record);
    EXPECT_EQ(RunToString("readAt(record)"), c.bytes);
  }
  // The offsets are the reader's, absolute in the archive file.
  std::shared_ptr<Archive> cached =
      GetOrCreateArchive(engine::NativePath(archive_path_));
  ASSERT_TRUE(cached);
  ArchiveFileInfo info;
  ASSERT_TRUE(cached->GetFileInfo("lib/util.js", &info));
  EXPECT_EQ(RunToString("archive.getFileInfo('lib/util.js').offset"),
            std::to_string(info.offset));
  EXPECT_GE(info.offset, cached->header_size());
}

TEST_F(ArchiveModuleTest, Entries) {
  // getEntryKind answers as stat's kind, or false as stat does.
  Run("globalThis.kinds = (path) => { const entry = archive.stat(path);"
      "  const kind = archive.getEntryKind(path);"
      "  if (kind !== (entry && entry.kind)) return 'getEntryKind ' + kind;"
      "  return entry && [entry.size, entry.offset === 0, entry.kind].join();"
      "};");
  struct Case {
    const char* path;
    const char* entry;  // size, offset is 0, kind
  } cases[] = {
      {"'index.js'", "26,false,1"},
      {"'lib\\\\deep\\\\notes.txt'", "10,false,1"},
      {"'empty.txt'", "0,false,1"},
      {"'addon.node'", "4,true,1"},
      {"'lib'", "0,true,2"},
      {"'entry.js'", "0,true,3"},
      {"'libs'", "0,true,3"},
      {"'libs/util.js'", "21,false,1"},
      // One-byte script strings beyond ASCII are still UTF-8 inside.
      {"'names/caf\\u00e9.txt'", "4,false,1"},
      {"'names/caf\\u00e9.txt'.normalize('NFD')", "false"},
      {"'names/\\u00ff\\u00e9'", "false"},
      {"'names/\\u20ac.txt'", "3,false,1"},
      // The same texts held as two-byte strings.
      {"'index.js\\u20ac'.slice(0, 8)", "26,false,1"},
      {"'names/caf\\u00e9.txt\\u20ac'.slice(0, -1)", "4,false,1"},
      {"''", "0,true,2"},
      {"", "0,true,2"},  // no argument: the root
      {"undefined", "0,true,2"},
      {"'missing'", "false"},
      {"'index.js/more'", "false"},
      {"42", "false"},
      {"['index.js']", "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RunToString(std::string("kinds(") + c.path + ")"), c.entry);
  }
  // A file's entry gives the same position as its record.
  EXPECT_EQ(RunToString("show(archive.stat('lib/util.js').offset === "
                        "archive.getFileInfo('lib/util.js').offset)"),
            "true");
  EXPECT_EQ(RunToString("Object.keys(archive.stat('index.js')).join()"),
            "size,offset,kind");
}

TEST_F(ArchiveModuleTest, Listings) {
  struct Case {
    const char* call;
    const char* names;
  } cases[] = {
      {"archive.readdir()",
       R"(["LICENSE","addon.node","empty.txt","entry.js","index.js","lib","libs","names"])"},
      {"archive.readdir('')",
       R"(["LICENSE","addon.node","empty.txt","entry.js","index.js","lib","libs","names"])"},
      {"archive.readdir('lib')", R"(["deep","util.js"])"},
      {"archive.readdir('/lib/')",
       R"(["LICENSE","addon.node","empty.txt","entry.js","index.js","lib","libs","names"])"},
      {"archive.readdir('libs')", R"(["deep","util.js"])"},
      {"archive.readdir('libs/deep')", R"(["notes.txt"])"},
      {"archive.readdir('index.js')", "false"},
      {"archive.readdir('missing')", "false"},
      {"archive.readdir(true)", "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(RunToString(std::string("show(") + c.call + ")"), c.names);
  }
}

TEST_F(ArchiveModuleTest, LinksResolveOneLevel) {
  // Hand-made, for a chain: c -> b -> a.txt.
  const std::string chain = dir_.Child("chain.vpak");
  WriteArchive(chain,
               R"({"files":{"a.txt":{"size":1,"offset":"0"},)"
               R"("b":{"link":"a.txt"},"c":{"link":"b"},)"
               R"("loop":{"link":"loop"}}})",
               "A");
  node_env().SetGlobal("chainPath", Str(chain));
  Run("globalThis.chain = new Archive(chainPath);");
  struct Case {
    const char* call;
    const char* result;
  } cases[] = {
      {"chain.realpath('c')", R"("b")"},
      {"chain.realpath('b')", R"("a.txt")"},
      {"chain.realpath('a.txt')", R"("a.txt")"},
      {"chain.getFileInfo('c').size", "1"},
      {"chain.realpath('loop')", R"("loop")"},
      {"chain.getFileInfo('loop')", "false"},
      {"chain.stat('loop').kind", "3"},
      {"archive.realpath('entry.js')", R"("index.js")"},
      {"archive.realpath('libs')", R"("lib")"},
      // Any other entry gives the path as it was given.
      {"archive.realpath('lib\\\\util.js')", R"("lib\\util.js")"},
      {"archive.realpath('/index.js')", R"("/index.js")"},
      {"archive.realpath()", R"("")"},
      {"archive.realpath('missing')", "false"},
      {"archive.realpath(1)", "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(RunToString(std::string("show(") + c.call + ")"), c.result);
  }
  // The chain's record leads to the target's bytes in the chain archive.
  Run("globalThis.chainRecord = chain.getFileInfo('c');");
  EXPECT_EQ(RunToString(
                "const buffer = Buffer.alloc(1);"
                "require('fs').readSync(chain.getArchiveFileDescriptorNumber(),"
                "    buffer, 0, 1, chainRecord.offset);"
                "buffer.toString()"),
            "A");
}

TEST_F(ArchiveModuleTest, Extraction) {
  Run("globalThis.fs = require('fs');");
  // Packed files become temporary files with their bytes and extension, made
  // once per path.
  EXPECT_EQ(RunToString("const first = archive.copyFileOut('lib/util.js');"
                        "[first === archive.copyFileOut('lib/util.js'),"
                        " first.endsWith('.js'),"
                        " fs.readFileSync(first, 'utf8')].join('|')"),
            "true|true|exports.util = true;\n");
  EXPECT_EQ(RunToString("const license = archive.copyFileOut('LICENSE');"
                        "[require('path').extname(license) === '',"
                        " fs.readFileSync(license, 'utf8')].join('|')"),
            "true|no extension");
  EXPECT_EQ(RunToString("fs.statSync(archive.copyFileOut('empty.txt')).size"),
            "0");
  EXPECT_EQ(RunToString("fs.readFileSync(archive.copyFileOut('entry.js'),"
                        "    'utf8')"),
            "module.exports = 'index';\n");
  // An unpacked file's place beside the archive, whether it exists or not.
  EXPECT_EQ(RunToString("archive.copyFileOut('addon.node')"),
            archive_path_ + ".unpacked/addon.node");
  for (const char* call :
       {"archive.copyFileOut()", "archive.copyFileOut('lib')",
        "archive.copyFileOut('missing.js')", "archive.copyFileOut(3)",
        "archive.copyFileOut('index.js\\0.txt')"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(RunToString(std::string("show(") + call + ")"), "false");
  }
}

TEST_F(ArchiveModuleTest, InstancesShareTheCachedArchiveAndReleaseIt) {
  std::shared_ptr<Archive> cached =
      GetOrCreateArchive(engine::NativePath(archive_path_));
  ASSERT_TRUE(cached);
  const long held_by_prelude = cached.use_count();
  {
    v8::HandleScope scope(isolate());
    Run("globalThis.second = new Archive(archivePath);");
  }
  EXPECT_EQ(cached.use_count(), held_by_prelude + 1);
  EXPECT_EQ(RunToString("second.getArchiveFileDescriptorNumber() === "
                        "archive.getArchiveFileDescriptorNumber()"),
            "true");
  EXPECT_EQ(RunToString("archive.getArchiveFileDescriptorNumber()"),
            std::to_string(cached->GetDescriptor()));
  EXPECT_EQ(RunToString("require('fs').fstatSync("
                        "    archive.getArchiveFileDescriptorNumber()).size"),
            std::to_string(fs::file_size(archive_path_)));

  // Collected instances drop their references; the cache keeps the archive and
  // its descriptor for the next instance.
  {
    v8::HandleScope scope(isolate());
    Run("delete globalThis.second; delete globalThis.archive;");
  }
  node_env().CollectGarbage();
  EXPECT_EQ(cached.use_count(), held_by_prelude - 1);
  EXPECT_EQ(RunToString("new Archive(archivePath)"
                        "    .getArchiveFileDescriptorNumber()"),
            std::to_string(cached->GetDescriptor()));

  // Another spelling of the path is another archive.
  EXPECT_EQ(RunToString("new Archive(testDir + '/./app.vpak')"
                        "    .getArchiveFileDescriptorNumber() !== "
                        "new Archive(archivePath)"
                        "    .getArchiveFileDescriptorNumber()"),
            "true");
}

TEST_F(ArchiveModuleTest, ConstructorErrors) {
  WriteBytes(dir_.Child("not-an-archive.vpak"), "plain text, no header");
  fs::create_directory(dir_.Child("folder.vpak"));
  constexpr char kInvalidPath[] = "TypeError: The archive path is invalid.";
  constexpr char kCannotOpen[] = "Error: Unable to open this archive.";
  struct Case {
    const char* construction;
    const char* error;
  } cases[] = {
      {"new Archive()", kCannotOpen},
      {"new Archive(null)", kCannotOpen},
      {"new Archive(undefined)", kCannotOpen},
      {"new Archive('')", kCannotOpen},
      {"new Archive(testDir + '/missing.vpak')", kCannotOpen},
      {"new Archive(testDir + '/not-an-archive.vpak')", kCannotOpen},
      {"new Archive(testDir + '/folder.vpak')", kCannotOpen},
      {"new Archive(5)", kInvalidPath},
      {"new Archive({toString() { return archivePath; }})", kInvalidPath},
      {"new Archive(archivePath + '\\0')", kInvalidPath},
      {"Archive(archivePath)", "TypeError: Illegal constructor"},
      {"Archive.call(archive, archivePath)", "TypeError: Illegal constructor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.construction);
    EXPECT_EQ(RunExpectingException(c.construction), c.error);
  }
  // A failed open caches nothing: the archive opens once it is there.
  fs::copy_file(archive_path_, dir_.Child("missing.vpak"));
  EXPECT_EQ(RunToString("show(new Archive(testDir + '/missing.vpak')"
                        "    .readdir('lib'))"),
            R"(["deep","util.js"])");
}

TEST_F(ArchiveModuleTest, MethodsRefuseOtherReceivers) {
  for (const char* call : {
           "Archive.prototype.stat.call({}, 'index.js')",
           "Archive.prototype.getFileInfo.call(Archive.prototype, 'index.js')",
           "archive.readdir.call(Object.create(archive))",
           "Archive.prototype.getArchiveFileDescriptorNumber.call(undefined)",
           "archive.realpath.call(splitPath, 'entry.js')",
       }) {
    SCOPED_TRACE(call);
    EXPECT_THAT(RunExpectingException(call), StartsWith("TypeError: Illegal"));
  }
  for (const char* construction :
       {"new archive.stat('index.js')", "new splitPath(archivePath)",
        "new Archive.prototype.copyFileOut()"}) {
    SCOPED_TRACE(construction);
    EXPECT_THAT(RunExpectingException(construction),
                HasSubstr("is not a constructor"));
  }
  // A subclass's instances are instances.
  EXPECT_EQ(RunToString("class Pack extends Archive {};"
                        "new Pack(archivePath).stat('lib').kind"),
            "2");
}

TEST_F(ArchiveModuleTest, SplitPaths) {
  fs::create_directories(dir_.Child("folder.vpak/inner"));
  fs::copy_file(archive_path_, dir_.Child("folder.vpak/inner/real.VPAK"));
  struct Case {
    std::string path;
    std::string split;
  } cases[] = {
      {archive_path_ + "/lib/util.js", R"({"inVpak":true,"vpakPath":")" +
                                           archive_path_ +
                                           R"(","filePath":"lib/util.js"})"},
      {archive_path_, R"({"inVpak":true,"vpakPath":")" + archive_path_ +
                          R"(","filePath":""})"},
      // A directory with the extension is no archive; the extension's letter
      // case does not matter.
      {dir_.Child("folder.vpak/inner/real.VPAK/index.js"),
       R"({"inVpak":true,"vpakPath":")" +
           dir_.Child("folder.vpak/inner/real.VPAK") +
           R"(","filePath":"index.js"})"},
      {dir_.Child("folder.vpak/inner"), R"({"inVpak":false})"},
      // Not there at all: split at the component all the same.
      {dir_.Child("gone.vpak/a"), R"({"inVpak":true,"vpakPath":")" +
                                      dir_.Child("gone.vpak") +
                                      R"(","filePath":"a"})"},
      {dir_.Child("src/index.js"), R"({"inVpak":false})"},
      {"", R"({"inVpak":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    node_env().SetGlobal("splitMe", Str(c.path));
    EXPECT_EQ(RunToString("show(splitPath(splitMe))"), c.split);
  }
  for (const char* call : {"splitPath()", "splitPath(null)"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(RunToString(std::string("show(") + call + ")"),
              R"({"inVpak":false})");
  }
  for (const char* call :
       {"splitPath(12)", "splitPath({})", "splitPath(archivePath + '\\0/a')"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(RunToString(std::string("show(") + call + ")"), "false");
  }
}

// An archive beside a copy of this binary that carries its header digest, with
// the integrity fuse on: the header is checked, and every packed file's record
// carries its digest.
class CheckedArchiveModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = dir_.Child("bin");
    WriteBytes(dir_.Child("src/main.js"), "console.log('hi')");
    WriteBytes(dir_.Child("src/addon.node"), "ELF?");
    std::string error;
    tools::PackOptions options;
    options.unpack_patterns = {"*.node"};
    ASSERT_TRUE(tools::PackDirectory(dir_.Child("src"), bin_ + "/app.vpak",
                                     options, &error))
        << error;
    std::optional<std::string> table =
        tools::BuildIntegrityTableJson(bin_, {bin_ + "/app.vpak"}, &error);
    ASSERT_TRUE(table) << error;
    exe_ = bin_ + "/sealed";
    ASSERT_TRUE(tools::WriteExecutableWithIntegrityTable(test::SelfPath(), exe_,
                                                         *table, &error))
        << error;
  }

  // Runs `source` in a Node environment of the sealed binary, with `archive`
  // an instance for `archive_path`.
  ChildResult RunScript(const std::string& archive_path,
                        const std::string& source) {
    return RunChild(exe_,
                    {"--archive-child", "fuse-on", "script", archive_path,
                     "globalThis.archive = new "
                     "(process._linkedBinding('vornelle_archive').Archive)("
                     "archivePath);" +
                         source},
                    dir_.path());
  }

  TempDir dir_;
  std::string bin_;
  std::string exe_;
};

TEST_F(CheckedArchiveModuleTest, FileRecordsCarryTheirDigest) {
  // Where main.js lies, as this process's reader (fuse off) places it.
  std::shared_ptr<Archive> unchecked =
      GetOrCreateArchive(engine::NativePath(bin_ + "/app.vpak"));
  ASSERT_TRUE(unchecked);
  ArchiveFileInfo main_info;
  ASSERT_TRUE(unchecked->GetFileInfo("main.js", &main_info));
  EXPECT_FALSE(main_info.integrity);
  ChildResult result = RunScript(
      bin_ + "/app.vpak",
      "JSON.stringify([archive.getFileInfo('main.js'),"
      "    archive.getFileInfo('addon.node'), archive.stat('main.js')])");
  ASSERT_TRUE(result.exited && result.exit_code == 0) << result.err;
  const std::string offset = std::to_string(main_info.offset);
  EXPECT_EQ(result.out, R"([{"size":17,"unpacked":false,"offset":)" + offset +
                            R"(,"integrity":{"algorithm":"SHA256","hash":")" +
                            Sha256HexDigest("console.log('hi')") +
                            R"("}},{"size":4,"unpacked":true,"offset":0},)"
                            R"({"size":17,"offset":)" +
                            offset +
                            R"(,"kind":1}])"
                            "\n");
}

TEST_F(CheckedArchiveModuleTest, TamperedFileDataEndsTheProcessOnExtraction) {
  // The header is intact (and vouched for); one byte of main.js is not.
  const std::string archive = bin_ + "/app.vpak";
  std::string bytes = ReadBytes(archive);
  const size_t at = bytes.rfind("console.log('hi')");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'C';
  WriteBytes(archive, bytes);

  ChildResult records =
      RunScript(archive, "archive.getFileInfo('main.js').size");
  EXPECT_EQ(records.out, "17\n") << records.err;
  ChildResult extraction =
      RunScript(archive, "archive.copyFileOut('main.js'); 'returned'");
  EXPECT_FALSE(extraction.exited && extraction.exit_code == 0);
  EXPECT_EQ(extraction.out, "");
  EXPECT_THAT(extraction.err, HasSubstr("Integrity check failed"));
  // Nothing of the file was left behind.
  EXPECT_TRUE(fs::is_empty(dir_.Child("tmp")));
}

}  // namespace
}  // namespace vornelle

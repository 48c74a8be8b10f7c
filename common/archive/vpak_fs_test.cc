// The runtime library's archive-aware fs and module loading (lib/common/
// vpak_fs.js), run in a Node environment with the archive module as the
// runtime's environments run it: paths into archives packed in the test read
// through them, everything else reaches the file system unchanged.
#include <filesystem>
#include <string>
#include <vector>

#include "common/archive/archive_module.h"
#include "common/archive/archive_test_util.h"
#include "common/builtin_modules.h"
#include "common/builtin_script.h"
#include "common/test/node_test_environment.h"
#include "engine/base/logging.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "js2c/bundle_registry.h"
#include "tools/vpak/archive_packer.h"

namespace vornelle {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;
using test::TempDir;
using test::WriteArchive;
using test::WriteBytes;

// Packs a small source tree into an archive, lays hand-written, damaged and look-alike archives
// beside it, installs the archive-aware fs bundle in a Node environment and drives fs and require
// from scripts. Results come back as text, with the temporary directory cut from the paths by the
// prelude's helpers, and are compared with tables of expected strings. The fixture is built anew
// for each test, so a test may add or replace files freely. Asynchronous outcomes are kept in
// script globals and read after the event loop has spun.
constexpr BuiltinModuleEntry kArchiveModule[] = {
    {kArchiveModuleName, &ArchiveModuleInitialize}};

// Script helpers: `fs`, `at(p)` (p under the test directory), `outcome(f)`
// (f's result as text, or "CODE:syscall:path" with the path relative to the
// test directory when it throws), `describe(stats)`.
constexpr char kPrelude[] = R"js(
  globalThis.fs = require('fs');
  globalThis.at = (p) => p === '' ? testDir : `${testDir}/${p}`;
  globalThis.relative = (p) =>
      typeof p === 'string' && p.startsWith(testDir + '/') ?
          p.slice(testDir.length + 1) : String(p);
  globalThis.errorText = (e) =>
      e.code ? `${e.code}:${e.syscall}:${relative(e.path)}` : String(e);
  globalThis.outcome = (f) => {
    try {
      const value = f();
      return typeof value === 'string' ? value : JSON.stringify(value);
    } catch (e) {
      return errorText(e);
    }
  };
  globalThis.describe = (s) => s.isSymbolicLink() ? 'link' :
      s.isDirectory() ? 'dir' : s.isFile() ? `file ${s.size}` : 'other';
)js";

// Fixture that gives a test the packed archive, its damaged and look-alike neighbours, and an
// environment in which fs has already been extended. Set-up failures caught by ASSERT keep the
// test body from running, so the tests may rely on app.vpak being there.
class VpakFsTest : public test::NodeTest {
 protected:
  // Runs once, before the first SetUp needs an isolate. The matching shutdown is in the test
  // program's main, after the last test, because Node is shared by the whole process.
  static void SetUpTestSuite() { test::InitializeNodeForTesting(); }

  void SetUp() override {
    NodeTest::SetUp();
    const std::string src = dir_.Child("src");
    // The main entry points into a subdirectory, so requiring the archive's root has to read this
    // file and then continue to lib/start.js.
    WriteBytes(src + "/package.json",
               R"({"name":"fixture","main":"lib/start.js"})");
    WriteBytes(src + "/lib/start.js", R"js(
      exports.helper = require('./helper');
      exports.data = require('../data.json');
      exports.dep = require('dep');
      exports.sameThroughLink = require('../libs/helper') === exports.helper;
      exports.file = __filename;
    )js");
    WriteBytes(src + "/lib/helper.js", "module.exports = 'helper';\n");
    WriteBytes(src + "/lib/deep/inner.txt", "deep");
    WriteBytes(src + "/data.json", R"({"answer":42})");
    WriteBytes(src + "/notes.txt", "packed notes");
    WriteBytes(src + "/native/addon.node", "packed addon");
    // The main entry has no extension: requiring dep works only if the loader tries main.js inside
    // the archive as well.
    WriteBytes(src + "/node_modules/dep/package.json", R"({"main":"main"})");
    WriteBytes(src + "/node_modules/dep/main.js", "module.exports = 'dep';\n");
    // The targets are relative to the links' own directory, so they keep their meaning once packed
    // and never lead back to the source tree.
    fs::create_symlink("notes.txt", src + "/entry.txt");
    fs::create_directory_symlink("lib", src + "/libs");
    std::string error;
    tools::PackOptions options;
    // Puts native/addon.node beside the archive instead of inside it. The header still records the
    // 12 bytes of "packed addon", while the file written over it below holds the 14 bytes of
    // "unpacked bytes"; the two lengths show whether an answer came from the header or from the
    // disk.
    options.unpack_patterns = {"*.node"};
    ASSERT_TRUE(
        tools::PackDirectory(src, dir_.Child("app.vpak"), options, &error))
        << error;
    // Unpacked files are read from the directory beside the archive: what
    // lies there now is what a read gives.
    WriteBytes(dir_.Child("app.vpak.unpacked/native/addon.node"),
               "unpacked bytes");

    // The links a and b lead to each other, so following either never arrives. The ordinary file
    // f, five bytes at offset 0, shows that such a loop does not spoil the rest of the archive.
    WriteArchive(dir_.Child("loop.vpak"),
                 R"({"files":{"a":{"link":"b"},"b":{"link":"a"},)"
                 R"("f":{"size":5,"offset":"0"}}})",
                 "hello");
    // The package.json is the single byte "{", which lies properly within the archive but does not
    // parse as JSON. The failure therefore appears in the module loader and not in the archive
    // read.
    WriteArchive(dir_.Child("broken.vpak"),
                 R"({"files":{"package.json":{"size":1,"offset":"0"}}})", "{");
    // A header without the files key still makes an archive: its listing is empty and names below
    // it are missing.
    WriteArchive(dir_.Child("empty.vpak"), "{}");
    WriteBytes(dir_.Child("plain.txt"), "plain");
    // A real directory with an archive's suffix: the name alone must not divert a path from the
    // file system.
    WriteBytes(dir_.Child("dir.vpak/x.txt"), "real dir");
    WriteBytes(dir_.Child("notes.vpak"), "not an archive");
    // Points back at the test directory itself, so linked/app.vpak and app.vpak are two paths to
    // the same archive.
    fs::create_directory_symlink(dir_.path(), dir_.Child("linked"));

    AddBuiltinModules(node_env().env(), kArchiveModule);
    node_env().SetGlobal("testDir", Str(dir_.path()));
    // The listener is in place before the bundle runs, so that a warning caused by installing it
    // is recorded too.
    Run("globalThis.warnings = [];"
        "process.on('warning', (w) => warnings.push(w.name));");
    InstallArchiveFs();
    // Runs after the bundle, so the fs that the helpers and tests use is the module as the bundle
    // left it.
    Run(kPrelude);
  }

  // Runs the bundle as the runtime does, with this environment's process
  // object and require.
  void InstallArchiveFs() {
    v8::Local<v8::Object> global = context()->Global();
    v8::Local<v8::Value> process =
        global->Get(context(), Str("process")).ToLocalChecked();
    v8::Local<v8::Value> require =
        global->Get(context(), Str("require")).ToLocalChecked();
    // Catches a script exception here, so that a failing bundle shows up as an empty result in the
    // expectation below and leaves no exception pending for the scripts that follow.
    v8::TryCatch try_catch(isolate());
    // Parameter names and arguments are matched by position, so the two lists must keep the same
    // order.
    EXPECT_FALSE(CompileAndCallBuiltinScript(context(), kArchiveFsBundleId,
                                             {Str("process"), Str("require")},
                                             {process, require})
                     .IsEmpty());
  }

  TempDir dir_;
};

// Asks the same path four questions, since links and odd paths answer them differently. For
// app.vpak/entry.txt, statSync follows the link to notes.txt and gives "file 12", the length of
// "packed notes"; lstatSync stays at the link and gives "link"; the read returns the target's
// text.
TEST_F(VpakFsTest, StatReadAndExistence) {
  struct Case {
    const char* path;
    const char* stat;
    const char* lstat;
    // The system call in an error tells how far the read came. An unresolvable path fails at open,
    // a directory at read. For the real directory dir.vpak the path is undefined, because Node's
    // own read works on a descriptor and its error names no path; an archived directory does name
    // it.
    const char* read;
    // Existence follows links: loop.vpak/a does not exist by this measure, although lstatSync sees
    // the link.
    bool exists;
  } cases[] = {
      {"app.vpak/notes.txt", "file 12", "file 12", "packed notes", true},
      {"app.vpak/lib", "dir", "dir", "EISDIR:read:app.vpak/lib", true},
      {"app.vpak/lib/", "dir", "dir", "EISDIR:read:app.vpak/lib/", true},
      {"app.vpak/missing.txt", "ENOENT:stat:app.vpak/missing.txt",
       "ENOENT:lstat:app.vpak/missing.txt", "ENOENT:open:app.vpak/missing.txt",
       false},
      {"app.vpak/lib/missing/x", "ENOENT:stat:app.vpak/lib/missing/x",
       "ENOENT:lstat:app.vpak/lib/missing/x",
       "ENOENT:open:app.vpak/lib/missing/x", false},
      // A link to a file and one to a directory.
      {"app.vpak/entry.txt", "file 12", "link", "packed notes", true},
      {"app.vpak/libs", "dir", "link", "EISDIR:read:app.vpak/libs", true},
      {"app.vpak/libs/deep/inner.txt", "file 4", "file 4", "deep", true},
      // The header's size, the bytes of the unpacked directory.
      {"app.vpak/native/addon.node", "file 12", "file 12", "unpacked bytes",
       true},
      // A path past a file, directly and through a link.
      {"app.vpak/notes.txt/x", "ENOTDIR:stat:app.vpak/notes.txt/x",
       "ENOTDIR:lstat:app.vpak/notes.txt/x",
       "ENOTDIR:open:app.vpak/notes.txt/x", false},
      {"app.vpak/entry.txt/x", "ENOTDIR:stat:app.vpak/entry.txt/x",
       "ENOTDIR:lstat:app.vpak/entry.txt/x",
       "ENOTDIR:open:app.vpak/entry.txt/x", false},
      // Links that lead to each other end with an error.
      {"loop.vpak/a", "ELOOP:stat:loop.vpak/a", "link",
       "ELOOP:open:loop.vpak/a", false},
      {"loop.vpak/f", "file 5", "file 5", "hello", true},
      // A header without a single entry.
      {"empty.vpak/x", "ENOENT:stat:empty.vpak/x", "ENOENT:lstat:empty.vpak/x",
       "ENOENT:open:empty.vpak/x", false},
      // An archive reached through a linked directory.
      {"linked/app.vpak/notes.txt", "file 12", "file 12", "packed notes", true},
      // Not archives: a real file, a directory named like an archive, and a
      // file named like one that is none (it reads as the file it is).
      {"plain.txt", "file 5", "file 5", "plain", true},
      {"dir.vpak/x.txt", "file 8", "file 8", "real dir", true},
      {"dir.vpak", "dir", "dir", "EISDIR:read:undefined", true},
      {"notes.vpak", "file 14", "file 14", "not an archive", true},
      {"notes.vpak/x", "ENOTDIR:stat:notes.vpak/x",
       "ENOTDIR:lstat:notes.vpak/x", "ENOTDIR:open:notes.vpak/x", false},
      {"plain.txt/x", "ENOTDIR:stat:plain.txt/x", "ENOTDIR:lstat:plain.txt/x",
       "ENOTDIR:open:plain.txt/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Handed over as a global instead of being spliced into the scripts, so the path needs no
    // quoting and the expressions below stay the same for all rows.
    node_env().SetGlobal("target", Str(dir_.Child(c.path)));
    EXPECT_EQ(RunToString("outcome(() => describe(fs.statSync(target)))"),
              c.stat);
    EXPECT_EQ(RunToString("outcome(() => describe(fs.lstatSync(target)))"),
              c.lstat);
    EXPECT_EQ(RunToString("outcome(() => fs.readFileSync(target, 'utf8'))"),
              c.read);
    EXPECT_EQ(RunToString("fs.existsSync(target)"),
              c.exists ? "true" : "false");
    // Buffers and file URLs name the same paths.
    EXPECT_EQ(
        RunToString("String(fs.existsSync(Buffer.from(target))) + "
                    "fs.existsSync(require('url').pathToFileURL(target))"),
        c.exists ? "truetrue" : "falsefalse");
  }
}

TEST_F(VpakFsTest, TheArchiveItself) {
  // Its root directory for stat and listing, the file it is for reading.
  EXPECT_EQ(RunToString("describe(fs.statSync(at('app.vpak')))"), "dir");
  // Without an encoding the read gives a Buffer, so length counts bytes and must equal the
  // archive's size on disk, header included.
  EXPECT_EQ(RunToString("fs.readFileSync(at('app.vpak')).length"),
            std::to_string(fs::file_size(dir_.Child("app.vpak"))));
  // A packed file reports the modification time of its archive. The comparison goes through a
  // descriptor opened on the archive's path, where fstatSync gives the time of the file behind it.
  EXPECT_EQ(RunToString("fs.statSync(at('app.vpak/notes.txt')).mtimeMs === "
                        "fs.fstatSync(fs.openSync(at('app.vpak'))).mtimeMs"),
            "true");
  // Errors are Errors with Node's fields.
  EXPECT_EQ(RunToString(R"(outcome(() => {
    try { fs.statSync(at('app.vpak/nope')); } catch (e) {
      return [e instanceof Error, e.errno, e.message === "ENOENT: no such " +
              "file or directory, stat '" + at('app.vpak/nope') + "'"];
    }
  }))"),
            "[true,-2,true]");
  // As in Node, this option turns a missing entry into undefined instead of an exception. String
  // makes text of it, so that the answer can be compared.
  EXPECT_EQ(RunToString("String(fs.statSync(at('app.vpak/nope'), "
                        "{throwIfNoEntry: false}))"),
            "undefined");
}

// Removal and renaming act on the archive file itself (a folder holding one
// is deleted as a whole, whichever form is called) and are refused inside an
// archive with nothing touched.
TEST_F(VpakFsTest, RemovingAndRenaming) {
  struct Case {
    const char* operation;  // gives a promise
    // Either "ok" when the promise is fulfilled, or the error in the form code:syscall:path. For a
    // refused rename the path is the destination inside the archive, not the source.
    const char* result;
    const char* after;  // read once the operation settled
    const char* after_result;
  } cases[] = {
      {"Promise.resolve().then(() => fs.rmSync(at('holder'), "
       "{recursive: true}))",
       "ok", "fs.existsSync(at('holder'))", "false"},
      {"new Promise((ok, fail) => fs.rm(at('holder'), {recursive: true}, "
       "(e) => e ? fail(e) : ok()))",
       "ok", "fs.existsSync(at('holder'))", "false"},
      {"fs.promises.rm(at('holder'), {recursive: true, force: true})", "ok",
       "fs.existsSync(at('holder'))", "false"},
      {"Promise.resolve().then(() => fs.rmdirSync(at('holder'), "
       "{recursive: true}))",
       "ok", "fs.existsSync(at('holder'))", "false"},
      {"fs.promises.unlink(at('holder/app.vpak'))", "ok",
       "fs.readdirSync(at('holder'))", "[\"sub\"]"},
      {"Promise.resolve().then(() => fs.rmSync(at('holder/app.vpak')))", "ok",
       "fs.readdirSync(at('holder'))", "[\"sub\"]"},
      {"Promise.resolve().then(() => fs.renameSync(at('holder/app.vpak'), "
       "at('holder/moved.vpak')))",
       "ok",
       "[fs.readFileSync(at('holder/moved.vpak/notes.txt'), 'utf8'), "
       "...fs.readdirSync(at('holder'))]",
       "[\"packed notes\",\"moved.vpak\",\"sub\"]"},
      // Inside the archive: refused, and the archive reads as before.
      {"Promise.resolve().then(() => fs.rmdirSync(at('holder/app.vpak/lib')))",
       "EROFS:rmdir:holder/app.vpak/lib",
       "fs.readFileSync(at('holder/app.vpak/lib/helper.js'), 'utf8')",
       "module.exports = 'helper';\n"},
      {"new Promise((ok, fail) => fs.rm(at('holder/app.vpak/lib'), "
       "{recursive: true}, (e) => e ? fail(e) : ok()))",
       "EROFS:rm:holder/app.vpak/lib", "fs.readdirSync(at('holder/app.vpak/lib'))",
       "[\"deep\",\"helper.js\",\"start.js\"]"},
      {"fs.promises.unlink(at('holder/app.vpak/notes.txt'))",
       "EROFS:unlink:holder/app.vpak/notes.txt",
       "fs.readFileSync(at('holder/app.vpak/notes.txt'), 'utf8')",
       "packed notes"},
      {"Promise.resolve().then(() => fs.renameSync(at('holder/sub/x.txt'), "
       "at('holder/app.vpak/x.txt')))",
       "EROFS:rename:holder/app.vpak/x.txt",
       "fs.readFileSync(at('holder/sub/x.txt'), 'utf8')", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Built afresh for each row, because the row before may have deleted, emptied or renamed parts
    // of it. Rows can therefore be added or reordered without affecting one another.
    fs::remove_all(dir_.Child("holder"));
    fs::create_directories(dir_.Child("holder/sub"));
    fs::copy_file(dir_.Child("app.vpak"), dir_.Child("holder/app.vpak"));
    WriteBytes(dir_.Child("holder/sub/x.txt"), "x");
    // Read through first, so that the archive is open when removal walks.
    EXPECT_EQ(RunToString("fs.readFileSync(at('holder/app.vpak/notes.txt'), "
                          "'utf8')"),
              "packed notes");
    // The two calls differ on purpose: lstatSync shows the archive as a file with its real size,
    // statSync as a directory. Code that walks a tree by lstat thus meets one file to unlink and
    // does not descend into the packed entries.
    EXPECT_EQ(RunToString("[describe(fs.lstatSync(at('holder/app.vpak'))), "
                          "describe(fs.statSync(at('holder/app.vpak')))]"
                          ".join()"),
              "file " + std::to_string(fs::file_size(dir_.Child("app.vpak"))) +
                  ",dir");
    // Both outcomes are handled, so a refusal does not become an unhandled rejection. If the
    // promise never settles, the result stays 'pending' and the comparison fails with that word.
    Run(std::string("globalThis.result = 'pending'; (") + c.operation +
        ").then(() => { result = 'ok'; }, (e) => { result = errorText(e); });");
    node_env().SpinLoop();
    EXPECT_EQ(RunToString("result"), c.result);
    // The outcome helper leaves strings as they are and writes other values as JSON, so a listing
    // has to be expected with brackets and quotes, such as ["sub"].
    EXPECT_EQ(RunToString(std::string("outcome(() => ") + c.after + ")"),
              c.after_result);
  }
}

// A failed open is remembered for as long as the file stays the same: three lookups below
// notes.vpak log one error. Once the file has been replaced by a real archive, the old failure no
// longer counts and the entry reads normally.
TEST_F(VpakFsTest, AFileThatIsNoArchiveIsTriedAgainOnlyOnceChanged) {
  std::vector<std::string> errors;
  // Collects error messages in a local vector held by reference, so the handler must be removed
  // before this function ends.
  engine::SetLogMessageHandler([&errors](engine::LogSeverity severity,
                                         const char*, int,
                                         std::string_view message) {
    if (severity == engine::LOG_ERROR)
      errors.emplace_back(message);
    return severity == engine::LOG_ERROR;
  });
  EXPECT_EQ(RunToString("[0, 1, 2].map(() => "
                        "fs.existsSync(at('notes.vpak/f'))).join()"),
            "false,false,false");
  EXPECT_EQ(errors.size(), 1u);
  // Replaced by an archive, it opens.
  WriteArchive(dir_.Child("notes.vpak"),
               R"({"files":{"f":{"size":3,"offset":"0"}}})", "new");
  EXPECT_EQ(RunToString("fs.readFileSync(at('notes.vpak/f'), 'utf8')"), "new");
  // Still one error: opening the replacement added none.
  EXPECT_EQ(errors.size(), 1u);
  // Ends the capture while the vector still exists; a later message would otherwise reach a
  // dangling reference.
  engine::SetLogMessageHandler({});
}

// The archive carries two bytes of data. The entry cut.txt starts inside them at offset 0 but
// wants 8, so it overruns by 6; far.txt begins 4096 bytes in, beyond the end altogether. Both a
// bad start and a bad length must be caught.
TEST_F(VpakFsTest, EntriesPastTheArchiveEndAreRefusedBeforeAllocating) {
  // Nearly 2 GiB declared for a file of two bytes, a file placed past the end,
  // and a file cut short by the end; beside them an intact one.
  WriteArchive(dir_.Child("short.vpak"),
               R"({"files":{"big.js":{"size":2147483647,"offset":"0"},)"
               R"("far.txt":{"size":4,"offset":"4096"},)"
               R"("cut.txt":{"size":8,"offset":"0"},)"
               R"("ok.txt":{"size":2,"offset":"0"}}})",
               "ok");
  // Every buffer the layer allocates is recorded.
  Run(R"(
    globalThis.largestAllocation = 0;
    const allocUnsafe = Buffer.allocUnsafe;
    Buffer.allocUnsafe = (size) => {
      largestAllocation = Math.max(largestAllocation, size);
      return allocUnsafe(size);
    };
    globalThis.readError = (f) => {
      try {
        f();
        return 'read';
      } catch (e) {
        const detail = /\((.*)\)$/.exec(e.message);
        return `${errorText(e)} ${detail ? relative(detail[1]) : e.message}`;
      }
    };
  )");
  struct Case {
    const char* name;
    // The error text, a space, and what the message holds in parentheses, after masking. The
    // patterns also swallow the comma behind the offset and the closing parenthesis at the end, so
    // neither appears here: "offset 300, past" becomes "offset % past".
    const char* result;
  } cases[] = {
      {"big.js",
       "EIO:read:short.vpak/big.js archive %/short.vpak is truncated: big.js "
       "declares 2147483647 bytes at offset % past its end at %"},
      {"far.txt",
       "EIO:read:short.vpak/far.txt archive %/short.vpak is truncated: "
       "far.txt declares 4 bytes at offset % past its end at %"},
      {"cut.txt",
       "EIO:read:short.vpak/cut.txt archive %/short.vpak is truncated: "
       "cut.txt declares 8 bytes at offset % past its end at %"},
      {"ok.txt", "read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node_env().SetGlobal("target", Str(dir_.Child("short.vpak/") + c.name));
    // Numbers and the test directory vary from run to run.
    const std::string masked =
        "(s) => s.split(testDir).join('%').replace(/offset \\d+,/, "
        "'offset %').replace(/end at \\d+\\)?$/, 'end at %')";
    // Raw bytes, decoded text and the module loader are separate ways into the archive, and they
    // must give the same error for the same entry.
    for (const char* read :
         {"fs.readFileSync(target)", "fs.readFileSync(target, 'utf8')",
          "require(target)"}) {
      // The content "ok" is a bare identifier. Run as JavaScript it would throw a ReferenceError,
      // so requiring this file could not give "read" even though its bytes are intact.
      if (std::string_view(c.name) == "ok.txt" &&
          std::string_view(read) == "require(target)") {
        continue;
      }
      EXPECT_EQ(RunToString("(" + masked + ")(readError(() => " + read + "))"),
                c.result)
          << read;
    }
  }
  // The asynchronous read takes the same road.
  Run(R"(
    fs.readFile(at('short.vpak/big.js'), (e) => { globalThis.asyncCode = e.code; });
  )");
  node_env().SpinLoop();
  EXPECT_EQ(RunToString("asyncCode"), "EIO");
  // The size check has to come before the allocation: big.js declares 2147483647 bytes, yet no
  // recorded request may reach 4096. On failure the largest one is printed.
  EXPECT_EQ(RunToString("largestAllocation < 4096"), "true")
      << RunToString("largestAllocation");
}

// The recursive count of 16 consists of 8 names at the root, 3 in lib, 1 in lib/deep, 1 in native,
// 1 in node_modules and 2 in dep. The link libs counts once as a name; following it would add
// lib's entries again. A new file in the fixture's source tree changes this number.
TEST_F(VpakFsTest, Listings) {
  struct Case {
    // When the listed directory is itself a link, it is followed, but the entries keep the path
    // that was asked for: listing app.vpak/libs reports app.vpak/libs and not app.vpak/lib.
    const char* call;
    const char* result;
  } cases[] = {
      {"fs.readdirSync(at('app.vpak'))",
       R"(["data.json","entry.txt","lib","libs","native","node_modules",)"
       R"("notes.txt","package.json"])"},
      {"fs.readdirSync(at('app.vpak/lib'))",
       R"(["deep","helper.js","start.js"])"},
      {"fs.readdirSync(at('app.vpak/libs'))",
       R"(["deep","helper.js","start.js"])"},
      {"fs.readdirSync(at('app.vpak/lib'), {withFileTypes: true}).map("
       "(d) => d.name + (d.isDirectory() ? '/' : d.isFile() ? '' : '?'))",
       R"(["deep/","helper.js","start.js"])"},
      {"fs.readdirSync(at('app.vpak'), {withFileTypes: true}).filter("
       "(d) => d.isSymbolicLink()).map((d) => d.name)",
       R"(["entry.txt","libs"])"},
      {"fs.readdirSync(at('app.vpak/lib'), 'buffer').map(Buffer.isBuffer)",
       "[true,true,true]"},
      {"fs.readdirSync(at('app.vpak/notes.txt'))",
       "ENOTDIR:scandir:app.vpak/notes.txt"},
      {"fs.readdirSync(at('app.vpak/none'))", "ENOENT:scandir:app.vpak/none"},
      {"fs.readdirSync(at('dir.vpak'))", R"(["x.txt"])"},
      {"fs.readdirSync(at('empty.vpak'))", "[]"},
      // Recursive listings list links without following them.
      {"fs.readdirSync(at('app.vpak/lib'), {recursive: true})",
       R"(["deep","helper.js","start.js","deep/inner.txt"])"},
      {"fs.readdirSync(at('app.vpak'), {recursive: true}).length", "16"},
      {"fs.readdirSync(at('app.vpak/libs'), {recursive: true, withFileTypes: "
       "true}).map((d) => relative(d.path) + ':' + d.name)",
       R"(["app.vpak/libs:deep","app.vpak/libs:helper.js",)"
       R"("app.vpak/libs:start.js","app.vpak/libs/deep:inner.txt"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(RunToString(std::string("outcome(() => ") + c.call + ")"),
              c.result);
  }
}

// Links are resolved on both sides of the archive's boundary: linked/app.vpak/libs first loses
// linked, a link on disk, and then libs becomes lib inside the archive. Access for writing is
// refused with EROFS even where the file exists, while a missing name gives ENOENT.
TEST_F(VpakFsTest, RealPathsAndAccess) {
  struct Case {
    // The rows share one environment and run from top to bottom. Later ones repeat earlier paths
    // on purpose, to see whether remembered directories give the same answers, so their order
    // matters.
    const char* call;
    const char* result;
  } cases[] = {
      {"relative(fs.realpathSync(at('app.vpak/libs/deep/inner.txt')))",
       "app.vpak/lib/deep/inner.txt"},
      {"relative(fs.realpathSync.native(at('app.vpak/entry.txt')))",
       "app.vpak/notes.txt"},
      {"relative(fs.realpathSync(at('linked/app.vpak/libs')))", "app.vpak/lib"},
      {"relative(fs.realpathSync(at('linked/app.vpak')))", "app.vpak"},
      {"fs.realpathSync(at('app.vpak/none'))", "ENOENT:realpath:app.vpak/none"},
      {"fs.realpathSync(at('loop.vpak/b'))", "ELOOP:realpath:loop.vpak/b"},
      // Names below a directory whose links were resolved before: found,
      // missing, and below a file; asked again, the same answers.
      {"relative(fs.realpathSync(at('app.vpak/libs/helper.js')))",
       "app.vpak/lib/helper.js"},
      {"relative(fs.realpathSync(at('app.vpak/libs/deep/inner.txt')))",
       "app.vpak/lib/deep/inner.txt"},
      {"fs.realpathSync(at('app.vpak/libs/none.js'))",
       "ENOENT:realpath:app.vpak/libs/none.js"},
      {"fs.realpathSync(at('app.vpak/libs/none/x.js'))",
       "ENOENT:realpath:app.vpak/libs/none/x.js"},
      {"fs.realpathSync(at('app.vpak/notes.txt/x'))",
       "ENOTDIR:realpath:app.vpak/notes.txt/x"},
      {"fs.realpathSync(at('app.vpak/libs/helper.js/x'))",
       "ENOTDIR:realpath:app.vpak/libs/helper.js/x"},
      {"relative(fs.realpathSync(at('app.vpak/libs/helper.js')))",
       "app.vpak/lib/helper.js"},
      {"String(fs.statSync(at('app.vpak/libs/deep')).isDirectory())", "true"},
      {"String(fs.accessSync(at('app.vpak/lib'), fs.constants.R_OK))",
       "undefined"},
      {"fs.accessSync(at('app.vpak/notes.txt'), fs.constants.W_OK)",
       "EROFS:access:app.vpak/notes.txt"},
      {"fs.accessSync(at('app.vpak/none'))", "ENOENT:access:app.vpak/none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(RunToString(std::string("outcome(() => ") + c.call + ")"),
              c.result);
  }
}

TEST_F(VpakFsTest, DescriptorsOfArchivedFiles) {
  // Reading 5 bytes from position 7 skips "packed " and gives "notes". The size of 12 shows that
  // fstatSync describes the entry and not the whole archive.
  EXPECT_EQ(RunToString(R"(outcome(() => {
    const fd = fs.openSync(at('app.vpak/notes.txt'));
    const buffer = Buffer.alloc(5);
    const read = fs.readSync(fd, buffer, 0, 5, 7);
    const size = fs.fstatSync(fd).size;
    fs.closeSync(fd);
    return [read, buffer.toString(), size];
  }))"),
            R"([5,"notes",12])");
  // The descriptor of an unpacked file reads what is on disk: all 14 bytes arrive although the
  // header declares 12.
  EXPECT_EQ(RunToString(R"(outcome(() => {
    const fd = fs.openSync(at('app.vpak/native/addon.node'), 'r');
    const text = fs.readFileSync(fd, 'utf8');
    fs.closeSync(fd);
    return text;
  }))"),
            "unpacked bytes");
  EXPECT_EQ(RunToString("outcome(() => fs.openSync(at('app.vpak/notes.txt'), "
                        "'w'))"),
            "EROFS:open:app.vpak/notes.txt");
  // The name does not exist, yet the answer is EROFS and not ENOENT: a flag that asks for writing
  // is refused whether or not the entry is there.
  EXPECT_EQ(RunToString("outcome(() => fs.openSync(at('app.vpak/x'), 'a+'))"),
            "EROFS:open:app.vpak/x");
  // Opening an archived directory fails at once. On Linux a real directory can be opened for
  // reading, and the error comes only with the read.
  EXPECT_EQ(RunToString("outcome(() => fs.openSync(at('app.vpak/lib')))"),
            "EISDIR:open:app.vpak/lib");
  // Nothing was changed by the refused opens.
  EXPECT_EQ(RunToString("fs.readFileSync(at('app.vpak/notes.txt'), 'utf8')"),
            "packed notes");
}

TEST_F(VpakFsTest, AsynchronousCallsAndPromises) {
  // The note helper makes a callback that records one line per call, label first, with either the
  // error or the value in short form. The script's last statement counts the lines while it is
  // still running, which shows whether a callback came too early.
  Run(R"(
    globalThis.results = [];
    const note = (label) => (error, value) => {
      results.push(label + '=' + (error ? errorText(error) :
          value instanceof fs.Stats ? describe(value) :
          typeof value === 'string' ? relative(value) : JSON.stringify(value)));
    };
    fs.readFile(at('app.vpak/notes.txt'), 'utf8', note('readFile'));
    fs.readFile(at('app.vpak/none'), note('readFileMissing'));
    fs.stat(at('app.vpak/entry.txt'), note('stat'));
    fs.lstat(at('app.vpak/entry.txt'), {}, note('lstat'));
    fs.readdir(at('app.vpak/libs/deep'), note('readdir'));
    fs.realpath(at('app.vpak/entry.txt'), note('realpath'));
    fs.access(at('app.vpak/lib'), note('access'));
    fs.open(at('app.vpak/notes.txt'), 'r', (error, fd) => {
      results.push('open=' + (error ? errorText(error) :
          fs.readFileSync(fd, 'utf8')));
      if (!error) fs.closeSync(fd);
    });
    fs.promises.readFile(at('app.vpak/data.json'), 'utf8').then(
        (text) => results.push('promises.readFile=' + text));
    fs.promises.stat(at('app.vpak/lib')).then(
        (s) => results.push('promises.stat=' + describe(s)));
    fs.promises.readdir(at('app.vpak/notes.txt')).catch(
        (e) => results.push('promises.readdir=' + errorText(e)));
    globalThis.calledBackAtOnce = results.length;
  )");
  // No callback ran before the calls returned.
  EXPECT_EQ(RunToString("calledBackAtOnce"), "0");
  node_env().SpinLoop();
  // The calls may finish in any order, so the lines are sorted before they are compared. Sorting
  // goes by character code, which puts capitals before small letters: promises.readFile comes
  // before promises.readdir. A callback that is lost or runs twice changes the text.
  EXPECT_THAT(RunToString("results.sort().join('\\n')"),
              ::testing::StrEq("access=undefined\n"
                               "lstat=link\n"
                               "open=packed notes\n"
                               "promises.readFile={\"answer\":42}\n"
                               "promises.readdir=ENOTDIR:scandir:"
                               "app.vpak/notes.txt\n"
                               "promises.stat=dir\n"
                               "readFile=packed notes\n"
                               "readFileMissing=ENOENT:open:app.vpak/none\n"
                               "readdir=[\"inner.txt\"]\n"
                               "realpath=app.vpak/notes.txt\n"
                               "stat=file 12"));
}

TEST_F(VpakFsTest, ModulesLoadFromTheArchive) {
  // Requiring the root goes through package.json to lib/start.js, which in turn loads a neighbour
  // without its extension, a JSON file, a package from node_modules and a module through the link
  // libs. The file name it reports must be the path inside the archive.
  EXPECT_EQ(RunToString(R"(outcome(() => {
    const app = require(at('app.vpak'));
    return [app.helper, app.data.answer, app.dep, app.sameThroughLink,
            relative(app.file)];
  }))"),
            R"(["helper",42,"dep",true,"app.vpak/lib/start.js"])");
  EXPECT_EQ(RunToString("relative(require.resolve(at('app.vpak/lib/helper')))"),
            "app.vpak/lib/helper.js");
  // A module reached through a link resolves to its real path, so both spellings lead to the same
  // file name, the one by which the loader caches modules.
  EXPECT_EQ(
      RunToString("relative(require.resolve(at('app.vpak/libs/helper')))"),
      "app.vpak/lib/helper.js");
  EXPECT_EQ(RunToString("require(at('app.vpak/data.json')).answer"), "42");
  // Node's error for a module that is not found has a code but neither a system call nor a path,
  // hence the two undefined parts.
  EXPECT_EQ(RunToString("outcome(() => require(at('app.vpak/lib/none')))"),
            "MODULE_NOT_FOUND:undefined:undefined");
  // A path that goes on past a file counts as not found for the loader, where fs would report
  // ENOTDIR.
  EXPECT_EQ(RunToString("outcome(() => require(at('app.vpak/notes.txt/x')))"),
            "MODULE_NOT_FOUND:undefined:undefined");
  // A package.json that is not JSON names itself, as Node's reader does.
  EXPECT_EQ(RunToString(R"(outcome(() => {
    try { require(at('broken.vpak')); } catch (e) {
      return e.message.startsWith(
          `Error parsing ${at('broken.vpak/package.json')}:`);
    }
  }))"),
            "true");
  // Installing the loader hooks warned nobody.
  node_env().SpinLoop();
  // Node emits warnings on a later tick, so the list is complete only after the loop has run.
  EXPECT_EQ(RunToString("JSON.stringify(warnings)"), "[]");
}

// The loader's own stat: 0 for a file, 1 for a directory, a negative error
// number otherwise, the same when asked again once the directories on the way
// are known (misses there are answered from the first lookup).
TEST_F(VpakFsTest, TheLoaderStatOfArchivedPaths) {
  // Fetched after the bundle was installed, so this is the function the loader now uses for its
  // own lookups.
  Run("globalThis.loaderStat = require('module')._stat;");
  const struct {
    const char* path;
    // The negative values are Linux error numbers: -2 is ENOENT, -20 ENOTDIR and -40 ELOOP. A loop
    // in the middle of a path stays a loop: loop.vpak/a/x gives -40, not -2.
    int answer;
  } cases[] = {
      {"app.vpak", 1},
      {"app.vpak/lib", 1},
      {"app.vpak/lib/helper.js", 0},
      {"app.vpak/lib/none.js", -2},
      {"app.vpak/none", -2},
      {"app.vpak/lib/deep/none/x.js", -2},
      {"app.vpak/notes.txt/x", -20},
      {"app.vpak/entry.txt", 0},
      {"app.vpak/entry.txt/x", -20},
      {"app.vpak/libs", 1},
      {"app.vpak/libs/helper.js", 0},
      {"app.vpak/libs/none.js", -2},
      {"app.vpak/libs/deep/inner.txt", 0},
      {"loop.vpak/a", -40},
      {"loop.vpak/a/x", -40},
      {"loop.vpak/f", 0},
      {"linked/app.vpak/lib/helper.js", 0},
      {"linked/app.vpak/lib/none.js", -2},
  };
  // The whole list is finished before it is repeated, so in the second pass the directories around
  // each path, including those of the missing names, have been looked up already.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (pass ? " (again)" : ""));
      // The path is spliced into a single-quoted script string, so a row may contain neither a
      // quote nor a backslash.
      EXPECT_EQ(RunToString(std::string("String(loaderStat(at('") + c.path +
                            "')))"),
                std::to_string(c.answer));
    }
  }
}

}  // namespace
}  // namespace vornelle

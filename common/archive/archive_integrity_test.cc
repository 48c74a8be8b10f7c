// Header integrity with the fuse on, through child processes of copies of this
// test binary sealed with a given table and placed beside the archives (the
// executable's directory is what decides which archives are checked).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "common/archive/archive_framing.h"
#include "common/archive/archive_test_util.h"
#include "common/archive/integrity_payload.h"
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
using test::SelfPath;
using test::TempDir;
using test::WriteArchive;
using test::WriteBytes;
using ::testing::HasSubstr;

// Builds one record of the table, so that callers join records with commas and add the brackets.
// The file name goes through JsonQuote, while the digest is pasted between quotes as it stands and
// so must hold nothing that needs escaping.
std::string TableEntry(std::string_view file, std::string_view digest) {
  return "{\"file\":" + tools::JsonQuote(file) +
         ",\"alg\":\"sha256\",\"value\":\"" + std::string(digest) + "\"}";
}

// Gives each test a fresh tree: sources in src/, and in bin/ the packed app.vpak with the sealed
// executables next to it. The tests do their checking through Seal(), which makes a binary with a
// chosen table, and Run(), which starts it and collects its output and exit code.
class ArchiveIntegrityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = dir_.Child("bin");
    std::filesystem::create_directories(bin_);
    // The lengths of these three texts, 17, 18 and 4 bytes, come back as the "size=" values in the
    // children's expected output, so changing a text means changing those lines too.
    WriteBytes(dir_.Child("src/main.js"), "console.log('hi')");
    WriteBytes(dir_.Child("src/lib/util.js"), "module.exports = 1");
    WriteBytes(dir_.Child("src/native.node"), "ELF?");
    std::string error;
    tools::PackOptions options;
    // Small enough that the packed files span several blocks: the 17 bytes of main.js make blocks
    // of 8, 8 and 1.
    options.block_size = 8;
    // Leaves native.node outside the archive's data, which gives the tests an entry that reports
    // integrity=0 and read=0 even in a checked archive.
    options.unpack_patterns = {"*.node"};
    ASSERT_TRUE(tools::PackDirectory(dir_.Child("src"), bin_ + "/app.vpak",
                                     options, &error))
        << error;
  }

  // The digest a table must hold for |archive|: SHA-256 of the header's JSON text, in hex. An
  // unreadable header is recorded as a test failure and yields an empty string, so the caller goes
  // on.
  std::string HeaderDigest(const std::string& archive) {
    std::string error;
    std::optional<std::string> text =
        tools::ReadArchiveHeaderText(archive, &error);
    EXPECT_TRUE(text) << error;
    return text ? Sha256HexDigest(*text) : std::string();
  }

  // A copy of this binary in bin/ that carries |table|.
  std::string Seal(std::string_view table, const std::string& name = "sealed") {
    // Sealing twice under one name writes the same path again. A test that needs two binaries side
    // by side must give them different names.
    std::string exe = bin_ + "/" + name;
    std::string error;
    EXPECT_TRUE(tools::WriteExecutableWithIntegrityTable(SelfPath(), exe, table,
                                                         &error))
        << error;
    return exe;
  }

  // Runs |exe| as the child. After the marker come the mode, the command, the archive and then any
  // files: "fuse-on" checks whatever the binary's own fuse says, while "fuse-build" leaves the
  // decision to that fuse.
  ChildResult Run(const std::string& exe, std::vector<std::string> args) {
    args.insert(args.begin(), "--archive-child");
    return RunChild(exe, args, dir_.path());
  }

  TempDir dir_;
  std::string bin_;
};

TEST_F(ArchiveIntegrityTest, ArchivesUnderTheExecutableAreChecked) {
  // Copied byte for byte, so the archives made here have the same header and one digest serves for
  // each table entry below.
  std::filesystem::copy_file(bin_ + "/app.vpak", dir_.Child("outside.vpak"));
  std::filesystem::create_directories(bin_ + "/sub");
  std::filesystem::copy_file(bin_ + "/app.vpak", bin_ + "/sub/app.vpak");
  // The opposite of the links made further down: this one lies outside bin/ and leads into it, so
  // it is expected to be checked under its target's name, app.vpak.
  symlink((bin_ + "/app.vpak").c_str(), dir_.Child("link.vpak").c_str());
  const std::string digest = HeaderDigest(bin_ + "/app.vpak");
  const std::string exe = Seal("[" + TableEntry("app.vpak", digest) + "," +
                               TableEntry("sub/app.vpak", digest) + "]");

  struct Case {
    std::string archive;
    const char* relative;
    bool validated;
  } cases[] = {
      {bin_ + "/app.vpak", "app.vpak", true},
      {bin_ + "/./app.vpak", "app.vpak", true},
      {dir_.Child("link.vpak"), "app.vpak", true},
      {bin_ + "/sub/app.vpak", "sub/app.vpak", true},
      {bin_ + "/../outside.vpak", "none", false},
      {dir_.Child("outside.vpak"), "none", false},
  };
  for (const Case& c : cases) {
    // The name the table is searched for, asked on its own first, so that a wrong path shows up
    // separately from a failed check.
    ChildResult relative = Run(exe, {"fuse-on", "relative", c.archive});
    EXPECT_EQ(relative.out, std::string("relative=") + c.relative + "\n")
        << c.archive;

    ChildResult open = Run(exe, {"fuse-on", "open", c.archive, "main.js",
                                 "lib/util.js", "native.node"});
    ASSERT_TRUE(open.exited && open.exit_code == 0) << c.archive << "\n"
                                                    << open.err;
    // The packed files carry integrity data exactly when the archive is validated, so one digit
    // stands for both. native.node is unpacked and stays at 0 in either case.
    const std::string integrity = c.validated ? "1" : "0";
    EXPECT_EQ(open.out,
              "validated=" + integrity +
                  "\nmain.js size=17 integrity=" + integrity +
                  " read=1\nlib/util.js size=18 integrity=" + integrity +
                  " read=1\nnative.node size=4 integrity=0 read=0\n")
        << c.archive;
  }

  // Named under the executable's directory but leading elsewhere through a
  // link (the archive's own, or a folder's on the way): checked under the name
  // given, so an unsealed archive there is refused as if it lay under the
  // directory.
  std::filesystem::create_directories(dir_.Child("elsewhere"));
  std::filesystem::copy_file(bin_ + "/app.vpak",
                             dir_.Child("elsewhere/app.vpak"));
  // The target is a copy of app.vpak whose header would match the digest in the table; the refusal
  // comes from there being no record named linked.vpak.
  symlink(dir_.Child("outside.vpak").c_str(), (bin_ + "/linked.vpak").c_str());
  symlink(dir_.Child("elsewhere").c_str(), (bin_ + "/res").c_str());
  struct RefusedCase {
    std::string archive;
    const char* relative;
  } refused_cases[] = {
      {bin_ + "/linked.vpak", "linked.vpak"},
      {bin_ + "/res/app.vpak", "res/app.vpak"},
      {bin_ + "/sub/../res/./app.vpak", "res/app.vpak"},
      // Relative to the working directory the child shares with this test.
      {fs::path(bin_ + "/res/app.vpak")
           .lexically_relative(fs::current_path())
           .string(),
       "res/app.vpak"},
  };
  for (const RefusedCase& c : refused_cases) {
    ChildResult relative = Run(exe, {"fuse-on", "relative", c.archive});
    EXPECT_EQ(relative.out, std::string("relative=") + c.relative + "\n")
        << c.archive;
    ChildResult open = Run(exe, {"fuse-on", "open", c.archive, "main.js"});
    EXPECT_FALSE(open.exited && open.exit_code == 0) << c.archive;
    // A successful open prints a "validated=" line first, so empty output shows that the child
    // stopped before handing out anything.
    EXPECT_EQ(open.out, "") << c.archive;
    EXPECT_THAT(open.err,
                HasSubstr(std::string("No header integrity record for the "
                                      "archive ") +
                          c.relative))
        << c.archive;
  }

  // With the fuse off nothing is checked, whatever the table says.
  ChildResult unchecked =
      Run(Seal("[]", "unchecked"), {"fuse-build", "open", bin_ + "/app.vpak"});
  EXPECT_EQ(unchecked.out, "validated=0\n") << unchecked.err;
}

TEST_F(ArchiveIntegrityTest, BuildFuseTurnsTheCheckOn) {
  const std::string table =
      "[" + TableEntry("app.vpak", HeaderDigest(bin_ + "/app.vpak")) + "]";
  // Both copies carry the same table and only one is then altered by the fuse tool, so a
  // difference in their output comes from the fuse alone.
  const std::string unfused = Seal(table, "unfused");
  const std::string fused = Seal(table, "fused");
  ChildResult fuse =
      RunChild(VORNELLE_FUSE_TOOL_PATH,
               {"--input=" + fused, "--in-place", "4=1"}, dir_.path());
  ASSERT_TRUE(fuse.exited && fuse.exit_code == 0) << fuse.err;

  ChildResult off =
      Run(unfused, {"fuse-build", "open", bin_ + "/app.vpak", "main.js"});
  EXPECT_EQ(off.out, "validated=0\nmain.js size=17 integrity=0 read=1\n")
      << off.err;
  ChildResult on =
      Run(fused, {"fuse-build", "open", bin_ + "/app.vpak", "main.js"});
  EXPECT_EQ(on.out, "validated=1\nmain.js size=17 integrity=1 read=1\n")
      << on.err;

  // The same fused binary refuses a header the table does not vouch for.
  WriteArchive(bin_ + "/app.vpak", R"({"files":{}})");
  // The new header is valid JSON, and the table still holds the digest of the one it replaced, so
  // only the comparison of digests can refuse it.
  ChildResult refused = Run(fused, {"fuse-build", "open", bin_ + "/app.vpak"});
  EXPECT_FALSE(refused.exited && refused.exit_code == 0);
  EXPECT_THAT(refused.err, HasSubstr("Integrity check failed"));
}

TEST_F(ArchiveIntegrityTest, TableKeysAndDigestsIgnoreLetterCase) {
  std::string digest = HeaderDigest(bin_ + "/app.vpak");
  // Digits are unchanged by toupper; only the letters a to f of the hex text differ from what
  // HeaderDigest() gave.
  for (char& c : digest)
    c = static_cast<char>(toupper(c));
  const std::string exe = Seal("[" + TableEntry("APP.VPAK", digest) + "]");
  ChildResult open =
      Run(exe, {"fuse-on", "open", bin_ + "/app.vpak", "main.js"});
  EXPECT_EQ(open.out, "validated=1\nmain.js size=17 integrity=1 read=1\n")
      << open.err;

  // Lower-casing keys fails closed where file names differ only in case: both
  // names share the one record, so the other archive's header does not match
  // it.
  WriteArchive(bin_ + "/App.vpak", R"({"files":{}})");
  ChildResult other = Run(exe, {"fuse-on", "open", bin_ + "/App.vpak"});
  EXPECT_FALSE(other.exited && other.exit_code == 0);
  // This message, and not the one about a missing record, shows that the lookup for App.vpak found
  // the record of app.vpak and failed on its digest.
  EXPECT_THAT(other.err, HasSubstr("Integrity check failed"));
}

TEST_F(ArchiveIntegrityTest, HeaderFailuresAreFatal) {
  const std::string archive = bin_ + "/app.vpak";
  std::string error;
  // The header as it is stored, with the framing around the JSON text, for the case below that
  // hashes too much.
  const std::string framed =
      *FrameArchiveHeader(*tools::ReadArchiveHeaderText(archive, &error));
  // |message| is a part of the text the child must write to its error output, which tells a failed
  // comparison, a missing record and an unusable table apart.
  struct Case {
    const char* name;
    std::string table;
    const char* message;
  } cases[] = {
      {"digest of another header",
       "[" + TableEntry("app.vpak", Sha256HexDigest("{}")) + "]",
       "Integrity check failed"},
      // The digest covers the JSON text only, not the records around it.
      {"digest including the framing",
       "[" + TableEntry("app.vpak", Sha256HexDigest(framed.substr(8))) + "]",
       "Integrity check failed"},
      {"no record for the archive",
       "[" + TableEntry("other.vpak", HeaderDigest(archive)) + "]",
       "No header integrity record for the archive app.vpak"},
      {"empty table", "[]", "No header integrity record"},
      {"table not JSON", "not json", "not JSON"},
      {"table not an array", "{}", "not a JSON array"},
      {"empty section", "", "empty"},
  };
  for (const Case& c : cases) {
    // Each pass writes the executable under the same name again, replacing the one of the case
    // before; that child has already ended.
    const std::string exe = Seal(c.table);
    // No file is named, so the failure has to come from opening the archive.
    ChildResult open = Run(exe, {"fuse-on", "open", archive});
    EXPECT_FALSE(open.exited && open.exit_code == 0) << c.name;
    EXPECT_THAT(open.err, HasSubstr(c.message)) << c.name;
    EXPECT_EQ(open.out, "") << c.name;
  }
}

TEST_F(ArchiveIntegrityTest, LongHeadersAreHashedWholeBeforeTheirJsonCounts) {
  // 1,500 files of eight blocks each: a header of several read windows.
  for (int i = 0; i < 1500; ++i) {
    char name[32];
    // Four digits with leading zeros keep the names equally long, from f0000.js to f1499.js.
    std::snprintf(name, sizeof(name), "big/f%04d.js", i);
    WriteBytes(dir_.Child(name),
               std::string(64, static_cast<char>('a' + i % 26)));
  }
  std::string error;
  tools::PackOptions options;
  options.block_size = 8;
  ASSERT_TRUE(tools::PackDirectory(dir_.Child("big"), bin_ + "/big.vpak",
                                   options, &error))
      << error;
  const std::string text =
      *tools::ReadArchiveHeaderText(bin_ + "/big.vpak", &error);
  // Each file brings nine hashes of 64 hex digits, eight for its blocks and one for the whole, so
  // the hashes alone take 1500 * 576 = 864,000 bytes, above the 786,432 asked for here.
  ASSERT_GT(text.size(), 3u * 256 * 1024);
  const std::string bytes = ReadBytes(bin_ + "/big.vpak");
  // Where the JSON begins in the archive file; adding it turns a position in |text| into one in
  // |bytes|.
  const size_t text_start = bytes.find(text);
  ASSERT_NE(text_start, std::string::npos);

  // A hash digit changed near the end of the last window keeps the JSON
  // valid; a control character in the first window breaks it, and the check
  // still reads to the end to report the hash.
  std::string last = bytes;
  // The searched text is 8 characters long, so adding 8 lands on the first digit of the last hash.
  const size_t hash = text.rfind("\"hash\":\"") + 8;
  // Swapping in '1' for '0', and '0' for anything else, is sure to change the digit and keeps it a
  // hex digit.
  last[text_start + hash] = text[hash] == '0' ? '1' : '0';
  WriteBytes(bin_ + "/last.vpak", last);
  std::string first = bytes;
  // JSON allows this character neither inside a string nor between tokens, so the text is broken
  // whatever stood at this position.
  first[text_start + 20] = '\x01';
  WriteBytes(bin_ + "/first.vpak", first);

  // The damaged copies are listed with the intact header's digest; without records of their own
  // they would be refused for that reason and the hash would never be compared.
  const std::string digest = HeaderDigest(bin_ + "/big.vpak");
  const std::string exe = Seal("[" + TableEntry("big.vpak", digest) + "," +
                               TableEntry("last.vpak", digest) + "," +
                               TableEntry("first.vpak", digest) + "]");
  ChildResult intact =
      Run(exe, {"fuse-on", "open", bin_ + "/big.vpak", "f1499.js"});
  ASSERT_TRUE(intact.exited && intact.exit_code == 0) << intact.err;
  EXPECT_EQ(intact.out, "validated=1\nf1499.js size=64 integrity=1 read=1\n");
  for (const char* name : {"last.vpak", "first.vpak"}) {
    ChildResult open = Run(exe, {"fuse-on", "open", bin_ + "/" + name});
    EXPECT_FALSE(open.exited && open.exit_code == 0) << name;
    EXPECT_THAT(open.err, HasSubstr("Integrity check failed")) << name;
    EXPECT_EQ(open.out, "") << name;
  }
}

TEST_F(ArchiveIntegrityTest, CheckedArchivesNeedIntactFileData) {
  // Header intact, one packed byte changed: the read of that file is fatal.
  const std::string archive = bin_ + "/app.vpak";
  std::string bytes = ReadBytes(archive);
  // The last byte belongs to main.js, which is why the cases below expect lib/util.js from the
  // same archive to read correctly.
  bytes.back() ^= 1;
  WriteBytes(bin_ + "/tampered.vpak", bytes);
  // A checked header whose packed files carry no integrity data, or an
  // upper-case hash.
  std::string error;
  tools::PackOptions bare;
  bare.integrity = false;
  bare.unpack_patterns = {"*.node"};
  ASSERT_TRUE(tools::PackDirectory(dir_.Child("src"), bin_ + "/bare.vpak", bare,
                                   &error));
  // The hash is the right one for the content "x" apart from its letter case. Digests in the
  // executable's table may be in either case, but a file's own hash may not.
  WriteArchive(
      bin_ + "/upper.vpak",
      std::string(R"({"files":{"f":{"size":1,"offset":"0","integrity":{)") +
          R"("algorithm":"SHA256","blockSize":1,"blocks":[],"hash":")" +
          [] {
            std::string h = Sha256HexDigest("x");
            for (char& c : h)
              c = static_cast<char>(toupper(c));
            return h;
          }() +
          R"("}}}})",
      "x");
  // Here only the algorithm's name is in the wrong case. The header reader then gives no payload,
  // so the file fails as if it had no integrity data.
  WriteArchive(
      bin_ + "/algorithm.vpak",
      std::string(R"({"files":{"f":{"size":1,"offset":"0","integrity":{)") +
          R"("algorithm":"sha256","blockSize":1,"blocks":[],"hash":")" +
          Sha256HexDigest("x") + R"("}}}})",
      "x");
  // A number among the block hashes sets IntegrityRecord::invalid_block_hash, which has a message
  // of its own although the hash of the whole file is right.
  WriteArchive(
      bin_ + "/blocks.vpak",
      std::string(R"({"files":{"f":{"size":1,"offset":"0","integrity":{)") +
          R"("algorithm":"SHA256","blockSize":1,"blocks":[7],"hash":")" +
          Sha256HexDigest("x") + R"("}}}})",
      "x");
  std::string table = "[";
  for (const char* name : {"tampered.vpak", "bare.vpak", "upper.vpak",
                           "algorithm.vpak", "blocks.vpak"}) {
    // The table starts as "[", so a size above 1 means a record is already there and needs a comma
    // after it.
    if (table.size() > 1)
      table += ",";
    // Taken from each archive's own header, so they all open and a failure below comes from the
    // file's data or its integrity object.
    table += TableEntry(name, HeaderDigest(bin_ + "/" + name));
  }
  const std::string exe = Seal(table + "]");

  // A null |message| marks a file that must be read without error.
  struct Case {
    std::string archive;
    std::string file;
    const char* message;
  } cases[] = {
      {"tampered.vpak", "native.node",
       nullptr},  // unpacked: nothing to check in the archive
      {"tampered.vpak", "lib/util.js", nullptr},
      {"tampered.vpak", "main.js", "Integrity check failed"},
      {"bare.vpak", "native.node", nullptr},
      {"bare.vpak", "main.js", "integrity data"},
      {"upper.vpak", "f", "Integrity check failed"},
      {"algorithm.vpak", "f", "integrity data"},
      {"blocks.vpak", "f", "block hash"},
  };
  for (const Case& c : cases) {
    // A failed check ends the process, so each file is tried in a child of its own.
    ChildResult open =
        Run(exe, {"fuse-on", "open", bin_ + "/" + c.archive, c.file});
    if (!c.message) {
      EXPECT_TRUE(open.exited && open.exit_code == 0)
          << c.archive << " " << c.file << open.err;
    } else {
      EXPECT_FALSE(open.exited && open.exit_code == 0)
          << c.archive << " " << c.file;
      EXPECT_THAT(open.err, HasSubstr(c.message)) << c.archive << " " << c.file;
    }
  }
  // Extraction checks the bytes as reading does.
  ChildResult extract =
      Run(exe, {"fuse-on", "extract", bin_ + "/tampered.vpak", "main.js"});
  EXPECT_FALSE(extract.exited && extract.exit_code == 0);
  EXPECT_THAT(extract.err, HasSubstr("Integrity check failed"));
  // and leaves no temporary file behind when it stops the process.
  EXPECT_TRUE(fs::is_empty(dir_.Child("tmp")));
  // The damage to main.js does not stop another file of the same archive from being extracted.
  ChildResult intact =
      Run(exe, {"fuse-on", "extract", bin_ + "/tampered.vpak", "lib/util.js"});
  EXPECT_TRUE(intact.exited && intact.exit_code == 0) << intact.err;
}

TEST_F(ArchiveIntegrityTest, ExtractedFilesAreDeletedAtExit) {
  // This binary runs unsealed and with its fuse as built, which is off, so it needs no table.
  ChildResult extract =
      Run(SelfPath(), {"fuse-build", "extract", bin_ + "/app.vpak", "main.js"});
  ASSERT_TRUE(extract.exited && extract.exit_code == 0) << extract.err;
  ASSERT_FALSE(extract.out.empty());
  // Drops the newline after the printed path; the check above ensures there is at least one
  // character to drop.
  const std::string path = extract.out.substr(0, extract.out.size() - 1);
  EXPECT_EQ(fs::path(path).parent_path(), dir_.Child("tmp"));
  EXPECT_THAT(path, ::testing::EndsWith(".js"));
  // The child has ended by now, so the path it printed must no longer exist.
  EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

}  // namespace
}  // namespace vornelle

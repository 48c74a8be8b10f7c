// The vpak command: packs a directory into an archive, lists or extracts one,
// and seals an executable with the header digests of its archives.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/string_number_conversions.h"
#include "tools/vpak/archive_extractor.h"
#include "tools/vpak/archive_packer.h"
#include "tools/vpak/executable_sealer.h"

namespace {

// Turns a command line into one call on the archive or sealing functions, and the outcome into an
// exit status. main takes the first argument as the command and passes the rest on. Pack parses
// its own arguments because options and paths may be mixed, while the other commands are matched
// together with their argument count. Errors go through Fail to stderr with status 1; success
// returns 0.
constexpr char kUsage[] =
    "usage:\n"
    "  vpak pack DIRECTORY ARCHIVE [--no-integrity] [--block-size=BYTES] "
    "[--unpack=PATTERN]...\n"
    "  vpak list ARCHIVE\n"
    "  vpak extract ARCHIVE DIRECTORY\n"
    "  vpak seal EXECUTABLE OUTPUT ARCHIVE...\n"
    "seal writes a copy of EXECUTABLE that carries the header digest of every "
    "ARCHIVE;\n"
    "each archive must lie under OUTPUT's directory.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "vpak: %s\n", message.c_str());
  return 1;
}

int Pack(const std::vector<std::string>& args) {
  vornelle::tools::PackOptions options;
  std::vector<std::string> paths;
  for (const std::string& arg : args) {
    if (arg == "--no-integrity") {
      options.integrity = false;
    } else if (arg.rfind("--block-size=", 0) == 0) {
      uint32_t size = 0;
      // The prefix is 13 characters long, so "--block-size=4096" leaves "4096". Zero is refused
      // like text that does not parse, and when the option is repeated the last value wins.
      if (!engine::StringToUint(arg.substr(13), &size) || size == 0)
        return Fail("bad block size: " + arg);
      options.block_size = size;
    } else if (arg.rfind("--unpack=", 0) == 0) {
      options.unpack_patterns.push_back(arg.substr(9));
    } else if (arg.rfind("--", 0) == 0) {
      // This test has to follow the known options, which also start with "--". A directory with
      // such a name can still be given as "./--name".
      return Fail("unknown option " + arg);
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2)
    return Fail(std::string("pack needs a directory and an archive\n") +
                kUsage);
  std::string error;
  if (!vornelle::tools::PackDirectory(paths[0], paths[1], options, &error))
    return Fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return Fail(kUsage);
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  std::string error;
  if (command == "pack")
    return Pack(args);
  if (command == "list" && args.size() == 1) {
    auto lines = vornelle::tools::ListArchive(args[0], &error);
    if (!lines)
      return Fail(error);
    for (const std::string& line : *lines)
      std::printf("%s\n", line.c_str());
    return 0;
  }
  if (command == "extract" && args.size() == 2) {
    if (!vornelle::tools::ExtractArchive(args[0], args[1], &error))
      return Fail(error);
    return 0;
  }
  // With fewer than three arguments, as with a wrong count for list or extract, control falls
  // through to the usage text.
  if (command == "seal" && args.size() >= 3) {
    const std::string& output = args[1];
    const size_t slash = output.rfind('/');
    // The slash is kept so that "/app" yields "/" rather than an empty string; "out/app" yields
    // "out/" and a bare "app" yields ".".
    const std::string directory =
        slash == std::string::npos ? "." : output.substr(0, slash + 1);
    auto table = vornelle::tools::BuildIntegrityTableJson(
        directory, std::vector<std::string>(args.begin() + 2, args.end()),
        &error);
    // The table comes first: if it cannot be built, the short-circuit skips the writer and `error`
    // holds the reason.
    if (!table || !vornelle::tools::WriteExecutableWithIntegrityTable(
                      args[0], output, *table, &error)) {
      return Fail(error);
    }
    return 0;
  }
  return Fail(kUsage);
}

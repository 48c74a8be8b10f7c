// vornelle_fuse: sets build fuses in a copy of a Vornelle executable, or prints
// them.
//
// clang-format off
//   vornelle_fuse --input=PATH --output=PATH INDEX=VALUE...   write a copy with these fuses
//   vornelle_fuse --input=PATH --in-place INDEX=VALUE...      change PATH itself
//   vornelle_fuse --input=PATH --print                        print the eight fuse bytes
// clang-format on
//
// VALUE is 0, 1 or a raw byte 0xNN. Exit code 0 on success, 1 when the file
// cannot be used, 2 for a bad command line.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fuse/fuse_wire_editor.h"

namespace {

int Usage(const std::string& message) {
  std::fprintf(stderr,
               "vornelle_fuse: %s\n"
               "usage: vornelle_fuse --input=PATH (--output=PATH | --in-place) "
               "INDEX=VALUE...\n"
               "       vornelle_fuse --input=PATH --print\n",
               message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input;
  std::string output;
  bool in_place = false;
  bool print = false;
  std::vector<vornelle::tools::FuseAssignment> assignments;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument.starts_with("--input=")) {
      input = argument.substr(8);
    } else if (argument.starts_with("--output=")) {
      output = argument.substr(9);
    } else if (argument == "--in-place") {
      in_place = true;
    } else if (argument == "--print") {
      print = true;
    } else if (argument.starts_with("-")) {
      return Usage("unknown option " + std::string(argument));
    } else {
      std::string error;
      auto assignment = vornelle::tools::ParseFuseAssignment(argument, &error);
      if (!assignment) {
        return Usage(error);
      }
      assignments.push_back(*assignment);
    }
  }
  if (input.empty()) {
    return Usage("--input is required");
  }

  std::string error;
  if (print) {
    if (!output.empty() || in_place || !assignments.empty()) {
      return Usage("--print takes only --input");
    }
    std::string image;
    FILE* file = std::fopen(input.c_str(), "rb");
    if (!file) {
      std::fprintf(stderr, "vornelle_fuse: cannot open %s\n", input.c_str());
      return 1;
    }
    char buffer[1 << 16];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
      image.append(buffer, read);
    }
    std::fclose(file);
    auto fuses = vornelle::tools::ReadFuses(image, &error);
    if (!fuses) {
      std::fprintf(stderr, "vornelle_fuse: %s: %s\n", input.c_str(),
                   error.c_str());
      return 1;
    }
    for (char c : *fuses) {
      if (c >= 0x20 && c < 0x7f) {
        std::printf("%c", c);
      } else {
        std::printf("\\x%02x", static_cast<unsigned char>(c));
      }
    }
    std::printf("\n");
    return 0;
  }

  if (assignments.empty()) {
    return Usage("no fuse to set");
  }
  if (output.empty()) {
    if (!in_place) {
      return Usage("--output is required (or --in-place to change the input)");
    }
    output = input;
  }
  if (!vornelle::tools::WriteFusedCopy(input, output, assignments, in_place,
                                       &error)) {
    std::fprintf(stderr, "vornelle_fuse: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

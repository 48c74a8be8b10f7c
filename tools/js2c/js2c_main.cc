// vornelle_js2c OUTPUT.cc BUNDLE.js...: embeds the given lib/ bundles into
// OUTPUT.cc (rewritten only when its contents change, so an unchanged lib/
// rebuilds nothing).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/js2c/bundle_embedder.h"

namespace {

bool ReadFile(const std::string& path, std::string* contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  contents->assign(std::istreambuf_iterator<char>(in),
                   std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cc BUNDLE.js...\n", argv[0]);
    return 2;
  }
  std::vector<vornelle::js2c::BundleSource> bundles;
  for (int i = 2; i < argc; ++i) {
    vornelle::js2c::BundleSource bundle;
    bundle.id = vornelle::js2c::BundleIdForPath(argv[i]);
    if (bundle.id.empty()) {
      std::fprintf(stderr, "js2c: %s: cannot make a bundle id from the name\n",
                   argv[i]);
      return 1;
    }
    if (!ReadFile(argv[i], &bundle.text)) {
      std::fprintf(stderr, "js2c: cannot read %s\n", argv[i]);
      return 1;
    }
    bundles.push_back(std::move(bundle));
  }
  std::string source;
  std::string error;
  if (!vornelle::js2c::WriteBundleSource(std::move(bundles), &source, &error)) {
    std::fprintf(stderr, "js2c: %s\n", error.c_str());
    return 1;
  }
  std::string existing;
  if (ReadFile(argv[1], &existing) && existing == source)
    return 0;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (!out) {
    std::fprintf(stderr, "js2c: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

// vornelle_js2c OUTPUT.cc BUNDLE.js...: embeds the given lib/ bundles into
// OUTPUT.cc (rewritten only when its contents change, so an unchanged lib/
// rebuilds nothing).
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/js2c/bundle_embedder.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cc BUNDLE.js...\n", argv[0]);
    return 2;
  }
  std::vector<vornelle::js2c::BundleSource> bundles;
  std::string error;
  if (!vornelle::js2c::ReadBundleSources({argv + 2, argv + argc}, &bundles,
                                         &error)) {
    std::fprintf(stderr, "js2c: %s\n", error.c_str());
    return 1;
  }
  std::string source;
  if (!vornelle::js2c::WriteBundleSource(std::move(bundles), &source, &error) ||
      !vornelle::js2c::WriteFileIfChanged(argv[1], source, &error)) {
    std::fprintf(stderr, "js2c: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// Tests of the bundle registry: every lib/ bundle is embedded byte for byte
// under its id, and ids outside the runtime's prefix find nothing.
#include "js2c/bundle_registry.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gtest/gtest.h"

namespace vornelle {
namespace {

std::string ReadSourceFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

TEST(BundleRegistryTest, EmbedsEveryLibBundleUnchanged) {
  const BundleRegistry& registry = BundleRegistry::Get();
  size_t files = 0;
  for (const auto& folder : std::filesystem::directory_iterator(
           std::filesystem::path(VORNELLE_SOURCE_DIR) / "lib")) {
    // The default app is an application shipped beside the executable, not
    // a bundle (js2c/CMakeLists.txt leaves it out).
    if (!folder.is_directory() || folder.path().filename() == "default_app")
      continue;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      if (file.path().extension() != ".js")
        continue;
      ++files;
      std::string id =
          std::string(kBundleIdPrefix) + file.path().stem().string();
      const EmbeddedBundle* bundle = registry.Find(id);
      ASSERT_NE(bundle, nullptr) << id;
      EXPECT_EQ(bundle->text(), ReadSourceFile(file.path())) << id;
    }
  }
  EXPECT_EQ(registry.ids().size(), files);
}

TEST(BundleRegistryTest, BundlesEveryEnvironmentStartsWith) {
  const BundleRegistry& registry = BundleRegistry::Get();
  EXPECT_NE(registry.Find(kBootstrapBundleId), nullptr);
  for (const char* kind : {"browser", "renderer", "utility", "worker"}) {
    std::string id = std::string(kBundleIdPrefix) + kind + kInitBundleSuffix;
    EXPECT_NE(registry.Find(id), nullptr) << id;
  }
}

TEST(BundleRegistryTest, OtherIdsFindNothing) {
  const BundleRegistry& registry = BundleRegistry::Get();
  for (const char* id :
       {"", "fs", "internal/bootstrap/node", "vornelle/js2c/",
        "vornelle/js2c/bootstrap ", "vornelle/js2c/nosuch", "bootstrap"}) {
    EXPECT_EQ(registry.Find(id), nullptr) << "\"" << id << "\"";
  }
  for (std::string_view id : registry.ids())
    EXPECT_TRUE(id.starts_with(kBundleIdPrefix)) << id;
}

}  // namespace
}  // namespace vornelle

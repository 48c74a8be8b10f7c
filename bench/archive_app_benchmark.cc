// Whole-process cost of an application shipped as a vpak archive against the
// same application run from its folder: a generated dependency tree of about
// 20,000 module files in 2,000 packages (node_modules nesting, package.json
// "main", index files, JSON data), whose main script loads a few hundred of
// them and quits once the app has launched. The folder is packed with the
// packer library (integrity data on, so the header is several megabytes).
// Runs are interleaved; wall time from spawn to exit and peak resident memory.
// Prints "ratio archive-app-start=" and "ratio archive-app-rss=" last
// (archive / folder).
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/process_runner.h"
#include "bench/support/ratio_reporter.h"
#include "tools/vpak/archive_packer.h"

namespace {

constexpr int kTopLevelPackages = 1600;
// Packages nested under another package's node_modules, as a tree whose
// versions conflict installs them.
constexpr int kNestedPackages = 400;
// Module files of each package besides its index and package.json.
constexpr int kFilesPerPackage = 8;
// Top-level packages the main script requires (every kRequiredStep-th); each
// pulls in its own files, the next package and, through its nested package,
// one more: about 200 packages and 1,200 module files load in all.
constexpr int kRequiredPackages = 50;
constexpr int kRequiredStep = kTopLevelPackages / kRequiredPackages;

std::string g_app_folder;
std::string g_app_archive;
std::string g_config_home;

// The smallest peak resident size (KiB) each form reached in a run.
long g_folder_peak_kib = std::numeric_limits<long>::max();
long g_archive_peak_kib = std::numeric_limits<long>::max();

const std::vector<std::string_view> kLeftOut = {
    "NODE_EXTRA_CA_CERTS=", "NODE_OPTIONS=", "XDG_CONFIG_HOME="};

void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(text.data(), text.size());
}

std::string PackageName(int index) {
  return "pkg-" + std::to_string(index);
}

// Filler text that gives each module a realistic size (a few hundred bytes).
std::string Filler(std::mt19937* random) {
  std::string text = "// ";
  const int words = 20 + static_cast<int>((*random)() % 40);
  for (int i = 0; i < words; ++i)
    text += "word" + std::to_string((*random)() % 1000) + " ";
  return text + "\n";
}

// One package in |directory|: package.json with "main", lib/index.js that
// requires its own files, its data and |dependencies| by name.
void WritePackage(const std::filesystem::path& directory,
                  const std::string& name,
                  const std::vector<std::string>& dependencies,
                  std::mt19937* random) {
  WriteFile(directory / "package.json",
            "{\"name\": \"" + name +
                "\", \"version\": \"1.0.0\", \"main\": \"lib/index.js\"}\n");
  std::string index = Filler(random) + "'use strict';\nconst parts = [];\n";
  for (int file = 0; file < kFilesPerPackage; ++file) {
    const std::string module_name = "part" + std::to_string(file);
    WriteFile(directory / "lib" / (module_name + ".js"),
              Filler(random) + "module.exports = function " + module_name +
                  "(x) { return x + " + std::to_string(file) + "; };\n");
    // Half the files load at start, as a package's own code rarely needs
    // all of it at once.
    if (file % 2 == 0)
      index += "parts.push(require('./" + module_name + "'));\n";
  }
  WriteFile(directory / "data.json",
            "{\"name\": \"" + name + "\", \"values\": [1, 2, 3]}\n");
  index += "const data = require('../data.json');\n";
  for (const std::string& dependency : dependencies)
    index += "parts.push(require('" + dependency + "'));\n";
  index += "module.exports = { name: data.name, count: parts.length };\n";
  WriteFile(directory / "lib" / "index.js", index);
}

// The application: 20,000 files or so, deterministic for a given seed.
void GenerateApplication(const std::filesystem::path& root) {
  std::mt19937 random(20261227);
  const std::filesystem::path modules = root / "node_modules";
  // Nested package i lives under top-level package i * 4 and shadows the
  // top-level package of the same name, as an npm tree with a conflicting
  // version does.
  for (int i = 0; i < kTopLevelPackages; ++i) {
    std::vector<std::string> dependencies;
    if (i % kRequiredStep == 0 && i + 1 < kTopLevelPackages)
      dependencies.push_back(PackageName(i + 1));
    if (i % 4 == 0 && i / 4 < kNestedPackages)
      dependencies.push_back(PackageName(kTopLevelPackages + i / 4));
    const std::filesystem::path directory = modules / PackageName(i);
    WritePackage(directory, PackageName(i), dependencies, &random);
    if (i % 4 == 0 && i / 4 < kNestedPackages) {
      const std::string nested = PackageName(kTopLevelPackages + i / 4);
      WritePackage(directory / "node_modules" / nested, nested,
                   {PackageName((i + 7) % kTopLevelPackages)}, &random);
    }
  }
  WriteFile(root / "package.json",
            "{\"name\": \"archive-bench-app\", \"version\": \"1.0.0\", "
            "\"main\": \"main.js\"}\n");
  std::string main = "'use strict';\nconst { app } = require('vornelle');\n";
  main += "let total = 0;\n";
  for (int i = 0; i < kRequiredPackages; ++i)
    main +=
        "total += require('" + PackageName(i * kRequiredStep) + "').count;\n";
  main += "if (total === 0) throw new Error('nothing loaded');\n";
  main += "app.launchedPromise().then(() => app.requestQuit());\n";
  WriteFile(root / "main.js", main);
}

bool RunOnce(const std::string& application, long* peak_kib) {
  return vornelle::bench::RunProcessOnce(
      {VORNELLE_EXECUTABLE_PATH, application},
      {"XDG_CONFIG_HOME=" + g_config_home}, kLeftOut, peak_kib);
}

void BM_FolderApp(benchmark::State& state) {
  for (auto _ : state) {
    if (!RunOnce(g_app_folder, &g_folder_peak_kib)) {
      state.SkipWithError("the folder app did not run and quit with 0");
      return;
    }
  }
}

void BM_ArchiveApp(benchmark::State& state) {
  for (auto _ : state) {
    if (!RunOnce(g_app_archive, &g_archive_peak_kib)) {
      state.SkipWithError("the archived app did not run and quit with 0");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  char directory[] = "/tmp/vornelle-archive-app-bench-XXXXXX";
  if (!mkdtemp(directory))
    return 1;
  g_app_folder = std::string(directory) + "/app";
  g_app_archive = std::string(directory) + "/app.vpak";
  g_config_home = std::string(directory) + "/config";
  GenerateApplication(g_app_folder);
  std::string error;
  if (!vornelle::tools::PackDirectory(g_app_folder, g_app_archive,
                                      vornelle::tools::PackOptions(), &error)) {
    std::fprintf(stderr, "packing the app failed: %s\n", error.c_str());
    return 1;
  }
  if (std::optional<std::string> header =
          vornelle::tools::ReadArchiveHeaderText(g_app_archive, &error)) {
    std::printf("archive header: %zu bytes\n", header->size());
  }

  benchmark::RegisterBenchmark("BM_FolderApp", BM_FolderApp)
      ->UseRealTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ArchiveApp", BM_ArchiveApp)
      ->UseRealTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  vornelle::bench::AddTimeRatio("archive-app-start",
                                "BM_ArchiveApp/iterations:3/real_time",
                                "BM_FolderApp/iterations:3/real_time");

  int result =
      vornelle::bench::RunInterleavedBenchmarksAndPrintRatios(argc, argv);
  if (g_folder_peak_kib != std::numeric_limits<long>::max() &&
      g_archive_peak_kib != std::numeric_limits<long>::max() &&
      g_folder_peak_kib > 0) {
    std::printf("ratio archive-app-rss=%.3f\n",
                static_cast<double>(g_archive_peak_kib) /
                    static_cast<double>(g_folder_peak_kib));
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return result;
}

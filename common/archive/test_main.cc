// Main of the archive unit tests. Started as "--archive-child FUSE COMMAND
// ARGS..." (by the integrity tests, usually as a sealed copy of this binary
// placed beside test archives) it runs one archive operation and reports on
// standard output instead of running tests. Node is initialised only by the
// tests (and the child command) that use it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/archive/archive.h"
#include "common/archive/archive_cache.h"
#include "common/archive/archive_module.h"
#include "common/archive/integrity_fuse.h"
#include "common/builtin_modules.h"
#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

namespace {

// Script children reach the archive module as the runtime's library does.
constexpr vornelle::BuiltinModuleEntry kArchiveModule[] = {
    {vornelle::kArchiveModuleName, &vornelle::ArchiveModuleInitialize}};

// FUSE: "fuse-on" forces the integrity fuse on, "fuse-build" leaves the
// binary's own fuse. COMMAND:
//   open ARCHIVE [INNER...]  prints "validated=0|1", then per inner file
//                            "INNER size=N integrity=0|1 read=0|1"; exit 3 when
//                            it fails
//   relative ARCHIVE         prints "relative=PATH" or "relative=none"
//   extract ARCHIVE INNER    prints the extracted file's path and exits
//   normally
//   script ARCHIVE SOURCE    runs SOURCE in a Node environment with the
//                            archive module and `archivePath` set, and prints
//                            its result as a string, or "threw: " and the
//                            exception
int RunScriptChild(const std::string& archive_path, const char* source) {
  vornelle::test::InitializeNodeForTesting();
  {
    vornelle::test::NodeTestEnvironment environment;
    vornelle::AddBuiltinModules(environment.env(), kArchiveModule);
    v8::Isolate* isolate = environment.isolate();
    environment.SetGlobal("archivePath",
                          v8::String::NewFromUtf8(isolate, archive_path.c_str())
                              .ToLocalChecked());
    std::string exception;
    v8::Local<v8::Value> result;
    if (environment.RunScript(source, &exception).ToLocal(&result)) {
      v8::String::Utf8Value text(isolate, result);
      std::printf("%s\n", *text ? *text : "");
    } else {
      std::printf("threw: %s\n", exception.c_str());
    }
    std::fflush(stdout);
  }
  vornelle::test::ShutdownNodeForTesting();
  return 0;
}

int RunArchiveChild(int argc, char** argv) {
  if (argc < 5)
    return 2;
  if (std::strcmp(argv[2], "fuse-on") == 0)
    vornelle::SetArchiveIntegrityFuseForTesting(true);
  const std::string command = argv[3];
  const std::string archive_path = argv[4];
  if (command == "script")
    return argc == 6 ? RunScriptChild(archive_path, argv[5]) : 2;
  if (command == "relative") {
    vornelle::Archive archive{engine::NativePath(archive_path)};
    std::optional<engine::NativePath> relative =
        archive.RelativeToExecutableDir();
    std::printf("relative=%s\n", relative ? relative->value().c_str() : "none");
    return 0;
  }
  std::shared_ptr<vornelle::Archive> archive =
      vornelle::GetOrCreateArchive(engine::NativePath(archive_path));
  if (!archive) {
    std::printf("open failed\n");
    return 3;
  }
  if (command == "open") {
    std::printf("validated=%d\n", archive->header_validated() ? 1 : 0);
    std::fflush(stdout);
    for (int i = 5; i < argc; ++i) {
      vornelle::ArchiveFileInfo info;
      const bool found = archive->GetFileInfo(argv[i], &info);
      std::string bytes;
      const bool read = found && archive->ReadFile(info, &bytes);
      std::printf("%s size=%u integrity=%d read=%d\n", argv[i], info.size,
                  info.integrity ? 1 : 0, read ? 1 : 0);
      std::fflush(stdout);
    }
    return 0;
  }
  if (command == "extract" && argc == 6) {
    engine::NativePath path;
    if (!archive->CopyFileOut(argv[5], &path))
      return 4;
    std::printf("%s\n", path.value().c_str());
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--archive-child") == 0)
    return RunArchiveChild(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  vornelle::test::ShutdownNodeForTesting();
  return result;
}

// vpak archives: opening (header parse and index) against V8's JSON.parse of
// the same header text, and reading 10,000 small entries against reading the
// same bytes from a directory of 10,000 files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <uv.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "common/archive/archive.h"
#include "engine/base/check.h"
#include "node.h"
#include "tools/vpak/archive_packer.h"
#include "v8.h"

namespace {

// Builds a directory of random files and an archive packed from it, then times two pairs of jobs
// over them. The first pair opens the archive and has V8 parse the archive's header text; the
// second reads all entries from the archive and the same names from the directory. Both globals
// are built in main before the benchmarks run, since the benchmark functions reach the data and
// the isolate through them. Each pair reports the same number of bytes per iteration, so
// throughput can be compared as well as time.
constexpr int kEntries = 10000;
constexpr size_t kEntrySize = 4096;

// A directory of kEntries files of 4 KiB and the archive packed from it (with
// integrity data and block hashes), made once for the run and removed at its
// end.
struct Fixture {
  Fixture() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vornelle-vpak-bench-XXXXXX")
            .string();
    // mkdtemp fills in the X's inside the buffer it is given, so the pattern has to be a writable
    // string; root keeps a copy of the result.
    root = mkdtemp(pattern.data());
    source = root + "/files";
    std::filesystem::create_directories(source);
    // The fixed seed gives every run the same file contents and the same shuffle with a given
    // standard library.
    std::mt19937 random(1234);
    std::string bytes(kEntrySize, '\0');
    for (int i = 0; i < kEntries; ++i) {
      for (char& c : bytes)
        c = static_cast<char>(random());
      // The name serves both as the entry's key in the archive and as the file's name below
      // source, so both read benchmarks can walk one list.
      names.push_back("entry" + std::to_string(i) + ".js");
      // The stream is a temporary that closes at the end of the statement, so each file is fully
      // written before the directory is packed.
      std::ofstream(source + "/" + names.back(), std::ios::binary)
          .write(bytes.data(), bytes.size());
    }
    // Both read benchmarks follow this order, so neither gains from reading the entries in the
    // order they were made.
    std::shuffle(names.begin(), names.end(), random);
    archive = root + "/bench.vpak";
    std::string error;
    vornelle::tools::PackOptions options;
    options.block_size = 1024;  // four block hashes per entry
    CHECK(vornelle::tools::PackDirectory(source, archive, options, &error))
        << error;
    std::optional<std::string> text =
        vornelle::tools::ReadArchiveHeaderText(archive, &error);
    CHECK(text) << error;
    header_text = std::move(*text);
  }
  ~Fixture() {
    // The overload with an error code reports a failed removal there instead of throwing out of a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  std::string root;
  std::string source;
  std::string archive;
  std::string header_text;
  std::vector<std::string> names;  // shuffled
};

Fixture* g_fixture = nullptr;

// A bare isolate and context for the JSON.parse reference; no Node environment
// is needed.
struct V8Reference {
  V8Reference() {
    initialization = node::InitializeOncePerProcess(
        {"vpak_benchmark"},
        {node::ProcessInitializationFlags::kNoStdioInitialization,
         node::ProcessInitializationFlags::kNoDefaultSignalHandling,
         node::ProcessInitializationFlags::kDisableNodeOptionsEnv,
         node::ProcessInitializationFlags::kNoAdjustResourceLimits,
         node::ProcessInitializationFlags::kNoPrintHelpOrVersionOutput});
    CHECK(!initialization->early_return());
    allocator = node::ArrayBufferAllocator::Create();
    isolate = node::NewIsolate(allocator.get(), uv_default_loop(),
                               initialization->platform());
    CHECK(isolate);
  }
  ~V8Reference() {
    // The isolate leaves the platform before it is disposed of, and the per-process teardown comes
    // last. The members are destroyed only after this body, so the allocator and the platform
    // outlive the isolate that uses them.
    initialization->platform()->UnregisterIsolate(isolate);
    isolate->Dispose();
    node::TearDownOncePerProcess();
  }

  std::unique_ptr<node::InitializationResult> initialization;
  std::unique_ptr<node::ArrayBufferAllocator> allocator;
  v8::Isolate* isolate = nullptr;
};

V8Reference* g_v8 = nullptr;

void BM_VpakOpen(benchmark::State& state) {
  for (auto _ : state) {
    // A new Archive in each iteration makes the header be read and indexed again each time.
    vornelle::Archive archive(engine::NativePath(g_fixture->archive));
    if (!archive.Init()) {
      // SkipWithError only marks the run as failed; the loop has to be left explicitly.
      state.SkipWithError("the archive does not open");
      break;
    }
    benchmark::DoNotOptimize(archive.header_size());
  }
  state.SetBytesProcessed(state.iterations() * g_fixture->header_text.size());
}

void BM_JsonParseHeader(benchmark::State& state) {
  v8::Isolate* isolate = g_v8->isolate;
  v8::Locker locker(isolate);
  v8::Isolate::Scope isolate_scope(isolate);
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = v8::Context::New(isolate);
  v8::Context::Scope context_scope(context);
  // The V8 string is made before the timed loop, so the conversion from UTF-8 is not part of the
  // parse time.
  v8::Local<v8::String> text =
      v8::String::NewFromUtf8(isolate, g_fixture->header_text.data(),
                              v8::NewStringType::kNormal,
                              static_cast<int>(g_fixture->header_text.size()))
          .ToLocalChecked();
  for (auto _ : state) {
    // Frees the handles of each iteration; without it they would pile up in the outer scope for
    // the whole run.
    v8::HandleScope iteration_scope(isolate);
    v8::Local<v8::Value> value;
    if (!v8::JSON::Parse(context, text).ToLocal(&value)) {
      state.SkipWithError("JSON.parse threw");
      break;
    }
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * g_fixture->header_text.size());
}

void BM_VpakRead(benchmark::State& state) {
  // Opened once outside the loop, so the time covers only lookups and reads.
  vornelle::Archive archive(engine::NativePath(g_fixture->archive));
  CHECK(archive.Init());
  std::string bytes;
  for (auto _ : state) {
    for (const std::string& name : g_fixture->names) {
      vornelle::ArchiveFileInfo info;
      if (!archive.GetFileInfo(name, &info) ||
          !archive.ReadFile(info, &bytes)) {
        state.SkipWithError("an entry cannot be read");
        return;
      }
      benchmark::DoNotOptimize(bytes.data());
    }
  }
  // One iteration reads the whole set: 10,000 entries of 4,096 bytes, 40,960,000 bytes.
  state.SetBytesProcessed(state.iterations() * kEntries * kEntrySize);
}

void BM_DirectoryRead(benchmark::State& state) {
  // The buffer has its full size from the start because read() fills existing bytes and does not
  // grow the string. A read that returns fewer than 4,096 bytes counts as a failure.
  std::string bytes(kEntrySize, '\0');
  for (auto _ : state) {
    for (const std::string& name : g_fixture->names) {
      const std::string path = g_fixture->source + "/" + name;
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || read(fd, bytes.data(), bytes.size()) !=
                        static_cast<ssize_t>(kEntrySize)) {
        state.SkipWithError("a file cannot be read");
        return;
      }
      close(fd);
      benchmark::DoNotOptimize(bytes.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * kEntries * kEntrySize);
}

}  // namespace

int main(int argc, char** argv) {
  g_fixture = new Fixture();
  g_v8 = new V8Reference();
  benchmark::RegisterBenchmark("vpak/open", BM_VpakOpen)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("vpak/json_parse", BM_JsonParseHeader)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("vpak/read", BM_VpakRead)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("vpak/directory_read", BM_DirectoryRead)
      ->Unit(benchmark::kMillisecond);
  // The ratios find their benchmarks by name, so these strings must match the registered ones
  // exactly.
  vornelle::bench::AddTimeRatio("vpak-open", "vpak/open", "vpak/json_parse");
  vornelle::bench::AddTimeRatio("vpak-read-vs-dir", "vpak/read",
                                "vpak/directory_read");
  const int result = vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
  delete g_v8;
  delete g_fixture;
  return result;
}

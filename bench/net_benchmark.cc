// The net module's cost from script, against a loopback server of this
// process: 1000 sequential GETs of a 1 KiB body through net.fetch() against
// the same through Node's http module with a keep-alive agent, both from a
// script in the vornelle main process; and one 256 MiB body streamed through
// net.fetch() and counted, against a libcurl easy transfer of the same body
// made here. The script reports the time of its loop alone (process start
// and shutdown are left out). Prints "ratio net-small=" and "ratio
// net-large=" (ours / reference) last.
#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/process_runner.h"
#include "bench/support/ratio_reporter.h"
#include "engine/net/test/loopback_server.h"

namespace {

// Compares HTTP transfers made by a script in the vornelle app with two references, all served by
// one loopback server in this process. main() writes a small app to a temporary directory, starts
// the server and registers four benchmarks. Three of them launch the app with a mode in its
// environment and read back the seconds it wrote to a result file. The fourth runs libcurl here
// and takes its own time. Both ways end in SetIterationTime(), and a failed transfer skips the
// benchmark instead of giving a time.
constexpr size_t kSmallBodySize = 1024;
constexpr size_t kLargeBodySize = 256u * 1024 * 1024;
constexpr int kSmallRequests = 1000;

std::string g_app_folder;
std::string g_config_home;
std::string g_result_file;
std::string g_base_url;

// Names of inherited variables to drop, each with its '=' so that a longer name does not match.
// XDG_CONFIG_HOME is set anew in RunAppMode().
const std::vector<std::string_view> kLeftOut = {
    "NODE_EXTRA_CA_CERTS=", "NODE_OPTIONS=", "XDG_CONFIG_HOME="};

// The app runs |mode| and writes the seconds its loop took to the result
// file; a negative number when it failed.
double RunAppMode(const std::string& mode) {
  // Removes the previous run's number, which would otherwise be read as this run's if the app
  // ended without writing one.
  std::filesystem::remove(g_result_file);
  if (!vornelle::bench::RunProcessOnce(
          {VORNELLE_EXECUTABLE_PATH, g_app_folder},
          {"XDG_CONFIG_HOME=" + g_config_home, "NET_BENCH_MODE=" + mode,
           "NET_BENCH_BASE=" + g_base_url, "NET_BENCH_OUT=" + g_result_file},
          kLeftOut)) {
    return -1;
  }
  // If the file is missing or empty the extraction leaves this value alone, so -1 also covers an
  // app that exited without a result. The script itself writes -1 when its loop throws.
  double seconds = -1;
  std::ifstream(g_result_file) >> seconds;
  return seconds;
}

void RunModeBenchmark(benchmark::State& state, const char* mode) {
  for (auto _ : state) {
    // Each iteration is a whole app process, but only the seconds measured by the script are
    // counted.
    double seconds = RunAppMode(mode);
    if (seconds < 0) {
      state.SkipWithError("the app did not run its loop");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_NetSmallOurs(benchmark::State& state) {
  RunModeBenchmark(state, "small-net");
}
void BM_NetSmallNodeHttp(benchmark::State& state) {
  RunModeBenchmark(state, "small-node");
}
void BM_NetLargeOurs(benchmark::State& state) {
  RunModeBenchmark(state, "large-net");
}

// libcurl's write callback. It must return the number of bytes it was given, since any other value
// makes the transfer fail. The data is counted and dropped.
size_t CountBytes(char*, size_t size, size_t count, void* total) {
  *static_cast<size_t*>(total) += size * count;
  return size * count;
}

void BM_NetLargeCurl(benchmark::State& state) {
  std::string url = g_base_url + "/large";
  for (auto _ : state) {
    // The time includes creating and freeing the handle. A new handle per iteration also means a
    // new connection each time.
    auto start = std::chrono::steady_clock::now();
    CURL* easy = curl_easy_init();
    size_t total = 0;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CountBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &total);
    CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // An HTTP error status still gives CURLE_OK with these options, so the byte count is what
    // proves that the full body arrived.
    if (code != CURLE_OK || total != kLargeBodySize) {
      state.SkipWithError("the libcurl transfer failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
}

// The app's main script. It picks a loop by NET_BENCH_MODE and times only that loop. The result is
// written synchronously before the quit request, so it is on file when RunAppMode() looks for it.
// The body sizes 1024 and 256 * 1024 * 1024 repeat kSmallBodySize and kLargeBodySize and must
// change with them, or the length checks throw.
constexpr char kAppScript[] = R"JS(
const { app, net } = require('vornelle');
const fs = require('fs');
const http = require('http');
const base = process.env.NET_BENCH_BASE;
const mode = process.env.NET_BENCH_MODE;

async function smallNet() {
  for (let i = 0; i < 1000; ++i) {
    const body = await (await net.fetch(base + '/small')).arrayBuffer();
    if (body.byteLength !== 1024) throw new Error('short body');
  }
}

function getWithAgent(agent) {
  return new Promise((resolve, reject) => {
    http.get(base + '/small', { agent }, (response) => {
      let length = 0;
      response.on('data', (chunk) => { length += chunk.length; });
      response.on('end', () => length === 1024 ? resolve() : reject(new Error('short body')));
    }).on('error', reject);
  });
}

async function smallNode() {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  for (let i = 0; i < 1000; ++i) await getWithAgent(agent);
  agent.destroy();
}

async function largeNet() {
  const reader = (await net.fetch(base + '/large')).body.getReader();
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
  }
  if (total !== 256 * 1024 * 1024) throw new Error('short body');
}

const modes = { 'small-net': smallNet, 'small-node': smallNode, 'large-net': largeNet };
(async () => {
  const start = process.hrtime.bigint();
  let seconds = -1;
  try {
    await modes[mode]();
    seconds = Number(process.hrtime.bigint() - start) / 1e9;
  } catch (error) {
    console.error(error);
  }
  fs.writeFileSync(process.env.NET_BENCH_OUT, String(seconds));
  app.requestQuit();
})();
)JS";

}  // namespace

int main(int argc, char** argv) {
  char directory[] = "/tmp/vornelle-net-bench-XXXXXX";
  if (!mkdtemp(directory))
    return 1;
  g_app_folder = std::string(directory) + "/app";
  g_config_home = std::string(directory) + "/config";
  g_result_file = std::string(directory) + "/result";
  std::filesystem::create_directories(g_app_folder);
  std::ofstream(g_app_folder + "/package.json")
      << R"({"name": "net-bench", "version": "1.0.0", "main": "main.js"})";
  std::ofstream(g_app_folder + "/main.js") << kAppScript;

  // Done before the server starts, because libcurl's global setup should not run while other
  // threads may be using it.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  engine::test::LoopbackServer server;
  engine::test::LoopbackRoute small;
  small.body = std::string(kSmallBodySize, 's');
  server.AddRoute("/small", small);
  engine::test::LoopbackRoute large;
  large.body = std::string(kLargeBodySize, 'L');
  // Moved because the body is 268,435,456 bytes and a copy would double that.
  server.AddRoute("/large", std::move(large));
  if (!server.Start())
    return 1;
  // The port is read after Start() has succeeded, and the URL must be ready before any benchmark
  // runs, since both the app's environment and the libcurl transfer use it.
  g_base_url = "http://127.0.0.1:" + std::to_string(server.port());

  for (auto [name, function] :
       {std::pair{"BM_NetSmallOurs", &BM_NetSmallOurs},
        std::pair{"BM_NetSmallNodeHttp", &BM_NetSmallNodeHttp},
        std::pair{"BM_NetLargeOurs", &BM_NetLargeOurs},
        std::pair{"BM_NetLargeCurl", &BM_NetLargeCurl}}) {
    // Fixes one iteration per run, so the library does not repeat these long transfers to reach a
    // minimum time. The setting also becomes part of the name, hence "/iterations:1/manual_time"
    // in the ratios below.
    benchmark::RegisterBenchmark(name, function)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  vornelle::bench::AddTimeRatio("net-small",
                                "BM_NetSmallOurs/iterations:1/manual_time",
                                "BM_NetSmallNodeHttp/iterations:1/manual_time");
  vornelle::bench::AddTimeRatio("net-large",
                                "BM_NetLargeOurs/iterations:1/manual_time",
                                "BM_NetLargeCurl/iterations:1/manual_time");

  int result =
      vornelle::bench::RunInterleavedBenchmarksAndPrintRatios(argc, argv);
  // The server stays up until all runs are over, as every benchmark fetches from it.
  server.Stop();
  curl_global_cleanup();
  // With an error code the removal reports failure without throwing, so leftover files cannot
  // change the exit code.
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return result;
}

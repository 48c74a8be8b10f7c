// The application road in real processes, three figures from one run:
//
// - window-start: a minimal window application (a main script opening a
//   BrowsingWindow on a page whose sandboxed preload makes one
//   messages.request, answered by messages.answer, after which the window
//   closes and the application quits), wall time from spawn to exit, against
//   `node -e 0`; runs interleaved, the median of each.
// - page-request-rtt: one of 10,000 sequential messages.request round trips
//   between the page's preload and the main script with small values, against
//   one round trip of a 64-byte message over a socketpair between two
//   processes; the median of several rounds each.
// - renderer-rss: the resident size of the sandboxed renderer showing the
//   minimal page, once its request is answered, against bare node's resident
//   size once its script has run; the median of several processes each.
//
// Prints "ratio window-start=", "ratio page-request-rtt=" and
// "ratio renderer-rss=" last, as plain text.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/process_runner.h"

namespace {

constexpr int kStartRuns = 7;
constexpr int kMeasureRuns = 3;
constexpr int kRoundTrips = 10000;
constexpr int kRoundsPerRun = 5;
constexpr int kSocketRounds = 5;
constexpr int kNodeRssRuns = 5;

// Variables that make Node do work at start-up beyond starting, and the ones
// that change how the executable runs: left out for every child.
const std::vector<std::string_view> kLeftOut = {
    "NODE_EXTRA_CA_CERTS=", "NODE_OPTIONS=", "VORNELLE_RUN_AS_NODE="};

// The minimal window application. With "measure" as its last argument the
// page, once answered, also times its round trips and the main script reads
// the renderer's resident size; without it the application only takes the
// road once and quits.
constexpr char kMainScript[] = R"js('use strict';
const { app, BrowsingWindow, messages } = require('vornelle');
const fs = require('fs');
const path = require('path');
const measuring = process.argv[process.argv.length - 1] === 'measure';
process.exitCode = 1;

let window;
app.launchedPromise.then(() => {
  window = new BrowsingWindow({
    width: 640, height: 480,
    page: { preload: path.join(__dirname, 'preload.js') },
  });
  window.contents.loadUrl(`file://${path.join(__dirname, 'index.html')}`);
});

messages.answer('greeting', (event, name) => `hello, ${name}`);
messages.answer('ping', (event, value) => value + 1);

function residentKib(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'latin1');
  return Number(/^VmRSS:\s+(\d+)/m.exec(status)[1]);
}

messages.on('answered', (event, answer) => {
  if (answer !== 'hello, road')
    throw new Error(`the page got ${answer}`);
  if (!measuring) {
    process.exitCode = 0;
    window.close();
    return;
  }
  process.stdout.write(`renderer-rss-kib=${residentKib(window.contents.getOsProcessId())}\n`);
  window.contents.post('time-round-trips');
});
messages.on('round-trips', (event, times) => {
  for (const ms of times)
    process.stdout.write(`round-trips-ms=${ms}\n`);
  process.exitCode = 0;
  window.close();
});
app.on('all-windows-closed', () => app.requestQuit());
)js";

constexpr char kPreload[] = R"js('use strict';
const { messages } = require('vornelle');
messages.request('greeting', 'road').then((answer) => messages.post('answered', answer));
messages.on('time-round-trips', async (event) => {
  const count = ROUND_TRIPS;
  const times = [];
  for (let round = 0; round < ROUNDS; ++round) {
    let value = 0;
    const start = performance.now();
    for (let i = 0; i < count; ++i)
      value = await messages.request('ping', value);
    times.push(performance.now() - start);
    if (value !== count)
      throw new Error(`the round trips ended at ${value}`);
  }
  messages.post('round-trips', times);
});
)js";

constexpr char kPage[] =
    "<!DOCTYPE html>\n<title>Minimal</title>\n<p>A minimal window.</p>\n";

// Bare node once its script has run: its own resident size.
constexpr char kNodeRssScript[] =
    "setImmediate(() => process.stdout.write('node-rss-kib=' + "
    "/^VmRSS:\\s+(\\d+)/m.exec(require('fs').readFileSync('/proc/self/status', "
    "'latin1'))[1] + '\\n'))";

std::string g_root;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string Replaced(std::string text,
                     std::string_view what,
                     const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

// Wall milliseconds of one run of `arguments`; negative when it failed.
double TimedRun(const std::vector<std::string>& arguments,
                const std::vector<std::string>& extra) {
  auto start = std::chrono::steady_clock::now();
  if (!vornelle::bench::RunProcessOnce(arguments, extra, kLeftOut))
    return -1;
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now() - start)
      .count();
}

// Runs `command` through the shell and collects the numbers of its lines
// "`key`=NUMBER", per key; false when it did not exit with 0.
bool CollectFigures(const std::string& command,
                    const std::vector<std::string>& keys,
                    std::vector<std::vector<double>>* figures) {
  FILE* output = popen(command.c_str(), "r");
  if (!output)
    return false;
  char line[512];
  while (std::fgets(line, sizeof line, output)) {
    std::string_view text = line;
    for (size_t k = 0; k < keys.size(); ++k) {
      if (text.starts_with(keys[k] + "="))
        (*figures)[k].push_back(std::atof(line + keys[k].size() + 1));
    }
  }
  return pclose(output) == 0;
}

std::string ApplicationEnvironment() {
  return "env -u NODE_OPTIONS -u NODE_EXTRA_CA_CERTS -u VORNELLE_RUN_AS_NODE "
         "XDG_CONFIG_HOME=" +
         g_root + "/config ";
}

// Milliseconds of `kRoundTrips` round trips of a 64-byte message between two
// processes over a socketpair; negative when the pair failed.
double SocketpairRoundTrips() {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0)
    return -1;
  pid_t child = fork();
  if (child < 0)
    return -1;
  char message[64] = {};
  auto exchange = [&message](int socket, bool first) {
    size_t done = 0;
    if (first) {
      if (write(socket, message, sizeof message) != sizeof message)
        return false;
    }
    while (done < sizeof message) {
      ssize_t read_now = read(socket, message + done, sizeof message - done);
      if (read_now <= 0)
        return false;
      done += read_now;
    }
    if (!first)
      return write(socket, message, sizeof message) == sizeof message;
    return true;
  };
  if (child == 0) {
    close(sockets[0]);
    for (int i = 0; i < kRoundTrips; ++i) {
      if (!exchange(sockets[1], false))
        _exit(1);
    }
    _exit(0);
  }
  close(sockets[1]);
  auto start = std::chrono::steady_clock::now();
  bool ok = true;
  for (int i = 0; i < kRoundTrips && ok; ++i) {
    message[0] = static_cast<char>(i);
    ok = exchange(sockets[0], true);
  }
  double ms = std::chrono::duration<double, std::milli>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  close(sockets[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return ms;
}

int Run() {
  std::filesystem::create_directories(g_root + "/config");
  std::ofstream(g_root + "/main.js") << kMainScript;
  std::ofstream(g_root + "/preload.js") << Replaced(
      Replaced(kPreload, "ROUND_TRIPS", std::to_string(kRoundTrips)), "ROUNDS",
      std::to_string(kRoundsPerRun));
  std::ofstream(g_root + "/index.html") << kPage;
  std::ofstream(g_root + "/package.json")
      << R"({ "name": "minimal-window", "version": "1.0.0", "main": "main.js" })";

  const std::vector<std::string> app_environment = {
      "XDG_CONFIG_HOME=" + g_root + "/config"};
  const std::string main_script = g_root + "/main.js";
  // One run of each, not counted: the files are in the page cache.
  if (TimedRun({VORNELLE_EXECUTABLE_PATH, main_script}, app_environment) < 0 ||
      TimedRun({"/usr/bin/node", "-e", "0"}, {}) < 0) {
    std::fprintf(stderr, "the minimal window application or node failed\n");
    return 1;
  }
  std::vector<double> window_ms;
  std::vector<double> node_ms;
  for (int run = 0; run < kStartRuns; ++run) {
    double window =
        TimedRun({VORNELLE_EXECUTABLE_PATH, main_script}, app_environment);
    double node = TimedRun({"/usr/bin/node", "-e", "0"}, {});
    if (window < 0 || node < 0) {
      std::fprintf(stderr, "the minimal window application or node failed\n");
      return 1;
    }
    window_ms.push_back(window);
    node_ms.push_back(node);
  }

  std::vector<std::vector<double>> measured(2);
  for (int run = 0; run < kMeasureRuns; ++run) {
    if (!CollectFigures(ApplicationEnvironment() + VORNELLE_EXECUTABLE_PATH +
                            " " + main_script + " measure",
                        {"renderer-rss-kib", "round-trips-ms"}, &measured)) {
      std::fprintf(stderr,
                   "the measuring application did not run to its end\n");
      return 1;
    }
  }
  std::vector<std::vector<double>> node_rss(1);
  std::ofstream(g_root + "/node-rss.js") << kNodeRssScript;
  const std::string node_command =
      "env -u NODE_OPTIONS -u NODE_EXTRA_CA_CERTS /usr/bin/node " + g_root +
      "/node-rss.js";
  for (int run = 0; run < kNodeRssRuns; ++run) {
    if (!CollectFigures(node_command, {"node-rss-kib"}, &node_rss)) {
      std::fprintf(stderr, "node did not report its resident size\n");
      return 1;
    }
  }
  std::vector<double> socket_ms;
  for (int round = 0; round < kSocketRounds; ++round) {
    double ms = SocketpairRoundTrips();
    if (ms < 0) {
      std::fprintf(stderr, "the socketpair round trips failed\n");
      return 1;
    }
    socket_ms.push_back(ms);
  }
  if (measured[0].size() != kMeasureRuns ||
      measured[1].size() != kMeasureRuns * kRoundsPerRun ||
      node_rss[0].size() != kNodeRssRuns) {
    std::fprintf(stderr, "a run did not report all its figures\n");
    return 1;
  }

  const double window = Median(window_ms);
  const double node = Median(node_ms);
  const double page_rtt_us = Median(measured[1]) * 1000 / kRoundTrips;
  const double socket_rtt_us = Median(socket_ms) * 1000 / kRoundTrips;
  const double renderer_kib = Median(measured[0]);
  const double node_kib = Median(node_rss[0]);
  std::printf("minimal window application %.1f ms, node -e 0 %.1f ms\n", window,
              node);
  std::printf("page request round trip %.2f us, socketpair 64-byte %.2f us\n",
              page_rtt_us, socket_rtt_us);
  std::printf("sandboxed renderer %.0f KiB resident, bare node %.0f KiB\n",
              renderer_kib, node_kib);
  std::printf("ratio window-start=%.3f\n", window / node);
  std::printf("ratio page-request-rtt=%.3f\n", page_rtt_us / socket_rtt_us);
  std::printf("ratio renderer-rss=%.3f\n", renderer_kib / node_kib);
  return 0;
}

}  // namespace

int main() {
  char directory[] = "/tmp/vornelle-road-bench-XXXXXX";
  if (!mkdtemp(directory))
    return 1;
  g_root = directory;
  int result = Run();
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
  return result;
}

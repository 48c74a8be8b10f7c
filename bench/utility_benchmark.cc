// Utility processes against Node's child processes, each measured from inside
// its own main script (so that neither main process's start counts): the
// time from the fork call to the first message from the child's script
// (the median of five forks), then 10,000 small message round trips over the
// parent port, against the same over Node's child_process IPC channel with
// /usr/bin/node. Prints "ratio utility-start=" and "ratio parent-port-rtt="
// last (ours / Node), as plain text.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kRoundTrips = 10000;

// What both main scripts share: five forks timed to their first message,
// then the round trips on the last child. `fork`, `send` and `exit` are the
// three lines that differ.
std::string MainScript(const std::string& prologue,
                       const std::string& fork,
                       const std::string& send,
                       const std::string& end) {
  return prologue + R"js(
const path = require('path');
const { once } = require('events');
async function run() {
  const script = path.join(__dirname, 'child.js');
  const starts = [];
  let child;
  for (let i = 0; i < 5; ++i) {
    if (child) {
      const exited = once(child, 'exit');
      child.kill();
      await exited;
    }
    const t0 = process.hrtime.bigint();
    child = )js" +
         fork + R"js(;
    await once(child, 'message');
    starts.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  starts.sort((a, b) => a - b);
  const t0 = process.hrtime.bigint();
  await new Promise((resolve) => {
    let count = 0;
    child.on('message', () => {
      if (++count === )js" +
         std::to_string(kRoundTrips) + R"js()
        resolve();
      else
        )js" +
         send + R"js(;
    });
    const n = 0;
    )js" +
         send + R"js(;
  });
  const rtt = Number(process.hrtime.bigint() - t0) / 1e6;
  process.stdout.write(`start=${starts[2]} rtt=${rtt}\n`);
  const exited = once(child, 'exit');
  child.kill();
  await exited;
}
)js" + end;
}

// Runs `command`; the start and round-trip times it printed, or false.
bool Measure(const std::string& command, double* start_ms, double* rtt_ms) {
  FILE* output = popen(command.c_str(), "r");
  if (!output)
    return false;
  char line[256];
  bool found = false;
  while (std::fgets(line, sizeof line, output)) {
    if (std::sscanf(line, "start=%lf rtt=%lf", start_ms, rtt_ms) == 2)
      found = true;
  }
  return pclose(output) == 0 && found;
}

}  // namespace

int main() {
  char directory[] = "/tmp/vornelle-utility-bench-XXXXXX";
  if (!mkdtemp(directory))
    return 1;
  const std::string root = directory;
  std::filesystem::create_directories(root + "/ours");
  std::filesystem::create_directories(root + "/node");
  std::filesystem::create_directories(root + "/config");
  std::ofstream(root + "/ours/child.js")
      << "const { parentPort } = require('vornelle');\n"
         "parentPort.on('message', ({ data }) => parentPort.postMessage(data));"
         "\nparentPort.postMessage('ready');\n";
  std::ofstream(root + "/ours/main.js") << MainScript(
      "const { app, createUtilityProcess } = require('vornelle');\n",
      "createUtilityProcess({ scriptPath: script })", "child.postMessage(n)",
      "app.launchedPromise().then(run).then(() => app.lifecycleOperation(0),\n"
      "    (error) => { console.error(error); app.lifecycleOperation(1); "
      "});\n");
  std::ofstream(root + "/node/child.js")
      << "process.on('message', (data) => process.send(data));\n"
         "process.send('ready');\n";
  std::ofstream(root + "/node/main.js") << MainScript(
      "const { fork } = require('child_process');\n", "fork(script)",
      "child.send(n)",
      "run().catch((error) => { console.error(error); process.exit(1); });\n");

  const std::string environment =
      "env -u NODE_OPTIONS -u VORNELLE_RUN_AS_NODE XDG_CONFIG_HOME=" + root +
      "/config ";
  double ours_start = 0, ours_rtt = 0, node_start = 0, node_rtt = 0;
  bool ok = Measure(environment + VORNELLE_EXECUTABLE_PATH + " " + root +
                        "/ours/main.js",
                    &ours_start, &ours_rtt) &&
            Measure(environment + "/usr/bin/node " + root + "/node/main.js",
                    &node_start, &node_rtt);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  if (!ok || node_start <= 0 || node_rtt <= 0) {
    std::fprintf(stderr, "a benchmark script did not run to its end\n");
    return 1;
  }
  std::printf("utility start %.2f ms, node fork %.2f ms\n", ours_start,
              node_start);
  std::printf("parent port %d round trips %.1f ms, node IPC %.1f ms\n",
              kRoundTrips, ours_rtt, node_rtt);
  std::printf("ratio utility-start=%.3f\n", ours_start / node_start);
  std::printf("ratio parent-port-rtt=%.3f\n", ours_rtt / node_rtt);
  return 0;
}

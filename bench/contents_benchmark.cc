// Native emission of a page's events against script emission: a web contents
// in a real main process emits a two-argument event 100,000 times from
// native code to one script listener (the road every page event takes: the
// event object, the argument conversion, the call into script), against
// EventEmitter.emit of the same event with a fresh event object from script.
// Both are timed inside the same main script (the median of five rounds).
// Prints "ratio native-emit=" last (native / script), as plain text.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kEmits = 100000;

constexpr char kMainScript[] = R"js(
const { app, WebContents } = require('vornelle');
const binding = process._linkedBinding('vornelle_web_contents');
function median(values) {
  values.sort((a, b) => a - b);
  return values[Math.floor(values.length / 2)];
}
app.launchedPromise().then(() => {
  const contents = new WebContents({ visible: false });
  const count = Number(process.argv[process.argv.length - 1]);
  let sum = 0;
  contents.on('bench-event', (event, text, number) => { sum += text.length + number; });
  const native = [];
  const script = [];
  for (let round = 0; round < 5; ++round) {
    let t0 = process.hrtime.bigint();
    binding.emitEventsForTest(contents, 'bench-event', count, 'title', 1);
    native.push(Number(process.hrtime.bigint() - t0) / 1e6);
    t0 = process.hrtime.bigint();
    for (let i = 0; i < count; ++i)
      contents.emit('bench-event', { defaultPrevented: false }, 'title', 1);
    script.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  if (sum !== 10 * count * 6)
    throw new Error(`the listener ran ${sum} times over`);
  process.stdout.write(`native=${median(native)} script=${median(script)}\n`);
  contents.destroy();
  app.lifecycleOperation(0);
}).catch((error) => { console.error(error); app.lifecycleOperation(1); });
)js";

}  // namespace

int main() {
  char directory[] = "/tmp/vornelle-contents-bench-XXXXXX";
  if (!mkdtemp(directory))
    return 1;
  const std::string root = directory;
  std::filesystem::create_directories(root + "/config");
  std::ofstream(root + "/main.js") << kMainScript;
  const std::string command =
      "env -u NODE_OPTIONS -u VORNELLE_RUN_AS_NODE "
      "VORNELLE_ENGINE_TEST_CONTROL=1 XDG_CONFIG_HOME=" +
      root + "/config " + VORNELLE_EXECUTABLE_PATH +
      " --engine-test-control " + root + "/main.js " + std::to_string(kEmits);
  double native_ms = 0;
  double script_ms = 0;
  bool found = false;
  FILE* output = popen(command.c_str(), "r");
  if (output) {
    char line[256];
    while (std::fgets(line, sizeof line, output)) {
      if (std::sscanf(line, "native=%lf script=%lf", &native_ms, &script_ms) ==
          2) {
        found = true;
      }
    }
    found = pclose(output) == 0 && found;
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  if (!found || script_ms <= 0) {
    std::fprintf(stderr, "the benchmark script did not run to its end\n");
    return 1;
  }
  std::printf("native emission of %d events %.2f ms, script emit %.2f ms\n",
              kEmits, native_ms, script_ms);
  std::printf("ratio native-emit=%.3f\n", native_ms / script_ms);
  return 0;
}

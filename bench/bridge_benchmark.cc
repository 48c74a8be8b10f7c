// The context bridge's call cost, in one page of a real renderer: a function
// the preload's world published on the page's window, called 100,000 times
// from the page with two small arguments (each call passes both arguments
// into the preload's world, calls there and passes the result back), against
// the same calls to a function bound through a plain native callback in the
// page's own world. Prints "ratio bridge-call=" last, as plain text.
#include <memory>
#include <optional>
#include <string>

#include "bench/support/ratio_reporter.h"
#include "benchmark/benchmark.h"
#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/child_process_test_environment.h"
#include "engine/content/test/content_test_child.h"
#include "renderer/test/world_bridge_test_hook.h"

namespace {

constexpr int kPreloadWorld = 999;
constexpr char kCalls[] = "100000";

// Runs `source` in `world`; false when it failed or never answered.
bool Run(engine::WebContents* contents, int world, const std::string& source) {
  std::optional<bool> succeeded;
  engine::RunLoop loop;
  contents->ExecuteScript(
      engine::FrameScriptParams{world, source, false, false},
      engine::BindOnce(
          [](std::optional<bool>* succeeded, engine::RepeatingClosure quit,
             engine::FrameScriptResult result) {
            *succeeded = result.succeeded;
            quit.Run();
          },
          &succeeded, loop.QuitClosure()));
  if (!succeeded && !engine::test::WaitFor(loop))
    return false;
  return succeeded.value_or(false);
}

// Loads a page whose preload published `api.add`, then times the loop that
// calls `callee` from the page.
void MeasureCalls(benchmark::State& state, const std::string& callee) {
  engine::test::BrowserTestEnvironment environment;
  std::unique_ptr<engine::WebContents> contents =
      engine::WebContents::Create(engine::WebContents::CreateParams());
  engine::test::WebContentsRecorder recorder(contents.get());
  if (!contents->LoadUrl(engine::CanonicalUrl("data:text/html,<p>bench")) ||
      !recorder.WaitForLoadStop() ||
      !Run(contents.get(), kPreloadWorld,
           "worldBridge.publishToWorld(0, 'api', { add: (a, b) => a + b })")) {
    state.SkipWithError("the page did not load");
    return;
  }
  const std::string loop =
      std::string("(() => { let s = 0; for (let i = 0; i < ") + kCalls +
      "; ++i) s = " + callee + "(s, 1); if (s !== " + kCalls +
      ") throw new Error('wrong sum ' + s); })()";
  for (auto _ : state) {
    if (!Run(contents.get(), 0, loop)) {
      state.SkipWithError("the calls failed");
      break;
    }
  }
}

void BM_BridgeCall(benchmark::State& state) {
  MeasureCalls(state, "api.add");
}

void BM_NativeCall(benchmark::State& state) {
  MeasureCalls(state, "testNativeAdd");
}

BENCHMARK(BM_BridgeCall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NativeCall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Re-executed as a renderer, the benchmark is that renderer, with the world
  // bridge in its isolated worlds.
  vornelle::test::InstallWorldBridgeTestHook();
  if (std::optional<int> code = engine::test::RunContentTestChild(argc, argv))
    return *code;
  vornelle::bench::AddTimeRatio("bridge-call", "BM_BridgeCall/real_time",
                                "BM_NativeCall/real_time");
  return vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
}

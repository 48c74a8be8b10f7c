// Node's event loop inside the engine's run loop (a main-process environment
// polled by its Node integration) against bare `node` running the same script
// as a child process in the same run: setTimeout(0) round trips,
// setImmediate round trips and sequential fs.readFile calls. Both sides time
// a batch in script with process.hrtime. Ends with "ratio loop-timeout0=",
// "ratio loop-immediate=" and "ratio loop-readfile=" (ours / node).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "common/js_environment.h"
#include "common/node_environment.h"
#include "common/node_integration.h"
#include "engine/base/check.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_executor.h"
#include "engine/binding/binding_function_template.h"
#include "node.h"
#include "v8.h"

// Times batches of the same JavaScript operations in two event loops, one embedded in this process
// and one in a separate node process. main() creates a scratch directory and starts both sides
// once, before any benchmark runs, so startup is not measured. RunEmbedded() posts a task that
// starts a batch and spins a RunLoop until the script reports back; RunNode() writes a request
// line to a pipe and blocks on the answer line. Both return nanoseconds taken inside the script,
// which the benchmarks pass on as manual iteration time.
extern char** environ;

namespace {

// Shared by both sides: each operation runs a batch and calls back with the
// batch's duration in nanoseconds.
constexpr char kOperations[] = R"js(
const fs = require('fs');
const hrtime = process.hrtime.bigint;
const operations = {
  timeout0(count, file, report) {
    const start = hrtime();
    let left = count;
    const step = () => (--left > 0 ? setTimeout(step, 0)
                                   : report(Number(hrtime() - start)));
    setTimeout(step, 0);
  },
  immediate(count, file, report) {
    const start = hrtime();
    let left = count;
    const step = () => (--left > 0 ? setImmediate(step)
                                   : report(Number(hrtime() - start)));
    setImmediate(step);
  },
  readfile(count, file, report) {
    const start = hrtime();
    let left = count;
    const step = (error) => {
      if (error) throw error;
      if (--left > 0) fs.readFile(file, step);
      else report(Number(hrtime() - start));
    };
    fs.readFile(file, step);
  },
};
)js";

// The embedded side: the application's main script publishes the operations.
constexpr char kEmbeddedMain[] = "globalThis.loopOperations = operations;\n";

// The node side: one request per line ("name count file"), one answer per
// line (nanoseconds).
constexpr char kNodeMain[] = R"js(
let pending = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => {
  pending += chunk;
  let end;
  while ((end = pending.indexOf('\n')) >= 0) {
    const [name, count, file] = pending.slice(0, end).split(' ');
    pending = pending.slice(end + 1);
    operations[name](Number(count), file, (ns) => process.stdout.write(ns + '\n'));
  }
});
)js";

// Operations per batch, run one after another. The first is scheduled directly and each callback
// schedules the next until the count reaches 0, so 200 means exactly 200 callbacks. One batch is
// one benchmark iteration.
constexpr int kBatch = 200;

// Both paths are set in main() before either side starts. They must stay free of spaces and single
// quotes, because the node request is split at spaces and the embedded script puts the file path
// in single quotes.
std::string g_directory;
std::string g_data_file;

// The embedded environment, alive for the whole run.
struct Embedded {
  std::unique_ptr<engine::SingleThreadTaskExecutor> executor;
  std::unique_ptr<vornelle::JsEnvironment> js;
  std::unique_ptr<vornelle::NodeIntegration> integration;
  std::shared_ptr<vornelle::NodeEnvironment> environment;
  // Written by the script's report callback and read by RunEmbedded() after its loop has quit.
  double last_ns = 0;
  // Points at a RunLoop on the stack of RunEmbedded(), so it is valid only while that call is
  // running.
  engine::RunLoop* run_loop = nullptr;
};
Embedded* g_embedded = nullptr;

// Builds the parts in order of dependency: the executor, the V8 environment, the Node integration,
// then the Node environment inside the context. StopEmbedded() takes them down again.
void StartEmbedded() {
  auto* embedded = new Embedded();
  embedded->executor = std::make_unique<engine::SingleThreadTaskExecutor>();
  embedded->js =
      std::make_unique<vornelle::JsEnvironment>(uv_default_loop(), false);
  v8::Isolate* isolate = embedded->js->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = embedded->js->context();
  embedded->integration = vornelle::NodeIntegration::CreateForPlatform(
      vornelle::NodeProcessKind::kBrowser);
  embedded->integration->Initialize(context);

  std::string main = g_directory + "/embedded_main.js";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the environment is given its path. The two pieces have to form one script, because operations
  // is a const that other scripts loaded as modules could not see.
  std::ofstream(main) << kOperations << kEmbeddedMain;
  embedded->environment = embedded->integration->CreateEnvironmentWithArgs(
      context, embedded->js->platform(),
      embedded->js->max_young_generation_size(), {"/usr/bin/vornelle", main},
      {});
  CHECK(embedded->environment);
  // The main script has to run before the first batch, since RunEmbedded() looks up loopOperations
  // as a global.
  embedded->integration->LoadEnvironment(embedded->environment.get());
  embedded->integration->set_environment(embedded->environment.get());
  embedded->integration->WaitForAppCode();
  embedded->js->CreateMicrotasksRunner();
  embedded->integration->PrepareEmbedThread();
  embedded->integration->StartPolling();
  g_embedded = embedded;
}

void StopEmbedded() {
  Embedded* embedded = g_embedded;
  // Polling and microtask handling are stopped while the environment they serve still exists.
  embedded->js->DestroyMicrotasksRunner();
  embedded->integration->StopEmbedThread();
  // The integration was given a raw pointer to the environment, so it is cleared before the
  // environment is destroyed below.
  embedded->integration->set_environment(nullptr);
  {
    // Stopping and freeing the environment needs a handle scope. The inner block closes that scope
    // before the JsEnvironment that owns the isolate is reset.
    v8::HandleScope scope(embedded->js->isolate());
    node::Stop(embedded->environment->env());
    embedded->environment.reset();
  }
  embedded->integration.reset();
  embedded->js.reset();
  embedded->executor.reset();
  delete embedded;
}

// Runs one batch inside the embedded loop; its duration in nanoseconds.
double RunEmbedded(const char* operation) {
  Embedded* embedded = g_embedded;
  v8::Isolate* isolate = embedded->js->isolate();
  engine::RunLoop run_loop;
  embedded->run_loop = &run_loop;
  engine::SingleThreadTaskExecutor* executor = embedded->executor.get();
  // Posting the start makes the script begin from inside run_loop.Run(), in the loop being
  // measured, and not from plain code ahead of it.
  executor->task_runner()->PostTask(
      FROM_HERE,
      engine::BindOnce(
          [](Embedded* embedded, const char* operation) {
            v8::Isolate* isolate = embedded->js->isolate();
            v8::HandleScope scope(isolate);
            v8::Local<v8::Context> context = embedded->environment->context();
            v8::Local<v8::Function> report =
                engine::CreateBindingFunctionTemplate(
                    isolate, std::function<void(double)>([embedded](double ns) {
                      // Runs when the script finishes its batch: it stores the duration first,
                      // then lets run_loop.Run() return.
                      embedded->last_ns = ns;
                      embedded->run_loop->Quit();
                    }))
                    ->GetFunction(context)
                    .ToLocalChecked();
            // Evaluates to a function that takes the native callback, for example (report) =>
            // loopOperations.timeout0(200, '<data file>', report).
            std::string source =
                "(report) => loopOperations." + std::string(operation) + "(" +
                std::to_string(kBatch) + ", '" + g_data_file + "', report)";
            v8::Local<v8::Value> start =
                v8::Script::Compile(
                    context, v8::String::NewFromUtf8(isolate, source.c_str())
                                 .ToLocalChecked())
                    .ToLocalChecked()
                    ->Run(context)
                    .ToLocalChecked();
            v8::Local<v8::Value> argv[] = {report};
            // An empty result means the script threw. The report would then never come and the
            // loop would wait forever, so the check stops the run here.
            CHECK(!start.As<v8::Function>()
                       ->Call(context, v8::Undefined(isolate), 1, argv)
                       .IsEmpty());
          },
          embedded, operation));
  run_loop.Run();
  (void)isolate;
  return embedded->last_ns;
}

// Bare node, started once, answering requests over its standard streams.
struct NodePeer {
  pid_t pid = -1;
  FILE* to_node = nullptr;
  FILE* from_node = nullptr;
};
NodePeer g_node;

void StartNodePeer() {
  std::string script = g_directory + "/node_main.js";
  std::ofstream(script) << kOperations << kNodeMain;
  int in_pipe[2];
  int out_pipe[2];
  // in_pipe carries requests to node and out_pipe carries answers back. Close-on-exec keeps the
  // original descriptors out of node, while the dup2 copies on 0 and 1 survive. Otherwise node
  // would hold the write end of its own input and never see it close.
  CHECK_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
  CHECK_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  const char* argv[] = {"/usr/bin/node", script.c_str(), nullptr};
  CHECK_EQ(posix_spawn(&g_node.pid, argv[0], &actions, nullptr,
                       const_cast<char**>(argv), environ),
           0)
      << "cannot start /usr/bin/node";
  posix_spawn_file_actions_destroy(&actions);
  // These are node's ends. If the parent kept the write end of out_pipe open, a dead node would
  // leave fgets() blocked instead of giving end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  g_node.to_node = fdopen(in_pipe[1], "w");
  g_node.from_node = fdopen(out_pipe[0], "r");
}

void StopNodePeer() {
  // Closing the request pipe ends node's standard input, which lets it run out of work and exit.
  // waitpid() then collects it.
  fclose(g_node.to_node);
  fclose(g_node.from_node);
  int status = 0;
  waitpid(g_node.pid, &status, 0);
}

double RunNode(const char* operation) {
  // One request per line, such as "readfile 200 <data file>".
  std::fprintf(g_node.to_node, "%s %d %s\n", operation, kBatch,
               g_data_file.c_str());
  // A stream on a pipe is fully buffered, so without the flush the request would sit in this
  // process while fgets() waits for its answer.
  std::fflush(g_node.to_node);
  char line[64];
  CHECK(std::fgets(line, sizeof(line), g_node.from_node))
      << "node stopped answering";
  return std::stod(line);
}

void BM_Embedded(benchmark::State& state, const char* operation) {
  // The script's nanoseconds become seconds, so 4,000,000 ns counts as 0.004 s. The posting,
  // compiling and pipe traffic around a batch stay out of the figure.
  for (auto _ : state)
    state.SetIterationTime(RunEmbedded(operation) / 1e9);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Node(benchmark::State& state, const char* operation) {
  for (auto _ : state)
    state.SetIterationTime(RunNode(operation) / 1e9);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// The capture name and UseManualTime() make this "BM_Embedded/timeout0/manual_time", the form
// main() builds for the ratios.
BENCHMARK_CAPTURE(BM_Embedded, timeout0, "timeout0")->UseManualTime();
BENCHMARK_CAPTURE(BM_Node, timeout0, "timeout0")->UseManualTime();
BENCHMARK_CAPTURE(BM_Embedded, immediate, "immediate")->UseManualTime();
BENCHMARK_CAPTURE(BM_Node, immediate, "immediate")->UseManualTime();
BENCHMARK_CAPTURE(BM_Embedded, readfile, "readfile")->UseManualTime();
BENCHMARK_CAPTURE(BM_Node, readfile, "readfile")->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  // mkdtemp() replaces the X characters in place, so this has to be a writable array.
  char directory[] = "/tmp/vornelle_loop_bench_XXXXXX";
  CHECK(mkdtemp(directory));
  g_directory = directory;
  g_data_file = g_directory + "/data.bin";
  std::ofstream(g_data_file) << std::string(4096, 'x');

  StartEmbedded();
  StartNodePeer();
  for (const char* operation : {"timeout0", "immediate", "readfile"}) {
    vornelle::bench::AddTimeRatio(
        std::string("loop-") + operation,
        std::string("BM_Embedded/") + operation + "/manual_time",
        std::string("BM_Node/") + operation + "/manual_time");
  }
  int result = vornelle::bench::RunBenchmarksAndPrintRatios(argc, argv);
  // Both sides are stopped before their files go. rmdir() removes only an empty directory, so the
  // three files are deleted first.
  StopNodePeer();
  StopEmbedded();
  std::remove(g_data_file.c_str());
  std::remove((g_directory + "/embedded_main.js").c_str());
  std::remove((g_directory + "/node_main.js").c_str());
  rmdir(g_directory.c_str());
  return result;
}

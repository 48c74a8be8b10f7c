// The process-wide script environment of the embedding tests and a fixture
// that starts one Node environment of a chosen kind on the test's thread,
// driven by the engine's run loop through the integration's polling thread.
#ifndef COMMON_NODE_EMBEDDING_TEST_NODE_EMBEDDING_FIXTURE_H_
#define COMMON_NODE_EMBEDDING_TEST_NODE_EMBEDDING_FIXTURE_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/node_integration.h"
#include "engine/base/time.h"
#include "gtest/gtest.h"
#include "v8.h"

namespace vornelle {

class JsEnvironment;
class NodeEnvironment;

namespace test {

// The NODE_OPTIONS the test main sets before Node's initialisation.
inline constexpr char kTestNodeOptions[] =
    "--max-http-header-size=16000 --trace-warnings --use-openssl-ca";

// Created once per test process by the test main (V8 starts once per
// process): the engine's task environment of the main thread, the script
// environment, Node's per-process initialisation and the microtasks runner.
class EmbeddingProcess {
 public:
  static void SetUp();
  static void TearDown();
  static JsEnvironment& js_environment();
};

// Writes `source` to a new file in a directory that lives as long as the
// process and returns its path.
std::string WriteScriptFile(const std::string& name, const std::string& source);

class NodeEmbeddingTest : public ::testing::Test {
 protected:
  NodeEmbeddingTest();
  ~NodeEmbeddingTest() override;

  // Creates and loads an environment of `kind` in a new context, entered
  // until the test ends. `arguments` follow the program path (for the browser
  // and utility kinds, the first names the entry script). Also installs
  // `done(value)` on the context's global: it records String(value) in
  // results() and quits a running RunUntilDone().
  void StartEnvironment(NodeProcessKind kind,
                        std::vector<std::string> arguments = {},
                        engine::RepeatingClosure on_app_code_loaded = {});
  // Starts the polling thread and the poll cycle.
  void StartPolling();
  // Runs the engine's run loop until `done()` has been called `count` times
  // in all, or `deadline` (by default a generous watchdog) ends the wait (a
  // test failure).
  void RunUntilDone(size_t count = 1);
  void RunUntilDone(size_t count, engine::TimeDelta deadline);
  // Posts a task that runs `source` in the environment's context.
  void PostScript(const std::string& source);
  // Runs `source` now and returns String(result) ("threw: ..." on a throw).
  std::string RunScriptNow(const std::string& source);
  // Stops polling and frees the environment and then the integration.
  void StopEnvironment();

  NodeIntegration* integration() { return integration_.get(); }
  void DestroyIntegration();
  NodeEnvironment* environment() { return environment_.get(); }
  v8::Isolate* isolate() const;
  v8::Local<v8::Context> context() const;
  const std::vector<std::string>& results() const { return results_; }

 private:
  std::unique_ptr<NodeIntegration> integration_;
  std::shared_ptr<NodeEnvironment> environment_;
  v8::Global<v8::Context> context_;
  bool context_entered_ = false;
  std::vector<std::string> results_;
  size_t wanted_results_ = 0;
  std::function<void()> quit_;
};

}  // namespace test
}  // namespace vornelle

#endif  // COMMON_NODE_EMBEDDING_TEST_NODE_EMBEDDING_FIXTURE_H_

// Tests of process warnings: through Node where there is an environment, to the
// log elsewhere.
#include "common/process_warning.h"

#include <mutex>
#include <thread>

#include "common/test/node_test_environment.h"
#include "engine/base/logging.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Collects warning lines written to the log while it lives.
class ScopedLogCapture {
 public:
  ScopedLogCapture() {
    engine::SetLogMessageHandler([this](engine::LogSeverity severity,
                                        const char*, int,
                                        std::string_view message) {
      if (severity == engine::LOG_WARNING) {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.emplace_back(message);
      }
      return true;
    });
  }
  ~ScopedLogCapture() { engine::SetLogMessageHandler({}); }

  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

class ProcessWarningTest : public test::NodeTest {};

TEST_F(ProcessWarningTest, EmitsThroughTheNodeEnvironment) {
  Run("globalThis.seen = [];"
      "process.on('warning', (w) => seen.push(w.name + '|' + w.message));");
  ScopedLogCapture log;
  EXPECT_TRUE(EmitProcessWarning(isolate(), "first", "CrashKey"));
  EmitProcessWarningInMainIsolate("second \xc3\xa9", "Other");
  node_env().SpinLoop();
  EXPECT_EQ(RunToString("seen.join(',')"),
            "CrashKey|first,Other|second \xc3\xa9");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ProcessWarningTest, WithoutNodeItLogsAndNeverThrows) {
  ScopedLogCapture log;
  // A context without Node in it.
  {
    v8::HandleScope scope(isolate());
    v8::Local<v8::Context> plain = v8::Context::New(isolate());
    v8::Context::Scope enter(plain);
    EXPECT_FALSE(EmitProcessWarning(isolate(), "m", "T"));
    EmitProcessWarningInMainIsolate("in a plain context", "Plain");
  }
  // A thread without any isolate, like a renderer's main thread before script
  // runs.
  std::thread([] {
    EXPECT_FALSE(EmitProcessWarning(nullptr, "m", "T"));
    EmitProcessWarningInMainIsolate("on another thread", "Thread");
  }).join();
  // An emitWarning that is not a function, then one that throws.
  Run("process.emitWarning = 5;");
  EXPECT_FALSE(EmitProcessWarning(isolate(), "m", "T"));
  Run("process.emitWarning = () => { throw new Error('no'); };");
  EXPECT_FALSE(EmitProcessWarning(isolate(), "m", "T"));
  EmitProcessWarningInMainIsolate("after a throwing handler", "Throw");

  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"Plain: in a plain context",
                                      "Thread: on another thread",
                                      "Throw: after a throwing handler"}));
  EXPECT_TRUE(node_env().TakeUncaughtExceptions().empty());
}

}  // namespace
}  // namespace vornelle

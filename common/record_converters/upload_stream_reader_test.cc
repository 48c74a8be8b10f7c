// The stream reader of request bodies, against a real data pipe and a getter
// bound over an in-process interface pipe.
#include "common/record_converters/upload_stream_reader.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/record_converters/request_body_converters.h"
#include "common/test/node_test_environment.h"
#include "engine/base/bind.h"
#include "engine/base/current_thread.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/task_observer.h"
#include "engine/base/test/run_loop_deadline.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/time.h"
#include "engine/ipc/receiver.h"
#include "engine/net/net_errors.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::ChunkedDataPipeGetSize;
using engine::ChunkedDataPipeSizeReply;
using engine::ChunkedDataPipeStartReading;
using engine::ipc::DataPipeResult;

// Quits `quit` after the first task of this thread that leaves `done` true.
class CheckAfterEachTask : public engine::TaskObserver {
 public:
  CheckAfterEachTask(const std::function<bool()>& done,
                     engine::RepeatingClosure quit)
      : done_(done), quit_(std::move(quit)) {
    engine::CurrentThread::AddTaskObserver(this);
  }
  ~CheckAfterEachTask() override {
    engine::CurrentThread::RemoveTaskObserver(this);
  }
  void WillProcessTask(const engine::PendingTask&) override {}
  void DidProcessTask(const engine::PendingTask&) override {
    if (!finished_ && done_()) {
      finished_ = true;
      quit_.Run();
    }
  }

 private:
  const std::function<bool()>& done_;
  engine::RepeatingClosure quit_;
  bool finished_ = false;
};

// Posts an empty task to this thread, so that a check runs after it.
void PostWakeUp(const v8::FunctionCallbackInfo<v8::Value>&) {
  engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, engine::BindOnce([] {}));
}

class UploadStreamReaderTest : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    body_ = engine::MakeRefCounted<engine::UploadBody>();
    body_->AppendBytes({'x'});
    body_->AppendChunkedDataPipe(getter_->BindNewPipeAndPassRemote());
    getter_->On<ChunkedDataPipeGetSize>(engine::BindRepeating(
        [](UploadStreamReaderTest* test, engine::ChunkedDataPipeGetSizeParams,
           engine::ipc::ReplyCallback<ChunkedDataPipeSizeReply> reply) {
          test->size_reply_ = std::move(reply);
        },
        engine::Unretained(this)));
    getter_->On<ChunkedDataPipeStartReading>(engine::BindRepeating(
        [](UploadStreamReaderTest* test,
           engine::ChunkedDataPipeStartReadingParams params) {
          test->producer_ = std::move(params.producer);
        },
        engine::Unretained(this)));
    node_env().SetGlobal("body", RequestBodyToScriptValue(isolate(), body_));
    node_env().SetGlobal(
        "wake", v8::Function::New(context(), &PostWakeUp).ToLocalChecked());
    // read(size) starts a read into a new view of `size` bytes, records its
    // outcome in `results` as "count:text" or "error:message" (and wakes a
    // waiting RunUntil), and returns the view.
    Run(R"(
      globalThis.results = [];
      globalThis.reader = body[1].body;
      globalThis.read = (size) => {
        const view = new Uint8Array(size);
        reader.read(view).then(
            (n) => results.push(n + ':' +
                Buffer.from(view.buffer, 0, n).toString('latin1')),
            (e) => results.push('error:' + e.message)).finally(wake);
        return view;
      };)");
  }

  void TearDown() override {
    getter_.reset();
    producer_.Close();
    task_environment_.RunUntilIdle();
    test::NodeTest::TearDown();
  }

  // Runs the thread until `done`, checking after every task; a generous
  // deadline, then a test failure. The getter's messages arrive as tasks; a
  // read that the pipe watcher settles outside a task posts one through
  // wake() (see read() in SetUp), so every change is followed by a check.
  void RunUntil(const std::function<bool()>& done) {
    if (done())
      return;
    engine::RunLoop run_loop;
    CheckAfterEachTask checker(done, run_loop.QuitClosure());
    // Reactions of a read the pipe watcher settles run at once, so that
    // their wake() reaches this wait (nothing else runs a checkpoint then).
    const v8::MicrotasksPolicy policy = isolate()->GetMicrotasksPolicy();
    isolate()->SetMicrotasksPolicy(v8::MicrotasksPolicy::kAuto);
    const bool quit_by_itself = engine::test::RunLoopUntilQuitOrDeadline(
        run_loop, engine::TimeDelta::FromSeconds(60));
    isolate()->SetMicrotasksPolicy(policy);
    EXPECT_TRUE(quit_by_itself) << "gave up waiting";
  }

  // The outcomes so far, after a microtask checkpoint.
  std::string Results() {
    Run("undefined");
    return RunToString("results.join('|')");
  }
  size_t ResultCount() {
    Run("undefined");
    return static_cast<size_t>(
        Run("results.length")->NumberValue(context()).FromJust());
  }

  // Starts the stream with a first read and waits for the getter to be asked.
  void StartWithRead(int size) {
    Run("globalThis.first = read(" + std::to_string(size) + ")");
    RunUntil([&] { return producer_.is_valid() && size_reply_; });
  }

  void Write(std::string_view text) {
    size_t written = 0;
    ASSERT_EQ(
        producer_.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()),
                                  text.size()),
                        &written),
        DataPipeResult::kOk);
    ASSERT_EQ(written, text.size());
  }

  void ReportSize(int32_t status, uint64_t size) {
    ASSERT_TRUE(size_reply_);
    std::move(size_reply_).Run(ChunkedDataPipeSizeReply{status, size});
    size_reply_ = engine::ipc::ReplyCallback<ChunkedDataPipeSizeReply>();
  }

  engine::test::TaskEnvironment task_environment_{
      engine::test::TaskEnvironment::MainThreadType::kIO};
  std::optional<engine::ipc::Receiver<engine::ChunkedDataPipeGetter>> getter_{
      std::in_place};
  engine::scoped_refptr<engine::UploadBody> body_;
  engine::ipc::ReplyCallback<ChunkedDataPipeSizeReply> size_reply_;
  engine::ipc::DataPipeProducer producer_;
};

TEST_F(UploadStreamReaderTest, KnownSizeReadsInChunksThenZero) {
  EXPECT_EQ(RunToString("body[1].type"), "stream");
  // The getter is taken by the first read, not by describing the body.
  EXPECT_TRUE(std::holds_alternative<engine::UploadChunkedDataPipe>(
      body_->elements()[1]));
  StartWithRead(4);
  EXPECT_TRUE(
      std::holds_alternative<engine::UploadBytes>(body_->elements()[1]));
  ReportSize(engine::kNetOk, 10);
  Write("0123456789");
  RunUntil([&] { return ResultCount() == 1; });
  Run("read(4); read(4); read(4); read(4);");
  EXPECT_EQ(Results(), "4:0123|4:4567|2:89|0:|0:");
}

TEST_F(UploadStreamReaderTest, WaitsForDataAndTheProducerWaitsForTheReader) {
  StartWithRead(4);
  task_environment_.RunUntilIdle();
  EXPECT_EQ(Results(), "");  // nothing written yet: the read waits
  Write("ab");
  RunUntil([&] { return ResultCount() == 1; });
  EXPECT_EQ(Results(), "2:ab");

  // Fill the pipe: the producer has to wait until the reader takes bytes.
  uint64_t total = 2;
  std::string chunk(4096, 'z');
  size_t written = 0;
  while (
      producer_.Write(std::span(reinterpret_cast<const uint8_t*>(chunk.data()),
                                chunk.size()),
                      &written) == DataPipeResult::kOk) {
    total += written;
  }
  Run("globalThis.big = read(1 << 20)");
  RunUntil([&] { return ResultCount() == 2; });
  EXPECT_EQ(RunToString("results[1].split(':')[0]"), std::to_string(total - 2));
  EXPECT_EQ(producer_.Write(std::span(reinterpret_cast<const uint8_t*>("!"), 1),
                            &written),
            DataPipeResult::kOk);
  total += 1;
  Run("read(8)");
  RunUntil([&] { return ResultCount() == 3; });
  EXPECT_EQ(RunToString("results[2]"), "1:!");

  // The producer closes and the getter reports what it wrote: the end.
  producer_.Close();
  Run("read(8)");
  task_environment_.RunUntilIdle();
  EXPECT_EQ(ResultCount(), 3u);
  ReportSize(engine::kNetOk, total);
  RunUntil([&] { return ResultCount() == 4; });
  EXPECT_EQ(RunToString("results[3]"), "0:");
}

// The pipe ends after "abc" while a read waits for the size report; the
// report (or its absence) decides the outcome, and later reads repeat it.
TEST_F(UploadStreamReaderTest, SizeReportDecidesTheEndOfThePipe) {
  struct Case {
    const char* name;
    std::optional<ChunkedDataPipeSizeReply> report;  // none: disconnect
    const char* outcome;
  } cases[] = {
      {"exact", ChunkedDataPipeSizeReply{engine::kNetOk, 3}, "0:"},
      {"short", ChunkedDataPipeSizeReply{engine::kNetOk, 5},
       "error:ERR_FAILED"},
      {"long", ChunkedDataPipeSizeReply{engine::kNetOk, 2}, "error:ERR_FAILED"},
      {"failed",
       ChunkedDataPipeSizeReply{engine::kNetErrorInsufficientResources, 0},
       "error:ERR_INSUFFICIENT_RESOURCES"},
      // Statuses that would read as "pending" or as a byte count.
      {"minus one", ChunkedDataPipeSizeReply{-1, 3}, "error:ERR_FAILED"},
      {"positive", ChunkedDataPipeSizeReply{7, 3}, "error:ERR_FAILED"},
      {"getter gone", std::nullopt, "error:ERR_FAILED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    getter_.emplace();
    producer_ = {};
    size_reply_ = engine::ipc::ReplyCallback<ChunkedDataPipeSizeReply>();
    SetUp();
    StartWithRead(8);
    Write("abc");
    RunUntil([&] { return ResultCount() == 1; });
    producer_.Close();
    Run("read(8)");
    task_environment_.RunUntilIdle();
    EXPECT_EQ(ResultCount(), 1u);
    if (c.report) {
      ReportSize(c.report->status, c.report->size);
    } else {
      size_reply_ = engine::ipc::ReplyCallback<ChunkedDataPipeSizeReply>();
      getter_.reset();
    }
    RunUntil([&] { return ResultCount() == 2; });
    Run("read(8)");
    RunUntil([&] { return ResultCount() == 3; });
    EXPECT_EQ(Results(), std::string("3:abc|") + c.outcome + "|" + c.outcome);
  }
}

TEST_F(UploadStreamReaderTest, GetterGoneBeforeTheSizeFailsTheWaitingRead) {
  StartWithRead(8);
  getter_.reset();
  RunUntil([&] { return ResultCount() == 1; });
  EXPECT_EQ(Results(), "error:ERR_FAILED");
}

TEST_F(UploadStreamReaderTest, PipeShortOfAKnownSizeFails) {
  StartWithRead(8);
  ReportSize(engine::kNetOk, 10);
  // A getter that has reported its size may go; the pipe still delivers.
  getter_.reset();
  Write("abcd");
  RunUntil([&] { return ResultCount() == 1; });
  producer_.Close();
  Run("read(8)");
  RunUntil([&] { return ResultCount() == 2; });
  EXPECT_EQ(Results(), "4:abcd|error:ERR_FAILED");
}

TEST_F(UploadStreamReaderTest, FailureReportedBetweenReadsEndsTheStream) {
  StartWithRead(4);
  Write("ab");
  RunUntil([&] { return ResultCount() == 1; });
  ReportSize(engine::kNetErrorInsufficientResources, 0);
  RunUntil([&] {
    size_t written = 0;
    return producer_.Write(std::span(reinterpret_cast<const uint8_t*>("c"), 1),
                           &written) == DataPipeResult::kPeerClosed;
  });
  Run("read(4)");
  RunUntil([&] { return ResultCount() == 2; });
  EXPECT_EQ(Results(), "2:ab|error:ERR_INSUFFICIENT_RESOURCES");
}

TEST_F(UploadStreamReaderTest, LaterReadRejectsTheWaitingOne) {
  StartWithRead(4);
  Run("globalThis.second = read(4)");
  RunUntil([&] { return ResultCount() == 1; });
  EXPECT_EQ(Results(), std::string("error:") + kUploadReadSupersededText);
  Write("xy");
  RunUntil([&] { return ResultCount() == 2; });
  EXPECT_EQ(RunToString("results[1]"), "2:xy");
  // The superseded read's view got nothing.
  EXPECT_EQ(RunToString("first.join()"), "0,0,0,0");
}

TEST_F(UploadStreamReaderTest, DetachedViewFailsItsReadAndLosesNothing) {
  StartWithRead(4);
  // Script gives the waiting read's buffer away.
  Run("structuredClone(first.buffer, {transfer: [first.buffer]});");
  EXPECT_EQ(RunToString("first.byteLength"), "0");
  Write("hi");
  RunUntil([&] { return ResultCount() == 1; });
  Run("read(4)");
  RunUntil([&] { return ResultCount() == 2; });
  EXPECT_EQ(Results(), "error:ERR_FAILED|2:hi");
}

TEST_F(UploadStreamReaderTest, ArgumentsAndReceiverAreChecked) {
  for (const char* script :
       {"reader.read()", "reader.read(new ArrayBuffer(4))", "reader.read('ab')",
        "reader.read.call({}, new Uint8Array(4))"}) {
    SCOPED_TRACE(script);
    EXPECT_EQ(RunExpectingException(script).rfind("TypeError: ", 0), 0u);
  }
  // A data view is a view too.
  Run("reader.read(new DataView(new ArrayBuffer(2)))"
      "    .then((n) => results.push('view:' + n)).finally(wake)");
  RunUntil([&] { return producer_.is_valid(); });
  Write("q");
  RunUntil([&] { return ResultCount() == 1; });
  EXPECT_EQ(Results(), "view:1");
}

}  // namespace
}  // namespace vornelle

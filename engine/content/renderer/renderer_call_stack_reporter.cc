// The renderer's answer to which script runs now.
#include "engine/content/renderer/renderer_call_stack_reporter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/named_threads.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/ipc/receiver.h"

namespace engine {
namespace {

// The deepest stack read.
constexpr int kMaxFrames = 64;

class Reporter;

// Made on first use, never destroyed: the IO thread's reporter (kept
// reachable here for the process's life), the page isolate, and the
// interrupts requested and not yet run (one whose request a task answered
// waits for the isolate's next script). The isolate and the interrupts are
// guarded by `lock`; the reporter is the IO thread's.
struct ReporterState {
  std::mutex lock;
  v8::Isolate* isolate = nullptr;
  std::set<void*> interrupts;
  Reporter* reporter = nullptr;
};

ReporterState& State() {
  static auto* state = new ReporterState();
  return *state;
}

// One request: answered once, by whichever of the interrupt and the task
// reads the stack first (both on the main thread).
struct PendingCollection {
  bool answered = false;  // main thread
  scoped_refptr<SingleThreadTaskRunner> io_runner;
  ipc::ReplyCallback<CallStackRecord> reply;  // IO thread
};

void Answer(std::shared_ptr<PendingCollection> pending, v8::Isolate* isolate) {
  if (pending->answered)
    return;
  pending->answered = true;
  CallStackRecord record = RendererCallStackReporter::CaptureNow(isolate);
  pending->io_runner->PostTask(
      FROM_HERE, BindOnce(
                     [](std::shared_ptr<PendingCollection> pending,
                        CallStackRecord record) {
                       std::move(pending->reply).Run(std::move(record));
                     },
                     pending, std::move(record)));
}

void OnInterrupt(v8::Isolate* isolate, void* data) {
  auto* raw = static_cast<std::shared_ptr<PendingCollection>*>(data);
  {
    std::lock_guard<std::mutex> hold(State().lock);
    State().interrupts.erase(raw);
  }
  std::unique_ptr<std::shared_ptr<PendingCollection>> pending(raw);
  Answer(std::move(*pending), isolate);
}

class Reporter {
 public:
  Reporter(ipc::ScopedEndpoint end,
           scoped_refptr<SingleThreadTaskRunner> main_runner)
      : receiver_(ipc::PendingReceiver<RendererCallStack>(std::move(end))),
        main_runner_(std::move(main_runner)) {
    receiver_.On<renderer_call_stack::Collect>(
        BindRepeating(&Reporter::OnCollect, Unretained(this)));
  }

 private:
  void OnCollect(CollectCallStackRecord,
                 ipc::ReplyCallback<CallStackRecord> reply) {
    auto pending = std::make_shared<PendingCollection>();
    pending->io_runner = SingleThreadTaskRunner::GetCurrentDefault();
    pending->reply = std::move(reply);
    {
      // A script running now answers from its interrupt.
      std::lock_guard<std::mutex> hold(State().lock);
      if (State().isolate) {
        auto* data = new std::shared_ptr<PendingCollection>(pending);
        State().interrupts.insert(data);
        State().isolate->RequestInterrupt(&OnInterrupt, data);
      }
    }
    // An idle main thread answers from a task (no script: an empty stack).
    main_runner_->PostTask(
        FROM_HERE, BindOnce(
                       [](std::shared_ptr<PendingCollection> pending) {
                         v8::Isolate* isolate;
                         {
                           std::lock_guard<std::mutex> hold(State().lock);
                           isolate = State().isolate;
                         }
                         Answer(std::move(pending), isolate);
                       },
                       std::move(pending)));
  }

  ipc::Receiver<RendererCallStack> receiver_;
  scoped_refptr<SingleThreadTaskRunner> main_runner_;
};

std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsString())
    return std::string();
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string();
}

}  // namespace

// static
void RendererCallStackReporter::Bind(ipc::ScopedEndpoint end) {
  scoped_refptr<SingleThreadTaskRunner> io_runner =
      GetTaskRunnerForRole(ThreadRole::kIO);
  if (!io_runner)
    return;
  io_runner->PostTask(
      FROM_HERE,
      BindOnce(
          [](ipc::ScopedEndpoint end,
             scoped_refptr<SingleThreadTaskRunner> main_runner) {
            if (State().reporter)
              return;  // the main process binds it once
            State().reporter =
                new Reporter(std::move(end), std::move(main_runner));
          },
          std::move(end), SingleThreadTaskRunner::GetCurrentDefault()));
}

// static
void RendererCallStackReporter::SetPageIsolate(v8::Isolate* isolate) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().isolate = isolate;
}

// static
CallStackRecord RendererCallStackReporter::CaptureNow(v8::Isolate* isolate) {
  CallStackRecord record;
  if (!isolate || !isolate->InContext())
    return record;
  v8::HandleScope scope(isolate);
  v8::Local<v8::StackTrace> trace =
      v8::StackTrace::CurrentStackTrace(isolate, kMaxFrames);
  for (int i = 0; i < trace->GetFrameCount(); ++i) {
    v8::Local<v8::StackFrame> frame = trace->GetFrame(isolate, i);
    std::string name = ToUtf8(isolate, frame->GetFunctionName());
    std::string line = "    at " + (name.empty() ? "<anonymous>" : name) +
                       " (" + ToUtf8(isolate, frame->GetScriptNameOrSourceURL()) +
                       ":" + std::to_string(frame->GetLineNumber()) + ":" +
                       std::to_string(frame->GetColumn()) + ")\n";
    if (record.stack.size() + line.size() > kMaxCallStackBytes)
      break;
    record.stack += line;
  }
  DomScriptContext* context =
      DomScriptContext::From(isolate->GetEnteredOrMicrotaskContext());
  if (RendererFrame* frame =
          context ? RendererFrame::FromScriptContext(context) : nullptr) {
    record.has_frame = true;
    record.frame_token_high = frame->frame_token_high();
    record.frame_token_low = frame->frame_token_low();
  }
  return record;
}

}  // namespace engine

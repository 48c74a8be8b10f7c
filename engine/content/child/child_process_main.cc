// The shared child main: IO thread, channel, control interfaces, loop.
#include "engine/content/child/child_process_main.h"

#include <signal.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/base/json_writer.h"
#include "engine/base/logging.h"
#include "engine/base/message_pump_type.h"
#include "engine/base/named_threads.h"
#include "engine/base/process_wide.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_executor.h"
#include "engine/base/thread.h"
#include "engine/base/trace_event.h"
#include "engine/base/trace_log.h"
#include "engine/base/values.h"
#include "engine/content/child/engine_test_control_switch.h"
#include "engine/content/interfaces/child_process_control.h"
#include "engine/content/interfaces/engine_test_control.h"
#include "engine/content/interfaces/process_memory_reader.h"
#include "engine/ipc/receiver.h"

namespace engine {
namespace {

// Runs the part of a child process that answers the main process: ChildProcessMain owns the
// executor, IO thread and channel, and ControlService holds the receivers made when the channel's
// binders run. Initialize comes first, because it makes the channel that AddInterfaceBinder and
// Start use; Run follows them. Control messages and the channel's disconnect end the loop through
// Quit, which records the exit code that Run returns. Test messages set ignore_shutdown_ and
// linger_without_channel_, which are read later, when a shutdown request or a disconnect would
// otherwise quit.
RegisteredInstance<ChildProcessMain> g_child_main;

// Visits whichever alternative the TraceValue holds; 64-bit integers become doubles and the others
// go to a GenericValue constructor as they are.
GenericValue TraceValueToValue(const TraceValue& value) {
  return std::visit(
      [](const auto& v) -> GenericValue {
        using T = std::decay_t<decltype(v)>;
        // The branch is picked per type at compile time, so GenericValue needs no constructor for
        // the 64-bit integers.
        if constexpr (std::is_same_v<T, int64_t> ||
                      std::is_same_v<T, uint64_t>) {
          return GenericValue(static_cast<double>(v));
        } else {
          return GenericValue(v);
        }
      },
      value);
}

// Writes one JSON array with an object per event, in the order given.
std::string TraceEventsToJson(const std::vector<TraceEvent>& events) {
  GenericValue::List list;
  for (const TraceEvent& event : events) {
    GenericValue::Dict dict;
    // The phase is a single character, so 'B' becomes the one-letter string "B".
    dict.Set("ph", std::string(1, event.phase));
    dict.Set("cat", event.category);
    dict.Set("name", event.name);
    dict.Set("ts", static_cast<double>(event.timestamp_us));
    dict.Set("pid", event.process_id);
    dict.Set("tid", event.thread_id);
    GenericValue::Dict args;
    for (const TraceArg& arg : event.args)
      args.Set(arg.name, TraceValueToValue(arg.value));
    dict.Set("args", std::move(args));
    list.Append(std::move(dict));
  }
  std::string json;
  // A failed write still gives CollectTrace a well-formed reply, an array with no events.
  if (!JSONWriter::Write(GenericValue(std::move(list)), &json))
    return "[]";
  return json;
}

}  // namespace

// Serves ChildProcessControl and, under the switch, EngineTestControl. Main
// thread.
class ChildProcessMain::ControlService {
 public:
  explicit ControlService(ChildProcessMain* main) : main_(main) {}

  void BindControl(ipc::ScopedEndpoint end) {
    auto receiver = std::make_unique<ipc::Receiver<ChildProcessControl>>(
        ipc::PendingReceiver<ChildProcessControl>(std::move(end)));
    // The receiver lives on the heap, so this pointer stays good after the unique_ptr moves into
    // controls_. The CrashForTesting handler needs it to report a bad message on the receiver that
    // got the request.
    ipc::Receiver<ChildProcessControl>* raw = receiver.get();
    raw->On<child_process_control::Shutdown>(BindRepeating(
        [](ChildProcessMain* main, ChildControlEmptyRecord) {
          // Only this message is ignored: a lost channel still quits through
          // OnChannelDisconnected, and EngineTestControl's Exit still works.
          if (main->ignore_shutdown_) {
            LOG(INFO) << "Shutdown ignored (test control)";
            return;
          }
          main->Quit(0);
        },
        Unretained(main_)));
    raw->On<child_process_control::StartTracing>(
        BindRepeating([](ChildTraceStartRecord record,
                         ipc::ReplyCallback<ChildControlEmptyRecord> reply) {
          TraceLog::GetInstance()->StartTracing(record.category_filter);
          std::move(reply).Run({});
        }));
    raw->On<child_process_control::CollectTrace>(
        BindRepeating([](ChildControlEmptyRecord,
                         ipc::ReplyCallback<ChildTraceRecord> reply) {
          // Collecting stops the recording too, so the log must be started again before a later
          // trace.
          std::vector<TraceEvent> events =
              TraceLog::GetInstance()->StopTracing();
          std::move(reply).Run(ChildTraceRecord{TraceEventsToJson(events)});
        }));
    raw->On<child_process_control::DumpMemory>(
        BindRepeating([](ChildControlEmptyRecord,
                         ipc::ReplyCallback<ProcessMemoryRecord> reply) {
          TRACE_EVENT0("engine", "ChildProcessMain::DumpMemory");
          std::move(reply).Run(ReadProcessMemory(getpid()));
        }));
    raw->On<child_process_control::CrashForTesting>(BindRepeating(
        [](ChildProcessMain* main, ipc::Receiver<ChildProcessControl>* self,
           ChildControlEmptyRecord) {
          // Without the switch the request counts as a protocol error and the process lives on.
          if (!main->test_control()) {
            self->ReportBadMessage("CrashForTesting without the test control");
            return;
          }
          LOG(INFO) << "Crashing on request (test control)";
          // The default action, so the death is by the signal even where a
          // handler was installed.
          signal(SIGSEGV, SIG_DFL);
          raise(SIGSEGV);
        },
        Unretained(main_), Unretained(raw)));
    // Keeps the receiver until the service is destroyed; several bound ends can be served side by
    // side.
    controls_.push_back(std::move(receiver));
  }

  // Reached only through the binder that Start adds under the switch, so these handlers do not
  // check test_control() again.
  void BindTestControl(ipc::ScopedEndpoint end) {
    auto receiver = std::make_unique<ipc::Receiver<EngineTestControl>>(
        ipc::PendingReceiver<EngineTestControl>(std::move(end)));
    receiver->On<engine_test_control::GetProcessInfo>(BindRepeating(
        [](ChildProcessMain* main, ChildControlEmptyRecord,
           ipc::ReplyCallback<ChildProcessInfoRecord> reply) {
          ChildProcessInfoRecord info;
          info.pid = getpid();
          // Zero if the main process's hello has not arrived yet.
          info.parent_pid = main->parent_pid();
          // With no command line the reply is still sent, with argv left empty.
          if (main->command_line())
            info.argv = main->command_line()->argv();
          std::move(reply).Run(std::move(info));
        },
        Unretained(main_)));
    // Goes through Quit, so a code recorded by an earlier request stands.
    receiver->On<engine_test_control::Exit>(
        BindRepeating([](ChildProcessMain* main,
                         ExitCodeRecord record) { main->Quit(record.code); },
                      Unretained(main_)));
    receiver->On<engine_test_control::IgnoreShutdown>(BindRepeating(
        [](ChildProcessMain* main, ChildControlEmptyRecord,
           ipc::ReplyCallback<ChildControlEmptyRecord> reply) {
          main->ignore_shutdown_ = true;
          std::move(reply).Run({});
        },
        Unretained(main_)));
    receiver->On<engine_test_control::DropChannel>(BindRepeating(
        [](ChildProcessMain* main, ChildControlEmptyRecord) {
          // Set before the channel goes down, so that OnChannelDisconnected finds the flag and
          // does not quit.
          main->linger_without_channel_ = true;
          main->channel()->ShutDown();
        },
        Unretained(main_)));
    test_controls_.push_back(std::move(receiver));
  }

 private:
  // Not owned; it outlives this service because ~ChildProcessMain resets control_ first.
  ChildProcessMain* const main_;
  std::vector<std::unique_ptr<ipc::Receiver<ChildProcessControl>>> controls_;
  std::vector<std::unique_ptr<ipc::Receiver<EngineTestControl>>> test_controls_;
};

// Members are initialized in declaration order, so test_control_ reads params_, already filled,
// and not the moved-from argument. The executor exists before Initialize makes anything that posts
// to the main thread.
ChildProcessMain::ChildProcessMain(ChildMainParams params,
                                   std::string process_type)
    : params_(std::move(params)),
      process_type_(std::move(process_type)),
      test_control_(params_.command_line && params_.command_line->HasSwitch(
                                                switches::kEngineTestControl)),
      executor_(
          std::make_unique<SingleThreadTaskExecutor>(MessagePumpType::kIO)) {
  g_child_main.Register(this, "ChildProcessMain");
}

ChildProcessMain::~ChildProcessMain() {
  // The order matters. The receivers go first, while the channel and executor they are bound to
  // still exist; then the channel is shut down and released before the IO thread whose task runner
  // it was given is stopped.
  control_.reset();
  if (channel_)
    channel_->ShutDown();
  channel_ = nullptr;
  io_role_.reset();
  // Null when Initialize was not called or failed, and then there is no thread to stop.
  if (io_thread_)
    io_thread_->Stop();
  io_thread_.reset();
  run_loop_.reset();
  // Tasks still queued (bound to the channel's ends) go with the executor.
  executor_.reset();
  // Last, so Get() still finds this instance while the members above are torn down.
  g_child_main.Unregister(this);
}

// static
ChildProcessMain* ChildProcessMain::Get() {
  return g_child_main.GetIfExists();
}

bool ChildProcessMain::Initialize() {
  // Checked before the thread is started, so a child without a descriptor fails with nothing to
  // undo.
  if (!params_.ipc_fd.is_valid()) {
    LOG(ERROR) << "The " << process_type_
               << " process has no usable channel to the main process";
    return false;
  }
  io_thread_ = std::make_unique<Thread>("IO");
  if (!io_thread_->StartWithOptions(
          {.message_pump_type = MessagePumpType::kIO})) {
    LOG(ERROR) << "The " << process_type_
               << " process's IO thread did not start";
    // Drops the thread that never ran, so the destructor does not try to stop it.
    io_thread_.reset();
    return false;
  }
  io_role_ = std::make_unique<ScopedThreadRole>(ThreadRole::kIO,
                                                io_thread_->task_runner());
  // Takes the descriptor out of params_; the channel does its IO on the thread started above,
  // which must therefore be running by now.
  channel_ = ipc::Channel::Create(std::move(params_.ipc_fd),
                                  ipc::Channel::Side::kChild,
                                  io_thread_->task_runner());
  control_ = std::make_unique<ControlService>(this);
  return true;
}

void ChildProcessMain::AddInterfaceBinder(
    const std::string& name,
    ipc::Channel::InterfaceBinder binder) {
  CHECK(channel_) << "AddInterfaceBinder before Initialize";
  channel_->AddInterfaceBinder(name, std::move(binder));
}

// Binders go in before the channel starts, so that a request arriving at once finds its interface.
void ChildProcessMain::Start() {
  CHECK(channel_) << "Start before Initialize";
  channel_->AddInterfaceBinder(
      ChildProcessControl::kName,
      BindRepeating(&ControlService::BindControl, Unretained(control_.get())));
  // Without the switch no binder is added, so EngineTestControl is not offered by this class at
  // all.
  if (test_control_) {
    channel_->AddInterfaceBinder(EngineTestControl::kName,
                                 BindRepeating(&ControlService::BindTestControl,
                                               Unretained(control_.get())));
  }
  channel_->SetDisconnectHandler(
      BindOnce(&ChildProcessMain::OnChannelDisconnected, Unretained(this)));
  channel_->Start();
}

int ChildProcessMain::Run() {
  // Quit may have come before Run, for example from the client's start hook. After Quit(3) the
  // loop is never entered and 3 is returned.
  if (!exit_code_) {
    run_loop_ = std::make_unique<RunLoop>();
    run_loop_->Run();
  }
  return exit_code_.value_or(0);
}

void ChildProcessMain::Quit(int exit_code) {
  // The first code is kept: after Quit(5), a disconnect calling Quit(0) changes nothing.
  if (exit_code_)
    return;
  exit_code_ = exit_code;
  // Before Run there is no loop to end; the recorded code alone makes Run return at once.
  if (run_loop_)
    run_loop_->Quit();
}

void ChildProcessMain::OnChannelDisconnected() {
  // Set by DropChannel: the process stays in its loop although the channel is gone.
  if (linger_without_channel_) {
    LOG(INFO) << "Channel dropped; lingering (test control)";
    return;
  }
  // The main process went away (or closed the channel): nothing is left to
  // serve.
  Quit(0);
}

}  // namespace engine

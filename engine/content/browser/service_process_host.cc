// Service processes: utility children running one service each.
#include "engine/content/browser/service_process_host.h"

#include <map>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/no_destructor.h"
#include "engine/base/observer_list.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/browser_child_process_host.h"
#include "engine/content/browser/child_process_launcher.h"
#include "engine/content/common/content_switches.h"

namespace engine {
namespace {

// The service processes' records and observers. UI thread.
class ServiceProcesses : public BrowserChildProcessHost::Delegate {
 public:
  // Keyed by child process id. LaunchByName adds an entry once the process runs; its exit or
  // DropStaleRecords removes it.
  std::map<int, ServiceProcessRecord> records;
  ObserverList<ServiceProcessObserver> observers;

  // BrowserChildProcessHost::Delegate:
  void OnChildProcessExited(int child_process_id,
                            const TerminationInfo& info) override {
    auto it = records.find(child_process_id);
    if (it == records.end())
      return;
    // Copied and erased before the observers run, so they get a record that stays valid, and a
    // launch made from one of them finds the map already up to date.
    const ServiceProcessRecord record = it->second;
    records.erase(it);
    const bool by_signal = info.signal != 0;
    // Follows the shell's convention: an end by SIGKILL (9) gives 137 and by SIGTERM (15) 143,
    // while a process that exits with 3 gives 3.
    const int exit_code = by_signal ? 128 + info.signal : info.exit_code;
    const bool crashed = info.status == TerminationStatus::kCrashed ||
                         info.status == TerminationStatus::kKilled ||
                         info.status == TerminationStatus::kKilledByHost;
    for (ServiceProcessObserver& observer : observers) {
      if (crashed)
        observer.OnServiceProcessCrashed(record, info.status, exit_code);
      else
        observer.OnServiceProcessTerminated(record, info.status, exit_code);
    }
  }

  // Drops the records of hosts that are gone without a report (the main
  // process's shutdown reports none).
  void DropStaleRecords() {
    // erase returns the next entry, so the iterator is advanced by hand only when a record is
    // kept.
    for (auto it = records.begin(); it != records.end();) {
      if (BrowserChildProcessHost::FromId(it->first))
        ++it;
      else
        it = records.erase(it);
    }
  }
};

ServiceProcesses& Services() {
  // Made at first use and never destroyed, so hosts can keep it as their delegate until the
  // process ends.
  static NoDestructor<ServiceProcesses> services;
  return *services;
}

// Checks the caller's switches; the reason when one is refused.
std::optional<std::string> CheckExtraSwitches(
    const std::vector<std::string>& switches) {
  for (const std::string& arg : switches) {
    std::string_view text = arg;
    // Refuses an empty name as well: "--" is too short, and "--=x" has its equals sign where the
    // name should start.
    if (text.size() <= 2 || text.substr(0, 2) != "--" || text[2] == '=')
      return "the extra switch \"" + arg +
             "\" is not of the form --name or --name=value";
    // For "--foo=bar" the sign is at 5, and 5 - 2 leaves the three characters "foo". Without a
    // sign, npos - 2 is still longer than any text, so substr runs to the end. The reserved names
    // are thus compared without the value.
    std::string_view name = text.substr(2, text.find('=') - 2);
    if (IsReservedChildSwitch(name))
      return "the extra switch --" + std::string(name) +
             " is reserved for the engine";
  }
  return std::nullopt;
}

void ReportLaunched(int child_process_id,
                    OnceCallback<void(const ServiceProcessInfo&)> launched,
                    ServiceProcessInfo info) {
  // The callback comes before the observers. Streams it does not take are closed when `info` goes
  // at the end of this task.
  if (launched)
    std::move(launched).Run(info);
  // Looked up only after the callback has run. A process whose exit was already handled has no
  // record, so observers do not hear of a launch after its end.
  auto it = Services().records.find(child_process_id);
  if (it == Services().records.end())
    return;  // ended (and reported) before this task ran
  // A copy, since an observer may cause the map to change while the loop runs.
  const ServiceProcessRecord record = it->second;
  for (ServiceProcessObserver& observer : Services().observers)
    observer.OnServiceProcessLaunched(record);
}

}  // namespace

ServiceProcessInfo::ServiceProcessInfo() = default;
ServiceProcessInfo::ServiceProcessInfo(ServiceProcessInfo&&) noexcept = default;
ServiceProcessInfo& ServiceProcessInfo::operator=(
    ServiceProcessInfo&&) noexcept = default;
ServiceProcessInfo::~ServiceProcessInfo() = default;

ServiceProcessHostOptions::ServiceProcessHostOptions() = default;
ServiceProcessHostOptions::ServiceProcessHostOptions(
    ServiceProcessHostOptions&&) noexcept = default;
ServiceProcessHostOptions& ServiceProcessHostOptions::operator=(
    ServiceProcessHostOptions&&) noexcept = default;
ServiceProcessHostOptions::~ServiceProcessHostOptions() = default;

StandardStreamModes StandardStreamModesFromList(
    const std::vector<std::string>& list) {
  StandardStreamModes modes;
  // Ties list positions to streams: {"pipe", "ignore"} makes input a pipe and output the null
  // device, and leaves errors at the default, inherit.
  StdioMode* slots[3] = {&modes.in, &modes.out, &modes.err};
  for (size_t i = 0; i < 3 && i < list.size(); ++i) {
    const std::string& text = list[i];
    if (text == "pipe")
      *slots[i] = StdioMode::kPipe;
    else if (text == "ignore")
      *slots[i] = StdioMode::kNull;
    else
      *slots[i] = StdioMode::kInherit;
  }
  return modes;
}

// static
int ServiceProcessHost::LaunchByName(const std::string& service_name,
                                     ipc::ScopedEndpoint receiver,
                                     ServiceProcessHostOptions options) {
  // Clears out old entries on each launch, as hosts that went without an exit report would
  // otherwise stay listed.
  Services().DropStaleRecords();
  const std::string display_name =
      options.display_name.empty() ? service_name : options.display_name;
  // Taken before any check, so the info of a failed launch carries an id too, although the
  // function returns 0.
  const int id = ChildProcessLauncher::AllocateChildProcessId();
  // Runs the callback at once, inside LaunchByName. It holds `options` by reference, so `launched`
  // must stay in place until no failure is possible; it is moved only into the final task.
  auto fail = [&](std::string reason) {
    ServiceProcessInfo info;
    info.child_process_id = id;
    info.error = std::move(reason);
    if (options.launched)
      std::move(options.launched).Run(info);
    return 0;
  };
  if (service_name.empty())
    return fail("no service name");
  if (std::optional<std::string> refused =
          CheckExtraSwitches(options.extra_switches)) {
    LOG(ERROR) << "Not launching \"" << display_name << "\": " << *refused;
    return fail(*refused);
  }

  BrowserChildProcessHost::LaunchParams params;
  params.process_type = switches::kUtilityProcess;
  params.name = display_name;
  params.service_name = service_name;
  params.sandbox_kind = options.sandbox_kind;
  // Sends the exit of this process to OnChildProcessExited above, where its record is found by id.
  params.delegate = &Services();
  LaunchOptions& launch = params.options;
  launch.switches.push_back(std::string("--") + switches::kServiceName + "=" +
                            service_name);
  launch.switches.push_back(std::string("--") + switches::kDisplayName + "=" +
                            display_name);
  if (!options.sandbox_kind.empty()) {
    launch.switches.push_back(std::string("--") +
                              switches::kServiceSandboxType + "=" +
                              options.sandbox_kind);
  }
  // Moved only after CheckExtraSwitches has passed the whole list, so a refused launch adds none
  // of them.
  for (std::string& arg : options.extra_switches)
    launch.switches.push_back(std::move(arg));
  if (options.current_directory)
    launch.current_directory = options.current_directory->value();
  launch.clear_environment = options.clear_environment;
  launch.environment = std::move(options.environment);
  launch.stdin_mode = StdioMode::kNull;
  launch.stdout_mode = options.stdout_mode;
  launch.stderr_mode = options.stderr_mode;

  std::string error;
  BrowserChildProcessHost::Streams streams;
  BrowserChildProcessHost* host =
      BrowserChildProcessHost::Launch(std::move(params), id, &error, &streams);
  // No record has been made yet, so a failure has nothing to take back.
  if (!host)
    return fail(error);
  host->BindInterfaceInChild(service_name, std::move(receiver));
  // Stored before the task below is posted, because ReportLaunched tells the observers only of
  // processes it finds here.
  Services().records[id] =
      ServiceProcessRecord{id, host->data().pid, service_name, display_name};

  ServiceProcessInfo info;
  info.child_process_id = id;
  info.pid = host->data().pid;
  info.stdout_read = std::move(streams.stdout_read);
  info.stderr_read = std::move(streams.stderr_read);
  // Posted, so the caller already has the returned id when the callback and the observers run. The
  // process may end before that; the callback still runs then.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(&ReportLaunched, id, std::move(options.launched),
                          std::move(info)));
  return id;
}

// static
bool ServiceProcessHost::Terminate(int child_process_id, bool force) {
  BrowserChildProcessHost* host =
      BrowserChildProcessHost::FromId(child_process_id);
  // Child ids are shared with other kinds of children. Those have no service name and are refused
  // here, so this call ends service processes only.
  if (!host || host->service_name().empty())
    return false;
  // The record stays until the exit is reported, so observers still learn how the process ended.
  return host->Terminate(force);
}

// static
void ServiceProcessHost::AddObserver(ServiceProcessObserver* observer) {
  // The list is shared by all service processes. Launches already reported are not repeated to a
  // new observer.
  Services().observers.AddObserver(observer);
}

// static
void ServiceProcessHost::RemoveObserver(ServiceProcessObserver* observer) {
  Services().observers.RemoveObserver(observer);
}

}  // namespace engine

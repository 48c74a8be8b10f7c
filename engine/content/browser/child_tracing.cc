// Starting and collecting the children's traces.
#include "engine/content/browser/child_tracing.h"

#include <cmath>
#include <memory>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/json_reader.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/no_destructor.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/values.h"
#include "engine/content/browser/browser_child_process_host.h"
#include "engine/content/interfaces/child_process_control.h"

namespace engine {
namespace {

// Process-wide mark of the session: StartChildTracing sets it and CollectChildTraces resets it.
// Having a value is what says that a session runs.
std::optional<std::string>& Filter() {
  static NoDestructor<std::optional<std::string>> filter;
  return *filter;
}

// Counts the answers of one request to the children; runs its completion
// once, when the last one came (or, for collecting, at the deadline).
struct StartRequest {
  // Children still to answer, plus one that the sending function holds until its loop is over.
  int waiting = 0;
  OnceClosure done;
  void Answered() {
    // After the deadline ran the completion, late answers still bring the count down to zero; the
    // test of `done` keeps them from running it again.
    if (--waiting == 0 && done)
      std::move(done).Run();
  }
};

// Finish() is reached from the last answer or from the deadline, whichever comes first. The later
// one finds `done` spent and does nothing.
struct CollectRequest {
  int waiting = 0;
  std::vector<TraceEvent> events;
  OnceCallback<void(std::vector<TraceEvent>)> done;
  void Finish() {
    if (done)
      std::move(done).Run(std::move(events));
  }
  void Answered() {
    if (--waiting == 0)
      Finish();
  }
};

// Appends the arguments in the dictionary's order and stops at the first null, list or object.
// `args` may then be partly filled, which does no harm because the caller drops the event.
bool ReadArgs(const GenericValue::Dict& dict,
              std::vector<TraceArg>* args,
              std::string* error) {
  for (const auto& [name, value] : dict) {
    TraceValue converted;
    if (value.is_bool()) {
      converted = value.GetBool();
    } else if (value.is_int()) {
      converted = static_cast<int64_t>(value.GetInt());
    } else if (value.is_double()) {
      converted = value.GetDouble();
    } else if (value.is_string()) {
      converted = value.GetString();
    } else {
      *error = "argument \"" + name + "\" is not a boolean, number or string";
      return false;
    }
    args->push_back(TraceArg{name, std::move(converted)});
  }
  return true;
}

}  // namespace

// All or nothing: the first bad entry discards the events already read. The reason names its
// position from zero, so a second entry without a thread gives `event 1: "tid" is not an integer`.
std::optional<std::vector<TraceEvent>>
ParseChildTraceEvents(std::string_view json, int pid, std::string* error) {
  std::optional<GenericValue> value = JSONReader::Read(json);
  if (!value || !value->is_list()) {
    *error = "the events are not a JSON array";
    return std::nullopt;
  }
  std::vector<TraceEvent> events;
  size_t index = 0;
  for (const GenericValue& entry : value->GetList()) {
    // Returns nullopt itself, so that a check can set the reason and leave the function in one
    // statement.
    auto fail = [&](std::string_view reason) {
      *error = "event " + std::to_string(index) + ": " + std::string(reason);
      return std::nullopt;
    };
    if (!entry.is_dict())
      return fail("not an object");
    const GenericValue::Dict& dict = entry.GetDict();
    const std::string* phase = dict.FindString("ph");
    const std::string* category = dict.FindString("cat");
    const std::string* name = dict.FindString("name");
    std::optional<double> ts = dict.FindDouble("ts");
    std::optional<int> tid = dict.FindInt("tid");
    const GenericValue::Dict* args = dict.FindDict("args");
    if (!phase || phase->size() != 1)
      return fail("\"ph\" is not one character");
    if (!category || !name)
      return fail("\"cat\" or \"name\" is not a string");
    // Microseconds of the monotonic clock, well inside a double's exact
    // integers.
    if (!ts || !std::isfinite(*ts) || std::fabs(*ts) > 9.0e15)
      return fail("\"ts\" is not a finite number of microseconds");
    if (!tid)
      return fail("\"tid\" is not an integer");
    TraceEvent event;
    event.phase = (*phase)[0];
    event.category = *category;
    event.name = *name;
    // The range check above keeps this conversion defined. A fraction is cut off: 1500.7 becomes
    // 1500.
    event.timestamp_us = static_cast<int64_t>(*ts);
    // The entry's own "pid" is not read at all, so a missing or malformed one is no reason to
    // refuse.
    event.process_id = pid;
    event.thread_id = *tid;
    // An event for which no "args" dictionary is found is accepted with an empty argument list.
    if (args && !ReadArgs(*args, &event.args, error)) {
      *error = "event " + std::to_string(index) + ": " + *error;
      return std::nullopt;
    }
    events.push_back(std::move(event));
    ++index;
  }
  return events;
}

// A second call during a session sends the request again, with the stored filter: after "engine",
// a call with "net" still sends "engine".
void StartChildTracing(std::string category_filter, OnceClosure done) {
  if (!Filter())
    Filter() = category_filter;
  auto request = std::make_shared<StartRequest>();
  request->done = std::move(done);
  // Counts itself while the calls go out, so an answer that comes at once
  // cannot finish the request early.
  request->waiting = 1;
  for (BrowserChildProcessHost* host : BrowserChildProcessHost::GetAll()) {
    if (!host->control().is_bound())
      continue;
    // Counted before the call goes out, so that an answer arriving inside Call() is matched by its
    // own count.
    ++request->waiting;
    host->control().Call<child_process_control::StartTracing>(
        ChildTraceStartRecord{*Filter()},
        BindOnce(
            [](std::shared_ptr<StartRequest> request,
               ipc::CallResult<ChildControlEmptyRecord>) {
              // The result is not looked at: a call that failed counts as answered, or a child
              // that ended would hold the request until the deadline.
              request->Answered();
            },
            request));
  }
  // Above one means that some child has yet to answer. With two bound children the count is 3
  // here, or 1 if both answered during the loop, and then no timer is needed.
  if (request->waiting > 1) {
    // A child whose main thread is busy does not hold the session up.
    SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE,
        BindOnce(
            [](std::shared_ptr<StartRequest> request) {
              if (request->done)
                std::move(request->done).Run();
            },
            request),
        kChildTraceDeadline);
  }
  // Gives up the function's own count. With no child asked this takes 1 to 0 and runs `done`
  // before returning.
  request->Answered();
}

const std::optional<std::string>& ChildTracingFilter() {
  return Filter();
}

void CollectChildTraces(OnceCallback<void(std::vector<TraceEvent>)> done) {
  // Cleared before the children are asked, so a child launched while the answers are awaited is
  // not told to trace.
  Filter().reset();
  auto request = std::make_shared<CollectRequest>();
  request->done = std::move(done);
  request->waiting = 1;
  for (BrowserChildProcessHost* host : BrowserChildProcessHost::GetAll()) {
    if (!host->control().is_bound())
      continue;
    ++request->waiting;
    // Copied into the callback because the host may be gone when the answer arrives.
    const int pid = host->data().pid;
    const std::string type = host->data().process_type;
    host->control().Call<child_process_control::CollectTrace>(
        {}, BindOnce(
                [](std::shared_ptr<CollectRequest> request, int pid,
                   const std::string& type,
                   ipc::CallResult<ChildTraceRecord> result) {
                  // A failed call adds no events but still reaches Answered() below, as does an
                  // answer that is refused.
                  if (result.ok()) {
                    std::string error;
                    std::optional<std::vector<TraceEvent>> events =
                        ParseChildTraceEvents(result.reply.events_json, pid,
                                              &error);
                    if (!events) {
                      LOG(WARNING) << "The trace of the " << type << " process "
                                   << pid << " is refused: " << error;
                    } else if (request->done) {
                      // Skipped once the deadline has handed the list over: `events` was moved
                      // from, and nobody would receive the additions.
                      for (TraceEvent& event : *events)
                        request->events.push_back(std::move(event));
                    }
                  }
                  request->Answered();
                },
                request, pid, type));
  }
  if (request->waiting > 1) {
    SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE,
        BindOnce(
            [](std::shared_ptr<CollectRequest> request) {
              // The function's own count is gone by now, so `waiting` is the number of silent
              // children: with three asked and one answered, the log says 2.
              if (request->done) {
                LOG(WARNING) << request->waiting
                             << " child processes did not hand over their "
                                "traces in time; they are left out";
              }
              // Delivers what has arrived so far. The callbacks still pending share ownership of
              // the request, so they can count down on it later.
              request->Finish();
            },
            request),
        kChildTraceDeadline);
  }
  request->Answered();
}

}  // namespace engine

// Timers, queued microtasks, animation frames and the performance clock of a
// window context.
#include "engine/content/renderer/dom_timers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/renderer/dom_lazy_globals.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_uncaught_errors.h"
#include "engine/content/renderer/dom_window_client.h"

namespace engine {
namespace {

// Timers nested deeper than this wait at least kMinimumNestedDelay.
constexpr int kMaxUnclampedNesting = 5;
constexpr TimeDelta kMinimumNestedDelay = TimeDelta::FromMilliseconds(4);
// About 60 frames a second.
constexpr TimeDelta kFrameInterval = TimeDelta::FromMicroseconds(16667);
// Timeouts above this (about 24.8 days) run at once, as an overflowing
// 32-bit delay would.
constexpr double kMaxTimeoutMs = 2147483647.0;

// Null when the current context has no DomScriptContext; the callbacks then do nothing and script
// gets undefined.
DomTimers* TimersOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  DomScriptContext* context =
      DomScriptContext::From(info.GetIsolate()->GetCurrentContext());
  return context ? context->timers() : nullptr;
}

// What a callback returned is not needed; a throw is seen by the TryCatch.
void IgnoreResult(v8::MaybeLocal<v8::Value>) {}

// The conversion may run script (a valueOf). If that throws, the id reads as 0 and the exception
// stays pending for the caller.
int32_t IdArgument(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (info.Length() < 1)
    return 0;
  return info[0]
      ->Int32Value(info.GetIsolate()->GetCurrentContext())
      .FromMaybe(0);
}

}  // namespace

// Lets the timers of a hidden page wake the thread together, on whole seconds of the context's
// clock. With now at 2.3 s and a delay of 0.5 s, the due time 2.8 s becomes 3 s and the answer is
// 0.7 s. The result is not shorter than `delay`.
TimeDelta TimerThrottlingPolicy(TimeDelta now,
                                TimeDelta delay,
                                bool hidden_and_throttled) {
  if (!hidden_and_throttled)
    return delay;
  constexpr int64_t kSecond = 1000 * 1000;
  int64_t due = (now + delay).InMicroseconds();
  // Rounds up; a due time already on a whole second stays there.
  int64_t aligned = (due + kSecond - 1) / kSecond * kSecond;
  return TimeDelta::FromMicroseconds(aligned) - now;
}

// Owned by timers_ under its id. It is heap-allocated, so a Timer pointer stays good while the map
// changes, until its own entry is erased.
struct DomTimers::Timer {
  int id = 0;
  bool repeat = false;
  // Plan() may raise this to the nested minimum, and an interval keeps the raised value.
  TimeDelta timeout;
  // Of the task that runs it next (the HTML timer nesting level).
  int nesting_level = 0;
  // When it is due, on the context's clock.
  TimeDelta due;
  // Counts the tasks posted for this timer. Fire() runs only for the newest, so an earlier task
  // needs no cancelling.
  uint64_t generation = 0;
  // A function, or the source text of a string handler.
  v8::Global<v8::Value> handler;
  // What script passed after the timeout, handed to a function handler on each run.
  std::vector<v8::Global<v8::Value>> arguments;
};

// The two origins are read together: origin_ is the monotonic start that Elapsed() measures from,
// time_origin_ms_ the wall time reported as performance.timeOrigin.
DomTimers::DomTimers(DomScriptContext* context)
    : context_(context),
      origin_(TimeTicks::Now()),
      time_origin_ms_(Time::Now().InMillisecondsFSinceUnixEpoch()) {}

DomTimers::~DomTimers() = default;

// static
void DomTimers::AddWindowMembers(v8::Isolate* isolate,
                                 v8::Local<v8::ObjectTemplate> global) {
  struct Member {
    const char* name;
    v8::FunctionCallback callback;
    int length;
  };
  // clang-format off
  const Member kMembers[] = {
      {"setTimeout", &DomTimers::SetTimeoutCallback, 1},
      {"setInterval", &DomTimers::SetIntervalCallback, 1},
      {"clearTimeout", &DomTimers::ClearTimerCallback, 0},
      {"clearInterval", &DomTimers::ClearTimerCallback, 0},
      {"queueMicrotask", &DomTimers::QueueMicrotaskCallback, 1},
      {"requestAnimationFrame", &DomTimers::RequestFrameCallback, 1},
      {"cancelAnimationFrame", &DomTimers::CancelFrameCallback, 1},
  };
  // clang-format on
  for (const Member& member : kMembers) {
    // kThrow makes `new setTimeout()` a TypeError. The two clear functions share one callback, as
    // timeouts and intervals share timers_, so either clears both kinds.
    SetLazyGlobalInterface(
        isolate, global, member.name,
        v8::FunctionTemplate::New(isolate, member.callback,
                                  v8::Local<v8::Value>(),
                                  v8::Local<v8::Signature>(), member.length,
                                  v8::ConstructorBehavior::kThrow));
  }
  // An accessor without a setter, so the object is made when script first reads it.
  global->SetAccessorProperty(
      v8::String::NewFromUtf8Literal(isolate, "performance"),
      v8::FunctionTemplate::New(isolate, &DomTimers::PerformanceGetter));
}

// The one clock for timers' due times, frame ticks and performance.now(), so they can be compared;
// changes of the system's wall time don't move it.
TimeDelta DomTimers::Elapsed() const {
  return TimeTicks::Now() - origin_;
}

double DomTimers::Now() const {
  return Elapsed().InMillisecondsF();
}

bool DomTimers::IsThrottled() const {
  DomWindowClient* client = context_->window_client();
  return client && client->IsHiddenAndThrottled();
}

// static
void DomTimers::SetTimeoutCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  StartTimer(info, /*repeat=*/false);
}

// static
void DomTimers::SetIntervalCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  StartTimer(info, /*repeat=*/true);
}

// static
void DomTimers::StartTimer(const v8::FunctionCallbackInfo<v8::Value>& info,
                           bool repeat) {
  v8::Isolate* isolate = info.GetIsolate();
  DomTimers* timers = TimersOf(info);
  if (!timers)
    return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // A call without arguments gets the source text "undefined", which runs harmlessly as an
  // expression.
  v8::Local<v8::Value> handler =
      info.Length() > 0 ? info[0] : v8::Undefined(isolate).As<v8::Value>();
  if (!handler->IsFunction()) {
    // Anything else is source text, compiled when the timer runs.
    v8::Local<v8::String> source;
    if (!handler->ToString(context).ToLocal(&source))
      return;  // its toString threw: that propagates
    handler = source;
  }
  double timeout = 0;
  // Both conversions may run script and throw, so they come before the timer is made: a failed
  // call leaves none behind.
  if (info.Length() > 1 && !info[1]->NumberValue(context).To(&timeout))
    return;
  // Anything out of range runs without delay: "250" gives 250, while "soon" (NaN), -1 and
  // 2147483648 give 0.
  if (!std::isfinite(timeout) || timeout < 0 || timeout > kMaxTimeoutMs)
    timeout = 0;
  auto timer = std::make_unique<Timer>();
  timer->id = ++timers->last_timer_id_;
  timer->repeat = repeat;
  timer->timeout = TimeDelta::FromMillisecondsD(timeout);
  // The level of the timer whose callback is running, or 0 outside of one; Plan() raises it by
  // one.
  timer->nesting_level = timers->running_nesting_level_;
  timer->handler.Reset(isolate, handler);
  for (int i = 2; i < info.Length(); ++i)
    timer->arguments.emplace_back(isolate, info[i]);
  // Kept because the unique_ptr is moved into the map on the next line.
  Timer* started = timer.get();
  timers->timers_.emplace(started->id, std::move(timer));
  timers->Plan(started);
  info.GetReturnValue().Set(started->id);
}

void DomTimers::Plan(Timer* timer) {
  // Deeply nested timers wait at least 4 ms, so that a chain of zero-delay
  // timers cannot keep the thread busy.
  if (timer->nesting_level > kMaxUnclampedNesting &&
      timer->timeout < kMinimumNestedDelay) {
    timer->timeout = kMinimumNestedDelay;
  }
  // In a chain of zero-delay timeouts the first is planned at level 0 and the seventh at 6, the
  // first above kMaxUnclampedNesting. An interval climbs the same way, one level for each run.
  ++timer->nesting_level;
  // Fixed here as a point in time, so that Post() can be repeated without moving it. An interval
  // is planned after its callback: 100 ms with a callback of 30 ms starts about every 130 ms.
  timer->due = Elapsed() + timer->timeout;
  Post(timer);
}

// Posts a task for the timer's existing due time; used for a new plan and again when throttling
// changes.
void DomTimers::Post(Timer* timer) {
  // A thread without a task runner (a bare test) never runs timers.
  if (!SingleThreadTaskRunner::HasCurrentDefault())
    return;
  scoped_refptr<SingleThreadTaskRunner> runner =
      SingleThreadTaskRunner::GetCurrentDefault();
  const TimeDelta now = Elapsed();
  // A timer already overdue, as when the page is shown again late, gets a delay of zero and not a
  // negative one.
  const TimeDelta delay = TimerThrottlingPolicy(
      now, std::max(timer->due - now, TimeDelta()), IsThrottled());
  // Raising the generation makes tasks posted before for this timer stale. The weak pointer lets
  // the task outlive this object.
  runner->PostDelayedTask(FROM_HERE,
                          BindOnce(&DomTimers::Fire, weak_factory_.GetWeakPtr(),
                                   timer->id, ++timer->generation),
                          delay);
}

// static
void DomTimers::ClearTimerCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  // The posted task stays queued and finds no entry when it comes. An unknown id changes nothing.
  if (DomTimers* timers = TimersOf(info))
    timers->timers_.erase(IdArgument(info));
}

void DomTimers::Fire(int id, uint64_t generation) {
  auto it = timers_.find(id);
  if (it == timers_.end() || it->second->generation != generation)
    return;  // cleared, or planned again since
  Timer* timer = it->second.get();
  v8::Isolate* isolate = context_->isolate();
  // Runs from the task loop, where no script call has opened a handle scope or entered the
  // context.
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  // What the callback needs, taken before a clear from inside it.
  v8::Local<v8::Value> handler = timer->handler.Get(isolate);
  std::vector<v8::Local<v8::Value>> arguments;
  for (const v8::Global<v8::Value>& argument : timer->arguments)
    arguments.push_back(argument.Get(isolate));
  // Copied out because `timer` dangles once its entry is erased, here or by a clear inside the
  // callback.
  const bool repeat = timer->repeat;
  const int nesting_level = timer->nesting_level;
  if (!repeat)
    timers_.erase(it);  // gone before it runs: clearing itself is harmless
  // Script can bring down the context and this object with it, so members are touched after a call
  // only while this holds.
  WeakPtr<DomTimers> alive = weak_factory_.GetWeakPtr();
  running_nesting_level_ = nesting_level;
  {
    v8::TryCatch try_catch(isolate);
    if (handler->IsFunction()) {
      IgnoreResult(handler.As<v8::Function>()->Call(
          context, context->Global(), static_cast<int>(arguments.size()),
          arguments.data()));
    } else {
      v8::ScriptOrigin origin(
          isolate,
          v8::String::NewFromUtf8(isolate, context_->document()->url().c_str())
              .FromMaybe(v8::String::Empty(isolate)));
      v8::Local<v8::Script> script;
      // A syntax error lands in the same TryCatch and is reported like a throw from the handler.
      if (v8::Script::Compile(context, handler.As<v8::String>(), &origin)
              .ToLocal(&script)) {
        IgnoreResult(script->Run(context));
      }
    }
    if (try_catch.HasCaught() && alive)
      ReportCaughtException(context_, try_catch);
  }
  if (!alive)
    return;
  // Timers started outside a callback must not inherit this one's level.
  running_nesting_level_ = 0;
  // Microtasks run script too, hence the second check of `alive` after them.
  isolate->PerformMicrotaskCheckpoint();
  if (!alive || !repeat)
    return;
  // Looked up again: the callback or a microtask may have cleared the interval, and `it` may no
  // longer be valid.
  it = timers_.find(id);
  if (it != timers_.end())
    Plan(it->second.get());
}

// static
void DomTimers::QueueMicrotaskCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 1 || !info[0]->IsFunction()) {
    ThrowTypeError(isolate,
                   "Failed to execute 'queueMicrotask' on 'Window': "
                   "parameter 1 is not of type 'Function'.");
    return;
  }
  // Through a wrapper, so that what the callback throws is reported as the
  // context's uncaught error.
  v8::Local<v8::Function> wrapper;
  // The callback travels as the wrapper's data, where RunQueuedMicrotask finds it. It was checked
  // to be a function above, which the cast there relies on.
  if (!v8::Function::New(isolate->GetCurrentContext(),
                         &DomTimers::RunQueuedMicrotask, info[0], 0,
                         v8::ConstructorBehavior::kThrow)
           .ToLocal(&wrapper)) {
    return;
  }
  isolate->EnqueueMicrotask(wrapper);
}

// static
void DomTimers::RunQueuedMicrotask(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  DomScriptContext* script_context = DomScriptContext::From(context);
  v8::TryCatch try_catch(isolate);
  IgnoreResult(info.Data().As<v8::Function>()->Call(context, context->Global(),
                                                    0, nullptr));
  if (try_catch.HasCaught() && script_context)
    ReportCaughtException(script_context, try_catch);
}

// static
void DomTimers::RequestFrameCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomTimers* timers = TimersOf(info);
  if (!timers)
    return;
  if (info.Length() < 1 || !info[0]->IsFunction()) {
    ThrowTypeError(isolate,
                   "Failed to execute 'requestAnimationFrame' on 'Window': "
                   "The callback provided as parameter 1 is not a function.");
    return;
  }
  // Frames count apart from timers, so a frame and a timer may have the same id; each cancel
  // function looks in its own map.
  const int id = ++timers->last_frame_id_;
  timers->frame_callbacks_.emplace(
      id, v8::Global<v8::Function>(isolate, info[0].As<v8::Function>()));
  // The map serves cancelling and lookup, this list the order of the calls. A cancelled id stays
  // in the list and is skipped by RunFrame().
  timers->frame_order_.push_back(id);
  timers->ScheduleFrame();
  info.GetReturnValue().Set(id);
}

// static
void DomTimers::CancelFrameCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (DomTimers* timers = TimersOf(info))
    timers->frame_callbacks_.erase(IdArgument(info));
}

void DomTimers::ScheduleFrame() {
  // One pending task serves all the callbacks. While throttled no frame is planned; the callbacks
  // wait until ThrottlingChanged().
  if (frame_scheduled_ || frame_callbacks_.empty() || IsThrottled() ||
      !SingleThreadTaskRunner::HasCurrentDefault()) {
    return;
  }
  frame_scheduled_ = true;
  // The next tick of the frame clock, which starts at the time origin.
  const int64_t interval = kFrameInterval.InMicroseconds();
  const int64_t elapsed = Elapsed().InMicroseconds();
  // With 40,000 us elapsed, 40,000 / 16,667 is 2, so the next tick is 3 * 16,667 = 50,001 and the
  // delay 10,001 us. Exactly on a tick it takes the following one, so the delay stays above zero.
  const int64_t next = (elapsed / interval + 1) * interval;
  SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE,
      BindOnce(&DomTimers::RunFrame, weak_factory_.GetWeakPtr(),
               frame_generation_),
      TimeDelta::FromMicroseconds(next - elapsed));
}

void DomTimers::RunFrame(uint64_t generation) {
  // Checked before frame_scheduled_ is touched, since a stale task would otherwise clear the flag
  // of the newer one.
  if (generation != frame_generation_)
    return;
  // Cleared before the callbacks run, so that a request made inside one can schedule the next
  // frame.
  frame_scheduled_ = false;
  if (IsThrottled())
    return;  // ThrottlingChanged() asks for the frame again
  v8::Isolate* isolate = context_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  // Callbacks asked for while these run wait for the next frame.
  std::vector<int> order;
  order.swap(frame_order_);
  // Taken once: the callbacks of one frame get the same time.
  v8::Local<v8::Value> timestamp[] = {v8::Number::New(isolate, Now())};
  WeakPtr<DomTimers> alive = weak_factory_.GetWeakPtr();
  for (int id : order) {
    // Looked up at its turn, so a callback cancelled by an earlier one in the same frame doesn't
    // run.
    auto it = frame_callbacks_.find(id);
    if (it == frame_callbacks_.end())
      continue;  // cancelled
    v8::Local<v8::Function> callback = it->second.Get(isolate);
    // Erased before the call, while the local handle keeps the function alive.
    frame_callbacks_.erase(it);
    {
      v8::TryCatch try_catch(isolate);
      IgnoreResult(callback->Call(context, context->Global(), 1, timestamp));
      if (try_catch.HasCaught() && alive)
        ReportCaughtException(context_, try_catch);
    }
    if (!alive)
      return;
    // After each callback, so the promise reactions of one run before the next callback starts.
    isolate->PerformMicrotaskCheckpoint();
    if (!alive)
      return;
  }
  // Does nothing when a request inside a callback has already scheduled the frame.
  ScheduleFrame();
}

// To be called once the client answers with the new state, as Post() and ScheduleFrame() ask it
// again. A timer due at 2.8 s but held to 3 s while hidden, with the page shown at 2.5 s, is
// posted anew with 0.3 s; the older task then finds a newer generation.
void DomTimers::ThrottlingChanged() {
  for (auto& [id, timer] : timers_)
    Post(timer.get());
  // Makes a frame task already posted stale, so the flag can be cleared and a new one planned.
  ++frame_generation_;
  frame_scheduled_ = false;
  ScheduleFrame();
}

// static
void DomTimers::PerformanceGetter(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (DomTimers* timers = TimersOf(info))
    info.GetReturnValue().Set(timers->GetPerformance());
}

// static
void DomTimers::PerformanceNowCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (DomTimers* timers = TimersOf(info))
    info.GetReturnValue().Set(timers->Now());
}

v8::Local<v8::Object> DomTimers::GetPerformance() {
  v8::Isolate* isolate = context_->isolate();
  // Cached, so that script sees the same object at each read and keeps properties it added.
  if (!performance_.IsEmpty())
    return performance_.Get(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Local<v8::Object> performance = v8::Object::New(isolate);
  v8::Local<v8::Function> now;
  if (v8::Function::New(context, &DomTimers::PerformanceNowCallback,
                        v8::Local<v8::Value>(), 0,
                        v8::ConstructorBehavior::kThrow)
          .ToLocal(&now)) {
    performance
        ->CreateDataProperty(
            context, v8::String::NewFromUtf8Literal(isolate, "now"), now)
        .FromMaybe(false);
  }
  // Wall time in milliseconds since the Unix epoch, read-only, unlike `now`, which script may
  // replace.
  performance
      ->DefineOwnProperty(context,
                          v8::String::NewFromUtf8Literal(isolate, "timeOrigin"),
                          v8::Number::New(isolate, time_origin_ms_),
                          v8::PropertyAttribute(v8::ReadOnly | v8::DontDelete))
      .FromMaybe(false);
  performance_.Reset(isolate, performance);
  return performance;
}

}  // namespace engine

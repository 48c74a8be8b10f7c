// DomTimers: a window context's timers and animation frames: setTimeout,
// setInterval and their clear calls (string handlers compiled in the context,
// extra arguments passed, 4 ms at least once timers nest deeper than 5),
// queueMicrotask, requestAnimationFrame and cancelAnimationFrame (frames at
// about 60 Hz, each callback given the frame's DOMHighResTimeStamp), and
// performance.now / performance.timeOrigin.
//
// Timers and frames run as tasks of the renderer main thread, each followed
// by a microtask checkpoint; what they throw is reported as an uncaught
// error of the context. They belong to their context: when its document goes
// the context and its timers go, and a pending task finds nothing to run.
//
// Hidden pages: TimerThrottlingPolicy() is the one place where a hidden,
// throttled page (DomWindowClient::IsHiddenAndThrottled) changes when timers
// run (at most once a second) and stops animation frames;
// ThrottlingChanged() re-plans them when that answer changes.
//
// Ownership: owned by its DomScriptContext. Threading: the renderer main
// thread, with the isolate entered.
#ifndef ENGINE_CONTENT_RENDERER_DOM_TIMERS_H_
#define ENGINE_CONTENT_RENDERER_DOM_TIMERS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "v8.h"

namespace engine {

class DomScriptContext;

// When a timer asked to run after `delay` runs, `now` being the context's
// clock since its time origin: as asked, or, for a hidden and throttled page,
// no earlier than the next whole second since the origin.
TimeDelta TimerThrottlingPolicy(TimeDelta now,
                                TimeDelta delay,
                                bool hidden_and_throttled);

class DomTimers {
 public:
  explicit DomTimers(DomScriptContext* context);
  DomTimers(const DomTimers&) = delete;
  DomTimers& operator=(const DomTimers&) = delete;
  ~DomTimers();

  // Adds the timer, microtask, animation-frame and performance members to a
  // window's global template.
  static void AddWindowMembers(v8::Isolate* isolate,
                               v8::Local<v8::ObjectTemplate> global);

  // Milliseconds since the context's time origin (performance.now()).
  double Now() const;
  // The time origin in milliseconds since the Unix epoch.
  double time_origin() const { return time_origin_ms_; }

  // The page's throttling answer changed: timers are planned again and
  // animation frames resume or stop.
  void ThrottlingChanged();

 private:
  struct Timer;

  static void SetTimeoutCallback(const v8::FunctionCallbackInfo<v8::Value>&);
  static void SetIntervalCallback(const v8::FunctionCallbackInfo<v8::Value>&);
  static void ClearTimerCallback(const v8::FunctionCallbackInfo<v8::Value>&);
  static void QueueMicrotaskCallback(
      const v8::FunctionCallbackInfo<v8::Value>&);
  static void RunQueuedMicrotask(const v8::FunctionCallbackInfo<v8::Value>&);
  static void RequestFrameCallback(const v8::FunctionCallbackInfo<v8::Value>&);
  static void CancelFrameCallback(const v8::FunctionCallbackInfo<v8::Value>&);
  static void PerformanceGetter(const v8::FunctionCallbackInfo<v8::Value>&);
  static void PerformanceNowCallback(
      const v8::FunctionCallbackInfo<v8::Value>&);
  static void StartTimer(const v8::FunctionCallbackInfo<v8::Value>& info,
                         bool repeat);

  bool IsThrottled() const;
  TimeDelta Elapsed() const;
  // Plans the timer's next run `timeout` from now, clamped by its nesting.
  void Plan(Timer* timer);
  void Post(Timer* timer);
  void Fire(int id, uint64_t generation);
  void ScheduleFrame();
  void RunFrame(uint64_t generation);
  v8::Local<v8::Object> GetPerformance();

  DomScriptContext* const context_;
  const TimeTicks origin_;
  const double time_origin_ms_;
  std::map<int, std::unique_ptr<Timer>> timers_;
  int last_timer_id_ = 0;
  // The nesting level of the timer whose callback runs now (0 when none).
  int running_nesting_level_ = 0;
  // Animation-frame callbacks by id, and their ids in request order.
  std::map<int, v8::Global<v8::Function>> frame_callbacks_;
  std::vector<int> frame_order_;
  int last_frame_id_ = 0;
  bool frame_scheduled_ = false;
  // Makes the frame task posted before a throttling change run nothing.
  uint64_t frame_generation_ = 0;
  v8::Global<v8::Object> performance_;
  WeakPtrFactory<DomTimers> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_TIMERS_H_

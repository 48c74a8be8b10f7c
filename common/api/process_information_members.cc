// ProcessBindings::BindCommonMembers: the diagnostic and information members
// every process kind puts on its process object.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

#include "common/api/app_lifecycle_hooks.h"
#include "common/api/module_function.h"
#include "common/api/process_bindings.h"
#include "common/process_kind.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/base/platform_thread.h"
#include "engine/base/process_metrics.h"
#include "engine/base/system_info.h"
#include "engine/base/time.h"
#include "engine/binding/binding_dictionary.h"

namespace vornelle {

namespace {

// Member names.
constexpr char kCrashName[] = "crash";
// These strings are the property names script sees, so changing one changes the script interface.
constexpr char kHangName[] = "hang";
constexpr char kGetCreationTimeName[] = "getCreationTime";
constexpr char kGetHeapStatisticsName[] = "getHeapStatistics";
constexpr char kGetCppgcHeapTotalsName[] = "getCppgcHeapTotals";
constexpr char kGetProcessMemoryInfoName[] = "getProcessMemoryInfo";
constexpr char kGetSystemMemoryInfoName[] = "getSystemMemoryInfo";
constexpr char kGetSystemVersionName[] = "getSystemVersion";
constexpr char kGetCpuUsageName[] = "getCPUUsage";
// sizeof counts the closing NUL, hence the -1: "hang" takes 5 bytes and has 4 characters. An edit
// that changes a name's length stops the build until its number here is changed too.
static_assert(sizeof(kCrashName) - 1 == 5 && sizeof(kHangName) - 1 == 4 &&
              sizeof(kGetCreationTimeName) - 1 == 15 &&
              sizeof(kGetHeapStatisticsName) - 1 == 17 &&
              sizeof(kGetCppgcHeapTotalsName) - 1 == 18 &&
              sizeof(kGetProcessMemoryInfoName) - 1 == 20 &&
              sizeof(kGetSystemMemoryInfoName) - 1 == 19 &&
              sizeof(kGetSystemVersionName) - 1 == 16 &&
              sizeof(kGetCpuUsageName) - 1 == 11);

// Keys of the heap statistics record.
constexpr char kTotalHeapSizeKey[] = "totalHeapSize";
constexpr char kTotalHeapSizeExecutableKey[] = "totalHeapSizeExecutable";
constexpr char kTotalPhysicalSizeKey[] = "totalPhysicalSize";
constexpr char kTotalAvailableSizeKey[] = "totalAvailableSize";
constexpr char kUsedHeapSizeKey[] = "usedHeapSize";
constexpr char kHeapSizeLimitKey[] = "heapSizeLimit";
constexpr char kMallocedMemoryKey[] = "mallocedMemory";
constexpr char kPeakMallocedMemoryKey[] = "peakMallocedMemory";
// The one entry of this record that is a boolean; the others are sizes in kilobytes.
constexpr char kDoesZapGarbageKey[] = "doesZapGarbage";
static_assert(sizeof(kTotalHeapSizeKey) - 1 == 13 &&
              sizeof(kTotalHeapSizeExecutableKey) - 1 == 23 &&
              sizeof(kTotalPhysicalSizeKey) - 1 == 17 &&
              sizeof(kTotalAvailableSizeKey) - 1 == 18 &&
              sizeof(kUsedHeapSizeKey) - 1 == 12 &&
              sizeof(kHeapSizeLimitKey) - 1 == 13 &&
              sizeof(kMallocedMemoryKey) - 1 == 14 &&
              sizeof(kPeakMallocedMemoryKey) - 1 == 18 &&
              sizeof(kDoesZapGarbageKey) - 1 == 14);

// Keys of the native-object heap record; "total" is also the first key of the
// system memory record.
constexpr char kAllocatedKey[] = "allocated";
constexpr char kTotalKey[] = "total";
static_assert(sizeof(kAllocatedKey) - 1 == 9 && sizeof(kTotalKey) - 1 == 5);

// Keys of the process memory record.
constexpr char kResidentSetKey[] = "residentSet";
constexpr char kPrivateKey[] = "private";
constexpr char kSharedKey[] = "shared";
static_assert(sizeof(kResidentSetKey) - 1 == 11 &&
              sizeof(kPrivateKey) - 1 == 7 && sizeof(kSharedKey) - 1 == 6);

// Keys of the system memory record (after "total").
constexpr char kFreeKey[] = "free";
constexpr char kSwapTotalKey[] = "swapTotal";
constexpr char kSwapFreeKey[] = "swapFree";
static_assert(sizeof(kFreeKey) - 1 == 4 && sizeof(kSwapTotalKey) - 1 == 9 &&
              sizeof(kSwapFreeKey) - 1 == 8);

// Keys of the CPU usage record.
constexpr char kCumulativeCpuUsageKey[] = "cumulativeCPUUsage";
constexpr char kPercentCpuUsageKey[] = "percentCPUUsage";
constexpr char kIdleWakeupsKey[] = "idleWakeupsPerSecond";
static_assert(sizeof(kCumulativeCpuUsageKey) - 1 == 18 &&
              sizeof(kPercentCpuUsageKey) - 1 == 15 &&
              sizeof(kIdleWakeupsKey) - 1 == 20);

// Error texts.
constexpr char kNotReadyError[] =
    "Memory info is not available before app ready";
// Used when the figures of the current process cannot be read.
constexpr char kDumpFailedError[] = "Failed to create memory dump";
constexpr char kProcessNotInDumpError[] =
    "Failed to find the current process in the memory dump result";
constexpr char kSystemMemoryError[] =
    "Failed to read the system memory information";
static_assert(sizeof(kNotReadyError) - 1 == 45 &&
              sizeof(kDumpFailedError) - 1 == 28 &&
              sizeof(kProcessNotInDumpError) - 1 == 60 &&
              sizeof(kSystemMemoryError) - 1 == 44);

// The shift drops the remainder, so 1536 bytes give 1 and 1023 bytes give 0. The result is a
// double because a size can exceed a 32-bit script integer, yet it stays a whole number.
double ToKilobytes(size_t bytes) {
  return static_cast<double>(bytes >> 10);
}

// Caps a value at the largest Int instead of letting it wrap. 3000000000 becomes 2147483647 for
// int32_t and passes unchanged for uint32_t. The input is unsigned, so a caller must deal with
// negative values first: -1 would arrive as a huge number and come out as the maximum.
template <typename Int>
Int Saturate(uint64_t value) {
  return value > static_cast<uint64_t>(std::numeric_limits<Int>::max())
             ? std::numeric_limits<Int>::max()
             : static_cast<Int>(value);
}

[[noreturn]] void CrashCurrentProcess() {
  // A crash, not an exit: the crash handler (when one is installed) sees the
  // access-violation signal. Should a handler return, the default action
  // ends the process with the same signal.
  raise(SIGSEGV);
  // A handler that returned is still installed, so it has to be replaced before the second signal
  // or it would simply run again.
  signal(SIGSEGV, SIG_DFL);
  raise(SIGSEGV);
  // Reached if the signal did not end the process, for instance because it is blocked on this
  // thread. It also keeps the promise that this function does not return.
  abort();
}

// Blocks the calling thread for good, in sleeps of one second (1000000 microseconds), so the
// thread stops answering without using CPU time. Script that calls it never gets control back.
[[noreturn]] void HangCurrentThread() {
  for (;;)
    engine::PlatformThread::Sleep(engine::TimeDelta::FromMicroseconds(1000000));
}

v8::Local<v8::Value> ReadProcessStartTime(v8::Isolate* isolate) {
  const engine::Time created = engine::GetCurrentProcessCreationTime();
  // An unknown start time becomes null in script, so a caller can tell it from a real time.
  if (created.is_null())
    return v8::Null(isolate);
  // Milliseconds since the Unix epoch, with a fraction, which is the form the script Date
  // constructor takes.
  return v8::Number::New(isolate, created.InMillisecondsFSinceUnixEpoch());
}

// Takes one reading from V8 and turns its byte counts into kilobytes. The order of the Set() calls
// is the key order that script sees.
v8::Local<v8::Value> ReadScriptHeapStats(v8::Isolate* isolate) {
  v8::HeapStatistics stats;
  isolate->GetHeapStatistics(&stats);
  engine::BindingDictionary record =
      engine::BindingDictionary::CreateEmpty(isolate);
  record.Set(kTotalHeapSizeKey, ToKilobytes(stats.total_heap_size()));
  record.Set(kTotalHeapSizeExecutableKey,
             ToKilobytes(stats.total_heap_size_executable()));
  record.Set(kTotalPhysicalSizeKey, ToKilobytes(stats.total_physical_size()));
  record.Set(kTotalAvailableSizeKey, ToKilobytes(stats.total_available_size()));
  record.Set(kUsedHeapSizeKey, ToKilobytes(stats.used_heap_size()));
  record.Set(kHeapSizeLimitKey, ToKilobytes(stats.heap_size_limit()));
  record.Set(kMallocedMemoryKey, ToKilobytes(stats.malloced_memory()));
  record.Set(kPeakMallocedMemoryKey, ToKilobytes(stats.peak_malloced_memory()));
  // V8 gives this flag as a number; the comparison makes it a real boolean in script.
  record.Set(kDoesZapGarbageKey, stats.does_zap_garbage() != 0);
  return record.GetHandle();
}

// The engine's two process-wide counters of its heap for native objects. The
// installed engine headers do not declare them, so they are found by their
// exported symbols; an engine without them reads as 0.
size_t ReadNativeHeapCounter(const char* symbol) {
  // The symbol is the counter variable itself, so the address found is read directly. The cast
  // holds only while the engine keeps the counter as an atomic of size_t, which nothing here can
  // check.
  const auto* counter =
      static_cast<const std::atomic<size_t>*>(dlsym(RTLD_DEFAULT, symbol));
  // Relaxed order is enough for a single figure that guards no other data. Two counters read one
  // after the other need not belong to the same moment.
  return counter ? counter->load(std::memory_order_relaxed) : 0;
}

v8::Local<v8::Value> ReadNativeObjectHeapTotals(v8::Isolate* isolate) {
  // These are the mangled names, because dlsym() looks up the linker's spelling. A name that no
  // longer matches gives no error: the figure just reads 0.
  static const char kAllocatedObjectSizeSymbol[] =
      "_ZN5cppgc21ProcessHeapStatistics28total_allocated_object_size_E";
  static const char kAllocatedSpaceSymbol[] =
      "_ZN5cppgc21ProcessHeapStatistics22total_allocated_space_E";
  engine::BindingDictionary record =
      engine::BindingDictionary::CreateEmpty(isolate);
  record.Set(kAllocatedKey,
             ToKilobytes(ReadNativeHeapCounter(kAllocatedObjectSizeSymbol)));
  record.Set(kTotalKey,
             ToKilobytes(ReadNativeHeapCounter(kAllocatedSpaceSymbol)));
  return record.GetHandle();
}

// The figures are read from /proc at once (a small read, not a disk access);
// the promise still settles through the usual settle scope.
v8::Local<v8::Value> RequestProcessMemoryFootprint(v8::Isolate* isolate) {
  // The promise handle is taken before anything can fail, because each path returns it. Failures
  // reach script as rejections, not as exceptions thrown from the call.
  ScriptPromiseBase promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetHandle();
  // Readiness is checked on each call, so a request that was rejected early can succeed when
  // repeated later.
  if (!GetAppLifecycleHooks().IsReady()) {
    promise.RejectWithErrorMessage(kNotReadyError);
    return handle;
  }
  std::optional<engine::ProcessMemoryFigures> figures =
      engine::ReadProcessMemoryFigures(getpid());
  if (!figures) {
    promise.RejectWithErrorMessage(kDumpFailedError);
    return handle;
  }
  // Opened just for the resolving path. It also supplies the context that Resolve() needs below.
  PromiseSettleScope settle_scope(promise);
  engine::BindingDictionary record =
      engine::BindingDictionary::CreateEmpty(isolate);
  // The figures are already in kilobytes, so they are not shifted again. The cap of 4294967295 KB
  // is about 4 TB.
  record.Set(kResidentSetKey, Saturate<uint32_t>(figures->resident_set_kb));
  record.Set(kPrivateKey, Saturate<uint32_t>(figures->private_footprint_kb));
  record.Set(kSharedKey, Saturate<uint32_t>(figures->shared_footprint_kb));
  if (promise.GetResolver()
          ->Resolve(settle_scope.context(), record.GetHandle())
          .IsNothing()) {
    return handle;  // The engine is terminating script; nothing to settle.
  }
  return handle;
}

// Takes the call's arguments object, unlike the other readers here, because it needs it to throw
// an error into script.
v8::Local<v8::Value> ReadSystemMemoryTotals(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  std::optional<engine::SystemMemoryInfo> info =
      engine::SystemInfo::GetSystemMemoryInfo();
  if (!info) {
    arguments->ThrowErrorWithMessage(kSystemMemoryError);
    // The exception is already pending at this point, so script sees the error and not this value.
    return v8::Undefined(isolate);
  }
  // Negative figures become 0 before the cast to unsigned, which would otherwise turn them into
  // the maximum. So -5 gives 0, and 3000000000 KB gives 2147483647.
  auto to_int32 = [](int64_t kilobytes) {
    return Saturate<int32_t>(
        static_cast<uint64_t>(std::max<int64_t>(0, kilobytes)));
  };
  engine::BindingDictionary record =
      engine::BindingDictionary::CreateEmpty(isolate);
  record.Set(kTotalKey, to_int32(info->total_kb));
  // The key is "free", but the value is the available figure of the system record.
  record.Set(kFreeKey, to_int32(info->available_kb));
  record.Set(kSwapTotalKey, to_int32(info->swap_total_kb));
  record.Set(kSwapFreeKey, to_int32(info->swap_free_kb));
  return record.GetHandle();
}

std::string ReadSystemVersion() {
  return engine::SystemInfo::OperatingSystemVersion();
}

// Builds the record from one sampler reading. Without a sampler, or when it has no cumulative time
// to give, the cumulative key is missing and the percentage is 0.
v8::Local<v8::Value> SampleCpuUsage(v8::Isolate* isolate,
                                    engine::ProcessMetrics* metrics) {
  const int processors = engine::SystemInfo::NumberOfProcessors();
  engine::BindingDictionary record =
      engine::BindingDictionary::CreateEmpty(isolate);
  double usage = 0;
  std::optional<engine::TimeDelta> cumulative =
      metrics ? metrics->GetCumulativeCPUUsage() : std::nullopt;
  if (cumulative) {
    record.Set(kCumulativeCpuUsageKey, cumulative->InSecondsF());
    // This figure covers the time since the sampler's previous reading, so reading it also starts
    // the next interval. Callers that share a sampler therefore shorten each other's intervals.
    usage = metrics->GetPlatformIndependentCPUUsage();
  }
  // Spreads the usage over all processors: a usage of 100 on a machine with 4 of them is reported
  // as 25.
  record.Set(kPercentCpuUsageKey, usage / processors);
  // A fixed 0 that keeps the key in the record; no wakeups are counted here.
  record.Set(kIdleWakeupsKey, int32_t{0});
  return record.GetHandle();
}

}  // namespace

// static
void ProcessBindings::BindCommonMembers(v8::Isolate* isolate,
                                        v8::Local<v8::Object> target,
                                        engine::ProcessMetrics* metrics) {
  // Wraps the plain pointer in a getter so that both forms share one list of members. The lambda
  // copies the pointer alone, and null is allowed: the CPU member then reports no CPU time.
  BindCommonMembers(isolate, target,
                    [metrics]() -> engine::ProcessMetrics* { return metrics; });
}

// static
void ProcessBindings::BindCommonMembers(v8::Isolate* isolate,
                                        v8::Local<v8::Object> target,
                                        MetricsGetter metrics) {
  v8::HandleScope scope(isolate);
  // The functions are created in the context that is current now, so the caller must have entered
  // the one `target` belongs to.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The order of these calls is the order in which script lists the members, and the header
  // promises it, so a new member has to be placed with care.
  SetModuleFunction(context, target, kCrashName, &CrashCurrentProcess);
  SetModuleFunction(context, target, kHangName, &HangCurrentThread);
  SetModuleFunction(context, target, kGetCreationTimeName,
                    &ReadProcessStartTime);
  SetModuleFunction(context, target, kGetHeapStatisticsName,
                    &ReadScriptHeapStats);
  SetModuleFunction(context, target, kGetCppgcHeapTotalsName,
                    &ReadNativeObjectHeapTotals);
  // Decided once, at binding time: in other process kinds the property does not exist at all, so
  // script can test for it.
  if (IsBrowserProcess()) {
    SetModuleFunction(context, target, kGetProcessMemoryInfoName,
                      &RequestProcessMemoryFootprint);
  }
  SetModuleFunction(context, target, kGetSystemMemoryInfoName,
                    &ReadSystemMemoryTotals);
  SetModuleFunction(context, target, kGetSystemVersionName, &ReadSystemVersion);
  // The function owns the getter and calls it on each use, not once while binding. A sampler that
  // has gone away since then is seen as null and not as a stale pointer.
  SetModuleFunction(context, target, kGetCpuUsageName,
                    [metrics = std::move(metrics)](v8::Isolate* isolate) {
                      return SampleCpuUsage(isolate, metrics());
                    });
  // The read-only packaged-process flag exists only for processes with a
  // Windows package identity, which Linux processes never have.
}

}  // namespace vornelle

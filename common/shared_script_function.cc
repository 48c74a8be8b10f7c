// Counting and the UI-thread hand-over of shared script functions.
#include "common/shared_script_function.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>

#include "common/process_kind.h"
#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/location.h"
#include "engine/base/named_threads.h"

namespace vornelle {

// Keeps one heap record, made of an atomic count and a strong script handle, alive while handle
// objects point at it. Create starts the count at one, copying adds one, moving transfers the
// pointer without touching the count, and Release subtracts one. The Release that takes the count
// from 1 to 0 is the sole owner left and passes the record to DeleteRecord, either directly or as
// a task on the UI thread.
struct SharedScriptFunction::Record {
  Record(v8::Isolate* isolate, v8::Local<v8::Function> function)
      : function(isolate, function) {}
  std::atomic<int32_t> count{1};
  v8::Global<v8::Function> function;
};

// On the isolate's thread.
void SharedScriptFunction::DeleteRecord(Record* record) {
  record->function.Reset();
  delete record;
}

// static
SharedScriptFunction SharedScriptFunction::Create(
    v8::Isolate* isolate,
    v8::Local<v8::Function> function) {
  SharedScriptFunction handle;
  handle.record_ = new Record(isolate, function);
  return handle;
}

SharedScriptFunction::SharedScriptFunction(const SharedScriptFunction& other) {
  *this = other;
}

SharedScriptFunction& SharedScriptFunction::operator=(
    const SharedScriptFunction& other) {
  if (this == &other || record_ == other.record_)
    return *this;
  Release();
  if (other.record_) {
    // Relaxed order is enough here: other already holds a count, so the record cannot be freed
    // while it is being raised.
    int32_t previous =
        other.record_->count.fetch_add(1, std::memory_order_relaxed);
    CHECK_LT(previous, std::numeric_limits<int32_t>::max())
        << "shared function count overflow";
    record_ = other.record_;
  }
  return *this;
}

SharedScriptFunction::SharedScriptFunction(
    SharedScriptFunction&& other) noexcept
    : record_(std::exchange(other.record_, nullptr)) {}

SharedScriptFunction& SharedScriptFunction::operator=(
    SharedScriptFunction&& other) noexcept {
  if (this != &other) {
    Release();
    record_ = std::exchange(other.record_, nullptr);
  }
  return *this;
}

SharedScriptFunction::~SharedScriptFunction() {
  Release();
}

SharedScriptFunction SharedScriptFunction::Copy() const {
  return *this;
}

void SharedScriptFunction::Release() {
  // Clearing record_ first makes a second Release, or the destructor after one, do nothing.
  Record* record = std::exchange(record_, nullptr);
  // fetch_sub returns the value before the subtraction, so 1 marks the last handle.
  // Acquire-release order makes other threads' earlier use of the record visible before it is
  // deleted.
  if (!record || record->count.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  if (IsBrowserProcess()) {
    // Off the UI thread the script engine must not be touched: the UI thread
    // resets it.
    engine::scoped_refptr<engine::SingleThreadTaskRunner> ui =
        engine::GetTaskRunnerForRole(engine::ThreadRole::kUI);
    if (ui && !ui->BelongsToCurrentThread()) {
      ui->PostTask(FROM_HERE, engine::BindOnce(&DeleteRecord, record));
      return;
    }
  }
  DeleteRecord(record);
}

bool SharedScriptFunction::IsAlive() const {
  return record_ && !record_->function.IsEmpty();
}

v8::Local<v8::Function> SharedScriptFunction::NewHandle(
    v8::Isolate* isolate) const {
  if (!IsAlive())
    return v8::Local<v8::Function>();
  return record_->function.Get(isolate);
}

}  // namespace vornelle

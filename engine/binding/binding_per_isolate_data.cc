// Per-isolate template caches and dispose observers of the binding kit.
#include "engine/binding/binding_per_isolate_data.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "engine/base/check.h"

namespace engine {

namespace {

// Isolates of several threads (workers) may look their data up at once.
std::mutex& RegistryLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

std::unordered_map<v8::Isolate*, BindingPerIsolateData*>& Registry() {
  static auto* registry =
      new std::unordered_map<v8::Isolate*, BindingPerIsolateData*>();
  return *registry;
}

}  // namespace

// static
std::unique_ptr<BindingPerIsolateData> BindingPerIsolateData::Create(
    v8::Isolate* isolate) {
  CHECK(isolate);
  std::unique_ptr<BindingPerIsolateData> data(
      new BindingPerIsolateData(isolate));
  std::lock_guard<std::mutex> guard(RegistryLock());
  CHECK(Registry().emplace(isolate, data.get()).second)
      << "the isolate already has binding data";
  return data;
}

// static
BindingPerIsolateData* BindingPerIsolateData::From(v8::Isolate* isolate) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  auto it = Registry().find(isolate);
  return it == Registry().end() ? nullptr : it->second;
}

BindingPerIsolateData::BindingPerIsolateData(v8::Isolate* isolate)
    : isolate_(isolate) {}

BindingPerIsolateData::~BindingPerIsolateData() {
  // First round, in registration order: an observer must not unregister
  // another from its notification, but may unregister itself (then the next
  // one has taken its place). Linear in the observers, which an isolate with
  // many contexts has by the hundred thousand.
  for (size_t i = 0; i < dispose_observers_.size();) {
    DisposeObserver* observer = dispose_observers_[i];
    observer->OnIsolateWillBeDisposed();
    if (i < dispose_observers_.size() && dispose_observers_[i] == observer)
      ++i;
  }
  // Second round: each observer is taken off before it is told, since it may
  // delete itself.
  while (!dispose_observers_.empty()) {
    DisposeObserver* observer = dispose_observers_.back();
    dispose_observers_.pop_back();
    disposing_observer_ = observer;
    observer->OnIsolateDisposed();
    disposing_observer_ = nullptr;
  }
  user_data_.clear();
  std::lock_guard<std::mutex> guard(RegistryLock());
  Registry().erase(isolate_);
}

v8::Local<v8::ObjectTemplate> BindingPerIsolateData::GetObjectTemplate(
    const void* key) const {
  auto it = object_templates_.find(key);
  return it == object_templates_.end() ? v8::Local<v8::ObjectTemplate>()
                                       : it->second.Get(isolate_);
}

void BindingPerIsolateData::SetObjectTemplate(
    const void* key,
    v8::Local<v8::ObjectTemplate> object_template) {
  object_templates_[key] =
      v8::Eternal<v8::ObjectTemplate>(isolate_, object_template);
}

v8::Local<v8::FunctionTemplate> BindingPerIsolateData::GetFunctionTemplate(
    const void* key) const {
  auto it = function_templates_.find(key);
  return it == function_templates_.end() ? v8::Local<v8::FunctionTemplate>()
                                         : it->second.Get(isolate_);
}

void BindingPerIsolateData::SetFunctionTemplate(
    const void* key,
    v8::Local<v8::FunctionTemplate> function_template) {
  function_templates_[key] =
      v8::Eternal<v8::FunctionTemplate>(isolate_, function_template);
}

BindingPerIsolateData::UserData* BindingPerIsolateData::GetUserData(
    const void* key) const {
  auto it = user_data_.find(key);
  return it == user_data_.end() ? nullptr : it->second.get();
}

void BindingPerIsolateData::SetUserData(const void* key,
                                        std::unique_ptr<UserData> data) {
  user_data_[key] = std::move(data);
}

void BindingPerIsolateData::AddDisposeObserver(DisposeObserver* observer) {
  dispose_observers_.push_back(observer);
}

void BindingPerIsolateData::RemoveDisposeObserver(DisposeObserver* observer) {
  if (observer == disposing_observer_)
    return;  // taken off already
  dispose_observers_.erase(std::remove(dispose_observers_.begin(),
                                       dispose_observers_.end(), observer),
                           dispose_observers_.end());
}

}  // namespace engine

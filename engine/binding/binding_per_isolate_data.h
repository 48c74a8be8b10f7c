// What the binding kit keeps for one isolate: template caches and
// isolate-dispose observers.
#ifndef ENGINE_BINDING_BINDING_PER_ISOLATE_DATA_H_
#define ENGINE_BINDING_BINDING_PER_ISOLATE_DATA_H_

#include <map>
#include <memory>
#include <vector>

#include "v8.h"

namespace engine {

// Created by the owner of an isolate right after the isolate exists and
// destroyed just before the isolate is disposed (no script may run after that).
// Lives on the isolate's thread; the lookup from an isolate is process-wide and
// locked.
//
// Template caches are keyed by the address of a process-wide constant (a
// class's BindingTypeInfo, or a private constant of the code that caches). A
// template lives as long as the per-isolate data: templates are never released
// earlier.
class BindingPerIsolateData {
 public:
  // Told, in two rounds, that the isolate is about to be disposed: first every
  // observer gets OnIsolateWillBeDisposed() (release script handles), then
  // every observer still registered gets OnIsolateDisposed() (it may delete
  // itself and the objects it stands for). Observers unregister themselves when
  // they go away earlier.
  class DisposeObserver {
   public:
    virtual void OnIsolateWillBeDisposed() = 0;
    virtual void OnIsolateDisposed() = 0;

   protected:
    virtual ~DisposeObserver() = default;
  };

  // There must not be per-isolate data for `isolate` already.
  static std::unique_ptr<BindingPerIsolateData> Create(v8::Isolate* isolate);
  // The data of `isolate`, or null when there is none.
  static BindingPerIsolateData* From(v8::Isolate* isolate);

  BindingPerIsolateData(const BindingPerIsolateData&) = delete;
  BindingPerIsolateData& operator=(const BindingPerIsolateData&) = delete;
  // Notifies the dispose observers, then drops the templates.
  ~BindingPerIsolateData();

  v8::Isolate* isolate() const { return isolate_; }

  // Empty when nothing is cached under `key`. Setting replaces what was there.
  v8::Local<v8::ObjectTemplate> GetObjectTemplate(const void* key) const;
  void SetObjectTemplate(const void* key,
                         v8::Local<v8::ObjectTemplate> object_template);
  v8::Local<v8::FunctionTemplate> GetFunctionTemplate(const void* key) const;
  void SetFunctionTemplate(const void* key,
                           v8::Local<v8::FunctionTemplate> function_template);

  // Data another layer keeps per isolate (for example script handles it must
  // not share between isolates), owned here and destroyed after the dispose
  // observers were told.
  class UserData {
   public:
    virtual ~UserData() = default;
  };
  UserData* GetUserData(const void* key) const;
  void SetUserData(const void* key, std::unique_ptr<UserData> data);

  // `observer` is not owned and must stay registered only while alive.
  void AddDisposeObserver(DisposeObserver* observer);
  void RemoveDisposeObserver(DisposeObserver* observer);

 private:
  explicit BindingPerIsolateData(v8::Isolate* isolate);

  v8::Isolate* const isolate_;
  std::map<const void*, v8::Eternal<v8::ObjectTemplate>> object_templates_;
  std::map<const void*, v8::Eternal<v8::FunctionTemplate>> function_templates_;
  std::vector<DisposeObserver*> dispose_observers_;
  // The observer being told of the disposal in the second round (already
  // taken off, so its own unregistering has nothing to find).
  DisposeObserver* disposing_observer_ = nullptr;
  std::map<const void*, std::unique_ptr<UserData>> user_data_;
};

}  // namespace engine

#endif  // ENGINE_BINDING_BINDING_PER_ISOLATE_DATA_H_

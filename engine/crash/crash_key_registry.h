// The process-wide list of crash keys whose values go into crash reports.
#ifndef ENGINE_CRASH_CRASH_KEY_REGISTRY_H_
#define ENGINE_CRASH_CRASH_KEY_REGISTRY_H_

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class CrashKey;

// Keys in order of registration. The registry does not own them (see CrashKey).
// Created on first use, never destroyed; every operation takes the registry's
// lock, so any thread may call it.
class CrashKeyRegistry {
 public:
  static CrashKeyRegistry& GetInstance();

  CrashKeyRegistry(const CrashKeyRegistry&) = delete;
  CrashKeyRegistry& operator=(const CrashKeyRegistry&) = delete;

  // What a crash report of this process would carry now: (name, value) of every
  // registered key whose value is not empty, in order of registration.
  std::vector<std::pair<std::string, std::string>> Snapshot() const;

  bool IsRegistered(const CrashKey* key) const;

 private:
  friend class CrashKey;

  CrashKeyRegistry() = default;
  ~CrashKeyRegistry() = default;

  void Register(const CrashKey* key);
  void Unregister(const CrashKey* key);

  mutable std::mutex lock_;
  std::vector<const CrashKey*> keys_;
};

}  // namespace engine

#endif  // ENGINE_CRASH_CRASH_KEY_REGISTRY_H_

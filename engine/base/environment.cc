// ProcessEnvironment over getenv/setenv/unsetenv, serialised by one mutex.
#include "engine/base/environment.h"

#include <stdlib.h>

#include <mutex>

#include "engine/base/no_destructor.h"

// Runs the C library's environment calls under a single mutex. Calls that take a name validate it,
// copy it into a std::string because a string_view need not end in NUL, and only then take the
// lock. Snapshot walks this array, which setenv and unsetenv modify, under the same lock.
extern char** environ;

namespace engine {

namespace {

std::mutex& EnvironmentLock() {
  // Never destroyed: threads may still read the environment during exit.
  static NoDestructor<std::mutex> lock;
  return *lock;
}

// The explicit length 2 keeps the NUL in the searched set. Without it the set would be just "=",
// and a name such as "A\0B" would reach the C library as "A".
bool IsValidName(std::string_view name) {
  return !name.empty() &&
         name.find_first_of(std::string_view("=\0", 2)) == std::string::npos;
}

}  // namespace

// static
bool ProcessEnvironment::Has(std::string_view name) {
  if (!IsValidName(name)) {
    return false;
  }
  const std::string key(name);
  std::lock_guard<std::mutex> hold(EnvironmentLock());
  return getenv(key.c_str()) != nullptr;
}

// static
std::optional<std::string> ProcessEnvironment::Get(std::string_view name) {
  if (!IsValidName(name)) {
    return std::nullopt;
  }
  const std::string key(name);
  std::lock_guard<std::mutex> hold(EnvironmentLock());
  const char* value = getenv(key.c_str());
  if (!value) {
    return std::nullopt;
  }
  // The copy is made while `hold` is still in scope, since a later setenv or unsetenv may
  // invalidate the pointer.
  return std::string(value);
}

// static
bool ProcessEnvironment::Set(std::string_view name, std::string_view value) {
  if (!IsValidName(name) || value.find('\0') != std::string_view::npos) {
    return false;
  }
  const std::string key(name);
  const std::string text(value);
  std::lock_guard<std::mutex> hold(EnvironmentLock());
  return setenv(key.c_str(), text.c_str(), /*overwrite=*/1) == 0;
}

// static
bool ProcessEnvironment::Unset(std::string_view name) {
  if (!IsValidName(name)) {
    return false;
  }
  const std::string key(name);
  std::lock_guard<std::mutex> hold(EnvironmentLock());
  return unsetenv(key.c_str()) == 0;
}

// static
std::vector<std::string> ProcessEnvironment::Snapshot() {
  std::vector<std::string> entries;
  std::lock_guard<std::mutex> hold(EnvironmentLock());
  // environ itself can be null, for example after clearenv(), hence both tests.
  for (char** entry = environ; entry && *entry; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

}  // namespace engine

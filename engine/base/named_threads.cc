// The table of role runners, behind one lock.
#include "engine/base/named_threads.h"

#include <mutex>

#include "engine/base/check.h"

namespace engine {
namespace {

// Keeps one task runner slot per thread role, so code on any thread can find the runner for a role
// or ask whether it is on that thread. A ScopedThreadRole fills its slot when built and empties it
// when destroyed; lookups in between copy the reference under the table's lock.
constexpr int kRoleCount = 2;

struct RoleTable {
  std::mutex lock;
  scoped_refptr<SingleThreadTaskRunner> runners[kRoleCount];
};

RoleTable& Table() {
  static RoleTable* table =
      new RoleTable();  // never destroyed: usable during exit
  return *table;
}

int Index(ThreadRole role) {
  int index = static_cast<int>(role);
  // A role whose value is 2 or more stops here instead of indexing past the array, so a new role
  // needs kRoleCount raised too.
  CHECK(index >= 0 && index < kRoleCount) << "unknown thread role " << index;
  return index;
}

}  // namespace

void RegisterTaskRunnerForRole(ThreadRole role,
                               scoped_refptr<SingleThreadTaskRunner> runner) {
  CHECK(runner) << "registering a null runner for the " << ThreadRoleName(role)
                << " thread";
  RoleTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  CHECK(!table.runners[Index(role)])
      << "the " << ThreadRoleName(role) << " thread is registered twice";
  table.runners[Index(role)] = std::move(runner);
}

void UnregisterTaskRunnerForRole(ThreadRole role) {
  // Declared before the guard, so it is destroyed after the unlock: if this is the last reference,
  // the runner's destructor runs without holding the non-recursive lock.
  scoped_refptr<SingleThreadTaskRunner> runner;
  RoleTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  runner.swap(table.runners[Index(role)]);
}

scoped_refptr<SingleThreadTaskRunner> GetTaskRunnerForRole(ThreadRole role) {
  RoleTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  return table.runners[Index(role)];
}

bool CurrentlyOnRole(ThreadRole role) {
  scoped_refptr<SingleThreadTaskRunner> runner = GetTaskRunnerForRole(role);
  // False, not a failure, while the role has no runner.
  return runner && runner->BelongsToCurrentThread();
}

const char* ThreadRoleName(ThreadRole role) {
  switch (role) {
    case ThreadRole::kUI:
      return "UI";
    case ThreadRole::kIO:
      return "IO";
  }
  return "unknown";
}

ScopedThreadRole::ScopedThreadRole(ThreadRole role,
                                   scoped_refptr<SingleThreadTaskRunner> runner)
    : role_(role) {
  RegisterTaskRunnerForRole(role, std::move(runner));
}

ScopedThreadRole::~ScopedThreadRole() {
  UnregisterTaskRunnerForRole(role_);
}

}  // namespace engine

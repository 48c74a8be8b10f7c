// The per-thread blocking flag.
#include "engine/base/thread_restrictions.h"

#include "engine/base/check.h"

namespace engine {
namespace {

// Holds one flag per thread, initially allowing blocking; each scope saves the value it finds,
// overwrites it and restores it on exit, while the queries only read it.
thread_local bool t_blocking_disallowed = false;

}  // namespace

void AssertBlockingAllowed() {
  DCHECK(!t_blocking_disallowed)
      << "blocking call on a thread that must not block; post it with the "
         "MayBlock trait, or "
         "wrap it in ScopedAllowBlocking where blocking is fine";
}

bool IsBlockingAllowed() {
  return !t_blocking_disallowed;
}

ScopedAllowBlocking::ScopedAllowBlocking()
    : was_disallowed_(t_blocking_disallowed) {
  t_blocking_disallowed = false;
}

ScopedAllowBlocking::~ScopedAllowBlocking() {
  // Restores the saved value, not a constant, so an allow inside a disallow leaves blocking
  // disallowed again.
  t_blocking_disallowed = was_disallowed_;
}

ScopedDisallowBlocking::ScopedDisallowBlocking()
    : was_disallowed_(t_blocking_disallowed) {
  t_blocking_disallowed = true;
}

ScopedDisallowBlocking::~ScopedDisallowBlocking() {
  t_blocking_disallowed = was_disallowed_;
}

}  // namespace engine

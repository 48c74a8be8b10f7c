// Blocking restrictions: a thread may declare that code running on it must not
// block (wait on files, sockets or other threads). AssertBlockingAllowed() at
// the start of a blocking call catches blocking in the wrong place in builds
// with DCHECKs.
//
// Blocking is allowed by default. Thread-pool tasks without the MayBlock trait
// run with blocking disallowed; MayBlock tasks run with it allowed. Threads
// such as UI and IO disallow it with a ScopedDisallowBlocking around their
// loop. The scopes are per thread and nest.
#ifndef ENGINE_BASE_THREAD_RESTRICTIONS_H_
#define ENGINE_BASE_THREAD_RESTRICTIONS_H_

namespace engine {

// DCHECKs that the calling thread may block.
void AssertBlockingAllowed();

// Whether the calling thread may block now (what AssertBlockingAllowed checks).
bool IsBlockingAllowed();

class ScopedAllowBlocking {
 public:
  ScopedAllowBlocking();
  ScopedAllowBlocking(const ScopedAllowBlocking&) = delete;
  ScopedAllowBlocking& operator=(const ScopedAllowBlocking&) = delete;
  ~ScopedAllowBlocking();

 private:
  const bool was_disallowed_;
};

class ScopedDisallowBlocking {
 public:
  ScopedDisallowBlocking();
  ScopedDisallowBlocking(const ScopedDisallowBlocking&) = delete;
  ScopedDisallowBlocking& operator=(const ScopedDisallowBlocking&) = delete;
  ~ScopedDisallowBlocking();

 private:
  const bool was_disallowed_;
};

}  // namespace engine

#endif  // ENGINE_BASE_THREAD_RESTRICTIONS_H_

// Token allocation and the current thread's token.
#include "engine/base/sequence_token.h"

#include <atomic>

namespace engine {
namespace {

// Hands out token values from a shared atomic counter and keeps each thread's present token in a
// thread-local, which the scoped setter replaces and restores. Counting starts at 1 because 0
// marks an invalid token.
std::atomic<int64_t> g_next_token{1};
thread_local SequenceToken t_current_token;

}  // namespace

SequenceToken SequenceToken::Create() {
  // Relaxed ordering suffices, as only uniqueness matters.
  return SequenceToken(g_next_token.fetch_add(1, std::memory_order_relaxed));
}

SequenceToken SequenceToken::GetForCurrentThread() {
  if (!t_current_token.IsValid())
    t_current_token = Create();
  return t_current_token;
}

ScopedSetSequenceTokenForCurrentThread::ScopedSetSequenceTokenForCurrentThread(
    SequenceToken token)
    : previous_(t_current_token) {
  t_current_token = token;
}

ScopedSetSequenceTokenForCurrentThread::
    ~ScopedSetSequenceTokenForCurrentThread() {
  t_current_token = previous_;
}

}  // namespace engine

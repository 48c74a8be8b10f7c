// SequenceChecker: in builds with DCHECKs, remembers the first sequence that
// asks and answers whether later calls come from the same one. Without DCHECKs
// it is empty and always true. The check itself is thread-safe, so a checker
// may be asked from a wrong thread (that is the point).
#ifndef ENGINE_BASE_SEQUENCE_CHECKER_H_
#define ENGINE_BASE_SEQUENCE_CHECKER_H_

#include <atomic>
#include <cstdint>

#include "engine/base/check.h"
#include "engine/base/sequence_token.h"

namespace engine {

#if DCHECK_IS_ON()
class SequenceChecker {
 public:
  SequenceChecker() = default;
  SequenceChecker(const SequenceChecker&) = delete;
  SequenceChecker& operator=(const SequenceChecker&) = delete;

  // Binds to the current sequence on first call.
  bool CalledOnValidSequence() const {
    int64_t current = SequenceToken::GetForCurrentThread().ToInternalValue();
    int64_t bound = 0;
    if (bound_.compare_exchange_strong(bound, current,
                                       std::memory_order_acq_rel))
      return true;
    return bound == current;
  }
  // The next call binds again (for objects handed to another sequence).
  void DetachFromSequence() { bound_.store(0, std::memory_order_release); }

 private:
  mutable std::atomic<int64_t> bound_{0};
};
#else
class SequenceChecker {
 public:
  bool CalledOnValidSequence() const { return true; }
  void DetachFromSequence() {}
};
#endif

}  // namespace engine

#define DCHECK_CALLED_ON_VALID_SEQUENCE(checker) \
  DCHECK((checker).CalledOnValidSequence()) << "used on the wrong sequence. "

#endif  // ENGINE_BASE_SEQUENCE_CHECKER_H_

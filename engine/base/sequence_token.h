// SequenceToken: identifies the sequence the current thread is running tasks
// for. A single thread's executor gives its thread one token for its whole
// life; the thread pool sets the token of the sequence whose task a worker
// runs. A thread that runs no sequence gets a token of its own on first use.
// Used by sequence checks (weak pointers, observer lists) and by
// SequencedTaskRunner::RunsTasksInCurrentSequence().
#ifndef ENGINE_BASE_SEQUENCE_TOKEN_H_
#define ENGINE_BASE_SEQUENCE_TOKEN_H_

#include <cstdint>

namespace engine {

class SequenceToken {
 public:
  // An invalid token (matches nothing but other invalid tokens).
  constexpr SequenceToken() = default;

  static SequenceToken Create();
  static SequenceToken GetForCurrentThread();

  bool IsValid() const { return token_ != 0; }
  int64_t ToInternalValue() const { return token_; }
  bool operator==(const SequenceToken&) const = default;

 private:
  constexpr explicit SequenceToken(int64_t token) : token_(token) {}
  int64_t token_ = 0;
};

// Makes `token` the current thread's sequence for the life of this object
// (restores the previous one afterwards). Nests.
class ScopedSetSequenceTokenForCurrentThread {
 public:
  explicit ScopedSetSequenceTokenForCurrentThread(SequenceToken token);
  ScopedSetSequenceTokenForCurrentThread(
      const ScopedSetSequenceTokenForCurrentThread&) = delete;
  ScopedSetSequenceTokenForCurrentThread& operator=(
      const ScopedSetSequenceTokenForCurrentThread&) = delete;
  ~ScopedSetSequenceTokenForCurrentThread();

 private:
  SequenceToken previous_;
};

}  // namespace engine

#endif  // ENGINE_BASE_SEQUENCE_TOKEN_H_

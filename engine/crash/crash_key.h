// A named text value that the crash reporter copies into every crash report of
// the process.
#ifndef ENGINE_CRASH_CRASH_KEY_H_
#define ENGINE_CRASH_CRASH_KEY_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// The key joins the process-wide CrashKeyRegistry the first time its value is
// set and stays registered until it is destroyed; keys normally live until the
// process ends (function-local statics or objects that are never freed). The
// registry keeps pointers to the key and to its name, so neither may move: the
// key is not copyable or movable and its name is copied into storage of its
// own.
//
// The value buffer is allocated once with the capacity given at construction; a
// longer value is cut to that many bytes. Set and read on one thread at a time
// (the thread that runs script); the registry takes its own lock for
// registration and snapshots.
class CrashKey {
 public:
  CrashKey(std::string_view name, size_t value_capacity);
  CrashKey(const CrashKey&) = delete;
  CrashKey& operator=(const CrashKey&) = delete;
  ~CrashKey();

  // Stores the first min(value.size(), capacity()) bytes of |value|.
  void Set(std::string_view value);
  // Empties the value; the key stays registered (an empty key is left out of
  // reports).
  void Clear();

  const std::string& name() const { return name_; }
  std::string_view value() const;
  size_t capacity() const { return capacity_; }
  bool is_registered() const { return registered_; }

 private:
  const std::string name_;
  const size_t capacity_;
  const std::unique_ptr<char[]> buffer_;
  size_t size_ = 0;
  bool registered_ = false;
};

}  // namespace engine

#endif  // ENGINE_CRASH_CRASH_KEY_H_

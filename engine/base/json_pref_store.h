// JsonPrefStore: the user layer kept in a JSON file (a dictionary, nested by
// dotted name).
//
// Reading is synchronous (ReadPrefs, on the calling thread, which must allow
// blocking). Changes are batched: the first change after a write schedules the
// next write one commit interval later, and every change until then rides
// along. Writes are atomic (temporary file in the same directory, then rename)
// and run on |file_task_runner|; the contents are serialised on the store's
// sequence, so the file sequence never touches the values.
//
// A file that is not JSON, or not a dictionary, is moved aside (to
// "<name>.bad", or
// "<name>.bad.1" ... when that exists) and reported by ReadPrefs; the store
// then starts empty and writes a new file. When it cannot be moved aside, or
// when reading failed for any other reason than a missing file (permissions, a
// directory in the way, an I/O error, a file above kMaxFileSize), the store
// never writes: it keeps changes in memory for the session rather than
// overwrite what it could not read.
//
// Ownership: ref counted like every PrefStore. Destroying the store starts the
// pending write. Threading: the store lives on one sequence, which must have a
// current default runner (the batching delay is posted to it).
#ifndef ENGINE_BASE_JSON_PREF_STORE_H_
#define ENGINE_BASE_JSON_PREF_STORE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/native_path.h"
#include "engine/base/persistent_pref_store.h"
#include "engine/base/sequence_checker.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/time.h"
#include "engine/base/values.h"
#include "engine/base/weak_ptr.h"

namespace engine {

class JsonPrefStore : public PersistentPrefStore {
 public:
  static constexpr TimeDelta kDefaultCommitInterval =
      TimeDelta::FromSeconds(10);
  // Larger preference files are treated as unreadable (and so never
  // overwritten).
  static constexpr size_t kMaxFileSize = 64 * 1024 * 1024;

  JsonPrefStore(NativePath path,
                scoped_refptr<SequencedTaskRunner> file_task_runner,
                TimeDelta commit_interval = kDefaultCommitInterval);

  // PrefStore:
  bool IsInitializationComplete() const override;
  const GenericValue* GetValue(std::string_view key) const override;
  GenericValue::Dict GetValues() const override;

  // WriteablePrefStore (after ReadPrefs, CHECKed):
  void SetValue(std::string_view key, GenericValue value) override;
  void RemoveValue(std::string_view key) override;

  // PersistentPrefStore:
  PrefReadError ReadPrefs() override;
  PrefReadError GetReadError() const override;
  bool ReadOnly() const override;
  void CommitPendingWrite(OnceClosure reply) override;
  using PersistentPrefStore::CommitPendingWrite;

  const NativePath& path() const { return path_; }
  // Why the read failed ("Line: 2, column: 5, ..." for a parse error); empty
  // after success.
  const std::string& read_error_message() const { return read_error_message_; }
  // Where an unparsable file was moved; empty when none was.
  const NativePath& moved_aside_path() const { return moved_aside_path_; }
  // Whether a change waits for the batching delay.
  bool HasPendingWrite() const { return write_pending_; }

 private:
  ~JsonPrefStore() override;

  // Marks the values changed and makes sure a write is scheduled.
  void ScheduleWrite();
  void OnCommitDelayElapsed(uint64_t generation);
  // Serialises the values and posts the write, when one is pending and allowed.
  void WriteNow();
  // Moves the unparsable file aside; false when it stays where it is.
  bool MoveAside();

  const NativePath path_;
  const scoped_refptr<SequencedTaskRunner> file_task_runner_;
  const TimeDelta commit_interval_;

  GenericValue::Dict prefs_;
  bool read_done_ = false;
  bool read_only_ = false;
  PrefReadError read_error_ = PrefReadError::kNone;
  std::string read_error_message_;
  NativePath moved_aside_path_;

  bool write_pending_ = false;
  // Identifies the scheduled delay; a delay that fires after a commit has
  // nothing to do.
  uint64_t write_generation_ = 0;
  bool delay_scheduled_ = false;

  SequenceChecker sequence_checker_;
  WeakPtrFactory<JsonPrefStore> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_BASE_JSON_PREF_STORE_H_

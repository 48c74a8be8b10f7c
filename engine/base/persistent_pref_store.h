// PersistentPrefStore: a WriteablePrefStore that is read from and written to
// somewhere (the user layer). Same ownership and threading as PrefStore.
#ifndef ENGINE_BASE_PERSISTENT_PREF_STORE_H_
#define ENGINE_BASE_PERSISTENT_PREF_STORE_H_

#include "engine/base/callback.h"
#include "engine/base/writeable_pref_store.h"

namespace engine {

// The outcome of the initial read. Every error leaves the store empty and
// usable.
enum class PrefReadError {
  kNone = 0,
  kNoFile,        // nothing to read yet: the first write creates it
  kAccessDenied,  // an I/O error; the file is never written
  kFileOther,  // an I/O error or an oversized file; the file is never written
  kJsonParse,  // not JSON; the file was moved aside
  kJsonType,   // JSON, but not a dictionary; the file was moved aside
};

const char* PrefReadErrorToString(PrefReadError error);

class PersistentPrefStore : public WriteablePrefStore {
 public:
  // Reads the values, blocking the calling thread. Called once, before any
  // change.
  virtual PrefReadError ReadPrefs() = 0;
  virtual PrefReadError GetReadError() const = 0;
  // True when the store keeps its changes in memory only, because writing would
  // destroy something it could not read.
  virtual bool ReadOnly() const = 0;

  // Starts writing pending changes now instead of after the batching delay.
  // |reply|, when given, runs on the calling sequence once every write started
  // so far has finished (or failed); it runs even when nothing was pending.
  virtual void CommitPendingWrite(OnceClosure reply) = 0;
  void CommitPendingWrite() { CommitPendingWrite(OnceClosure()); }

 protected:
  PersistentPrefStore() = default;
  ~PersistentPrefStore() override = default;
};

}  // namespace engine

#endif  // ENGINE_BASE_PERSISTENT_PREF_STORE_H_

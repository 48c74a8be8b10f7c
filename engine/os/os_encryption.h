// OsEncryption: encryption of secrets the engine stores (cookies, saved
// credentials) with a key kept in the local-state preferences, once the
// network work stores such secrets; initialising does nothing yet.
#ifndef ENGINE_OS_OS_ENCRYPTION_H_
#define ENGINE_OS_OS_ENCRYPTION_H_

namespace engine {

class PrefService;

class OsEncryption {
 public:
  OsEncryption() = delete;

  // Prepares encryption for the process with its local-state preferences
  // (not owned; may be null when the process has none). UI thread, once,
  // before the threads start.
  static void Initialize(PrefService* local_state);
  static bool IsInitialized();
};

}  // namespace engine

#endif  // ENGINE_OS_OS_ENCRYPTION_H_

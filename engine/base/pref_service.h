// PrefService: reads and writes the preferences registered in a PrefRegistry
// over layered stores (command line over extensions over user over defaults,
// see PrefValueStore). Writes go to the user layer, which persists them; reads
// give the effective value.
//
// Reading a preference that is not registered is a programming error (CHECK);
// use FindPreference for names that come from elsewhere. Setting one that is
// not registered, or with a value of another type, or one that JSON cannot hold
// (a non-finite double, a binary value, nesting beyond the writer's depth), is
// refused with an error in the log, and nothing changes.
//
// Owned by its creator (a browser context, the process state). Threading: one
// sequence; the stores must be used on it too.
#ifndef ENGINE_BASE_PREF_SERVICE_H_
#define ENGINE_BASE_PREF_SERVICE_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"
#include "engine/base/observer_list.h"
#include "engine/base/persistent_pref_store.h"
#include "engine/base/pref_observer.h"
#include "engine/base/pref_registry.h"
#include "engine/base/pref_store.h"
#include "engine/base/pref_value_store.h"
#include "engine/base/ref_counted.h"
#include "engine/base/sequence_checker.h"
#include "engine/base/values.h"

namespace engine {

class PrefService {
 public:
  // One registered preference, seen through the service. Lives as long as the
  // service.
  class Preference {
   public:
    Preference(const PrefService* service,
               std::string name,
               GenericValue::Type type);
    Preference(const Preference&) = delete;
    Preference& operator=(const Preference&) = delete;

    const std::string& name() const { return name_; }
    GenericValue::Type GetType() const { return type_; }

    // The effective value; never null.
    const GenericValue* GetValue() const;
    // The user layer's value, or null.
    const GenericValue* GetUserValue() const;

    // Which layer gives the effective value.
    bool IsCommandLineControlled() const;
    bool IsExtensionControlled() const;
    bool IsUserControlled() const;
    bool IsDefaultValue() const;
    // Whether a value the user sets would take effect: no higher layer holds
    // one.
    bool IsUserModifiable() const;
    bool HasUserSetting() const { return GetUserValue() != nullptr; }

   private:
    PrefValueStore::PrefStoreType ControllingStore() const;

    const PrefService* const service_;
    const std::string name_;
    const GenericValue::Type type_;
  };

  // |registry| and |user_prefs| are required; the other layers may be null. The
  // user store should have been read (ReadPrefs) already.
  PrefService(scoped_refptr<PrefRegistry> registry,
              scoped_refptr<PersistentPrefStore> user_prefs,
              scoped_refptr<PrefStore> command_line_prefs = nullptr,
              scoped_refptr<PrefStore> extension_prefs = nullptr);
  PrefService(const PrefService&) = delete;
  PrefService& operator=(const PrefService&) = delete;
  // Starts writing what is pending, so that nothing set is lost.
  ~PrefService();

  // Null when |path| is not registered.
  const Preference* FindPreference(std::string_view path) const;

  // Effective values of registered preferences (CHECKed).
  const GenericValue& GetValue(std::string_view path) const;
  bool GetBoolean(std::string_view path) const;
  int GetInteger(std::string_view path) const;
  double GetDouble(std::string_view path) const;
  const std::string& GetString(std::string_view path) const;
  NativePath GetFilePath(std::string_view path) const;
  const GenericValue::Dict& GetDict(std::string_view path) const;
  const GenericValue::List& GetList(std::string_view path) const;

  // The user layer's value of |path| when it has the registered type, or null.
  const GenericValue* GetUserPrefValue(std::string_view path) const;
  // Whether the user layer holds a value for |path|.
  bool HasPrefPath(std::string_view path) const;

  // Writes to the user layer (see the class comment for what is refused). An
  // integer is accepted for a double preference.
  void Set(std::string_view path, GenericValue value);
  void SetBoolean(std::string_view path, bool value);
  void SetInteger(std::string_view path, int value);
  void SetDouble(std::string_view path, double value);
  void SetString(std::string_view path, std::string_view value);
  void SetFilePath(std::string_view path, const NativePath& value);
  void SetDict(std::string_view path, GenericValue::Dict value);
  void SetList(std::string_view path, GenericValue::List value);
  // Removes the user layer's value, so the next layer down shows through.
  void ClearPref(std::string_view path);

  // |observer| is told about changes of the effective value of |path|; an
  // unregistered path is accepted (it may be registered later). Observers are
  // not owned and must be removed before they go away; adding the same one
  // twice for a path is a programming error.
  void AddPrefObserver(std::string_view path, PrefObserver* observer);
  void RemovePrefObserver(std::string_view path, PrefObserver* observer);

  // See PersistentPrefStore::CommitPendingWrite.
  void CommitPendingWrite(OnceClosure reply = OnceClosure());

  PrefReadError GetReadError() const { return user_prefs_->GetReadError(); }
  bool ReadOnly() const { return user_prefs_->ReadOnly(); }

  PrefRegistry* registry() const { return registry_.get(); }
  PersistentPrefStore* user_pref_store() const { return user_prefs_.get(); }

 private:
  // The registered type of |path| (CHECKs that it is registered).
  GenericValue::Type RegisteredType(std::string_view path) const;
  void OnPrefValueChanged(std::string_view path);

  const scoped_refptr<PrefRegistry> registry_;
  const scoped_refptr<PersistentPrefStore> user_prefs_;
  std::unique_ptr<PrefValueStore> value_store_;
  // Created on first lookup; unregistered names are not kept.
  mutable std::map<std::string, std::unique_ptr<Preference>, std::less<>>
      preferences_;
  std::
      map<std::string, std::unique_ptr<ObserverList<PrefObserver>>, std::less<>>
          observers_;
  SequenceChecker sequence_checker_;
};

}  // namespace engine

#endif  // ENGINE_BASE_PREF_SERVICE_H_

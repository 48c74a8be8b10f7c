// PrefRegistry: the preferences a PrefService knows, each with its type and
// default value.
//
// Components register their preferences before or after the service is created;
// a service sees every preference registered in its registry so far.
// Registering a name twice, or a default of type none or binary, is a
// programming error (CHECK). File paths are stored as UTF-8 strings. Ref
// counted, shared by the services built on it. Threading: one sequence.
#ifndef ENGINE_BASE_PREF_REGISTRY_H_
#define ENGINE_BASE_PREF_REGISTRY_H_

#include <string_view>

#include "engine/base/default_pref_store.h"
#include "engine/base/native_path.h"
#include "engine/base/ref_counted.h"
#include "engine/base/values.h"

namespace engine {

class PrefRegistry : public RefCounted<PrefRegistry> {
 public:
  PrefRegistry();
  PrefRegistry(const PrefRegistry&) = delete;
  PrefRegistry& operator=(const PrefRegistry&) = delete;

  void RegisterBooleanPref(std::string_view path, bool default_value);
  void RegisterIntegerPref(std::string_view path, int default_value);
  void RegisterDoublePref(std::string_view path, double default_value);
  void RegisterStringPref(std::string_view path,
                          std::string_view default_value);
  void RegisterFilePathPref(std::string_view path,
                            const NativePath& default_value);
  void RegisterListPref(
      std::string_view path,
      GenericValue::List default_value = GenericValue::List());
  void RegisterDictionaryPref(
      std::string_view path,
      GenericValue::Dict default_value = GenericValue::Dict());
  // Any of the above, by value.
  void RegisterPref(std::string_view path, GenericValue default_value);

  bool IsRegistered(std::string_view path) const;
  // The default, or null for an unregistered name.
  const GenericValue* GetDefaultValue(std::string_view path) const;

  const scoped_refptr<DefaultPrefStore>& defaults() const { return defaults_; }

 private:
  friend class RefCounted<PrefRegistry>;
  ~PrefRegistry();

  scoped_refptr<DefaultPrefStore> defaults_;
};

}  // namespace engine

#endif  // ENGINE_BASE_PREF_REGISTRY_H_

// Registration of preferences and their defaults.
#include "engine/base/pref_registry.h"

#include <utility>

#include "engine/base/check.h"

namespace engine {

// Wraps each typed default in a GenericValue and keeps it in one DefaultPrefStore, the registry's
// sole state. The typed methods differ in how they wrap their argument and all end in
// RegisterPref, where the type is checked; both lookups read the same store back. No separate type
// is recorded: the type of the stored default is the preference's registered type, which
// PrefService uses to filter reads and check writes.
PrefRegistry::PrefRegistry() : defaults_(MakeRefCounted<DefaultPrefStore>()) {}
PrefRegistry::~PrefRegistry() = default;

void PrefRegistry::RegisterBooleanPref(std::string_view path,
                                       bool default_value) {
  RegisterPref(path, GenericValue(default_value));
}

void PrefRegistry::RegisterIntegerPref(std::string_view path,
                                       int default_value) {
  RegisterPref(path, GenericValue(default_value));
}

void PrefRegistry::RegisterDoublePref(std::string_view path,
                                      double default_value) {
  RegisterPref(path, GenericValue(default_value));
}

void PrefRegistry::RegisterStringPref(std::string_view path,
                                      std::string_view default_value) {
  RegisterPref(path, GenericValue(default_value));
}

void PrefRegistry::RegisterFilePathPref(std::string_view path,
                                        const NativePath& default_value) {
  // The preference becomes a string one, so PrefService::GetFilePath reads it with GetString and
  // converts back from UTF-8.
  RegisterPref(path, GenericValue(default_value.AsUTF8Unsafe()));
}

void PrefRegistry::RegisterListPref(std::string_view path,
                                    GenericValue::List default_value) {
  RegisterPref(path, GenericValue(std::move(default_value)));
}

void PrefRegistry::RegisterDictionaryPref(std::string_view path,
                                          GenericValue::Dict default_value) {
  RegisterPref(path, GenericValue(std::move(default_value)));
}

void PrefRegistry::RegisterPref(std::string_view path,
                                GenericValue default_value) {
  // Writes must match the default's type, so a default of none would leave a preference that
  // accepts nothing but none.
  CHECK(!default_value.is_none() && !default_value.is_blob())
      << "preference " << path << " cannot have a default of type "
      << default_value.type();
  // A second registration of the same name is stopped inside this call, not by the check above.
  defaults_->SetDefaultValue(path, std::move(default_value));
}

bool PrefRegistry::IsRegistered(std::string_view path) const {
  return defaults_->GetValue(path) != nullptr;
}

const GenericValue* PrefRegistry::GetDefaultValue(std::string_view path) const {
  return defaults_->GetValue(path);
}

}  // namespace engine

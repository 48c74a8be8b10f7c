// The preference service over layered stores.
#include "engine/base/pref_service.h"

#include <algorithm>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/json_writer.h"
#include "engine/base/logging.h"

namespace engine {

namespace {

// Whether |value| can be written to a preference file under |path|: the file
// nests the value one level per path component, and the whole must stay within
// the writer's depth.
bool CanBeWrittenAsJSON(std::string_view path, const GenericValue& value) {
  // Scalars other than doubles skip the trial write below. A double may be non-finite, a blob has
  // no JSON form, and a container may hold either or nest too deeply.
  if (!value.is_dict() && !value.is_list() && !value.is_double() &&
      !value.is_blob())
    return true;
  // Each dot adds a dictionary around the value: "window.width" has one dot, so its value sits at
  // depth 2.
  size_t path_depth = std::count(path.begin(), path.end(), '.') + 1;
  // Keeps the unsigned subtraction below from wrapping round to a huge limit when the path alone
  // is deeper than the writer allows.
  if (path_depth >= JSONWriter::kDefaultMaxDepth)
    return false;
  std::string unused;
  // A trial run: the text is thrown away and just the writer's success or failure counts.
  return JSONWriter::WriteWithOptions(
      value, 0, &unused, JSONWriter::kDefaultMaxDepth - path_depth);
}

}  // namespace

// ---- Preference
// ------------------------------------------------------------------------

PrefService::Preference::Preference(const PrefService* service,
                                    std::string name,
                                    GenericValue::Type type)
    : service_(service), name_(std::move(name)), type_(type) {}

// Repeats the lookup of the effective value to learn which layer supplied it. Nothing is cached,
// so the answer follows the layers as they change.
PrefValueStore::PrefStoreType PrefService::Preference::ControllingStore()
    const {
  PrefValueStore::PrefStoreType origin = PrefValueStore::DEFAULT_STORE;
  service_->value_store_->GetValue(name_, type_, &origin);
  return origin;
}

const GenericValue* PrefService::Preference::GetValue() const {
  // Passing the type makes the lookup skip layers whose value does not fit, down to the default,
  // which exists for every registered name.
  const GenericValue* value = service_->value_store_->GetValue(name_, type_);
  CHECK(value) << "no value for registered preference " << name_;
  return value;
}

// Asks the user layer alone, so a value is returned even while the command line or an extension
// masks it.
const GenericValue* PrefService::Preference::GetUserValue() const {
  return service_->value_store_->GetValueFromStore(name_, type_,
                                                   PrefValueStore::USER_STORE);
}

bool PrefService::Preference::IsCommandLineControlled() const {
  return ControllingStore() == PrefValueStore::COMMAND_LINE_STORE;
}

bool PrefService::Preference::IsExtensionControlled() const {
  return ControllingStore() == PrefValueStore::EXTENSION_STORE;
}

bool PrefService::Preference::IsUserControlled() const {
  return ControllingStore() == PrefValueStore::USER_STORE;
}

bool PrefService::Preference::IsDefaultValue() const {
  return ControllingStore() == PrefValueStore::DEFAULT_STORE;
}

bool PrefService::Preference::IsUserModifiable() const {
  // Depends on the enumerators running from highest precedence to lowest. Command line and
  // extension compare below USER_STORE and give false; user and default give true. Reordering the
  // enum would break this.
  return ControllingStore() >= PrefValueStore::USER_STORE;
}

// ---- PrefService
// -----------------------------------------------------------------------

PrefService::PrefService(scoped_refptr<PrefRegistry> registry,
                         scoped_refptr<PersistentPrefStore> user_prefs,
                         scoped_refptr<PrefStore> command_line_prefs,
                         scoped_refptr<PrefStore> extension_prefs)
    : registry_(std::move(registry)), user_prefs_(std::move(user_prefs)) {
  // A null registry has to stop here, because its defaults are fetched below to build the value
  // store. The user store is used unchecked by every write and by the destructor.
  CHECK(registry_);
  CHECK(user_prefs_);
  // The value store is owned by this service and destroyed before it, so the
  // callback never outlives |this|.
  value_store_ = std::make_unique<PrefValueStore>(
      std::move(command_line_prefs), std::move(extension_prefs), user_prefs_,
      registry_->defaults(),
      BindRepeating(&PrefService::OnPrefValueChanged, Unretained(this)));
}

PrefService::~PrefService() {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  // Goes before the commit, which ends the callbacks into this object: nothing the commit sets off
  // can reach observers through a half-destroyed service.
  value_store_.reset();
  user_prefs_->CommitPendingWrite();
}

// Asks the registry each time, so preferences registered after the service was built are found
// too. Its CHECK is what stops GetValue and GetUserPrefValue on an unknown name.
GenericValue::Type PrefService::RegisteredType(std::string_view path) const {
  const GenericValue* default_value = registry_->GetDefaultValue(path);
  CHECK(default_value) << "preference not registered: " << path;
  return default_value->type();
}

// Builds the Preference on first lookup and returns the same object afterwards. The map owns it
// and entries are not erased, so callers may keep the pointer for the service's lifetime.
const PrefService::Preference* PrefService::FindPreference(
    std::string_view path) const {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  auto it = preferences_.find(path);
  if (it != preferences_.end())
    return it->second.get();
  const GenericValue* default_value = registry_->GetDefaultValue(path);
  // The miss leaves no trace in the map, so the same name can be found once it has been
  // registered.
  if (!default_value)
    return nullptr;
  auto preference = std::make_unique<Preference>(this, std::string(path),
                                                 default_value->type());
  return preferences_.emplace(std::string(path), std::move(preference))
      .first->second.get();
}

// The typed getters all come through here. The reference points into one of the stores and is good
// until that store changes, so copy the value before calling Set or ClearPref on the same
// preference.
const GenericValue& PrefService::GetValue(std::string_view path) const {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  const GenericValue* value =
      value_store_->GetValue(path, RegisteredType(path));
  CHECK(value) << path;  // the default layer always holds one
  return *value;
}

bool PrefService::GetBoolean(std::string_view path) const {
  return GetValue(path).GetBool();
}

int PrefService::GetInteger(std::string_view path) const {
  return GetValue(path).GetInt();
}

double PrefService::GetDouble(std::string_view path) const {
  // The layer may hold an integer, which is accepted for a double preference: a 2 set on the
  // command line reads as 2.0.
  return GetValue(path).GetDouble();
}

const std::string& PrefService::GetString(std::string_view path) const {
  return GetValue(path).GetString();
}

NativePath PrefService::GetFilePath(std::string_view path) const {
  return NativePath::FromUTF8Unsafe(GetValue(path).GetString());
}

const GenericValue::Dict& PrefService::GetDict(std::string_view path) const {
  return GetValue(path).GetDict();
}

const GenericValue::List& PrefService::GetList(std::string_view path) const {
  return GetValue(path).GetList();
}

const GenericValue* PrefService::GetUserPrefValue(std::string_view path) const {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  return value_store_->GetValueFromStore(path, RegisteredType(path),
                                         PrefValueStore::USER_STORE);
}

// A user value of the wrong type counts as absent: with 640.0 stored under the integer
// "window.width" this returns false.
bool PrefService::HasPrefPath(std::string_view path) const {
  return GetUserPrefValue(path) != nullptr;
}

// The typed setters all end here. Registration, type and JSON form are checked in that order, and
// each refusal returns before the store is touched. Observers are not called from here: the store
// reports its change to the value store, which calls OnPrefValueChanged, so they may run before
// Set returns.
void PrefService::Set(std::string_view path, GenericValue value) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  const GenericValue* default_value = registry_->GetDefaultValue(path);
  if (!default_value) {
    LOG(ERROR) << "Not setting unregistered preference " << path;
    return;
  }
  GenericValue::Type type = default_value->type();
  // Has to come before the type comparison, which would refuse the integer: 3 becomes 3.0 for a
  // double preference. There is no conversion the other way, so 800.0 is refused for an integer
  // one.
  if (type == GenericValue::Type::DOUBLE && value.is_int())
    value = GenericValue(value.GetDouble());
  if (value.type() != type) {
    LOG(ERROR) << "Not setting preference " << path << " of type "
               << GenericValue::GetTypeName(type) << " to a value of type "
               << GenericValue::GetTypeName(value.type());
    return;
  }
  if (!CanBeWrittenAsJSON(path, value)) {
    LOG(ERROR) << "Not setting preference " << path
               << " to a value JSON cannot hold";
    return;
  }
  user_prefs_->SetValue(path, std::move(value));
}

void PrefService::SetBoolean(std::string_view path, bool value) {
  Set(path, GenericValue(value));
}

void PrefService::SetInteger(std::string_view path, int value) {
  Set(path, GenericValue(value));
}

void PrefService::SetDouble(std::string_view path, double value) {
  Set(path, GenericValue(value));
}

void PrefService::SetString(std::string_view path, std::string_view value) {
  Set(path, GenericValue(value));
}

void PrefService::SetFilePath(std::string_view path, const NativePath& value) {
  Set(path, GenericValue(value.AsUTF8Unsafe()));
}

void PrefService::SetDict(std::string_view path, GenericValue::Dict value) {
  Set(path, GenericValue(std::move(value)));
}

void PrefService::SetList(std::string_view path, GenericValue::List value) {
  Set(path, GenericValue(std::move(value)));
}

void PrefService::ClearPref(std::string_view path) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  if (!registry_->IsRegistered(path)) {
    LOG(ERROR) << "Not clearing unregistered preference " << path;
    return;
  }
  // Observers of the path hear of this when the effective value changes; removing a value masked
  // by a higher layer is silent.
  user_prefs_->RemoveValue(path);
}

void PrefService::AddPrefObserver(std::string_view path,
                                  PrefObserver* observer) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  auto it = observers_.find(path);
  // The list is created with the first observer of a path and reused for later ones. Registration
  // is deliberately not required at this point.
  if (it == observers_.end()) {
    it = observers_
             .emplace(std::string(path),
                      std::make_unique<ObserverList<PrefObserver>>())
             .first;
  }
  it->second->AddObserver(observer);
}

void PrefService::RemovePrefObserver(std::string_view path,
                                     PrefObserver* observer) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  // A path nobody observed is ignored. A list that becomes empty stays in the map, so removing an
  // observer during a notification cannot free the list OnPrefValueChanged is walking.
  auto it = observers_.find(path);
  if (it != observers_.end())
    it->second->RemoveObserver(observer);
}

void PrefService::CommitPendingWrite(OnceClosure reply) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  user_prefs_->CommitPendingWrite(std::move(reply));
}

// Run by the value store through the callback bound in the constructor. No values are compared
// here; masked and unchanged writes have been filtered out before this call. Observers get the
// name and read the new value from the service.
void PrefService::OnPrefValueChanged(std::string_view path) {
  auto it = observers_.find(path);
  if (it == observers_.end())
    return;
  // The list stays in the map while it is walked: entries are never erased.
  for (PrefObserver& observer : *it->second)
    observer.OnPreferenceChanged(this, path);
}

}  // namespace engine

// The registry's hives, handles and file.
#include "engine/os/os_registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "engine/base/base_paths.h"
#include "engine/base/file_util.h"
#include "engine/base/json_reader.h"
#include "engine/base/json_writer.h"
#include "engine/base/logging.h"
#include "engine/base/path_service.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/base/values.h"
#include "engine/os/os_failure_injection.h"

namespace engine {

// Limits: the desktop's name lengths; key depth bounded well below what any
// program uses, so that the file's nesting stays within the JSON reader's.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
// Counted in components below a root: a root is at depth 0, and a key at depth 64 is the deepest
// that ReadKey accepts.
constexpr size_t kMaxKeyDepth = 64;
constexpr uint64_t kMaxFileSize = 64 * 1024 * 1024;

// One node of a hive's tree. A parent owns its subkeys, so a raw Key pointer is good only until
// the key is erased or Save replaces the hives after a failed write.
struct OsRegistry::Key {
  // The spelling given when the key was created, which EnumKey reports and the file stores.
  // Lookups go by the lower-cased map key instead. It is empty for a root.
  std::string name;
  // Lower-cased name -> key: enumeration is alphabetical without case.
  std::map<std::string, std::unique_ptr<Key>> subkeys;
  // In the order first set.
  std::vector<std::pair<std::string, OsRegistryValue>> values;
};

// The special members are defined here because Key is complete only in this file, and destroying a
// unique_ptr to it needs the complete type.
OsRegistry::Hives::Hives() = default;
OsRegistry::Hives::Hives(Hives&&) noexcept = default;
OsRegistry::Hives& OsRegistry::Hives::operator=(Hives&&) noexcept = default;
OsRegistry::Hives::~Hives() = default;

namespace {

using Key = OsRegistry::Key;

// Folds only ASCII letters. The bytes of multi-byte UTF-8 characters are left alone, so the text
// stays valid, but names that differ in the case of a non-ASCII letter count as different.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A backslash is refused because Resolve splits paths at it. The length is counted in UTF-8 bytes.
bool ValidKeyName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxKeyNameLength &&
         name.find('\\') == std::string_view::npos && IsStringUTF8(name);
}

// Unlike a key name, a value name may be empty, which names the key's default value, and it may
// contain backslashes.
bool ValidValueName(std::string_view name) {
  return name.size() <= kMaxValueNameLength && IsStringUTF8(name);
}

// Both SetValue and ReadValue go through this check, so values from callers and values from the
// file obey the same rules. A type not listed is refused.
bool ValidValue(const OsRegistryValue& value) {
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return IsStringUTF8(value.text);
    case REG_MULTI_SZ:
      // An empty string inside the list is refused, since in the desktop's format an empty string
      // marks the end of a REG_MULTI_SZ.
      return std::all_of(
          value.strings.begin(), value.strings.end(),
          [](const std::string& s) { return !s.empty() && IsStringUTF8(s); });
    case REG_BINARY:
    case REG_NONE:
      return true;
    case REG_DWORD:
      // The number field is 64 bits wide for both integer types, so a REG_DWORD could otherwise
      // hold more than 32 bits.
      return value.number <= 0xFFFFFFFFu;
    case REG_QWORD:
      return true;
  }
  return false;
}

// Only the fields of the value's type count.
OsRegistryValue Normalized(const OsRegistryValue& value) {
  // WriteKey saves only the field that belongs to the type. Dropping the others here keeps the
  // value in memory equal to what a reload would give.
  OsRegistryValue normalized;
  normalized.type = value.type;
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      normalized.text = value.text;
      break;
    case REG_MULTI_SZ:
      normalized.strings = value.strings;
      break;
    case REG_BINARY:
    case REG_NONE:
      normalized.bytes = value.bytes;
      break;
    case REG_DWORD:
    case REG_QWORD:
      normalized.number = value.number;
      break;
  }
  return normalized;
}

// Gives a mutable child even from a const key, because a unique_ptr does not pass its constness
// on. Null means there is no such subkey.
Key* FindChild(const Key* key, std::string_view name) {
  auto it = key->subkeys.find(Lower(name));
  return it == key->subkeys.end() ? nullptr : it->second.get();
}

// An empty path gives the starting key itself. The first missing component makes the result null,
// and a null start is allowed.
Key* Walk(Key* key, const std::vector<std::string>& path) {
  for (const std::string& component : path) {
    if (!key)
      return nullptr;
    key = FindChild(key, component);
  }
  return key;
}

// The classes view has no tree of its own: it is this path below the user hive and below the
// machine hive.
const std::vector<std::string>& ClassesPath() {
  static const std::vector<std::string> kPath = {"Software", "Classes"};
  return kPath;
}

std::vector<std::string> Join(const std::vector<std::string>& a,
                              const std::vector<std::string>& b) {
  std::vector<std::string> joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

// The file format ----------------------------------------------------------

char HexDigit(int value) {
  // The mask keeps the low four bits, so WriteKey can pass a whole byte for the second digit: 0xA7
  // gives '7'.
  return "0123456789abcdef"[value & 0xF];
}

// Accepts upper-case digits too, though WriteKey writes lower case. The result is -1 for any other
// character.
int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Takes digits only, with no sign or spaces, and refuses a result above max. Twenty digits is the
// length of the largest 64-bit number, 18446744073709551615.
std::optional<uint64_t> ParseDecimal(const std::string& text, uint64_t max) {
  if (text.empty() || text.size() > 20)
    return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the sum cannot wrap. With max 4294967295 and value 429496729,
    // the digit 5 gives a limit of 429496729 and passes, while 6 gives 429496728 and fails.
    if (value > (max - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

void WriteString(std::string_view text, std::string* out) {
  EscapeJSONString(text, true, out);
}

// Writes the key and, by recursion, everything below it. All three members appear even when empty,
// because ReadKey requires them. Values keep their stored order and subkeys follow the map's
// order, so equal trees give equal text.
void WriteKey(const Key& key, std::string* out) {
  out->append("{\"name\":");
  WriteString(key.name, out);
  out->append(",\"values\":[");
  bool first = true;
  for (const auto& [name, value] : key.values) {
    if (!first)
      out->push_back(',');
    first = false;
    out->append("{\"name\":");
    WriteString(name, out);
    out->append(",\"type\":");
    out->append(std::to_string(value.type));
    out->append(",\"data\":");
    switch (value.type) {
      case REG_SZ:
      case REG_EXPAND_SZ:
        WriteString(value.text, out);
        break;
      case REG_MULTI_SZ: {
        out->push_back('[');
        for (size_t i = 0; i < value.strings.size(); ++i) {
          if (i)
            out->push_back(',');
          WriteString(value.strings[i], out);
        }
        out->push_back(']');
        break;
      }
      case REG_DWORD:
      case REG_QWORD:
        // Written as a string of digits because a JSON number read as a double loses precision
        // above 2^53, which a REG_QWORD can exceed.
        out->append("\"" + std::to_string(value.number) + "\"");
        break;
      // REG_BINARY and REG_NONE, the only other types ValidValue lets in, become two hex digits
      // per byte, high half first: 0xA7 is written as "a7".
      default: {
        out->push_back('"');
        for (uint8_t byte : value.bytes) {
          out->push_back(HexDigit(byte >> 4));
          out->push_back(HexDigit(byte));
        }
        out->push_back('"');
      }
    }
    out->push_back('}');
  }
  out->append("],\"keys\":[");
  first = true;
  for (const auto& [lower, child] : key.subkeys) {
    if (!first)
      out->push_back(',');
    first = false;
    WriteKey(*child, out);
  }
  out->append("]}");
}

// The reverse of what WriteKey does for one value. A missing member, an unknown type or data of
// the wrong shape gives nullopt, which makes the whole file unreadable.
std::optional<OsRegistryValue> ReadValue(const GenericValue::Dict& dict) {
  std::optional<int> type = dict.FindInt("type");
  const GenericValue* data = dict.Find("data");
  if (!type || !data)
    return std::nullopt;
  OsRegistryValue value;
  // A negative type wraps to a large unsigned number, such as -1 to 4294967295, and ends in the
  // default case below.
  value.type = static_cast<uint32_t>(*type);
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      if (!data->GetIfString())
        return std::nullopt;
      value.text = data->GetString();
      break;
    case REG_MULTI_SZ: {
      const GenericValue::List* list = data->GetIfList();
      if (!list)
        return std::nullopt;
      for (const GenericValue& entry : *list) {
        if (!entry.GetIfString())
          return std::nullopt;
        value.strings.push_back(entry.GetString());
      }
      break;
    }
    case REG_DWORD:
    case REG_QWORD: {
      const std::string* text = data->GetIfString();
      if (!text)
        return std::nullopt;
      std::optional<uint64_t> number = ParseDecimal(
          *text, value.type == REG_DWORD ? 0xFFFFFFFFull : ~uint64_t{0});
      if (!number)
        return std::nullopt;
      value.number = *number;
      break;
    }
    case REG_BINARY:
    case REG_NONE: {
      const std::string* text = data->GetIfString();
      // Each byte takes two digits, so an odd length cannot be right. Empty text is fine and gives
      // no bytes.
      if (!text || text->size() % 2)
        return std::nullopt;
      for (size_t i = 0; i < text->size(); i += 2) {
        int high = HexValue((*text)[i]);
        int low = HexValue((*text)[i + 1]);
        if (high < 0 || low < 0)
          return std::nullopt;
        value.bytes.push_back(static_cast<uint8_t>(high * 16 + low));
      }
      break;
    }
    default:
      return std::nullopt;
  }
  // The cases above check only the shape of the data; UTF-8 validity and empty strings in a list
  // are caught here.
  if (!ValidValue(value))
    return std::nullopt;
  return value;
}

// Builds a key and its subtree, or gives null. A bad node anywhere makes each caller up to the
// root give null as well, so a hive is never loaded in part.
std::unique_ptr<Key> ReadKey(const GenericValue& node,
                             bool root,
                             size_t depth) {
  const GenericValue::Dict* dict = node.GetIfDict();
  if (!dict || depth > kMaxKeyDepth)
    return nullptr;
  const std::string* name = dict->FindString("name");
  const GenericValue::List* values = dict->FindList("values");
  const GenericValue::List* keys = dict->FindList("keys");
  if (!name || !values || !keys)
    return nullptr;
  // The root must have an empty name, as the constructor creates it and WriteKey writes it. Any
  // other key needs a valid one.
  if (root ? !name->empty() : !ValidKeyName(*name))
    return nullptr;
  auto key = std::make_unique<Key>();
  key->name = *name;
  for (const GenericValue& entry : *values) {
    const GenericValue::Dict* value_dict = entry.GetIfDict();
    if (!value_dict)
      return nullptr;
    const std::string* value_name = value_dict->FindString("name");
    if (!value_name || !ValidValueName(*value_name))
      return nullptr;
    std::string lower = Lower(*value_name);
    // Names are compared without case, as in lookups. QueryValue stops at the first match, so a
    // second value of the same name could never be reached.
    for (const auto& [existing, unused] : key->values) {
      if (Lower(existing) == lower)
        return nullptr;  // two values of one name
    }
    std::optional<OsRegistryValue> value = ReadValue(*value_dict);
    if (!value)
      return nullptr;
    key->values.emplace_back(*value_name, std::move(*value));
  }
  for (const GenericValue& entry : *keys) {
    std::unique_ptr<Key> child = ReadKey(entry, false, depth + 1);
    if (!child)
      return nullptr;
    std::string lower = Lower(child->name);
    if (key->subkeys.count(lower))
      return nullptr;  // two keys of one name
    key->subkeys[lower] = std::move(child);
  }
  return key;
}

}  // namespace

// Values ----------------------------------------------------------------------

OsRegistryValue OsRegistryValue::String(std::string text, bool expandable) {
  OsRegistryValue value;
  value.type = expandable ? REG_EXPAND_SZ : REG_SZ;
  value.text = std::move(text);
  return value;
}

OsRegistryValue OsRegistryValue::MultiString(std::vector<std::string> strings) {
  OsRegistryValue value;
  // The strings are not checked here; SetValue refuses a list that holds an empty one.
  value.type = REG_MULTI_SZ;
  value.strings = std::move(strings);
  return value;
}

OsRegistryValue OsRegistryValue::Binary(std::vector<uint8_t> bytes) {
  OsRegistryValue value;
  value.type = REG_BINARY;
  value.bytes = std::move(bytes);
  return value;
}

OsRegistryValue OsRegistryValue::Dword(uint32_t number) {
  OsRegistryValue value;
  value.type = REG_DWORD;
  // The 32-bit parameter keeps the number within the range ValidValue demands of this type.
  value.number = number;
  return value;
}

OsRegistryValue OsRegistryValue::Qword(uint64_t number) {
  OsRegistryValue value;
  value.type = REG_QWORD;
  value.number = number;
  return value;
}

// The file --------------------------------------------------------------------

// static
NativePath OsRegistry::DefaultFilePath() {
  // Falls back to /tmp when the path service knows no application data directory, so a path is
  // always returned.
  NativePath config;
  if (!PathService::Get(DIR_APP_DATA, &config))
    config = NativePath("/tmp");
  return config.Append("vornelle").Append("registry.json");
}

// static
std::optional<OsRegistry::Hives> OsRegistry::Parse(std::string_view json) {
  std::optional<GenericValue> root = JSONReader::Read(json);
  if (!root || !root->is_dict())
    return std::nullopt;
  const GenericValue::Dict& dict = root->GetDict();
  const std::string* format = dict.FindString("format");
  std::optional<int> version = dict.FindInt("version");
  const GenericValue* user = dict.Find("HKEY_CURRENT_USER");
  const GenericValue* machine = dict.Find("HKEY_LOCAL_MACHINE");
  // A missing version is an empty optional, which compares unequal to 1, so it is refused like a
  // wrong one.
  if (!format || *format != "vornelle-registry" || version != 1 || !user ||
      !machine)
    return std::nullopt;
  Hives hives;
  hives.current_user = ReadKey(*user, true, 0);
  hives.local_machine = ReadKey(*machine, true, 0);
  if (!hives.current_user || !hives.local_machine)
    return std::nullopt;
  return hives;
}

// static
std::string OsRegistry::Serialize(const Hives& hives) {
  // Both hives must be non-null, as they are dereferenced below. The format name and version must
  // match what Parse expects, or the file would be set aside at the next start.
  std::string out = "{\"format\":\"vornelle-registry\",\"version\":1,";
  out.append("\"HKEY_CURRENT_USER\":");
  WriteKey(*hives.current_user, &out);
  out.append(",\"HKEY_LOCAL_MACHINE\":");
  WriteKey(*hives.local_machine, &out);
  out.append("}\n");
  return out;
}

OsRegistry::OsRegistry(NativePath file, OsFailureInjector* failures)
    : file_(std::move(file)), failures_(failures) {
  // The roots must exist before Load, which leaves them untouched when there is no file or when
  // the file cannot be used.
  hives_.current_user = std::make_unique<Key>();
  hives_.local_machine = std::make_unique<Key>();
  Load();
}

// Nothing is written here, because each change was already saved by the call that made it.
OsRegistry::~OsRegistry() = default;

// Has four outcomes: no file leaves the registry empty, a good file fills it, a broken file is
// moved aside and the registry starts empty, and a broken file that cannot be moved makes it
// read-only.
void OsRegistry::Load() {
  if (!PathExists(file_))
    return;
  std::string contents;
  std::optional<Hives> hives;
  // A failed read leaves hives empty, so it is handled just like text that does not parse.
  if (ReadFileToString(file_, &contents, kMaxFileSize))
    hives = Parse(contents);
  if (hives) {
    hives_ = std::move(*hives);
    // The state Save returns to if the first write fails. It is serialized anew, so it may differ
    // from the file's text in layout.
    last_written_ = Serialize(hives_);
    return;
  }
  // Keep the broken file for whoever wants to look at it.
  NativePath aside(file_.value() + ".corrupt");
  // Tries ".corrupt", then ".corrupt-2" up to ".corrupt-999". The loop can end on a name that is
  // also taken, so the test is repeated before the move to keep earlier copies from being
  // overwritten.
  for (int n = 2; PathExists(aside) && n < 1000; ++n)
    aside = NativePath(file_.value() + ".corrupt-" + std::to_string(n));
  if (!PathExists(aside) && Move(file_, aside)) {
    LOG(ERROR) << "the registry file " << file_.value()
               << " could not be read; it was moved to " << aside.value();
    moved_aside_ = aside;
    return;
  }
  LOG(ERROR) << "the registry file " << file_.value()
             << " could not be read nor moved aside; the registry is read-only";
  // Creating, setting and deleting now answer ERROR_ACCESS_DENIED, so Save is never reached and
  // cannot overwrite the file left in place.
  read_only_ = true;
}

// Writes the whole registry after a change already made in memory. On failure hives_ is rebuilt
// from the last good text, which destroys the old tree, so callers must not use a Key pointer
// after this call.
bool OsRegistry::Save() {
  std::string json = Serialize(hives_);
  bool written = false;
  // An injected failure skips the write and takes the same way back as a real one.
  if (!ShouldFail(static_cast<int>(OsFailingCall::kRegistryWriteFile))) {
    CreateDirectory(file_.DirName());
    written = WriteFileAtomically(file_, json);
  }
  if (written) {
    last_written_ = std::move(json);
    return true;
  }
  LOG(ERROR) << "the registry file " << file_.value()
             << " could not be written; the change is undone";
  std::optional<Hives> previous;
  // Empty text means nothing has been loaded or written yet, so the state to return to is two
  // empty roots.
  if (!last_written_.empty())
    previous = Parse(last_written_);
  if (previous) {
    hives_ = std::move(*previous);
  } else {
    hives_.current_user = std::make_unique<Key>();
    hives_.local_machine = std::make_unique<Key>();
  }
  return false;
}

// Without an injector no call is made to fail.
bool OsRegistry::ShouldFail(int call) const {
  return failures_ && failures_->ShouldFail(static_cast<OsFailingCall>(call));
}

std::string OsRegistry::ToJson() const {
  return Serialize(hives_);
}

// Keys ------------------------------------------------------------------------

int32_t OsRegistry::Resolve(OsRegistryKey parent,
                            std::string_view subkey,
                            OsRegistryKey* root,
                            std::vector<std::string>* path,
                            uint32_t* access) const {
  // Turns a handle and a subkey into a root, a path and the handle's access, without checking that
  // the key exists. The predefined roots need no opening and carry full access.
  if (parent == HKEY_CLASSES_ROOT || parent == HKEY_CURRENT_USER ||
      parent == HKEY_LOCAL_MACHINE) {
    *root = parent;
    path->clear();
    *access = KEY_ALL_ACCESS;
  } else {
    auto it = handles_.find(parent);
    if (it == handles_.end())
      return ERROR_INVALID_HANDLE;
    *root = it->second.root;
    *path = it->second.path;
    *access = it->second.access;
  }
  // An empty subkey means the parent itself. Without this return the loop would see one empty
  // component and refuse it.
  if (subkey.empty())
    return ERROR_SUCCESS;
  size_t start = 0;
  // "A\B" is cut into "A" and "B". A leading, trailing or doubled backslash yields an empty
  // component, which ValidKeyName refuses.
  while (true) {
    size_t end = subkey.find('\\', start);
    std::string_view component = subkey.substr(
        start,
        end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!ValidKeyName(component))
      return ERROR_INVALID_PARAMETER;
    path->emplace_back(component);
    // The path already includes the parent's components, so the limit holds for the full depth and
    // cannot be passed by opening keys step by step.
    if (path->size() > kMaxKeyDepth)
      return ERROR_INVALID_PARAMETER;
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

OsRegistry::Key* OsRegistry::Find(OsRegistryKey root,
                                  const std::vector<std::string>& path) const {
  switch (root) {
    case HKEY_CURRENT_USER:
      return Walk(hives_.current_user.get(), path);
    case HKEY_LOCAL_MACHINE:
      return Walk(hives_.local_machine.get(), path);
    // The user's key hides the machine's key of the same path entirely; their values and subkeys
    // are not merged.
    case HKEY_CLASSES_ROOT: {
      std::vector<std::string> full = Join(ClassesPath(), path);
      if (Key* user = Walk(hives_.current_user.get(), full))
        return user;
      return Walk(hives_.local_machine.get(), full);
    }
  }
  return nullptr;
}

// A handle stores a path rather than a Key pointer, so it stays usable when Save replaces the
// tree.
OsRegistryKey OsRegistry::AddHandle(OsRegistryKey root,
                                    std::vector<std::string> path,
                                    uint32_t access) {
  OsRegistryKey handle = next_handle_++;
  handles_[handle] = OpenHandle{root, std::move(path), access};
  return handle;
}

int32_t OsRegistry::OpenKey(OsRegistryKey parent,
                            std::string_view subkey,
                            uint32_t access,
                            OsRegistryKey* key) {
  if (!key)
    return ERROR_INVALID_PARAMETER;
  *key = 0;
  if (ShouldFail(static_cast<int>(OsFailingCall::kRegistryOpenKey)))
    return ERROR_ACCESS_DENIED;
  OsRegistryKey root;
  std::vector<std::string> path;
  uint32_t parent_access;
  int32_t result = Resolve(parent, subkey, &root, &path, &parent_access);
  if (result != ERROR_SUCCESS)
    return result;
  // Existence is checked once here, but the key can be deleted while the handle is open;
  // FindForHandle deals with that later.
  if (!Find(root, path))
    return ERROR_FILE_NOT_FOUND;
  *key = AddHandle(root, std::move(path), access);
  return ERROR_SUCCESS;
}

int32_t OsRegistry::CreateKey(OsRegistryKey parent,
                              std::string_view subkey,
                              uint32_t access,
                              OsRegistryKey* key,
                              bool* created) {
  if (!key)
    return ERROR_INVALID_PARAMETER;
  *key = 0;
  if (created)
    *created = false;
  if (read_only_ ||
      ShouldFail(static_cast<int>(OsFailingCall::kRegistryCreateKey)))
    return ERROR_ACCESS_DENIED;
  OsRegistryKey root;
  std::vector<std::string> path;
  uint32_t parent_access;
  int32_t result = Resolve(parent, subkey, &root, &path, &parent_access);
  if (result != ERROR_SUCCESS)
    return result;
  // An existing key is simply opened: nothing is saved, created stays false and the parent needs
  // no KEY_CREATE_SUB_KEY right.
  if (Find(root, path)) {
    *key = AddHandle(root, std::move(path), access);
    return ERROR_SUCCESS;
  }
  // Relies on opened handles being numbered above the predefined roots, which are exempt from the
  // check.
  if (parent > HKEY_LOCAL_MACHINE && !(parent_access & KEY_CREATE_SUB_KEY))
    return ERROR_ACCESS_DENIED;
  // New keys of the classes view go to the per-user classes.
  Key* walk = root == HKEY_LOCAL_MACHINE ? hives_.local_machine.get()
                                         : hives_.current_user.get();
  // Creating ".abc" in the classes view makes Software\Classes\.abc in the user hive. The handle
  // still keeps the short path, so later lookups go through the view.
  std::vector<std::string> full =
      root == HKEY_CLASSES_ROOT ? Join(ClassesPath(), path) : path;
  for (const std::string& component : full) {
    Key* child = FindChild(walk, component);
    if (!child) {
      // Missing keys along the way are created too, each spelled as the caller wrote it.
      auto fresh = std::make_unique<Key>();
      fresh->name = component;
      child = fresh.get();
      walk->subkeys[Lower(component)] = std::move(fresh);
    }
    walk = child;
  }
  // A failed write takes back all keys created above, and the caller gets no handle.
  if (!Save())
    return ERROR_WRITE_FAULT;
  if (created)
    *created = true;
  *key = AddHandle(root, std::move(path), access);
  return ERROR_SUCCESS;
}

int32_t OsRegistry::CloseKey(OsRegistryKey key) {
  // erase returns how many entries it removed, so closing a handle twice reports
  // ERROR_INVALID_HANDLE the second time.
  return handles_.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Looks the key up afresh on each call. A handle whose key is gone gives ERROR_KEY_DELETED, and it
// works again if a key is created at the same path.
const OsRegistry::Key* OsRegistry::FindForHandle(OsRegistryKey key,
                                                 int32_t* error) const {
  std::vector<std::string> path;
  OsRegistryKey root;
  uint32_t access;
  *error = Resolve(key, {}, &root, &path, &access);
  if (*error != ERROR_SUCCESS)
    return nullptr;
  const Key* found = Find(root, path);
  if (!found)
    *error = ERROR_KEY_DELETED;
  return found;
}

OsRegistry::Key* OsRegistry::FindForHandle(OsRegistryKey key, int32_t* error) {
  // Casting const away is allowed because this overload is called on a non-const registry, whose
  // keys are mutable.
  return const_cast<Key*>(
      static_cast<const OsRegistry*>(this)->FindForHandle(key, error));
}

int32_t OsRegistry::QueryValue(OsRegistryKey key,
                               std::string_view name,
                               OsRegistryValue* value) const {
  int32_t error;
  const Key* found = FindForHandle(key, &error);
  if (!found)
    return error;
  // The predefined roots have no entry in handles_, so the access check applies only to opened
  // handles.
  auto handle = handles_.find(key);
  if (handle != handles_.end() && !(handle->second.access & KEY_QUERY_VALUE))
    return ERROR_ACCESS_DENIED;
  if (ShouldFail(static_cast<int>(OsFailingCall::kRegistryQueryValue)))
    return ERROR_ACCESS_DENIED;
  std::string lower = Lower(name);
  for (const auto& [value_name, stored] : found->values) {
    if (Lower(value_name) == lower) {
      // A null value asks only whether the name exists.
      if (value)
        *value = stored;
      return ERROR_SUCCESS;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

int32_t OsRegistry::SetValue(OsRegistryKey key,
                             std::string_view name,
                             const OsRegistryValue& value) {
  int32_t error;
  Key* found = FindForHandle(key, &error);
  if (!found)
    return error;
  auto handle = handles_.find(key);
  if (read_only_ ||
      (handle != handles_.end() && !(handle->second.access & KEY_SET_VALUE)))
    return ERROR_ACCESS_DENIED;
  if (!ValidValueName(name) || !ValidValue(value)) {
    LOG(ERROR) << "registry value \"" << name << "\" of type " << value.type
               << " is not a valid value";
    return ERROR_INVALID_PARAMETER;
  }
  if (ShouldFail(static_cast<int>(OsFailingCall::kRegistrySetValue)))
    return ERROR_ACCESS_DENIED;
  std::string lower = Lower(name);
  bool replaced = false;
  for (auto& [value_name, stored] : found->values) {
    if (Lower(value_name) == lower) {
      // Only the data changes; the value keeps its first spelling and its place in the
      // enumeration.
      stored = Normalized(value);
      replaced = true;
      break;
    }
  }
  if (!replaced)
    found->values.emplace_back(std::string(name), Normalized(value));
  // The change is in memory by now. If the write fails, Save has undone it, so memory and the last
  // written text agree again.
  return Save() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

int32_t OsRegistry::DeleteValue(OsRegistryKey key, std::string_view name) {
  int32_t error;
  Key* found = FindForHandle(key, &error);
  if (!found)
    return error;
  auto handle = handles_.find(key);
  if (read_only_ ||
      (handle != handles_.end() && !(handle->second.access & KEY_SET_VALUE)))
    return ERROR_ACCESS_DENIED;
  if (ShouldFail(static_cast<int>(OsFailingCall::kRegistryDelete)))
    return ERROR_ACCESS_DENIED;
  std::string lower = Lower(name);
  auto it = std::find_if(
      found->values.begin(), found->values.end(),
      [&](const auto& entry) { return Lower(entry.first) == lower; });
  if (it == found->values.end())
    return ERROR_FILE_NOT_FOUND;
  // Later values move up by one, so a caller that deletes while enumerating should count down or
  // stay at the same index.
  found->values.erase(it);
  return Save() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// Removes one key with its values, but only if it has no subkeys, so a tree must be deleted from
// the leaves up.
int32_t OsRegistry::DeleteKey(OsRegistryKey parent, std::string_view subkey) {
  if (read_only_)
    return ERROR_ACCESS_DENIED;
  OsRegistryKey root;
  std::vector<std::string> path;
  uint32_t access;
  int32_t result = Resolve(parent, subkey, &root, &path, &access);
  if (result != ERROR_SUCCESS)
    return result;
  if (path.empty())
    return ERROR_ACCESS_DENIED;  // a root cannot go
  Key* key = Find(root, path);
  if (!key)
    return ERROR_FILE_NOT_FOUND;
  if (!key->subkeys.empty())
    return ERROR_ACCESS_DENIED;
  if (ShouldFail(static_cast<int>(OsFailingCall::kRegistryDelete)))
    return ERROR_ACCESS_DENIED;
  // The path is not empty at this point, so taking one off its end is valid.
  std::vector<std::string> parent_path(path.begin(), path.end() - 1);
  Key* parent_key = Find(root, parent_path);
  // In the classes view, Find may give the user's parent while the key lies in the machine hive.
  // If the user has A without B and the machine has A\B, erasing B from the user's A would remove
  // nothing.
  if (root == HKEY_CLASSES_ROOT) {
    // The parent of the key that was found, in whichever hive it is.
    std::vector<std::string> full = Join(ClassesPath(), path);
    std::vector<std::string> full_parent(full.begin(), full.end() - 1);
    Key* user_parent = Walk(hives_.current_user.get(), full_parent);
    // Compares pointers rather than names, which settles the hive that really owns the key found
    // above.
    parent_key = user_parent && FindChild(user_parent, path.back()) == key
                     ? user_parent
                     : Walk(hives_.local_machine.get(), full_parent);
  }
  if (!parent_key)
    return ERROR_FILE_NOT_FOUND;
  // This destroys the key, so the pointer found above must not be used afterwards.
  parent_key->subkeys.erase(Lower(path.back()));
  return Save() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

int32_t OsRegistry::EnumKey(OsRegistryKey key,
                            uint32_t index,
                            std::string* name) const {
  int32_t error;
  const Key* found = FindForHandle(key, &error);
  if (!found)
    return error;
  if (index >= found->subkeys.size())
    return ERROR_NO_MORE_ITEMS;
  auto it = found->subkeys.begin();
  // A map iterator advances step by step, so each call costs time in proportion to the index. The
  // check above keeps it from running past the end.
  std::advance(it, index);
  if (name)
    *name = it->second->name;
  return ERROR_SUCCESS;
}

int32_t OsRegistry::EnumValue(OsRegistryKey key,
                              uint32_t index,
                              std::string* name,
                              OsRegistryValue* value) const {
  int32_t error;
  const Key* found = FindForHandle(key, &error);
  if (!found)
    return error;
  // Indexes follow the order in which values were first set, unlike subkeys, which come
  // alphabetically.
  if (index >= found->values.size())
    return ERROR_NO_MORE_ITEMS;
  if (name)
    *name = found->values[index].first;
  if (value)
    *value = found->values[index].second;
  return ERROR_SUCCESS;
}

}  // namespace engine

// OsRegistry: the desktop's settings registry, headless: the per-user and
// machine hives (HKCU, HKLM) and the classes view over both (HKCR), keys
// with case-insensitive names, typed values (string, expandable string,
// multi-string, binary, DWORD, QWORD), the desktop's enumeration order and
// error codes. The hives live in a JSON file (by default under the user's
// configuration directory), rewritten atomically after each change; an
// unparsable file is moved aside, never overwritten.
#ifndef ENGINE_OS_OS_REGISTRY_H_
#define ENGINE_OS_OS_REGISTRY_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/native_path.h"

namespace engine {

class OsFailureInjector;

// A key handle; the roots are the desktop's predefined handles.
using OsRegistryKey = uint32_t;

// clang-format off
inline constexpr OsRegistryKey HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr OsRegistryKey HKEY_CURRENT_USER = 0x80000001;
inline constexpr OsRegistryKey HKEY_LOCAL_MACHINE = 0x80000002;

// Value types.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

// Access rights.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Results (the desktop's error numbers).
inline constexpr int32_t ERROR_SUCCESS = 0;
inline constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr int32_t ERROR_WRITE_FAULT = 29;
inline constexpr int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr int32_t ERROR_NO_MORE_ITEMS = 259;
inline constexpr int32_t ERROR_KEY_DELETED = 1018;
// clang-format on

// A typed value. Strings are UTF-8.
struct OsRegistryValue {
  uint32_t type = REG_NONE;
  std::string text;                  // REG_SZ, REG_EXPAND_SZ
  std::vector<std::string> strings;  // REG_MULTI_SZ
  std::vector<uint8_t> bytes;        // REG_BINARY, REG_NONE
  uint64_t number = 0;               // REG_DWORD (32 bits), REG_QWORD

  static OsRegistryValue String(std::string text, bool expandable = false);
  static OsRegistryValue MultiString(std::vector<std::string> strings);
  static OsRegistryValue Binary(std::vector<uint8_t> bytes);
  static OsRegistryValue Dword(uint32_t number);
  static OsRegistryValue Qword(uint64_t number);

  friend bool operator==(const OsRegistryValue&,
                         const OsRegistryValue&) = default;
};

// Made by the main process (or a test) and used on its UI thread; the file
// is read in the constructor and written synchronously after each change
// (the hives are small).
class OsRegistry {
 public:
  // The default file: $XDG_CONFIG_HOME (else ~/.config)/vornelle/registry.json.
  static NativePath DefaultFilePath();

  // Reads `file` (missing: empty hives). An unreadable or unparsable file
  // is renamed to "<file>.corrupt" (or ".corrupt-2", ...) and the hives
  // start empty; when even that fails, the registry refuses every change so
  // the file is never overwritten. `failures` (not owned, may be null)
  // makes calls fail on a test's request.
  explicit OsRegistry(NativePath file, OsFailureInjector* failures = nullptr);
  OsRegistry(const OsRegistry&) = delete;
  OsRegistry& operator=(const OsRegistry&) = delete;
  ~OsRegistry();

  // Opening: `parent` is a root or an open key; `subkey` a path with
  // backslashes (empty: the parent itself). ERROR_FILE_NOT_FOUND when it
  // does not exist.
  int32_t OpenKey(OsRegistryKey parent,
                  std::string_view subkey,
                  uint32_t access,
                  OsRegistryKey* key);
  // Opens, making the missing keys; `created` tells whether the last one is
  // new.
  int32_t CreateKey(OsRegistryKey parent,
                    std::string_view subkey,
                    uint32_t access,
                    OsRegistryKey* key,
                    bool* created = nullptr);
  int32_t CloseKey(OsRegistryKey key);

  // Values; the empty name is the key's default value.
  int32_t QueryValue(OsRegistryKey key,
                     std::string_view name,
                     OsRegistryValue* value) const;
  int32_t SetValue(OsRegistryKey key,
                   std::string_view name,
                   const OsRegistryValue& value);
  int32_t DeleteValue(OsRegistryKey key, std::string_view name);
  // Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
  int32_t DeleteKey(OsRegistryKey parent, std::string_view subkey);

  // Enumeration: subkeys in alphabetical order (without case), values in
  // the order they were first set. ERROR_NO_MORE_ITEMS past the end.
  int32_t EnumKey(OsRegistryKey key, uint32_t index, std::string* name) const;
  int32_t EnumValue(OsRegistryKey key,
                    uint32_t index,
                    std::string* name,
                    OsRegistryValue* value) const;

  // Both hives as the file holds them.
  std::string ToJson() const;
  const NativePath& file() const { return file_; }
  // Whether loading moved a broken file aside (and where to).
  const std::optional<NativePath>& moved_aside() const { return moved_aside_; }

  // The file reader: the hives of `json`, or nullopt for anything that is
  // not a well-formed registry file (fuzzed).
  struct Key;
  struct Hives {
    Hives();
    Hives(Hives&&) noexcept;
    Hives& operator=(Hives&&) noexcept;
    ~Hives();
    std::unique_ptr<Key> current_user;
    std::unique_ptr<Key> local_machine;
  };
  static std::optional<Hives> Parse(std::string_view json);
  static std::string Serialize(const Hives& hives);

 private:
  struct OpenHandle {
    OsRegistryKey root = 0;
    std::vector<std::string> path;  // components as given
    uint32_t access = 0;
  };

  void Load();
  bool Save();
  // Resolves a root or handle plus a subkey into (root, components); false
  // for an unknown handle or a malformed path.
  int32_t Resolve(OsRegistryKey parent,
                  std::string_view subkey,
                  OsRegistryKey* root,
                  std::vector<std::string>* path,
                  uint32_t* access) const;
  // The key at (root, path) or null; HKCR looks in the per-user classes
  // first, then the machine's.
  Key* Find(OsRegistryKey root, const std::vector<std::string>& path) const;
  const Key* FindForHandle(OsRegistryKey key, int32_t* error) const;
  Key* FindForHandle(OsRegistryKey key, int32_t* error);
  OsRegistryKey AddHandle(OsRegistryKey root,
                          std::vector<std::string> path,
                          uint32_t access);
  bool ShouldFail(int call) const;

  NativePath file_;
  OsFailureInjector* const failures_;
  Hives hives_;
  std::string last_written_;
  bool read_only_ = false;
  std::optional<NativePath> moved_aside_;
  std::map<OsRegistryKey, OpenHandle> handles_;
  OsRegistryKey next_handle_ = 0x100;
};

}  // namespace engine

#endif  // ENGINE_OS_OS_REGISTRY_H_

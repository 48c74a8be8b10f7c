// GenericValue and its Dict and List. DebugString is defined beside the JSON
// writer, whose formatting it shares.
#include "engine/base/values.h"

#include <algorithm>
#include <ostream>

#include "engine/base/check.h"
#include "engine/base/utf_string_conversions.h"

namespace engine {

namespace {

// Splits "a.b.c" into its first key "a" and the rest "b.c". Returns false when
// |path| has no dot (it is the last key). "a." has a last key that is empty.
bool SplitFirstKey(std::string_view path,
                   std::string_view* key,
                   std::string_view* rest) {
  // Only the first dot splits, so "a..b" yields "a" and ".b", and the next step yields an empty
  // key. A stored key that itself contains a dot cannot be reached by path.
  size_t dot = path.find('.');
  if (dot == std::string_view::npos) {
    *key = path;
    // *rest is left unset here, so callers must look at the result before using it.
    return false;
  }
  *key = path.substr(0, dot);
  *rest = path.substr(dot + 1);
  return true;
}

}  // namespace

// ---- Dict
// -------------------------------------------------------------------------------

GenericValue::Dict::Dict() = default;
GenericValue::Dict::Dict(Dict&&) noexcept = default;
GenericValue::Dict& GenericValue::Dict::operator=(Dict&&) noexcept = default;
GenericValue::Dict::~Dict() = default;

// Copies deeply: each value is cloned into its own allocation, so the two dictionaries share
// nothing. The entries are visited in storage order, which makes the end the right hint for each
// insertion.
GenericValue::Dict GenericValue::Dict::Clone() const {
  Dict clone;
  for (const auto& [key, value] : storage_)
    clone.storage_.emplace_hint(clone.storage_.end(), key,
                                std::make_unique<GenericValue>(value->Clone()));
  return clone;
}

// Returns the position after the erased entry, so a loop can erase while it iterates.
GenericValue::Dict::iterator GenericValue::Dict::erase(
    const_iterator position) {
  return iterator(storage_.erase(position.storage_iterator()));
}

// Null means the key is absent; a key that holds a NONE value gives a non-null pointer. The
// dictionary keeps ownership, and the pointer dies with the entry.
GenericValue* GenericValue::Dict::Find(std::string_view key) {
  auto it = storage_.find(key);
  return it == storage_.end() ? nullptr : it->second.get();
}

const GenericValue* GenericValue::Dict::Find(std::string_view key) const {
  auto it = storage_.find(key);
  return it == storage_.end() ? nullptr : it->second.get();
}

// A missing key and a value of another type both give nullopt, here and in the typed lookups
// below. Use Find to tell the two apart.
std::optional<bool> GenericValue::Dict::FindBool(std::string_view key) const {
  const GenericValue* value = Find(key);
  return value ? value->GetIfBool() : std::nullopt;
}

std::optional<int> GenericValue::Dict::FindInt(std::string_view key) const {
  const GenericValue* value = Find(key);
  return value ? value->GetIfInt() : std::nullopt;
}

std::optional<double> GenericValue::Dict::FindDouble(
    std::string_view key) const {
  const GenericValue* value = Find(key);
  return value ? value->GetIfDouble() : std::nullopt;
}

const std::string* GenericValue::Dict::FindString(std::string_view key) const {
  const GenericValue* value = Find(key);
  return value ? value->GetIfString() : nullptr;
}

// Points at the stored string itself, so writing through it changes the dictionary.
std::string* GenericValue::Dict::FindString(std::string_view key) {
  GenericValue* value = Find(key);
  return value ? value->GetIfString() : nullptr;
}

const GenericValue::BlobStorage* GenericValue::Dict::FindBlob(
    std::string_view key) const {
  const GenericValue* value = Find(key);
  return value ? value->GetIfBlob() : nullptr;
}

const GenericValue::Dict* GenericValue::Dict::FindDict(
    std::string_view key) const {
  const GenericValue* value = Find(key);
  return value ? value->GetIfDict() : nullptr;
}

GenericValue::Dict* GenericValue::Dict::FindDict(std::string_view key) {
  GenericValue* value = Find(key);
  return value ? value->GetIfDict() : nullptr;
}

const GenericValue::List* GenericValue::Dict::FindList(
    std::string_view key) const {
  const GenericValue* value = Find(key);
  return value ? value->GetIfList() : nullptr;
}

GenericValue::List* GenericValue::Dict::FindList(std::string_view key) {
  GenericValue* value = Find(key);
  return value ? value->GetIfList() : nullptr;
}

// Assigns into the existing object when the key is present, so earlier pointers to that value stay
// valid and see the new contents. Pointers to things inside the old contents do not survive.
GenericValue* GenericValue::Dict::Set(std::string_view key,
                                      GenericValue&& value) {
  auto it = storage_.find(key);
  if (it != storage_.end()) {
    *it->second = std::move(value);
    return it->second.get();
  }
  // The key is copied into an owned string only when a new entry is needed, so replacing a value
  // does not allocate one.
  auto inserted = storage_.emplace_hint(
      it, std::string(key), std::make_unique<GenericValue>(std::move(value)));
  return inserted->second.get();
}

bool GenericValue::Dict::Remove(std::string_view key) {
  auto it = storage_.find(key);
  if (it == storage_.end())
    return false;
  storage_.erase(it);
  return true;
}

std::optional<GenericValue> GenericValue::Dict::Extract(std::string_view key) {
  auto it = storage_.find(key);
  if (it == storage_.end())
    return std::nullopt;
  // The value must be moved out before the erase, which destroys the object that the entry owns.
  GenericValue value = std::move(*it->second);
  storage_.erase(it);
  return value;
}

const GenericValue* GenericValue::Dict::FindByDottedPath(
    std::string_view path) const {
  const Dict* current = this;
  while (true) {
    std::string_view key;
    std::string_view rest;
    bool more = SplitFirstKey(path, &key, &rest);
    const GenericValue* value = current->Find(key);
    if (!more)
      return value;
    // Only a dictionary can be walked into, so a missing or different value in mid-path ends the
    // search. The last key, handled above, may hold a value of any type.
    if (!value || !value->is_dict())
      return nullptr;
    current = &value->GetDict();
    path = rest;
  }
}

GenericValue* GenericValue::Dict::FindByDottedPath(std::string_view path) {
  // Shares the const walk. Casting const away is sound because the value was reached from a
  // non-const dictionary.
  return const_cast<GenericValue*>(std::as_const(*this).FindByDottedPath(path));
}

// Creates the dictionaries that the path needs: setting "a.b.c" in an empty dictionary adds "a",
// then "b" inside it, then stores the value under "c". |value| is moved from only at that last
// step.
GenericValue* GenericValue::Dict::SetByDottedPath(std::string_view path,
                                                  GenericValue&& value) {
  Dict* current = this;
  while (true) {
    std::string_view key;
    std::string_view rest;
    if (!SplitFirstKey(path, &key, &rest))
      return current->Set(key, std::move(value));
    GenericValue* child = current->Find(key);
    // A value in mid-path that is not a dictionary is overwritten: if "a" holds 5, setting "a.b"
    // discards the 5.
    if (!child || !child->is_dict())
      child = current->Set(key, Dict());
    current = &child->GetDict();
    path = rest;
  }
}

bool GenericValue::Dict::RemoveByDottedPath(std::string_view path) {
  // Walk down iteratively (paths may be long), remembering each dictionary and
  // the key that leads out of it, then remove and prune back up.
  std::vector<std::pair<Dict*, std::string_view>> chain;
  // For "a.b.c" the chain ends up as (this, "a"), (dictionary at "a", "b"), (dictionary at "b",
  // "c"). The keys are views into |path|, not copies.
  Dict* current = this;
  while (true) {
    std::string_view key;
    std::string_view rest;
    bool more = SplitFirstKey(path, &key, &rest);
    chain.emplace_back(current, key);
    if (!more)
      break;
    // Nothing has been changed yet, so failing here leaves the tree as it was.
    current = current->FindDict(key);
    if (!current)
      return false;
    path = rest;
  }
  if (!chain.back().first->Remove(chain.back().second))
    return false;
  // Prunes from the deepest dictionary upwards and stops at the first that still has entries. If
  // "b" held only "c" but "a" also holds "d", removing "a.b.c" drops "b" and keeps "a". Index 0 is
  // this dictionary, which has no parent here to be removed from.
  for (size_t i = chain.size() - 1; i > 0; --i) {
    if (!chain[i].first->empty())
      break;
    // This destroys the dictionary that chain[i] points to, so that entry must not be used again.
    // Going down in index order ensures it is not.
    chain[i - 1].first->Remove(chain[i - 1].second);
  }
  return true;
}

// The sizes must be compared first: std::equal takes only the start of the second range and would
// run past the end of a shorter |b|.
bool operator==(const GenericValue::Dict& a, const GenericValue::Dict& b) {
  return a.storage_.size() == b.storage_.size() &&
         std::equal(a.storage_.begin(), a.storage_.end(), b.storage_.begin(),
                    [](const auto& x, const auto& y) {
                      // The pointers are dereferenced to compare contents; comparing the pointers
                      // themselves would make a clone unequal to its source.
                      return x.first == y.first && *x.second == *y.second;
                    });
}

// ---- List
// -------------------------------------------------------------------------------

GenericValue::List::List() = default;
GenericValue::List::List(List&&) noexcept = default;
GenericValue::List& GenericValue::List::operator=(List&&) noexcept = default;
GenericValue::List::~List() = default;

GenericValue::List GenericValue::List::Clone() const {
  List clone;
  clone.storage_.reserve(storage_.size());
  for (const GenericValue& value : storage_)
    clone.storage_.push_back(value.Clone());
  return clone;
}

GenericValue& GenericValue::List::operator[](size_t index) {
  // The container's own operator[] does not check its argument, so the bound is tested here.
  CHECK_LT(index, storage_.size());
  return storage_[index];
}

const GenericValue& GenericValue::List::operator[](size_t index) const {
  CHECK_LT(index, storage_.size());
  return storage_[index];
}

GenericValue& GenericValue::List::front() {
  // Calling front() or back() on an empty container is undefined, hence the check in each of these
  // accessors.
  CHECK(!storage_.empty());
  return storage_.front();
}

const GenericValue& GenericValue::List::front() const {
  CHECK(!storage_.empty());
  return storage_.front();
}

GenericValue& GenericValue::List::back() {
  CHECK(!storage_.empty());
  return storage_.back();
}

const GenericValue& GenericValue::List::back() const {
  CHECK(!storage_.empty());
  return storage_.back();
}

// May reallocate, so references and iterators to elements obtained earlier must not be used
// afterwards. Dict differs: its values have their own allocations and stay put when others are
// added.
void GenericValue::List::Append(GenericValue&& value) {
  storage_.push_back(std::move(value));
}

// Inserts before |position| and returns the position of the new element. Other iterators may no
// longer be valid.
GenericValue::List::iterator GenericValue::List::Insert(const_iterator position,
                                                        GenericValue&& value) {
  return storage_.insert(position, std::move(value));
}

GenericValue::List::iterator GenericValue::List::erase(
    const_iterator position) {
  return storage_.erase(position);
}

// Removes the half-open range, so |last| itself stays, and equal arguments remove nothing.
GenericValue::List::iterator GenericValue::List::erase(const_iterator first,
                                                       const_iterator last) {
  return storage_.erase(first, last);
}

// Returns how many elements were removed. |value| must not refer to an element of this list,
// because elements are shifted while it is still being compared.
size_t GenericValue::List::EraseValue(const GenericValue& value) {
  return std::erase(storage_, value);
}

// A linear search by operator==, which compares nested dictionaries and lists in depth and tells
// the integer 1 from the double 1.0.
bool GenericValue::List::contains(const GenericValue& value) const {
  return std::find(storage_.begin(), storage_.end(), value) != storage_.end();
}

bool operator==(const GenericValue::List& a, const GenericValue::List& b) {
  return a.storage_ == b.storage_;
}

// ---- GenericValue
// -----------------------------------------------------------------------

GenericValue::GenericValue() noexcept = default;

GenericValue::GenericValue(Type type) {
  switch (type) {
    case Type::NONE:
      // data_ already starts out in this state, so there is nothing to assign.
      break;
    case Type::BOOLEAN:
      // The type of the literal picks the alternative: false, 0 and 0.0 select bool, int and
      // double.
      data_ = false;
      break;
    case Type::INTEGER:
      data_ = 0;
      break;
    case Type::DOUBLE:
      data_ = 0.0;
      break;
    case Type::STRING:
      data_ = std::string();
      break;
    case Type::BINARY:
      data_ = BlobStorage();
      break;
    case Type::DICT:
      data_ = Dict();
      break;
    case Type::LIST:
      data_ = List();
      break;
  }
}

GenericValue::GenericValue(bool value) : data_(value) {}
GenericValue::GenericValue(int value) : data_(value) {}
GenericValue::GenericValue(double value) : data_(value) {}
// Without this overload a string literal would turn into a boolean, since a pointer converts to
// bool ahead of any class conversion. The text must be NUL-terminated and ends at the first NUL;
// the string_view overload keeps embedded ones.
GenericValue::GenericValue(const char* value) : data_(std::string(value)) {}
GenericValue::GenericValue(std::string_view value)
    : data_(std::string(value)) {}
GenericValue::GenericValue(std::string&& value) noexcept
    : data_(std::move(value)) {}
GenericValue::GenericValue(const char16_t* value)
    : GenericValue(std::u16string_view(value)) {}
// Strings are held as UTF-8 whatever the source. A lone surrogate becomes U+FFFD, so the original
// UTF-16 cannot always be recovered.
GenericValue::GenericValue(std::u16string_view value)
    : data_(UTF16ToUTF8(value)) {}
GenericValue::GenericValue(BlobStorage&& value) noexcept
    : data_(std::move(value)) {}
// Copies the bytes, so the span need only be valid during the call.
GenericValue::GenericValue(std::span<const uint8_t> value)
    : data_(BlobStorage(value.begin(), value.end())) {}
GenericValue::GenericValue(Dict&& value) noexcept : data_(std::move(value)) {}
GenericValue::GenericValue(List&& value) noexcept : data_(std::move(value)) {}

// A moved-from value keeps its type and does not turn into NONE; only its payload has been moved
// away.
GenericValue::GenericValue(GenericValue&&) noexcept = default;
GenericValue& GenericValue::operator=(GenericValue&&) noexcept = default;
GenericValue::~GenericValue() = default;

const char* GenericValue::GetTypeName(Type type) {
  switch (type) {
    case Type::NONE:
      return "null";
    case Type::BOOLEAN:
      return "boolean";
    case Type::INTEGER:
      return "integer";
    case Type::DOUBLE:
      return "double";
    case Type::STRING:
      return "string";
    case Type::BINARY:
      return "binary";
    case Type::DICT:
      return "dictionary";
    case Type::LIST:
      return "list";
  }
  // Reached only for a number cast to Type that matches no enumerator.
  return "unknown";
}

// Matches the stored type strictly: the integer 1 does not count as true.
std::optional<bool> GenericValue::GetIfBool() const {
  const bool* value = std::get_if<bool>(&data_);
  return value ? std::optional<bool>(*value) : std::nullopt;
}

std::optional<int> GenericValue::GetIfInt() const {
  const int* value = std::get_if<int>(&data_);
  return value ? std::optional<int>(*value) : std::nullopt;
}

// The one lookup that crosses types. An integer is widened to double while type() still reports
// INTEGER, so a numeric reader need not handle both.
std::optional<double> GenericValue::GetIfDouble() const {
  if (const double* value = std::get_if<double>(&data_))
    return *value;
  if (const int* value = std::get_if<int>(&data_))
    return *value;
  return std::nullopt;
}

// Points into this value, and is null for any other type. Assigning a value of a different type
// destroys the string and leaves the pointer dangling.
const std::string* GenericValue::GetIfString() const {
  return std::get_if<std::string>(&data_);
}
std::string* GenericValue::GetIfString() {
  return std::get_if<std::string>(&data_);
}
const GenericValue::BlobStorage* GenericValue::GetIfBlob() const {
  return std::get_if<BlobStorage>(&data_);
}
const GenericValue::Dict* GenericValue::GetIfDict() const {
  return std::get_if<Dict>(&data_);
}
GenericValue::Dict* GenericValue::GetIfDict() {
  return std::get_if<Dict>(&data_);
}
const GenericValue::List* GenericValue::GetIfList() const {
  return std::get_if<List>(&data_);
}
GenericValue::List* GenericValue::GetIfList() {
  return std::get_if<List>(&data_);
}

// The Get forms require the right type, and the check names the actual one in its message. When
// the type is uncertain, use the GetIf forms, which report a mismatch in their result.
bool GenericValue::GetBool() const {
  CHECK(is_bool()) << GetTypeName(type());
  return std::get<bool>(data_);
}

int GenericValue::GetInt() const {
  CHECK(is_int()) << GetTypeName(type());
  return std::get<int>(data_);
}

double GenericValue::GetDouble() const {
  // Goes through GetIfDouble, so an integer passes here as well; testing the stored type would
  // reject it.
  std::optional<double> value = GetIfDouble();
  CHECK(value.has_value()) << GetTypeName(type());
  return *value;
}

const std::string& GenericValue::GetString() const {
  CHECK(is_string()) << GetTypeName(type());
  return std::get<std::string>(data_);
}

std::string& GenericValue::GetString() {
  CHECK(is_string()) << GetTypeName(type());
  return std::get<std::string>(data_);
}

const GenericValue::BlobStorage& GenericValue::GetBlob() const {
  CHECK(is_blob()) << GetTypeName(type());
  return std::get<BlobStorage>(data_);
}

const GenericValue::Dict& GenericValue::GetDict() const {
  CHECK(is_dict()) << GetTypeName(type());
  return std::get<Dict>(data_);
}

GenericValue::Dict& GenericValue::GetDict() {
  CHECK(is_dict()) << GetTypeName(type());
  return std::get<Dict>(data_);
}

const GenericValue::List& GenericValue::GetList() const {
  CHECK(is_list()) << GetTypeName(type());
  return std::get<List>(data_);
}

GenericValue::List& GenericValue::GetList() {
  CHECK(is_list()) << GetTypeName(type());
  return std::get<List>(data_);
}

// Callable only on an rvalue. Inside the function the object is still an lvalue, so GetString
// returns a reference into it, and std::move is what avoids a copy. The type must be STRING, as
// for GetString.
std::string GenericValue::TakeString() && {
  return std::move(GetString());
}

GenericValue::Dict GenericValue::TakeDict() && {
  return std::move(GetDict());
}

GenericValue::List GenericValue::TakeList() && {
  return std::move(GetList());
}

// Copies deeply. Nested containers come back here through Dict::Clone and List::Clone, so the
// recursion goes as deep as the nesting.
GenericValue GenericValue::Clone() const {
  switch (type()) {
    case Type::NONE:
      return GenericValue();
    case Type::BOOLEAN:
      return GenericValue(GetBool());
    case Type::INTEGER:
      return GenericValue(GetInt());
    case Type::DOUBLE:
      return GenericValue(std::get<double>(data_));
    case Type::STRING:
      // The view selects the constructor that copies the characters; the one that takes a string
      // rvalue would need to consume the source.
      return GenericValue(std::string_view(GetString()));
    case Type::BINARY:
      return GenericValue(std::span<const uint8_t>(GetBlob()));
    case Type::DICT:
      return GenericValue(GetDict().Clone());
    case Type::LIST:
      return GenericValue(GetList().Clone());
  }
  // Each enumerator returns above, so this is reached only if type() matches none of them.
  NOTREACHED();
  return GenericValue();
}

// Compares the type first and the contents second, so the integer 1 and the double 1.0 differ
// although GetDouble returns 1.0 for both. A NaN is unequal to itself, so a value containing one
// does not equal its own clone.
bool operator==(const GenericValue& a, const GenericValue& b) {
  return a.data_ == b.data_;
}

std::ostream& operator<<(std::ostream& out, const GenericValue& value) {
  return out << value.DebugString();
}

std::ostream& operator<<(std::ostream& out, const GenericValue::Dict& dict) {
  return out << dict.DebugString();
}

std::ostream& operator<<(std::ostream& out, const GenericValue::List& list) {
  return out << list.DebugString();
}

// Prints the type's name, so logs show "dictionary" and not a number.
std::ostream& operator<<(std::ostream& out, GenericValue::Type type) {
  return out << GenericValue::GetTypeName(type);
}

}  // namespace engine

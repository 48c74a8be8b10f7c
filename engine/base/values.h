// GenericValue: the engine's generic value (none, bool, int, double, string,
// binary, dict, list) used for options, preferences, JSON and dictionaries
// passed to and from script.
//
// Values are move-only; Clone() makes a deep copy. A value owns everything
// below it. Strings are UTF-8. Not thread-safe: a value belongs to one sequence
// at a time.
#ifndef ENGINE_BASE_VALUES_H_
#define ENGINE_BASE_VALUES_H_

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class GenericValue {
 public:
  // The numbers are part of the contract: script and IPC code speak of types by
  // index.
  enum class Type : unsigned char {
    NONE = 0,
    BOOLEAN = 1,
    INTEGER = 2,
    DOUBLE = 3,
    STRING = 4,
    BINARY = 5,
    DICT = 6,
    LIST = 7,
  };

  using BlobStorage = std::vector<uint8_t>;

  class List;

  // A dictionary: string keys (any bytes, the empty key included) to values,
  // iterated in key order (byte-wise). Setting an existing key replaces its
  // value.
  class Dict {
   private:
    using Storage =
        std::map<std::string, std::unique_ptr<GenericValue>, std::less<>>;

    // Iterates as pairs of (key, value) references: for (auto [key, value] :
    // dict).
    template <bool kConst>
    class Iterator {
     public:
      using StorageIterator = std::
          conditional_t<kConst, Storage::const_iterator, Storage::iterator>;
      using ValueReference =
          std::conditional_t<kConst, const GenericValue&, GenericValue&>;
      using iterator_category = std::bidirectional_iterator_tag;
      using value_type = std::pair<const std::string&, ValueReference>;
      using reference = value_type;
      using difference_type = std::ptrdiff_t;
      struct pointer {
        value_type pair;
        const value_type* operator->() const { return &pair; }
      };

      Iterator() = default;
      explicit Iterator(StorageIterator it) : it_(it) {}
      // A mutable iterator converts to a const one.
      template <bool kOtherConst,
                typename = std::enable_if_t<kConst && !kOtherConst>>
      Iterator(const Iterator<kOtherConst>& other)
          : it_(other.storage_iterator()) {}

      reference operator*() const { return {it_->first, *it_->second}; }
      pointer operator->() const { return {**this}; }
      Iterator& operator++() {
        ++it_;
        return *this;
      }
      Iterator operator++(int) { return Iterator(it_++); }
      Iterator& operator--() {
        --it_;
        return *this;
      }
      Iterator operator--(int) { return Iterator(it_--); }
      friend bool operator==(const Iterator& a, const Iterator& b) {
        return a.it_ == b.it_;
      }

      StorageIterator storage_iterator() const { return it_; }

     private:
      StorageIterator it_;
    };

   public:
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    Dict();
    Dict(Dict&&) noexcept;
    Dict& operator=(Dict&&) noexcept;
    Dict(const Dict&) = delete;
    Dict& operator=(const Dict&) = delete;
    ~Dict();

    Dict Clone() const;

    bool empty() const { return storage_.empty(); }
    size_t size() const { return storage_.size(); }
    void clear() { storage_.clear(); }
    bool contains(std::string_view key) const {
      return storage_.find(key) != storage_.end();
    }

    iterator begin() { return iterator(storage_.begin()); }
    iterator end() { return iterator(storage_.end()); }
    const_iterator begin() const { return const_iterator(storage_.begin()); }
    const_iterator end() const { return const_iterator(storage_.end()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    // Removes the entry at |position|; returns the entry after it.
    iterator erase(const_iterator position);

    // Lookups by key. Null or nullopt when the key is missing or holds another
    // type.
    GenericValue* Find(std::string_view key);
    const GenericValue* Find(std::string_view key) const;
    std::optional<bool> FindBool(std::string_view key) const;
    std::optional<int> FindInt(std::string_view key) const;
    // Also answers for integers, which JSON gives for whole numbers.
    std::optional<double> FindDouble(std::string_view key) const;
    const std::string* FindString(std::string_view key) const;
    std::string* FindString(std::string_view key);
    const BlobStorage* FindBlob(std::string_view key) const;
    const Dict* FindDict(std::string_view key) const;
    Dict* FindDict(std::string_view key);
    const List* FindList(std::string_view key) const;
    List* FindList(std::string_view key);

    // Stores |value| under |key|, replacing what was there. Returns the stored
    // value, which lives until it is replaced or removed.
    GenericValue* Set(std::string_view key, GenericValue&& value);
    // Anything GenericValue has a constructor for: Set("k", 1), Set("k",
    // "text"), Set("k", List()). Types without an exact constructor (long,
    // char16_t...) do not compile.
    template <typename T>
    GenericValue* Set(std::string_view key, T&& value) {
      return Set(key, GenericValue(std::forward<T>(value)));
    }

    // Returns whether |key| was there.
    bool Remove(std::string_view key);
    // Removes and returns the value under |key|.
    std::optional<GenericValue> Extract(std::string_view key);

    // Paths are keys joined with '.': "a.b.c" is key "c" in the dictionary
    // under "b" in the dictionary under "a". A key that itself holds a '.'
    // cannot be reached this way.
    GenericValue* FindByDottedPath(std::string_view path);
    const GenericValue* FindByDottedPath(std::string_view path) const;
    // Creates the dictionaries along the path as needed; a value on the path
    // that is not a dictionary is replaced by one. Returns the stored value.
    GenericValue* SetByDottedPath(std::string_view path, GenericValue&& value);
    template <typename T>
    GenericValue* SetByDottedPath(std::string_view path, T&& value) {
      return SetByDottedPath(path, GenericValue(std::forward<T>(value)));
    }
    // Removes the value at |path| and then every dictionary on the path that
    // this left empty. Returns whether there was a value to remove.
    bool RemoveByDottedPath(std::string_view path);

    friend bool operator==(const Dict& a, const Dict& b);

    // Pretty-printed JSON-like text for logs and test failures; never fails.
    std::string DebugString() const;

   private:
    Storage storage_;
  };

  // A list of values.
  class List {
   private:
    using Storage = std::vector<GenericValue>;

   public:
    using iterator = Storage::iterator;
    using const_iterator = Storage::const_iterator;
    using value_type = GenericValue;

    List();
    List(List&&) noexcept;
    List& operator=(List&&) noexcept;
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List();

    List Clone() const;

    bool empty() const { return storage_.empty(); }
    size_t size() const { return storage_.size(); }
    void clear() { storage_.clear(); }
    void reserve(size_t capacity) { storage_.reserve(capacity); }

    iterator begin() { return storage_.begin(); }
    iterator end() { return storage_.end(); }
    const_iterator begin() const { return storage_.begin(); }
    const_iterator end() const { return storage_.end(); }
    const_iterator cbegin() const { return storage_.cbegin(); }
    const_iterator cend() const { return storage_.cend(); }

    // |index| must be below size() (CHECKed).
    GenericValue& operator[](size_t index);
    const GenericValue& operator[](size_t index) const;
    GenericValue& front();
    const GenericValue& front() const;
    GenericValue& back();
    const GenericValue& back() const;

    void Append(GenericValue&& value);
    template <typename T>
    void Append(T&& value) {
      Append(GenericValue(std::forward<T>(value)));
    }
    // Inserts before |position|; returns the inserted value's position.
    iterator Insert(const_iterator position, GenericValue&& value);

    iterator erase(const_iterator position);
    iterator erase(const_iterator first, const_iterator last);
    // Removes every element equal to |value|; returns how many were removed.
    size_t EraseValue(const GenericValue& value);
    bool contains(const GenericValue& value) const;

    friend bool operator==(const List& a, const List& b);

    std::string DebugString() const;

   private:
    Storage storage_;
  };

  GenericValue() noexcept;
  // The empty value of |type|: false, 0, 0.0, "", no bytes, {} or [].
  explicit GenericValue(Type type);
  explicit GenericValue(bool value);
  explicit GenericValue(int value);
  explicit GenericValue(double value);
  explicit GenericValue(const char* value);
  explicit GenericValue(std::string_view value);
  explicit GenericValue(std::string&& value) noexcept;
  // UTF-16 text is stored as UTF-8; lone surrogates become U+FFFD.
  explicit GenericValue(const char16_t* value);
  explicit GenericValue(std::u16string_view value);
  explicit GenericValue(BlobStorage&& value) noexcept;
  explicit GenericValue(std::span<const uint8_t> value);
  explicit GenericValue(Dict&& value) noexcept;
  explicit GenericValue(List&& value) noexcept;
  // Without this, a pointer would silently become a bool.
  template <typename T>
  explicit GenericValue(const T* pointer) = delete;

  GenericValue(GenericValue&&) noexcept;
  GenericValue& operator=(GenericValue&&) noexcept;
  GenericValue(const GenericValue&) = delete;
  GenericValue& operator=(const GenericValue&) = delete;
  ~GenericValue();

  // "null", "boolean", "integer", "double", "string", "binary", "dictionary",
  // "list".
  static const char* GetTypeName(Type type);

  Type type() const { return static_cast<Type>(data_.index()); }
  bool is_none() const { return type() == Type::NONE; }
  bool is_bool() const { return type() == Type::BOOLEAN; }
  bool is_int() const { return type() == Type::INTEGER; }
  bool is_double() const { return type() == Type::DOUBLE; }
  bool is_string() const { return type() == Type::STRING; }
  bool is_blob() const { return type() == Type::BINARY; }
  bool is_dict() const { return type() == Type::DICT; }
  bool is_list() const { return type() == Type::LIST; }

  // Null or nullopt when the value holds another type. GetIfDouble also answers
  // for integers.
  std::optional<bool> GetIfBool() const;
  std::optional<int> GetIfInt() const;
  std::optional<double> GetIfDouble() const;
  const std::string* GetIfString() const;
  std::string* GetIfString();
  const BlobStorage* GetIfBlob() const;
  const Dict* GetIfDict() const;
  Dict* GetIfDict();
  const List* GetIfList() const;
  List* GetIfList();

  // The value must hold the type (CHECKed); GetDouble also takes an integer.
  bool GetBool() const;
  int GetInt() const;
  double GetDouble() const;
  const std::string& GetString() const;
  std::string& GetString();
  const BlobStorage& GetBlob() const;
  const Dict& GetDict() const;
  Dict& GetDict();
  const List& GetList() const;
  List& GetList();

  // Moves the payload out; the value must hold the type (CHECKed).
  std::string TakeString() &&;
  Dict TakeDict() &&;
  List TakeList() &&;

  GenericValue Clone() const;

  // Same type and same contents, deeply. An integer never equals a double.
  friend bool operator==(const GenericValue& a, const GenericValue& b);

  // Pretty-printed JSON-like text for logs and test failures. Unlike JSONWriter
  // it never fails: binary values show as their hex bytes and non-finite
  // doubles as inf/nan.
  std::string DebugString() const;

 private:
  // The alternatives are in Type order, so index() is the type.
  std::variant<std::monostate,
               bool,
               int,
               double,
               std::string,
               BlobStorage,
               Dict,
               List>
      data_;
};

// For gtest and logging.
std::ostream& operator<<(std::ostream& out, const GenericValue& value);
std::ostream& operator<<(std::ostream& out, const GenericValue::Dict& dict);
std::ostream& operator<<(std::ostream& out, const GenericValue::List& list);
std::ostream& operator<<(std::ostream& out, GenericValue::Type type);

}  // namespace engine

#endif  // ENGINE_BASE_VALUES_H_

// NativePath: a file-system path in the operating system's own form (bytes,
// '/'-separated on Linux), with the lexical operations callers need. Nothing
// here touches the disk; see file_util.h for that.
#ifndef ENGINE_BASE_NATIVE_PATH_H_
#define ENGINE_BASE_NATIVE_PATH_H_

#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A value type; copy it freely. The string inside is kept exactly as given
// (no normalisation), so a path read from the disk round-trips unchanged.
// Linux paths are bytes: they are usually UTF-8 but need not be, hence the
// "Unsafe" in the UTF-8 conversions.
class NativePath {
 public:
  using StringType = std::string;
  using CharType = char;

  static constexpr char kSeparator = '/';
  static constexpr char kExtensionSeparator = '.';
  static constexpr std::string_view kCurrentDirectory = ".";
  static constexpr std::string_view kParentDirectory = "..";

  NativePath() = default;
  explicit NativePath(std::string_view path) : path_(path) {}

  NativePath(const NativePath&) = default;
  NativePath& operator=(const NativePath&) = default;
  NativePath(NativePath&&) noexcept = default;
  NativePath& operator=(NativePath&&) noexcept = default;

  const std::string& value() const { return path_; }
  bool empty() const { return path_.empty(); }
  void clear() { path_.clear(); }

  // The directory part: "/a/b" -> "/a", "/a/b/" -> "/a", "b" -> ".",
  // "/a" -> "/", "/" -> "/", "" -> ".".
  NativePath DirName() const;
  // The last component: "/a/b" -> "b", "/a/b/" -> "b", "/" -> "/", "" -> "".
  NativePath BaseName() const;

  // This path with |component| joined on. Joining an empty component gives
  // this path unchanged; joining onto "" or "." gives the component. An
  // absolute component is joined as text ("/a" + "/b" = "/a/b"): it never
  // replaces the base, so outside input cannot escape a directory that way
  // (".." still can: see ReferencesParent).
  [[nodiscard]] NativePath Append(std::string_view component) const;
  [[nodiscard]] NativePath Append(const NativePath& component) const;

  // The final extension of BaseName(), with its dot: "a/b.tar.gz" -> ".gz".
  // A leading dot does not start an extension (".bashrc" has none), nor do
  // "." and "..". Empty when there is none.
  std::string Extension() const;
  [[nodiscard]] NativePath RemoveExtension() const;
  // Adds ".ext" (a leading dot in |extension| is optional). An empty
  // extension leaves the path unchanged.
  [[nodiscard]] NativePath AddExtension(std::string_view extension) const;
  // RemoveExtension() then AddExtension(extension).
  [[nodiscard]] NativePath ReplaceExtension(std::string_view extension) const;

  bool IsAbsolute() const { return !path_.empty() && path_[0] == kSeparator; }
  bool EndsWithSeparator() const {
    return !path_.empty() && path_.back() == kSeparator;
  }
  // Drops trailing separators, keeping a lone "/".
  [[nodiscard]] NativePath StripTrailingSeparators() const;

  // The components, the root "/" first for an absolute path; empty
  // components (from "//" or a trailing "/") are skipped.
  std::vector<std::string> GetComponents() const;

  // True when this path is a proper ancestor of |child|, compared component
  // by component: "/a" is a parent of "/a/b" but not of "/ab" or "/a".
  bool IsParent(const NativePath& child) const;
  // When this path is a parent of |child|, appends the part of |child| below
  // it to *path and returns true; otherwise returns false.
  bool AppendRelativePath(const NativePath& child, NativePath* path) const;

  // True when any component is "..".
  bool ReferencesParent() const;

  // Separators are already '/' on Linux.
  [[nodiscard]] NativePath NormalizePathSeparators() const { return *this; }

  // Linux paths are bytes; these pass them through unchanged.
  std::string AsUTF8Unsafe() const { return path_; }
  static NativePath FromUTF8Unsafe(std::string_view utf8) {
    return NativePath(utf8);
  }

  friend bool operator==(const NativePath&, const NativePath&) = default;
  friend std::strong_ordering operator<=>(const NativePath& a,
                                          const NativePath& b) {
    return a.path_.compare(b.path_) <=> 0;
  }

 private:
  std::string path_;
};

// For logging and test failure messages.
std::ostream& operator<<(std::ostream& out, const NativePath& path);

}  // namespace engine

template <>
struct std::hash<engine::NativePath> {
  size_t operator()(const engine::NativePath& path) const noexcept {
    return std::hash<std::string>()(path.value());
  }
};

#endif  // ENGINE_BASE_NATIVE_PATH_H_

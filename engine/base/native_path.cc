// Lexical path operations of NativePath; no system calls.
#include "engine/base/native_path.h"

#include <ostream>

namespace engine {

// Computes parents, names, extensions and joins purely from the stored string and returns new
// values, leaving the path itself unchanged. The name and extension methods work on a copy without
// trailing separators, so "/a/b.txt/" has the same parent, name and extension as "/a/b.txt". The
// ancestry methods compare the lists from GetComponents() instead, where "." and ".." are ordinary
// components and nothing is resolved.
NativePath NativePath::StripTrailingSeparators() const {
  size_t end = path_.size();
  // Stopping at one character keeps the root: "///" becomes "/", not an empty path.
  while (end > 1 && path_[end - 1] == kSeparator) {
    --end;
  }
  return NativePath(std::string_view(path_).substr(0, end));
}

NativePath NativePath::DirName() const {
  const std::string stripped = StripTrailingSeparators().value();
  const size_t last = stripped.rfind(kSeparator);
  if (last == std::string::npos) {
    return NativePath(kCurrentDirectory);
  }
  // Stripping again removes a doubled separator before the name: "/a//b" is cut to "/a/" and then
  // to "/a".
  NativePath dir = NativePath(std::string_view(stripped).substr(0, last))
                       .StripTrailingSeparators();
  if (dir.empty()) {
    // The only separators were leading ones: the parent is the root.
    return NativePath(std::string_view("/"));
  }
  return dir;
}

NativePath NativePath::BaseName() const {
  const std::string stripped = StripTrailingSeparators().value();
  // Without this case the root would be cut after its only separator and give an empty name.
  if (stripped == "/") {
    return NativePath(stripped);
  }
  const size_t last = stripped.rfind(kSeparator);
  if (last == std::string::npos) {
    return NativePath(stripped);
  }
  return NativePath(std::string_view(stripped).substr(last + 1));
}

NativePath NativePath::Append(std::string_view component) const {
  if (component.empty()) {
    return *this;
  }
  // With no real base there is nothing to join to, so the component is returned as it stands,
  // without a "./" prefix. This also guarantees that back() below has a character to read.
  if (path_.empty() || path_ == kCurrentDirectory) {
    return NativePath(component);
  }
  size_t start = 0;
  // All leading separators go, so "/a" joined with "//b" gives "/a/b".
  while (start < component.size() && component[start] == kSeparator) {
    ++start;
  }
  component.remove_prefix(start);
  // The component was only separators; returning here keeps "/a" from becoming "/a/".
  if (component.empty()) {
    return *this;
  }
  std::string joined = path_;
  if (joined.back() != kSeparator) {
    joined.push_back(kSeparator);
  }
  joined.append(component);
  return NativePath(std::move(joined));
}

NativePath NativePath::Append(const NativePath& component) const {
  return Append(std::string_view(component.value()));
}

std::string NativePath::Extension() const {
  const std::string base = BaseName().value();
  // The last dot of ".." is at index 1, so the dot == 0 test below would not exclude it.
  if (base == kCurrentDirectory || base == kParentDirectory) {
    return std::string();
  }
  const size_t dot = base.rfind(kExtensionSeparator);
  // A dot at index 0 marks a hidden file's name, not an extension. A final dot does count: "b."
  // has the extension ".".
  if (dot == std::string::npos || dot == 0) {
    return std::string();
  }
  return base.substr(dot);
}

NativePath NativePath::RemoveExtension() const {
  const std::string extension = Extension();
  if (extension.empty()) {
    return *this;
  }
  // Extension() ignored trailing separators, so they must go before cutting by length: "/a/b.txt/"
  // becomes "/a/b.txt", then loses four characters to give "/a/b". A path with no extension
  // returned above keeps its separators.
  const std::string stripped = StripTrailingSeparators().value();
  return NativePath(
      std::string_view(stripped).substr(0, stripped.size() - extension.size()));
}

NativePath NativePath::AddExtension(std::string_view extension) const {
  // Only one leading dot is dropped, so "bak" and ".bak" act alike, and "." alone counts as empty.
  if (!extension.empty() && extension[0] == kExtensionSeparator) {
    extension.remove_prefix(1);
  }
  if (extension.empty()) {
    return *this;
  }
  const std::string base = BaseName().value();
  if (base.empty() || base == kCurrentDirectory || base == kParentDirectory ||
      base == "/") {
    // There is no file name to extend.
    return *this;
  }
  std::string result = StripTrailingSeparators().value();
  // A name already ending in a dot gets no second one: "b." with "bak" gives "b.bak".
  if (result.back() != kExtensionSeparator) {
    result.push_back(kExtensionSeparator);
  }
  result.append(extension);
  return NativePath(std::move(result));
}

// Only the last extension is swapped: "b.tar.gz" with "bak" gives "b.tar.bak". An empty extension
// just removes the old one.
NativePath NativePath::ReplaceExtension(std::string_view extension) const {
  return RemoveExtension().AddExtension(extension);
}

std::vector<std::string> NativePath::GetComponents() const {
  std::vector<std::string> components;
  if (IsAbsolute()) {
    components.emplace_back("/");
  }
  size_t start = 0;
  while (start < path_.size()) {
    size_t end = path_.find(kSeparator, start);
    // The last component has no separator after it. Without this, npos + 1 would wrap to 0 and the
    // loop would start over without end.
    if (end == std::string::npos) {
      end = path_.size();
    }
    // Equal positions mean an empty component: the leading "/", a doubled one, or a run of them.
    if (end > start) {
      components.emplace_back(path_.substr(start, end - start));
    }
    start = end + 1;
  }
  return components;
}

bool NativePath::IsParent(const NativePath& child) const {
  const std::vector<std::string> parent_parts = GetComponents();
  const std::vector<std::string> child_parts = child.GetComponents();
  // A proper ancestor needs strictly fewer components, which also bounds the indexing of
  // child_parts below. An empty path is nobody's parent.
  if (parent_parts.empty() || parent_parts.size() >= child_parts.size()) {
    return false;
  }
  // The root is a component of its own, so the relative "a" differs from "/a/b" at index 0.
  for (size_t i = 0; i < parent_parts.size(); ++i) {
    if (parent_parts[i] != child_parts[i]) {
      return false;
    }
  }
  return true;
}

bool NativePath::AppendRelativePath(const NativePath& child,
                                    NativePath* path) const {
  // On failure *path is left untouched.
  if (!IsParent(child)) {
    return false;
  }
  const std::vector<std::string> child_parts = child.GetComponents();
  std::string relative;
  // The shared components are skipped by count: for "/a" and "/a/b/c" the parent has two, so the
  // loop starts at "b" and builds "b/c". IsParent() guarantees at least one is left.
  for (size_t i = GetComponents().size(); i < child_parts.size(); ++i) {
    if (!relative.empty()) {
      relative.push_back(kSeparator);
    }
    relative.append(child_parts[i]);
  }
  *path = path->Append(relative);
  return true;
}

bool NativePath::ReferencesParent() const {
  for (const std::string& component : GetComponents()) {
    // Whole components are compared, so names such as "a..b" or "..." do not match.
    if (component == kParentDirectory) {
      return true;
    }
  }
  return false;
}

std::ostream& operator<<(std::ostream& out, const NativePath& path) {
  return out << path.value();
}

}  // namespace engine

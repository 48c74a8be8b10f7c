// Lexical path operations: tables of inputs and the results they must give.
#include "engine/base/native_path.h"

#include <unordered_set>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Pins down the text results of the path operations, mostly by running tables of literal inputs
// through them. Each table row is checked independently under a SCOPED_TRACE that names its input,
// so a failure identifies the row. No file has to exist, since only strings are compared. The
// closing tests check component lists, byte preservation, ordering and hashing directly.
TEST(NativePathTest, DirNameAndBaseName) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
  } const cases[] = {
      {"", ".", ""},
      {"a", ".", "a"},
      {"/", "/", "/"},
      {"//", "/", "/"},
      {"/a", "/", "a"},
      {"/a/", "/", "a"},
      {"/a/b", "/a", "b"},
      {"/a/b/", "/a", "b"},
      {"/a//b", "/a", "b"},
      {"a/b", "a", "b"},
      {"./a", ".", "a"},
      {"../a", "..", "a"},
      {"/a/b.txt", "/a", "b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // value() is compared rather than the path object, so even a stray trailing separator in the
    // result fails.
    EXPECT_EQ(NativePath(c.path).DirName().value(), c.dir);
    EXPECT_EQ(NativePath(c.path).BaseName().value(), c.base);
  }
}

// The rows cover bases with and without a trailing separator, empty and "." bases, and components
// that start with separators. ".." is joined as plain text and not resolved.
TEST(NativePathTest, Append) {
  struct Case {
    const char* base;
    const char* component;
    const char* joined;
  } const cases[] = {
      {"/a", "b", "/a/b"},
      {"/a/", "b", "/a/b"},
      {"/", "b", "/b"},
      {"/a", "b/c", "/a/b/c"},
      {"/a", "", "/a"},
      {"", "b", "b"},
      {".", "b", "b"},
      // An absolute component stays below the base.
      {"/a", "/b", "/a/b"},
      {"/a", "//b", "/a/b"},
      {"/a", "/", "/a"},
      {"a", "..", "a/.."},
  };
  for (const Case& c : cases) {
    // The std::string conversion comes first because two const char* values cannot be added.
    SCOPED_TRACE(std::string(c.base) + " + " + c.component);
    EXPECT_EQ(NativePath(c.base).Append(c.component).value(), c.joined);
    // The NativePath overload must give the same text as the string one.
    EXPECT_EQ(NativePath(c.base).Append(NativePath(c.component)).value(),
              c.joined);
  }
}

// Each row gives one path and what reading, removing and replacing its extension must yield. Paths
// without a file name ("..", ".", "/") come back unchanged even from ReplaceExtension().
TEST(NativePathTest, Extensions) {
  struct Case {
    const char* path;
    const char* extension;
    const char* removed;
    // Expected for both "bak" and ".bak", since the leading dot is optional.
    const char* replaced_with_bak;
  } const cases[] = {
      {"/a/b.txt", ".txt", "/a/b", "/a/b.bak"},
      {"/a/b.tar.gz", ".gz", "/a/b.tar", "/a/b.tar.bak"},
      {"/a/b", "", "/a/b", "/a/b.bak"},
      {"/a.d/b", "", "/a.d/b", "/a.d/b.bak"},
      {"/a/.bashrc", "", "/a/.bashrc", "/a/.bashrc.bak"},
      {"b.", ".", "b", "b.bak"},
      {"/a/b.txt/", ".txt", "/a/b", "/a/b.bak"},
      {"..", "", "..", ".."},
      {".", "", ".", "."},
      {"/", "", "/", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const NativePath path(c.path);
    EXPECT_EQ(path.Extension(), c.extension);
    EXPECT_EQ(path.RemoveExtension().value(), c.removed);
    EXPECT_EQ(path.ReplaceExtension("bak").value(), c.replaced_with_bak);
    EXPECT_EQ(path.ReplaceExtension(".bak").value(), c.replaced_with_bak);
  }
  EXPECT_EQ(NativePath("a").AddExtension("").value(), "a");
  // Adding keeps the existing extension, unlike replacing.
  EXPECT_EQ(NativePath("a.b").AddExtension("c").value(), "a.b.c");
}

// Covers true ancestors, equal paths, names sharing only a prefix ("/a" and "/ab"), reversed
// order, and relative against absolute paths.
TEST(NativePathTest, ParentsAndRelativePaths) {
  struct Case {
    const char* parent;
    const char* child;
    bool is_parent;
    const char* relative;  // appended onto "x" when is_parent
  } const cases[] = {
      {"/a", "/a/b", true, "x/b"}, {"/a/", "/a/b/c", true, "x/b/c"},
      {"/", "/a", true, "x/a"},    {"a", "a/b", true, "x/b"},
      {"/a", "/a", false, ""},     {"/a", "/a/", false, ""},
      {"/a", "/ab", false, ""},    {"/a/b", "/a", false, ""},
      {"a", "/a/b", false, ""},    {"", "a", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parent) + " / " + c.child);
    const NativePath parent(c.parent);
    EXPECT_EQ(parent.IsParent(NativePath(c.child)), c.is_parent);
    // The output starts non-empty, so the row shows both that the remainder is joined onto it ("x"
    // becomes "x/b") and that a failed call leaves it as "x".
    NativePath relative("x");
    EXPECT_EQ(parent.AppendRelativePath(NativePath(c.child), &relative),
              c.is_parent);
    EXPECT_EQ(relative.value(), c.is_parent ? c.relative : "x");
  }
}

// Empty components vanish but the root stays as "/", which is what keeps absolute and relative
// lists distinct.
TEST(NativePathTest, ComponentsAndParentReferences) {
  EXPECT_EQ(NativePath("/a//b/").GetComponents(),
            (std::vector<std::string>{"/", "a", "b"}));
  EXPECT_EQ(NativePath("a/b").GetComponents(),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(NativePath().GetComponents().empty());

  // ".." must be found in first, middle and last position, and before a trailing separator.
  for (const char* path : {"..", "../a", "a/..", "/a/../b", "a/../"}) {
    EXPECT_TRUE(NativePath(path).ReferencesParent()) << path;
  }
  // Dots inside a longer name, or three of them, are ordinary characters.
  for (const char* path : {"a", "/a/b", "a..b", "...", "a/.b", ""}) {
    EXPECT_FALSE(NativePath(path).ReferencesParent()) << path;
  }
}

TEST(NativePathTest, BasicPropertiesAndComparison) {
  EXPECT_TRUE(NativePath("/a").IsAbsolute());
  EXPECT_FALSE(NativePath("a/b").IsAbsolute());
  EXPECT_FALSE(NativePath().IsAbsolute());
  EXPECT_TRUE(NativePath().empty());
  EXPECT_EQ(NativePath("/a//").StripTrailingSeparators().value(), "/a");
  EXPECT_EQ(NativePath("///").StripTrailingSeparators().value(), "/");

  // Bytes pass through untouched, including invalid UTF-8.
  const std::string bytes = "/tmp/\xff\xfe-\xc3\xa9";
  EXPECT_EQ(NativePath::FromUTF8Unsafe(bytes).AsUTF8Unsafe(), bytes);
  // A backslash is an ordinary file name byte on Linux, so it is not turned into a separator.
  EXPECT_EQ(NativePath("a\\b").NormalizePathSeparators().value(), "a\\b");

  EXPECT_EQ(NativePath("/a"), NativePath("/a"));
  // Equality is on the stored text: a trailing separator makes a different path even though both
  // name the same directory.
  EXPECT_NE(NativePath("/a"), NativePath("/a/"));
  EXPECT_LT(NativePath("/a"), NativePath("/b"));
  // Needs the std::hash specialisation and operator== to agree, so that the second "/a" is dropped
  // as a duplicate.
  std::unordered_set<NativePath> set{NativePath("/a"), NativePath("/a")};
  EXPECT_EQ(set.size(), 1u);
}

}  // namespace
}  // namespace engine

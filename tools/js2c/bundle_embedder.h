// Turns the script bundles of lib/ into C++ source that defines them as
// constant one-byte texts for the bundle registry in js2c/.
#ifndef TOOLS_JS2C_BUNDLE_EMBEDDER_H_
#define TOOLS_JS2C_BUNDLE_EMBEDDER_H_

#include <string>
#include <string_view>
#include <vector>

namespace vornelle::js2c {

// Every bundle id starts with this; Node's own built-in ids never do.
inline constexpr std::string_view kBundleIdPrefix = "vornelle/js2c/";

struct BundleSource {
  std::string id;
  std::string text;
};

// The id of the bundle kept in `path`: the prefix and the file's base name
// without its extension ("lib/browser/browser_init.js" ->
// "vornelle/js2c/browser_init"). Empty when the base name is empty or holds
// anything but ASCII letters, digits, '_' and '-'.
std::string BundleIdForPath(std::string_view path);

// Checks that `text` can be a one-byte script string read as source: ASCII
// only (bytes above 0x7f would be read as Latin-1 and change the script) and
// no NUL. On failure `error` names the bundle, the line and the column.
bool IsEmbeddableText(std::string_view id,
                      std::string_view text,
                      std::string* error);

// Writes the C++ source that defines kEmbeddedBundleTexts (sorted by id) and
// kEmbeddedBundleCount of js2c/embedded_bundle_table.h. Fails with `error` on
// a text IsEmbeddableText refuses, an id without the prefix, or a duplicate id.
bool WriteBundleSource(std::vector<BundleSource> bundles,
                       std::string* source,
                       std::string* error);

// Reads the bundles kept in `paths`, each with its BundleIdForPath. Fails with
// `error` naming the first path without an id or that cannot be read.
bool ReadBundleSources(const std::vector<std::string>& paths,
                       std::vector<BundleSource>* bundles,
                       std::string* error);

// Writes `contents` to `path` unless the file already holds exactly that (so
// that an unchanged output rebuilds nothing). Fails with `error`.
bool WriteFileIfChanged(const std::string& path,
                        const std::string& contents,
                        std::string* error);

}  // namespace vornelle::js2c

#endif  // TOOLS_JS2C_BUNDLE_EMBEDDER_H_

// What a saved page writes: the file names of its resources (taken from
// their URLs, so made safe here: a page must not write outside the
// resources directory) and the MHTML file of a single-file save.
//
// Threading: plain functions, used on any thread.
#ifndef ENGINE_CONTENT_BROWSER_SAVE_PAGE_FILES_H_
#define ENGINE_CONTENT_BROWSER_SAVE_PAGE_FILES_H_

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/native_path.h"
#include "engine/content/common/canonical_url.h"

namespace engine {

// The longest resource file name made, extension included.
inline constexpr size_t kMaxSavedFileNameBytes = 64;

// A file name for the resource at `url` inside a resources directory: the
// last component of the URL's path with every byte that is not an ASCII
// letter, digit, '-', '_' or '.' replaced by '_' (so no separators,
// control characters or spaces), no leading dots (so never "." or ".."),
// no device names of Windows, an extension from `mime_type` when it has
// none, cut to kMaxSavedFileNameBytes keeping the extension, and unique
// among `taken` ignoring ASCII case (a number is added), which gets it.
std::string SaveResourceFileName(const CanonicalUrl& url,
                                 std::string_view mime_type,
                                 std::set<std::string>* taken);

// The link a saved document uses for `file_name` inside `resources_dir`:
// the directory's base name, percent-encoded for a URL path, then "/" and
// the name.
std::string SavedResourceLink(const NativePath& resources_dir,
                              const std::string& file_name);

// One part of an MHTML file.
struct MhtmlPart {
  // A MIME type; one with bytes that cannot stand in a header is written
  // as application/octet-stream.
  std::string content_type;
  // The URL the part was loaded from.
  std::string location;
  std::string body;
};

// A multipart/related file: the first part is the document (its location
// is the snapshot's), each part with its Content-Type, Content-Location
// and a transfer encoding (quoted-printable for text, base64 otherwise).
// The boundary is `boundary_seed`, lengthened until it occurs in no part.
std::string WriteMhtml(const std::vector<MhtmlPart>& parts,
                       std::string boundary_seed);

// Quoted-printable of `bytes` with CRLF line ends and lines of at most 76
// characters; a line break in `bytes` (LF or CRLF) becomes a hard break.
std::string EncodeQuotedPrintable(std::string_view bytes);

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_SAVE_PAGE_FILES_H_

// Content sniffing: the type a response is handled as, from its first bytes
// and the type its server declared. Pure functions, any thread.
#ifndef ENGINE_NET_MIME_SNIFFER_H_
#define ENGINE_NET_MIME_SNIFFER_H_

#include <string>
#include <string_view>

#include "engine/content/common/canonical_url.h"

namespace engine {

// Bytes the sniffer looks at; callers may pass fewer or more.
inline constexpr size_t kMaxBytesToSniff = 1445;

// Whether a response declared as |declared_type| may be sniffed at all: no
// type, "unknown/unknown", "application/unknown", "*/*", "text/plain" and
// "application/octet-stream".
bool ShouldSniffMimeType(std::string_view declared_type);

// The type to handle the response as. Only a sniffable declared type is ever
// replaced:
//  - none (or an unknown one): HTML by the tags that start a document, XML,
//    PDF, PostScript, images, audio and video, archives, then plain text or,
//    for bytes that cannot be text, "application/octet-stream". For a file:
//    URL whose extension the MIME table knows, the table's type is taken
//    over the plain-text and binary guesses.
//  - "text/plain": stays unless the bytes are binary; then an image, media
//    or archive signature, else "application/octet-stream". Never HTML, XML
//    or PDF, so a text file cannot turn into a document that runs script.
//  - "application/octet-stream": an image, media or archive signature, else
//    unchanged (a download is never turned into a page).
// Every other declared type (JSON included) is returned as declared, lower
// case and without parameters.
std::string SniffMimeType(std::string_view bytes,
                          const CanonicalUrl& url,
                          std::string_view declared_type);

// The signature checks on their own; empty when nothing matches.
std::string SniffImageType(std::string_view bytes);
std::string SniffMediaType(std::string_view bytes);
std::string SniffArchiveType(std::string_view bytes);
// True when |bytes| hold a byte that plain text never does.
bool LooksLikeBinary(std::string_view bytes);

}  // namespace engine

#endif  // ENGINE_NET_MIME_SNIFFER_H_

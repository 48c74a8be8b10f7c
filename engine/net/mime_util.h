// The MIME table: file extensions and the types they stand for, as the file
// loader and downloads use them. Any thread.
#ifndef ENGINE_NET_MIME_UTIL_H_
#define ENGINE_NET_MIME_UTIL_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The type of a file extension (without the dot, any case): the engine's own
// table first, then the system's /etc/mime.types (read once, the first time
// an extension is not in the table). nullopt when neither knows it.
std::optional<std::string> GetMimeTypeFromExtension(std::string_view extension);

// The usual extension (without the dot) of |mime_type| (any case, parameters
// ignored), from the same two sources; nullopt when none is known.
std::optional<std::string> GetPreferredExtensionForMimeType(
    std::string_view mime_type);

// "type/subtype" of a Content-Type value: lower case, without parameters or
// whitespace; empty when it is not of that form.
std::string NormalizeMimeType(std::string_view content_type);

// The extension -> type pairs of a mime.types text ("type ext ext ...", "#"
// comments). Lines that are not of that form are skipped.
std::map<std::string, std::string> ParseMimeTypesFile(std::string_view text);

}  // namespace engine

#endif  // ENGINE_NET_MIME_UTIL_H_

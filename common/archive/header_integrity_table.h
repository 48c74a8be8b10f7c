// The header integrity table: the SHA-256 digest of the header of every archive
// shipped under the executable's directory, carried by the executable itself in
// a named ELF section that the packaging step replaces (tools/vpak "seal").
// Built on first use and kept for the process.
#ifndef COMMON_ARCHIVE_HEADER_INTEGRITY_TABLE_H_
#define COMMON_ARCHIVE_HEADER_INTEGRITY_TABLE_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/archive/integrity_payload.h"

namespace vornelle {

// The section of the executable that holds the table's JSON: an array of
// {"file": <path relative to the executable's directory>, "alg": "sha256",
// "value": <hex>}. A build straight from the compiler carries "[]", so with the
// fuse on no archive is trusted.
inline constexpr char kHeaderIntegritySectionName[] = ".vpak_integrity";
inline constexpr std::string_view kIntegrityTableFileKey = "file";
inline constexpr std::string_view kIntegrityTableAlgorithmKey = "alg";
inline constexpr std::string_view kIntegrityTableValueKey = "value";

// Keyed by the relative path lower-cased in ASCII; payloads have algorithm
// SHA-256 and the lower-cased digest. Lower-casing keeps the behaviour of
// case-insensitive file systems: on Linux "App.vpak" and "app.vpak" then share
// one record, so one of them fails its check (the table fails closed).
using HeaderIntegrityTable = std::unordered_map<std::string, IntegrityPayload>;

// Builds a table from the section's JSON. std::nullopt with |error| when the
// text is not JSON or its root is not an array; malformed elements are skipped,
// each with a line in |warnings|. A later element with the same key replaces an
// earlier one.
std::optional<HeaderIntegrityTable> ParseHeaderIntegrityTable(
    std::string_view json,
    std::string* error,
    std::vector<std::string>* warnings);

// The running executable's table, read from its section on the first call and
// copied out on every call. A missing or unreadable section, or one that does
// not parse, ends the process. Callers serialise the first call (the archive
// cache lock does).
std::optional<HeaderIntegrityTable> LoadHeaderIntegrityTable();

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_HEADER_INTEGRITY_TABLE_H_

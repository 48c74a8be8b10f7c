// The two framed records at the start of an archive file: the 8-byte size
// record that gives the length N of the header record, and the header record
// holding the JSON directory. Both use length-prefixed record framing: a record
// begins with a 32-bit payload length P, and its payload begins P bytes before
// the record's end.
#ifndef COMMON_ARCHIVE_ARCHIVE_FRAMING_H_
#define COMMON_ARCHIVE_ARCHIVE_FRAMING_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornelle {

// Length of the size record, the first bytes of every archive.
inline constexpr size_t kArchiveSizeRecordLength = 8;

// Reads N from the 8-byte size record. std::nullopt when the framing is not
// acceptable or the payload holds no 32-bit value.
std::optional<uint32_t> ParseArchiveSizeRecord(std::string_view record);

// Returns the header text held by a header record of |record.size()| bytes (a
// view into |record|). std::nullopt when the framing is not acceptable, the
// string length is negative, or the text does not lie wholly inside the
// payload.
std::optional<std::string_view> ParseArchiveHeaderRecord(
    std::string_view record);

// Writes the canonical size record and header record for |header_text|: the
// bytes every archive begins with, followed directly by the file data.
// std::nullopt when the text is too long for the format.
std::optional<std::string> FrameArchiveHeader(std::string_view header_text);

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_ARCHIVE_FRAMING_H_

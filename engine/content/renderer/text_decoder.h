// Text of documents and classic scripts in UTF-8, from their bytes and the
// charset their response or <meta charset> names. The labels are the web's:
// iso-8859-1, latin1 and us-ascii read as windows-1252, a label the web does
// not know reads as UTF-8, and a byte-order mark wins over any label.
// Decoding goes through ICU's converters; bytes a charset cannot map become
// U+FFFD.
//
// Threading: any thread.
#ifndef ENGINE_CONTENT_RENDERER_TEXT_DECODER_H_
#define ENGINE_CONTENT_RENDERER_TEXT_DECODER_H_

#include <string>
#include <string_view>

namespace engine {

// Where a charset label came from: the document's own <meta> may not name
// a UTF-16 charset (its bytes were read as ASCII to find it), so it reads
// as UTF-8.
enum class CharsetSource {
  kTransport,
  kMeta,
};

// The canonical name of the charset `label` stands for ("windows-1252" for
// "Latin1", "Shift_JIS" for "sjis"), or "" when the web knows no such
// label. Surrounding ASCII whitespace and case are ignored.
std::string CanonicalCharsetName(std::string_view label);

// `bytes` as UTF-8. The charset: the byte-order mark when there is one (it
// is dropped), else `label` when known, else UTF-8 (passed through as it
// stands; its readers replace invalid sequences).
std::string DecodeTextToUtf8(std::string_view bytes,
                             std::string_view label,
                             CharsetSource source = CharsetSource::kTransport);

// The charset a <meta charset=...> (or a <meta http-equiv> content's
// charset=) names in the document's first 1024 bytes, as written; "" when
// none.
std::string SniffMetaCharset(std::string_view bytes);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_TEXT_DECODER_H_

// Saving a frame's document: the main process asks the frame's renderer for
// its document serialized as HTML, cut at every link to a sub-resource (an
// image's src, a script's src, a style sheet's or icon's href), with the
// resolved URLs of those sub-resources. The main process fetches the
// resources itself and puts the links back together, either as they were
// or pointing at its saved copies, so the renderer never names a file.
// Method of FrameControl (main process -> frame); the main process checks
// the answer (CheckSavePageReply) and ends a renderer that forged it.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_SAVE_PAGE_MESSAGES_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_SAVE_PAGE_MESSAGES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/interfaces/frame_control.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

// A renderer names at most this many distinct resources (the first ones in
// tree order) and cuts the document at most this many times.
inline constexpr size_t kMaxSavePageResources = 1024;
inline constexpr size_t kMaxSavePageLinks = 8192;
// The longest document URL and resource URL (bytes of their canonical
// forms); a link to a longer one is not cut.
inline constexpr size_t kMaxSavePageUrlBytes = 2u << 20;
inline constexpr size_t kMaxSavePageResourceUrlBytes = 64 * 1024;
// The most bytes of the serialized document, all pieces together; a
// renderer answers a longer one with no document.
inline constexpr size_t kMaxSavePageDocumentBytes = 128u << 20;

struct SavePageRequestRecord {
  // The navigation whose document is to be saved; a frame showing another
  // document by now answers with has_document false.
  int64_t navigation_id = 0;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&SavePageRequestRecord::navigation_id));
  }
};

// One cut of the document: the link's attribute value was taken out here.
struct SavePageLinkRecord {
  // Index into SavePageReplyRecord::resources.
  int32_t resource = 0;
  // The attribute's value as the document has it (unescaped).
  std::string original;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&SavePageLinkRecord::resource),
                           ipc::RecordField(&SavePageLinkRecord::original));
  }
};

struct SavePageReplyRecord {
  // False when the frame shows no document of that navigation; everything
  // else is empty then.
  bool has_document = false;
  // The document's URL. The pieces are UTF-8, whatever the document was
  // decoded from.
  std::string url;
  // The distinct resources the links point at: canonical http(s) or file:
  // URLs (links to other schemes are not cut).
  std::vector<std::string> resources;
  // The serialized document: segments[0], then for every link its value,
  // then the next segment. Always one more segment than links. A link sits
  // between the quotes of its attribute, so a value put there is escaped
  // for an attribute (EscapeSavedAttribute).
  std::vector<std::string> segments;
  std::vector<SavePageLinkRecord> links;
  static constexpr auto Fields() {
    using R = SavePageReplyRecord;
    return std::make_tuple(
        ipc::RecordField(&R::has_document), ipc::RecordField(&R::url),
        ipc::RecordField(&R::resources), ipc::RecordField(&R::segments),
        ipc::RecordField(&R::links));
  }
};

// Why the main process refuses `reply` as forged (limits broken, a link to
// no resource, a resource that is no canonical URL of the kinds above, the
// pieces not fitting together, content without a document); null when it
// is sound.
const char* CheckSavePageReply(const SavePageReplyRecord& reply);

// `value` escaped for a double-quoted HTML attribute as the renderer's
// serializer escapes one ("&", '"' and the no-break space).
std::string EscapeSavedAttribute(const std::string& value);

// The document of a checked `reply`, each link's value replaced by
// `replacements[link.resource]` when that is not empty, else the link's
// original value (both escaped). `replacements` has one entry per resource
// or is empty (every link as it was).
std::string AssembleSavedDocument(const SavePageReplyRecord& reply,
                                  const std::vector<std::string>& replacements);

namespace frame_control {

// clang-format off
// The frame's document for saving, cut at its sub-resource links.
using SerializeForSave =
    ipc::CallMethod<FrameControl, 0x4C1D5600, SavePageRequestRecord,
                    SavePageReplyRecord>;
// clang-format on

}  // namespace frame_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_SAVE_PAGE_MESSAGES_H_

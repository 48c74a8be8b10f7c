// Range over the document's tree as script makes it (document.createRange(),
// new Range()) and as the selection hands it out: two boundary points, each
// a node and an offset (UTF-16 code units in a text or comment node, else
// children), start never after end. Ranges are plain text for this engine:
// toString() is the text of the text nodes between the boundaries and
// deleteContents() removes that text and the nodes wholly inside. A range
// does not follow later changes of the tree; an offset past its node's end
// reads as the end.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_RANGE_H_
#define ENGINE_CONTENT_RENDERER_DOM_RANGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/ref_counted.h"
#include "v8.h"

namespace engine {

class DomDocument;
class DomNode;

struct DomBoundary {
  DomNode* node = nullptr;
  uint32_t offset = 0;
};

// A boundary's node length: code units of character data, else children.
uint32_t DomNodeLength(const DomNode* node);

// -1, 0 or 1 as `a` is before, at or after `b` (both in one tree).
int CompareDomBoundaries(const DomBoundary& a, const DomBoundary& b);

// The part of one text node between two boundaries.
struct DomTextPiece {
  DomNode* text = nullptr;
  uint32_t from = 0;
  uint32_t to = 0;
};
// The text nodes between `start` and `end`, each with the part inside, in
// tree order (pieces may be empty where a boundary sits at a node's edge).
std::vector<DomTextPiece> DomTextPiecesBetween(const DomBoundary& start,
                                               const DomBoundary& end);
std::u16string DomTextBetween(const DomBoundary& start, const DomBoundary& end);

// A new Range of the current context from `start` to `end`.
v8::MaybeLocal<v8::Object> NewDomRange(v8::Isolate* isolate,
                                       const DomBoundary& start,
                                       const DomBoundary& end);
// The boundaries of `value` when it is a Range.
bool DomRangeBoundaries(v8::Local<v8::Value> value,
                        DomBoundary* start,
                        DomBoundary* end);

// Range on a window's global template and createRange on Document.
void AddRangeWindowMembers(v8::Isolate* isolate,
                           v8::Local<v8::ObjectTemplate> global);
void InstallCreateRangeRow(v8::Isolate* isolate,
                           v8::Local<v8::FunctionTemplate> document);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_RANGE_H_

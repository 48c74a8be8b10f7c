// Positions in the document's tree as the editing code keeps them: a node
// and an offset (UTF-16 code units in a text or comment node, else
// children), compared by tree order, and the text between two of them.
// Nothing here is visible to script.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_TEXT_POSITIONS_H_
#define ENGINE_CONTENT_RENDERER_DOM_TEXT_POSITIONS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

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
// None when `start` is not before `end` or they are in different trees.
std::vector<DomTextPiece> DomTextPiecesBetween(const DomBoundary& start,
                                               const DomBoundary& end);
std::u16string DomTextBetween(const DomBoundary& start, const DomBoundary& end);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_TEXT_POSITIONS_H_

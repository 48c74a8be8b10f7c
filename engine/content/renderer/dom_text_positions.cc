// Boundary points compared by where they fall in a pre-order walk of their
// tree, and the text between two of them.
#include "engine/content/renderer/dom_text_positions.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "engine/base/utf_string_conversions.h"
#include "engine/content/renderer/dom_node.h"

namespace engine {
namespace {

// Where a boundary falls: the pre-order index of the node it sits in (a
// text node) or before, and the place within (0 before a node, 1 + offset
// inside character data).
using Key = std::pair<uint64_t, uint64_t>;

class TreeOrder {
 public:
  explicit TreeOrder(DomNode* any) {
    uint64_t index = 0;
    DomNode* root = any->Root();
    // The nodes whose subtrees are still open, to note where each ends.
    std::vector<DomNode*> open;
    for (DomNode* node = root; node; node = node->NextInPreOrder(root)) {
      while (!open.empty() && open.back() != node->parent()) {
        end_[open.back()] = index;
        open.pop_back();
      }
      open.push_back(node);
      index_[node] = index++;
      nodes_.push_back(node);
    }
    for (DomNode* node : open)
      end_[node] = index;
  }

  Key KeyOf(const DomBoundary& boundary) const {
    DomNode* node = boundary.node;
    if (node->IsCharacterData()) {
      return {IndexOf(node),
              1 + std::min(boundary.offset, DomNodeLength(node))};
    }
    DomNode* child = node->first_child();
    for (uint32_t i = 0; child && i < boundary.offset; ++i)
      child = child->next_sibling();
    if (child)
      return {IndexOf(child), 0};
    // After the node's last descendant.
    return {EndOf(node), 0};
  }

  // The index just past the node's last descendant.
  uint64_t EndOf(DomNode* node) const {
    auto found = end_.find(node);
    return found == end_.end() ? 0 : found->second;
  }

  uint64_t IndexOf(DomNode* node) const {
    auto found = index_.find(node);
    return found == index_.end() ? 0 : found->second;
  }
  const std::vector<DomNode*>& nodes() const { return nodes_; }

 private:
  std::unordered_map<DomNode*, uint64_t> index_;
  std::unordered_map<DomNode*, uint64_t> end_;
  std::vector<DomNode*> nodes_;
};

}  // namespace

uint32_t DomNodeLength(const DomNode* node) {
  if (node->IsCharacterData())
    return uint32_t(UTF8ToUTF16(node->data()).size());
  return uint32_t(node->ChildCount());
}

int CompareDomBoundaries(const DomBoundary& a, const DomBoundary& b) {
  if (a.node == b.node)
    return a.offset < b.offset ? -1 : a.offset > b.offset ? 1 : 0;
  TreeOrder order(a.node);
  const Key first = order.KeyOf(a);
  const Key second = order.KeyOf(b);
  return first < second ? -1 : first > second ? 1 : 0;
}

std::vector<DomTextPiece> DomTextPiecesBetween(const DomBoundary& start,
                                               const DomBoundary& end) {
  std::vector<DomTextPiece> pieces;
  if (!start.node || !end.node || start.node->Root() != end.node->Root())
    return pieces;
  TreeOrder order(start.node);
  const Key from = order.KeyOf(start);
  const Key to = order.KeyOf(end);
  if (from >= to)
    return pieces;
  for (DomNode* node : order.nodes()) {
    if (!node->IsText())
      continue;
    const uint64_t index = order.IndexOf(node);
    const uint32_t length = DomNodeLength(node);
    const Key node_start = {index, 1};
    const Key node_end = {index, 1 + uint64_t(length)};
    if (node_end < from || node_start > to)
      continue;
    const Key low = std::max(from, node_start);
    const Key high = std::min(to, node_end);
    DomTextPiece piece;
    piece.text = node;
    piece.from = low.first == index ? uint32_t(low.second - 1) : 0;
    piece.to = high.first == index ? uint32_t(high.second - 1) : length;
    if (piece.from <= piece.to)
      pieces.push_back(piece);
  }
  return pieces;
}

std::u16string DomTextBetween(const DomBoundary& start,
                              const DomBoundary& end) {
  std::u16string text;
  for (const DomTextPiece& piece : DomTextPiecesBetween(start, end)) {
    text += UTF8ToUTF16(piece.text->data())
                .substr(piece.from, piece.to - piece.from);
  }
  return text;
}

}  // namespace engine

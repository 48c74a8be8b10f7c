// Range: boundary points compared by where they fall in a pre-order walk of
// their tree, its text, and the Range interface script uses.
#include "engine/content/renderer/dom_range.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "engine/base/utf_string_conversions.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/binding_type_info.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_lazy_globals.h"
#include "engine/content/renderer/dom_node.h"
#include "engine/content/renderer/dom_script_context.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// Where a boundary falls: the pre-order index of the node it sits in (a
// text node) or before, and the place within (0 before a node, 1 + offset
// inside character data).
using Key = std::pair<uint64_t, uint64_t>;

// Implements ranges by numbering the nodes of a tree in pre-order, turning each boundary into a
// pair of numbers and comparing the pairs. TreeOrder is built afresh for a comparison, a text walk
// or a deletion; it holds raw node pointers and is not updated, so it must not be used once the
// tree has changed. Script calls find their RangeNative through the wrapper's internal fields, and
// setStart and setEnd move the other boundary when the two would be out of order. Ranges do not
// follow tree changes: a stored offset is only cut to its node's length when read.
class TreeOrder {
 public:
  explicit TreeOrder(DomNode* any) {
    uint64_t index = 0;
    DomNode* root = any->Root();
    // The nodes whose subtrees are still open, to note where each ends.
    std::vector<DomNode*> open;
    for (DomNode* node = root; node; node = node->NextInPreOrder(root)) {
      // An open node that is not the new node's parent has no more descendants, so it ends at the
      // new node's index. Take root 0 holding div 1, whose children are text "abc" 2 and an empty
      // p 3: reaching p closes the text with end 3.
      while (!open.empty() && open.back() != node->parent()) {
        end_[open.back()] = index;
        open.pop_back();
      }
      open.push_back(node);
      index_[node] = index++;
      nodes_.push_back(node);
    }
    // The last node and its ancestors are still open when the walk stops, so they end at the node
    // count: 4 for p, div and root in that tree.
    for (DomNode* node : open)
      end_[node] = index;
  }

  Key KeyOf(const DomBoundary& boundary) const {
    DomNode* node = boundary.node;
    // In the same tree {text, 2} gives {2, 3}, {div, 0} gives {2, 0} and {div, 1} gives {3, 0}.
    // Starting characters at 1 keeps "before the text" below "at offset 0 inside the text".
    if (node->IsCharacterData()) {
      return {IndexOf(node),
              1 + std::min(boundary.offset, DomNodeLength(node))};
    }
    DomNode* child = node->first_child();
    for (uint32_t i = 0; child && i < boundary.offset; ++i)
      child = child->next_sibling();
    // No child is left when the offset equals or exceeds the child count, so {div, 2} becomes {4,
    // 0}.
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
    // A node of another tree gets 0, the same as the root, so callers must first make sure that
    // both boundaries share a root.
    auto found = index_.find(node);
    return found == index_.end() ? 0 : found->second;
  }
  const std::vector<DomNode*>& nodes() const { return nodes_; }

 private:
  std::unordered_map<DomNode*, uint64_t> index_;
  std::unordered_map<DomNode*, uint64_t> end_;
  std::vector<DomNode*> nodes_;
};

const BindingTypeInfo kRangeInfo = {"Range"};
const char kRangeTemplateKey = 0;

// The native half of a Range object. It holds references to both boundary nodes, so a range keeps
// them alive even after they leave the document, and it is deleted when its wrapper is collected.
struct RangeNative {
  scoped_refptr<DomNode> start_node;
  uint32_t start_offset = 0;
  scoped_refptr<DomNode> end_node;
  uint32_t end_offset = 0;
  v8::Global<v8::Object> wrapper;

  DomBoundary start() const {
    // The cut is not written back: a stored offset of 5 reads as 3 while the text has three units,
    // and as 5 again if the text grows.
    return {start_node.get(),
            std::min(start_offset, DomNodeLength(start_node.get()))};
  }
  DomBoundary end() const {
    return {end_node.get(),
            std::min(end_offset, DomNodeLength(end_node.get()))};
  }
};

RangeNative* RangeOf(v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsObject())
    return nullptr;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  // The field count is checked before the fields are read, since other objects may have none. The
  // address of kRangeInfo in field 0 marks a Range; field 1 holds the RangeNative.
  if (object->InternalFieldCount() < 2 ||
      object->GetAlignedPointerFromInternalField(0) != &kRangeInfo) {
    return nullptr;
  }
  return static_cast<RangeNative*>(
      object->GetAlignedPointerFromInternalField(1));
}

RangeNative* ThisRange(Holder holder, Args* a) {
  RangeNative* range = RangeOf(holder);
  if (!range)
    a->ThrowTypeError("Illegal invocation: not a Range.");
  return range;
}

void AttachRange(v8::Isolate* isolate, Holder object, RangeNative* range) {
  object->SetAlignedPointerInInternalField(
      0, const_cast<BindingTypeInfo*>(&kRangeInfo));
  object->SetAlignedPointerInInternalField(1, range);
  range->wrapper.Reset(isolate, object);
  // The weak handle lets the wrapper be collected and then frees the native object. V8 requires
  // the callback to reset the handle, which happens before the delete.
  range->wrapper.SetWeak(
      range,
      [](const v8::WeakCallbackInfo<RangeNative>& data) {
        RangeNative* dead = data.GetParameter();
        dead->wrapper.Reset();
        delete dead;
      },
      v8::WeakCallbackType::kParameter);
}

// The node and offset arguments of setStart/setEnd; false with the error
// thrown.
bool NextBoundary(Args* a, const char* what, DomBoundary* out) {
  v8::Local<v8::Value> node_value;
  if (!a->GetNext(&node_value))
    return false;
  DomNode* node = DomScriptContext::Unwrap(node_value);
  if (!node) {
    a->ThrowTypeError(std::string("Range.") + what +
                      ": the first argument is not a Node.");
    return false;
  }
  double offset = 0;
  if (!NextNumber(a, &offset))
    return false;
  if (node->type() == DomNodeType::kDocumentType) {
    ThrowNamedError(
        a->isolate(), "InvalidNodeTypeError", 24,
        std::string("Range.") + what + ": a doctype is no boundary.");
    return false;
  }
  // Written as a negated >= so that NaN is refused along with negative numbers. An offset equal to
  // the length is valid, and the cast below drops any fraction.
  if (!(offset >= 0) || offset > DomNodeLength(node)) {
    ThrowNamedError(
        a->isolate(), "IndexSizeError", 1,
        std::string("Range.") + what + ": the offset is past the node's end.");
    return false;
  }
  *out = {node, static_cast<uint32_t>(offset)};
  return true;
}

void SetStart(RangeNative* range, const DomBoundary& start) {
  range->start_node = start.node;
  range->start_offset = start.offset;
  // The roots are compared first because CompareDomBoundaries cannot order nodes of different
  // trees. With a range from 1 to 3 in one text, a new start of 5 also moves the end to 5 and
  // leaves the range collapsed.
  if (range->end_node->Root() != start.node->Root() ||
      CompareDomBoundaries(start, range->end()) > 0) {
    range->end_node = start.node;
    range->end_offset = start.offset;
  }
}

void SetEnd(RangeNative* range, const DomBoundary& end) {
  range->end_node = end.node;
  range->end_offset = end.offset;
  if (range->start_node->Root() != end.node->Root() ||
      CompareDomBoundaries(range->start(), end) > 0) {
    range->start_node = end.node;
    range->start_offset = end.offset;
  }
}

bool IsCollapsed(const RangeNative* range) {
  // Offsets are compared after the cut, so stored offsets 5 and 7 in a node of length 3 count as
  // collapsed.
  return range->start_node == range->end_node &&
         range->start().offset == range->end().offset;
}

// Removes the text between the boundaries and the nodes wholly inside (the
// outermost of them), then collapses the range to its start.
void DeleteContents(RangeNative* range) {
  const DomBoundary start = range->start();
  const DomBoundary end = range->end();
  if (CompareDomBoundaries(start, end) >= 0)
    return;
  // Everything that depends on positions is worked out before the first change to the tree,
  // because keys and child offsets stop matching it afterwards.
  TreeOrder order(start.node);
  const Key from = order.KeyOf(start);
  const Key to = order.KeyOf(end);
  std::vector<scoped_refptr<DomNode>> inside;
  uint64_t inside_end = 0;  // past the last node taken and its subtree
  for (DomNode* node : order.nodes()) {
    // Wholly inside: from before the node to after its last descendant
    // (which leaves out the boundaries' own nodes and their ancestors).
    if (!node->parent())
      continue;
    const uint64_t index = order.IndexOf(node);
    const Key before = {index, 0};
    const Key after = {order.EndOf(node), 0};
    // For {text, 1} to {div, 2} in the tree above, from is {2, 2} and to is {4, 0}. The text
    // starts at {2, 0}, before from, and stays; p spans {3, 0} to {4, 0} and is taken. The
    // inside_end test skips descendants of a node already taken, as they leave with it.
    if (before >= from && after <= to && index >= inside_end) {
      inside.push_back(node);
      inside_end = order.EndOf(node);
    }
  }
  // Trimming comes before the removals because the pieces are found from the boundaries' child
  // offsets. Text in other nodes needs no trimming: it goes with the nodes removed below.
  for (const DomTextPiece& piece : DomTextPiecesBetween(start, end)) {
    if (piece.text != start.node && piece.text != end.node)
      continue;
    // Offsets count UTF-16 units while the node stores UTF-8, so the cut is made on a converted
    // copy. Erasing 1 to 3 of "abc" leaves "a".
    std::u16string data = UTF8ToUTF16(piece.text->data());
    data.erase(piece.from, piece.to - piece.from);
    piece.text->SetData(UTF16ToUTF8(data));
  }
  // The references in the list keep each node alive through its removal, and the parent is read
  // again in case it has changed since the list was made.
  for (const scoped_refptr<DomNode>& node : inside) {
    if (DomNode* parent = node->parent())
      parent->RemoveChild(node.get());
  }
  range->end_node = range->start_node;
  range->end_offset = range->start_offset;
}

void ReturnBoundaryNode(Args* a, DomNode* node) {
  ReturnNode(a, node);
}

// clang-format off
const DomMemberRow kRangeRows[] = {
    {"startContainer", nullptr, [](Holder h, Args* a) {
       if (RangeNative* r = ThisRange(h, a)) ReturnBoundaryNode(a, r->start_node.get()); },
     nullptr},
    {"startOffset", nullptr, [](Holder h, Args* a) {
       if (RangeNative* r = ThisRange(h, a)) a->Return(r->start().offset); }, nullptr},
    {"endContainer", nullptr, [](Holder h, Args* a) {
       if (RangeNative* r = ThisRange(h, a)) ReturnBoundaryNode(a, r->end_node.get()); },
     nullptr},
    {"endOffset", nullptr, [](Holder h, Args* a) {
       if (RangeNative* r = ThisRange(h, a)) a->Return(r->end().offset); }, nullptr},
    {"collapsed", nullptr, [](Holder h, Args* a) {
       if (RangeNative* r = ThisRange(h, a)) a->Return(IsCollapsed(r)); }, nullptr},
    {"commonAncestorContainer", nullptr, [](Holder h, Args* a) {
       RangeNative* r = ThisRange(h, a);
       if (!r)
         return;
       DomNode* common = r->start_node.get();
       // Climbs from the start container to the first node that contains the end container. If
       // later tree changes put the two in different trees, the climb passes the root and ends
       // with null.
       while (common && !common->Contains(r->end_node.get()))
         common = common->parent();
       ReturnNode(a, common); }, nullptr},
    {"setStart", [](Holder h, Args* a) {
       RangeNative* r = ThisRange(h, a);
       DomBoundary b;
       if (r && NextBoundary(a, "setStart", &b))
         SetStart(r, b); }, nullptr, nullptr},
    {"setEnd", [](Holder h, Args* a) {
       RangeNative* r = ThisRange(h, a);
       DomBoundary b;
       if (r && NextBoundary(a, "setEnd", &b))
         SetEnd(r, b); }, nullptr, nullptr},
    {"selectNodeContents", [](Holder h, Args* a) {
       RangeNative* r = ThisRange(h, a);
       if (!r)
         return;
       v8::Local<v8::Value> value;
       DomNode* node = a->GetNext(&value) ? DomScriptContext::Unwrap(value)
                                          : nullptr;
       if (!node) {
         // Only an argument that is present but no Node gets this TypeError; a missing one returns
         // without it.
         if (!a->insufficient_arguments())
           a->ThrowTypeError("Range.selectNodeContents: the argument is not a Node.");
         return;
       }
       if (node->type() == DomNodeType::kDocumentType) {
         ThrowNamedError(a->isolate(), "InvalidNodeTypeError", 24,
                         "Range.selectNodeContents: a doctype has no contents.");
         return;
       }
       r->start_node = node;
       r->start_offset = 0;
       r->end_node = node;
       r->end_offset = DomNodeLength(node); }, nullptr, nullptr},
    {"collapse", [](Holder h, Args* a) {
       RangeNative* r = ThisRange(h, a);
       if (!r)
         return;
       // True collapses to the start, false to the end. The stored offset is copied as it is and
       // cut on later reads.
       if (NextBool(a)) {
         r->end_node = r->start_node;
         r->end_offset = r->start_offset;
       } else {
         r->start_node = r->end_node;
         r->start_offset = r->end_offset;
       } }, nullptr, nullptr},
    {"cloneRange", [](Holder h, Args* a) {
       RangeNative* r = ThisRange(h, a);
       v8::Local<v8::Object> copy;
       // The copy receives offsets already cut to the nodes' present lengths, not the stored ones.
       if (r && NewDomRange(a->isolate(), r->start(), r->end()).ToLocal(&copy))
         a->SetReturnValue(copy); }, nullptr, nullptr},
    {"deleteContents", [](Holder h, Args* a) {
       if (RangeNative* r = ThisRange(h, a)) DeleteContents(r); }, nullptr, nullptr},
    {"toString", [](Holder h, Args* a) {
       if (RangeNative* r = ThisRange(h, a))
         ReturnString(a, UTF16ToUTF8(DomTextBetween(r->start(), r->end()))); },
     nullptr, nullptr},
};
// clang-format on

void ConstructRange(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate,
                   "Failed to construct 'Range': Please use the 'new' "
                   "operator.");
    return;
  }
  // Natively made ranges fill in their own boundaries.
  if (info.Length() == 1 && info[0]->IsExternal())
    return;
  DomScriptContext* context =
      DomScriptContext::From(isolate->GetCurrentContext());
  DomDocument* document = context ? context->document() : nullptr;
  if (!document) {
    ThrowTypeError(isolate, "Failed to construct 'Range': no document.");
    return;
  }
  auto* range = new RangeNative();
  // A range made by script starts collapsed at offset 0 of the context's document, so neither
  // boundary node is ever null.
  range->start_node = document;
  range->end_node = document;
  AttachRange(isolate, info.This(), range);
}

v8::Local<v8::FunctionTemplate> RangeTemplate(v8::Isolate* isolate) {
  // The template is kept per isolate under the address of kRangeTemplateKey, so the global
  // constructor and NewDomRange share one prototype. Its two internal fields are the ones
  // AttachRange fills.
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  v8::Local<v8::FunctionTemplate> made =
      data ? data->GetFunctionTemplate(&kRangeTemplateKey)
           : v8::Local<v8::FunctionTemplate>();
  if (!made.IsEmpty())
    return made;
  made = v8::FunctionTemplate::New(isolate, ConstructRange);
  made->SetClassName(ToV8(isolate, "Range"));
  made->InstanceTemplate()->SetInternalFieldCount(2);
  ApplyMemberRows(isolate, made->PrototypeTemplate(), "Range", kRangeRows);
  if (data)
    data->SetFunctionTemplate(&kRangeTemplateKey, made);
  return made;
}

}  // namespace

// The largest valid offset in a node: UTF-16 units for character data, children otherwise. An
// emoji outside the basic plane counts as 2. Character data is converted in full on each call, so
// the cost grows with the text.
uint32_t DomNodeLength(const DomNode* node) {
  if (node->IsCharacterData())
    return uint32_t(UTF8ToUTF16(node->data()).size());
  return uint32_t(node->ChildCount());
}

// Returns -1, 0 or 1. Both nodes must be in the same tree. Different nodes cost a walk of the
// whole tree, so avoid calling this in a loop.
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
  // A collapsed or backward pair has no text between its boundaries.
  if (from >= to)
    return pieces;
  for (DomNode* node : order.nodes()) {
    if (!node->IsText())
      continue;
    const uint64_t index = order.IndexOf(node);
    const uint32_t length = DomNodeLength(node);
    // For text "hello" at index 4 with from {4, 3} and to {6, 0}, the node spans {4, 1} to {4, 6}.
    // The overlap is {4, 3} to {4, 6}, and taking 1 off each gives the piece 2 to 5, "llo".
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
    // Empty pieces are kept: a start at the very end of "abc" yields 3 to 3, so callers must
    // accept a piece without text.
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

v8::MaybeLocal<v8::Object> NewDomRange(v8::Isolate* isolate,
                                       const DomBoundary& start,
                                       const DomBoundary& end) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Function> constructor;
  v8::Local<v8::Object> object;
  // The External argument tells ConstructRange to leave the object bare; the boundaries are
  // attached below. The native object is allocated only once the wrapper exists, so a failure
  // above leaks nothing.
  v8::Local<v8::Value> argv[] = {v8::External::New(isolate, nullptr)};
  if (!RangeTemplate(isolate)->GetFunction(context).ToLocal(&constructor) ||
      !constructor->NewInstance(context, 1, argv).ToLocal(&object)) {
    return {};
  }
  auto* range = new RangeNative();
  // The boundaries are stored unchecked. Both nodes must be non-null, and the caller must pass a
  // start that is not after the end, in one tree.
  range->start_node = start.node;
  range->start_offset = start.offset;
  range->end_node = end.node;
  range->end_offset = end.offset;
  AttachRange(isolate, object, range);
  return object;
}

bool DomRangeBoundaries(v8::Local<v8::Value> value,
                        DomBoundary* start,
                        DomBoundary* end) {
  // When the value is no Range, the outputs stay untouched. Otherwise they receive raw node
  // pointers, which the range's own references keep alive only until it is changed or collected.
  RangeNative* range = RangeOf(value);
  if (!range)
    return false;
  *start = range->start();
  *end = range->end();
  return true;
}

void AddRangeWindowMembers(v8::Isolate* isolate,
                           v8::Local<v8::ObjectTemplate> global) {
  SetLazyGlobalInterface(isolate, global, "Range", RangeTemplate(isolate));
}

void InstallCreateRangeRow(v8::Isolate* isolate,
                           v8::Local<v8::FunctionTemplate> document) {
  static const DomMemberRow kRows[] = {
      {"createRange",
       [](Holder h, Args* a) {
         DomDocument* document = DocumentOf(h, a);
         v8::Local<v8::Object> range;
         // Both boundaries are the document at offset 0, the same collapsed state as a range made
         // with new Range().
         if (document && NewDomRange(a->isolate(), {document, 0}, {document, 0})
                             .ToLocal(&range)) {
           a->SetReturnValue(range);
         }
       },
       nullptr, nullptr},
  };
  ApplyMemberRows(isolate, document->PrototypeTemplate(), "Document", kRows);
}

}  // namespace engine

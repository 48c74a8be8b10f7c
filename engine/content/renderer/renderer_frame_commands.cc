// The page commands a frame's document serves: find in page (its text
// searched as one run, matches kept for selecting one and for ending the
// search), moving the focused field's selection, copying an image's source,
// and telling the main process that an element of the document took focus.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_focus.h"
#include "engine/content/renderer/dom_navigation_bindings.h"
#include "engine/content/renderer/dom_text_field.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {
namespace {

// Text inside these elements is not shown, so it is not searched.
bool HoldsHiddenText(const DomElement* element) {
  return element->IsHtml() &&
         (element->local_name() == "script" ||
          element->local_name() == "style" ||
          element->local_name() == "template" ||
          element->local_name() == "noscript");
}

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool MatchesAt(const std::string& text,
               size_t at,
               const std::string& needle,
               bool match_case) {
  for (size_t i = 0; i < needle.size(); ++i) {
    const char a = text[at + i];
    const char b = needle[i];
    if (match_case ? a != b : FoldAscii(a) != FoldAscii(b))
      return false;
  }
  return true;
}

}  // namespace

void RendererFrame::RegisterCommandControl() {
  namespace m = frame_control;
  control_.On<m::FindInFrame>(BindRepeating(&RendererFrame::OnFindInFrame,
                                            weak_factory_.GetWeakPtr()));
  control_.On<m::SelectFindMatch>(BindRepeating(
      &RendererFrame::OnSelectFindMatch, weak_factory_.GetWeakPtr()));
  control_.On<m::StopFinding>(BindRepeating(&RendererFrame::OnStopFinding,
                                            weak_factory_.GetWeakPtr()));
  control_.On<m::AdjustSelection>(BindRepeating(
      &RendererFrame::OnAdjustSelection, weak_factory_.GetWeakPtr()));
  control_.On<m::CopyImageAt>(BindRepeating(&RendererFrame::OnCopyImageAt,
                                            weak_factory_.GetWeakPtr()));
}

void RendererFrame::DocumentElementFocused() {
  host_.Send<frame_host_channel::DidFocusFrame>(FrameFocusedRecord{});
}

void RendererFrame::OnFindInFrame(
    FindInFrameRecord record,
    ipc::ReplyCallback<FindInFrameReplyRecord> reply) {
  find_request_id_ = record.request_id;
  find_matches_.clear();
  find_selected_ = -1;
  const std::string& needle = record.text;
  DomDocument* document = document_.get();
  if (document && !needle.empty()) {
    // The shown text in tree order, with where each text node starts.
    std::string text;
    std::vector<std::pair<size_t, DomNode*>> starts;
    DomNode* node = document->first_child();
    while (node) {
      if (node->IsElement() && HoldsHiddenText(node->AsElement())) {
        // Skip the element's subtree.
        DomNode* next = node;
        while (next && !next->next_sibling() && next != document)
          next = next->parent();
        node = next && next != document ? next->next_sibling() : nullptr;
        continue;
      }
      if (node->IsText()) {
        starts.emplace_back(text.size(), node);
        text += node->data();
      }
      node = node->NextInPreOrder(document);
    }
    size_t at = 0;
    while (at + needle.size() <= text.size() &&
           find_matches_.size() < size_t(kMaxFindMatchesPerFrame)) {
      if (!MatchesAt(text, at, needle, record.match_case)) {
        ++at;
        continue;
      }
      auto it = std::upper_bound(
          starts.begin(), starts.end(), at,
          [](size_t value, const std::pair<size_t, DomNode*>& start) {
            return value < start.first;
          });
      --it;
      find_matches_.push_back(
          FindMatch{scoped_refptr<DomNode>(it->second),
                    uint32_t(at - it->first)});
      at += needle.size();
    }
  }
  std::move(reply).Run(FindInFrameReplyRecord{
      record.request_id, int32_t(find_matches_.size()), true});
}

void RendererFrame::OnSelectFindMatch(SelectFindMatchRecord record) {
  if (record.request_id != find_request_id_ || record.index < 0 ||
      size_t(record.index) >= find_matches_.size()) {
    return;
  }
  find_selected_ = record.index;
}

void RendererFrame::OnStopFinding(StopFindingRecord record) {
  // The search is over; a kept match stays selected.
  find_request_id_ = 0;
  if (record.action == StopFindAction::kClearSelection) {
    find_matches_.clear();
    find_selected_ = -1;
    return;
  }
  if (record.action != StopFindAction::kActivateSelection ||
      find_selected_ < 0 || size_t(find_selected_) >= find_matches_.size()) {
    return;
  }
  // The nearest focusable element holding the match takes focus and is
  // clicked, the way a user's click on it would go.
  scoped_refptr<DomNode> node = find_matches_[size_t(find_selected_)].node;
  DomDocument* document = document_.get();
  if (!document || !node->IsConnected() || node->document() != document)
    return;
  DomElement* target = node->parent_element();
  while (target && !IsFocusableElement(target))
    target = target->parent_element();
  if (!target)
    return;
  v8::HandleScope scope(isolate_);
  scoped_refptr<DomElement> keep(target);
  SetDocumentFocus(document, target);
  scoped_refptr<DomEvent> click =
      DomEvent::Create("click", DomEventInterface::kMouseEvent,
                       /*bubbles=*/true, /*cancelable=*/true,
                       /*trusted=*/true);
  bool not_prevented = true;
  DispatchDomEvent(document, target, click.get(), &not_prevented);
  isolate_->PerformMicrotaskCheckpoint();
}

void RendererFrame::OnAdjustSelection(AdjustSelectionRecord record) {
  DomDocument* document = document_.get();
  DomElement* element = document ? document->focused_element() : nullptr;
  DomTextField* field = element ? DomTextField::From(element) : nullptr;
  if (!field)
    return;
  const int64_t length = int64_t(field->Value().size());
  auto moved = [length](uint32_t end, int32_t by) {
    return uint32_t(std::clamp<int64_t>(int64_t(end) + by, 0, length));
  };
  uint32_t start = moved(field->selection_start(), record.start_adjust);
  uint32_t end = moved(field->selection_end(), record.end_adjust);
  if (start > end) {
    // The start moved past the end (or the end before the start): they
    // meet where the moved one went.
    if (record.start_adjust > 0)
      end = start;
    else
      start = end;
  }
  v8::HandleScope scope(isolate_);
  field->SetSelection(start, end);
  isolate_->PerformMicrotaskCheckpoint();
}

void RendererFrame::OnCopyImageAt(CopyImageAtRecord record) {
  DomDocument* document = document_.get();
  if (!document)
    return;
  // No hit test: the point lands where all input does.
  DomElement* target = InputTargetElement(document);
  DomElement* image = nullptr;
  for (DomNode* node = target; node; node = node->NextInPreOrder(target)) {
    if (node->IsElement() && node->AsElement()->HasTagName("img")) {
      image = node->AsElement();
      break;
    }
  }
  const std::string* source = image ? image->GetAttribute("src") : nullptr;
  if (!source || source->empty())
    return;
  const CanonicalUrl url = DocumentBaseUrl(*document).Resolve(*source);
  if (!url.is_valid())
    return;
  ClipboardWriteItem item;
  item.kind = ClipboardWriteKind::kText;
  item.text = UTF8ToUTF16(url.spec());
  ClipboardWriteParams params;
  params.items.push_back(std::move(item));
  GetClipboardHost().Send<ClipboardHostWrite>(std::move(params));
}

}  // namespace engine

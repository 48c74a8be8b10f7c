// The page's side of its view: state from the main process, the events it
// causes, and the document's background colour back.
#include "engine/content/renderer/renderer_page_view.h"

#include <string>
#include <string_view>
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_inline_style.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/renderer_frame_observer.h"
#include "v8.h"

namespace engine {
namespace {

// A colour among the words of a `background` shorthand ("red url(a.png)",
// "rgb(0, 0, 0) no-repeat"): the first word, brackets kept whole, that
// parses as one.
std::optional<ArgbColor> ColorInShorthand(std::string_view value) {
  // The scan keeps the start of the current word and the bracket depth. In "red url(a.png)" the
  // blank at index 3 closes the word "red", which parses and is returned at once.
  size_t start = 0;
  int depth = 0;
  // One step past the end reads as a blank, so the last word is tested like the others.
  for (size_t i = 0; i <= value.size(); ++i) {
    const char c = i < value.size() ? value[i] : ' ';
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // A stray closing bracket is ignored; a negative depth would stop later blanks from ending a
      // word. A bracket left open has the opposite effect: no later blank ends the word, so
      // nothing from there on is tested.
      if (depth > 0)
        --depth;
    } else if (depth == 0 &&
               (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')) {
      // Equal indexes mean an empty word, as between two blanks in a row.
      if (i > start) {
        ArgbColor color = 0;
        if (ParseCssColor(value.substr(start, i - start), &color))
          return color;
      }
      start = i + 1;
    }
  }
  return std::nullopt;
}

// Tries `background-color`, then the whole `background` value, then its separate words. Text that
// does not parse falls through to the next try, and a null element or a missing style attribute
// gives none.
std::optional<ArgbColor> InlineBackgroundColor(const DomElement* element) {
  if (!element)
    return std::nullopt;
  const std::string* text = element->GetAttribute("style");
  if (!text)
    return std::nullopt;
  DomInlineStyle style = DomInlineStyle::Parse(*text);
  ArgbColor color = 0;
  if (ParseCssColor(style.GetPropertyValue("background-color"), &color))
    return color;
  const std::string shorthand = style.GetPropertyValue("background");
  if (ParseCssColor(shorthand, &color))
    return color;
  return ColorInShorthand(shorthand);
}

}  // namespace

std::optional<ArgbColor> DocumentBackgroundColor(const DomDocument& document) {
  if (std::optional<ArgbColor> color = InlineBackgroundColor(document.body()))
    return color;
  return InlineBackgroundColor(document.document_element());
}

// The damage callback is given the frame, which owns this view, and sends each record over the
// frame's host channel.
RendererPageView::RendererPageView(RendererFrame* frame,
                                   const CreatePageRecord& page)
    : frame_(frame),
      damage_reporter_(BindRepeating(
          [](RendererFrame* frame, const PageDamageRecord& record) {
            frame->host_.Send<frame_host_channel::DidDamagePage>(record);
          },
          frame)) {
  state_.hidden = page.hidden;
  state_.width = page.width;
  state_.height = page.height;
  state_.device_scale_factor = page.device_scale_factor;
}

// The document holds this view as its observer, so that link has to be cut before the view goes.
RendererPageView::~RendererPageView() {
  if (document_)
    DetachDocument(document_);
}

void RendererPageView::BindMessages(ipc::Receiver<FrameControl>& control) {
  namespace m = frame_control;
  // The handlers are bound to weak pointers because they are kept by a receiver this view does not
  // own.
  auto weak = weak_factory_.GetWeakPtr();
  control.On<m::SetPageVisibility>(
      BindRepeating(&RendererPageView::OnSetPageVisibility, weak));
  control.On<m::SetPageFocus>(
      BindRepeating(&RendererPageView::OnSetPageFocus, weak));
  control.On<m::UpdateViewGeometry>(
      BindRepeating(&RendererPageView::OnUpdateViewGeometry, weak));
  control.On<m::SetPageZoomLevel>(
      BindRepeating(&RendererPageView::OnSetPageZoomLevel, weak));
}

void RendererPageView::AttachDocument(DomDocument* document,
                                      int64_t navigation_id) {
  // The old document is released first, while `document_` still names it; otherwise it would keep
  // its observer and its damage watch.
  if (document_)
    DetachDocument(document_);
  document_ = document;
  navigation_id_ = navigation_id;
  // A colour reported for the previous document says nothing about this one. After the reset, a
  // document without a colour sends no message until it gets one.
  reported_color_.reset();
  document_->set_page_view(ZoomedState());
  // The initial empty document has no colour the main process could show.
  if (navigation_id_ != 0) {
    document_->set_root_style_observer(this);
    // The observer hears only of later changes, so a colour already set is reported here.
    RootStyleMayHaveChanged();
    // Sub-frames are not painted on their own: only the main frame's
    // documents make the view's frames.
    if (frame_->is_main_frame())
      damage_reporter_.Watch(document_, navigation_id_);
  }
}

void RendererPageView::DetachDocument(DomDocument* document) {
  // Letting go of a document that has already been replaced must not detach its successor.
  if (document != document_)
    return;
  document_->set_root_style_observer(nullptr);
  damage_reporter_.Unwatch(document_);
  document_ = nullptr;
  navigation_id_ = 0;
}

void RendererPageView::RootStyleMayHaveChanged() {
  if (!document_ || navigation_id_ == 0)
    return;
  // The colour is worked out anew on each call, and only a difference from the last report is
  // sent, so style changes that leave it alone cost no message.
  std::optional<ArgbColor> color = DocumentBackgroundColor(*document_);
  if (color == reported_color_)
    return;
  reported_color_ = color;
  // The flag tells "no colour" apart from a colour whose value is 0, and the navigation id ties
  // the report to its document.
  frame_->host_.Send<frame_host_channel::DidChangeBackgroundColor>(
      BackgroundColorRecord{navigation_id_, color.has_value(),
                            color.value_or(0)});
}

void RendererPageView::Publish(const char* type,
                               DomEventInterface kind,
                               bool at_document,
                               bool bubbles) {
  // Without a document nothing is fired; the state stays in `state_` and reaches the next document
  // through AttachDocument.
  if (!document_)
    return;
  // Set before the dispatch, so that event handlers already read the new values.
  document_->set_page_view(ZoomedState());
  v8::HandleScope scope(frame_->isolate_);
  // Handlers can run script that makes the frame drop the document, so a reference is held across
  // the dispatch.
  scoped_refptr<DomDocument> document(document_);
  scoped_refptr<DomEvent> event =
      DomEvent::Create(type, kind, bubbles, /*cancelable=*/false,
                       /*trusted=*/true);
  bool not_prevented = true;
  DispatchDomEvent(document.get(), at_document ? document.get() : nullptr,
                   event.get(), &not_prevented);
  frame_->isolate_->PerformMicrotaskCheckpoint();
  frame_->CheckTitleAndErrors();
}

void RendererPageView::OnSetPageVisibility(PageVisibilityRecord record) {
  // Taken before the fields change, since throttling depends on both of them. Turning background
  // throttling off for a page that stays hidden fires no event, yet still has to reach the frame
  // and its observers.
  const bool was_throttled = IsHiddenAndThrottled();
  const bool hidden = record.visibility != PageVisibility::kVisible;
  background_throttling_ = record.background_throttling;
  const bool hidden_changed = hidden != state_.hidden;
  state_.hidden = hidden;
  if (hidden_changed) {
    Publish("visibilitychange", DomEventInterface::kEvent,
            /*at_document=*/true, /*bubbles=*/true);
  } else if (document_) {
    document_->set_page_view(ZoomedState());
  }
  if (was_throttled != IsHiddenAndThrottled())
    frame_->OnThrottlingChanged();
  if (hidden_changed || was_throttled != IsHiddenAndThrottled()) {
    for (RendererFrameObserver& observer : frame_->observers_)
      observer.OnPageVisibilityChanged();
  }
}

void RendererPageView::OnSetPageFocus(PageFocusRecord record) {
  // A repeated focus state fires no second event.
  if (record.focused == state_.focused)
    return;
  state_.focused = record.focused;
  Publish(record.focused ? "focus" : "blur", DomEventInterface::kFocusEvent,
          /*at_document=*/false, /*bubbles=*/false);
}

void RendererPageView::OnUpdateViewGeometry(ViewGeometryRecord record) {
  // Compared before the new size is stored. A change of scale alone still updates the document,
  // but fires no `resize`.
  const bool resized =
      record.width != state_.width || record.height != state_.height;
  state_.width = record.width;
  state_.height = record.height;
  state_.device_scale_factor = record.device_scale_factor;
  if (resized) {
    // The reporter learns of the new size before the page's handlers run.
    damage_reporter_.DidResize();
    Publish("resize", DomEventInterface::kEvent, /*at_document=*/false,
            /*bubbles=*/false);
  } else if (document_) {
    document_->set_page_view(ZoomedState());
  }
}

}  // namespace engine

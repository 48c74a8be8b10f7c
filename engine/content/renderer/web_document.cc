// The embedder-facing handles over the document model.
#include "engine/content/renderer/web_document.h"

#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_selector.h"
#include "engine/content/renderer/html_serializer.h"

namespace engine {

// Answers the embedder by passing each call to the node a handle holds, after a null or type
// check, so a null handle gives an empty string, false, a null handle or an empty map. WebElement
// and WebDocument work on the shared node_: element() and document() recover the typed pointer
// from it on each call. Script values cross through DomScriptContext, which unwraps a wrapper to
// its node and wraps a node for one context. Inserted style sheets live in the document, so two
// handles on one document see the same sheets.
WebElement WebNode::ToElement() const {
  return WebElement(node_ ? node_->AsElement() : nullptr);
}

// static
WebNode WebNode::FromScriptValue(v8::Local<v8::Value> value) {
  return WebNode(DomScriptContext::Unwrap(value));
}

v8::Local<v8::Value> WebNode::ToScriptValue(
    v8::Local<v8::Context> context) const {
  DomScriptContext* script_context = DomScriptContext::From(context);
  if (!script_context || !node_)
    return v8::Local<v8::Value>();
  return script_context->Wrap(node_.get());
}

DomElement* WebElement::element() const {
  return node_ ? node_->AsElement() : nullptr;
}

std::string WebElement::TagName() const {
  return element() ? element()->TagName() : "";
}

std::string WebElement::GetAttribute(std::string_view name) const {
  const std::string* value =
      element() ? element()->GetAttribute(name) : nullptr;
  // A missing attribute and one set to the empty string both read as "" here; HasAttribute is the
  // way to tell them apart.
  return value ? *value : "";
}

bool WebElement::HasAttribute(std::string_view name) const {
  return element() && element()->HasAttribute(name);
}

bool WebElement::SetAttribute(std::string_view name, std::string value) {
  return element() && element()->SetAttribute(name, std::move(value)).ok();
}

std::string WebElement::InnerHtml() const {
  return element() ? SerializeHtmlChildren(element()) : "";
}

DomDocument* WebDocument::document() const {
  // node_ is typed as a plain DomNode, so the cast holds only after IsDocument() has said yes.
  return node_ && node_->IsDocument() ? static_cast<DomDocument*>(node_.get())
                                      : nullptr;
}

std::string WebDocument::Url() const {
  if (!document())
    return "";
  // A non-empty url_for_embedder() wins over url(), so the embedder may read another URL than the
  // document's own.
  return document()->url_for_embedder().empty()
             ? document()->url()
             : document()->url_for_embedder();
}

std::string WebDocument::Title() const {
  return document() ? document()->Title() : "";
}

WebElement WebDocument::DocumentElement() const {
  return WebElement(document() ? document()->document_element() : nullptr);
}

WebElement WebDocument::Head() const {
  return WebElement(document() ? document()->head() : nullptr);
}

WebElement WebDocument::Body() const {
  return WebElement(document() ? document()->body() : nullptr);
}

WebElement WebDocument::GetElementById(std::string_view id) const {
  return WebElement(document() ? document()->GetElementById(id) : nullptr);
}

WebElement WebDocument::QuerySelector(std::string_view selector) const {
  if (!document())
    return WebElement();
  // Text that does not parse, such as "div >", ends in the same null handle as a selector without
  // a match; a caller cannot tell the two apart.
  std::optional<DomSelectorList> list = DomSelectorList::Parse(selector);
  if (!list)
    return WebElement();
  return WebElement(QuerySelectorFirst(document(), *list));
}

WebElement WebDocument::FocusedElement() const {
  return WebElement(document() ? document()->focused_element() : nullptr);
}

std::string WebDocument::Html() const {
  return document() ? SerializeHtmlNode(document()) : "";
}

std::string WebDocument::InsertStyleSheet(std::string_view text,
                                          WebStyleOrigin origin) {
  if (!document())
    return "";
  // The number is drawn from the document without regard to origin: a number of 7 gives "sheet-7",
  // whichever origin the sheet has.
  std::string key = "sheet-" + std::to_string(document()->NextStyleSheetKey());
  // The enum's value selects the map, so kAuthor and kUser must keep the numbers
  // inserted_style_sheets() expects.
  document()->inserted_style_sheets(static_cast<int>(origin))[key] =
      std::string(text);
  return key;
}

bool WebDocument::RemoveInsertedStyleSheet(std::string_view key,
                                           WebStyleOrigin origin) {
  if (!document())
    return false;
  return document()
             ->inserted_style_sheets(static_cast<int>(origin))
             .erase(std::string(key)) > 0;
}

std::map<std::string, std::string> WebDocument::InsertedStyleSheets(
    WebStyleOrigin origin) const {
  if (!document())
    return {};
  // Returned by value: the caller holds a copy that later inserts and removals do not change.
  return document()->inserted_style_sheets(static_cast<int>(origin));
}

}  // namespace engine

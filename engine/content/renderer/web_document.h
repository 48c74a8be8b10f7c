// WebNode, WebElement, WebDocument: the handles through which the renderer's
// frames and the runtime reach the document model without its internals.
// Each holds a reference to its node, so it stays valid while kept; a null
// handle answers empty values.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_WEB_DOCUMENT_H_
#define ENGINE_CONTENT_RENDERER_WEB_DOCUMENT_H_

#include <map>
#include <string>
#include <string_view>

#include "engine/base/ref_counted.h"
#include "engine/content/renderer/dom_document.h"
#include "v8.h"

namespace engine {

class WebElement;

class WebNode {
 public:
  WebNode() = default;
  explicit WebNode(DomNode* node) : node_(node) {}

  bool IsNull() const { return !node_; }
  bool IsElementNode() const { return node_ && node_->IsElement(); }
  bool IsDocumentNode() const { return node_ && node_->IsDocument(); }
  WebElement ToElement() const;
  std::string NodeName() const { return node_ ? node_->NodeName() : ""; }
  bool IsConnected() const { return node_ && node_->IsConnected(); }
  DomNode* node() const { return node_.get(); }

  // The node behind a wrapper from any document-model context; null for
  // anything else.
  static WebNode FromScriptValue(v8::Local<v8::Value> value);
  // The node's wrapper in `context` (made on first use); null when the
  // context is not a document-model context or the handle is null.
  v8::Local<v8::Value> ToScriptValue(v8::Local<v8::Context> context) const;

  bool operator==(const WebNode& other) const { return node_ == other.node_; }

 protected:
  scoped_refptr<DomNode> node_;
};

class WebElement : public WebNode {
 public:
  WebElement() = default;
  explicit WebElement(DomElement* element) : WebNode(element) {}

  std::string TagName() const;
  std::string GetAttribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const;
  // False (and no change) for an invalid name.
  bool SetAttribute(std::string_view name, std::string value);
  std::string InnerHtml() const;
  DomElement* element() const;
};

// Where an inserted style sheet counts: author (0) or user (1).
enum class WebStyleOrigin { kAuthor = 0, kUser = 1 };

class WebDocument : public WebNode {
 public:
  WebDocument() = default;
  explicit WebDocument(DomDocument* document) : WebNode(document) {}

  std::string Url() const;
  std::string Title() const;
  WebElement DocumentElement() const;
  WebElement Head() const;
  WebElement Body() const;
  WebElement GetElementById(std::string_view id) const;
  // The first match in tree order; null when none or when `selector` is not
  // a valid selector (never a crash).
  WebElement QuerySelector(std::string_view selector) const;
  // The focused element, null when none.
  WebElement FocusedElement() const;
  // The document serialised as HTML.
  std::string Html() const;

  // Keeps `text` as a style sheet of the document (there is no style engine:
  // sheets are kept, not applied) and returns its key (never empty).
  std::string InsertStyleSheet(std::string_view text, WebStyleOrigin origin);
  // False when no sheet of that origin has the key.
  bool RemoveInsertedStyleSheet(std::string_view key, WebStyleOrigin origin);
  // The kept sheets by key (tests, the renderer test control).
  std::map<std::string, std::string> InsertedStyleSheets(
      WebStyleOrigin origin) const;

  DomDocument* document() const;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_WEB_DOCUMENT_H_

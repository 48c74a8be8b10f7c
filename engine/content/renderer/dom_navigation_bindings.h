// The document model's interfaces of navigation: PopStateEvent (state) and
// HashChangeEvent (oldURL, newURL) with their constructors, element.click()
// with a link's activation (an <a href> at or above the element navigates
// its frame unless the click was prevented), and document.baseURI.
//
// Threading: the renderer main thread; templates belong to one isolate.
#ifndef ENGINE_CONTENT_RENDERER_DOM_NAVIGATION_BINDINGS_H_
#define ENGINE_CONTENT_RENDERER_DOM_NAVIGATION_BINDINGS_H_

#include "engine/content/common/canonical_url.h"
#include "v8.h"

namespace engine {

class DomDocument;
class DomEvent;
class DomNode;

// What the document's relative URLs resolve against: its first <base> with
// an href (resolved against the document's URL), else its URL.
CanonicalUrl DocumentBaseUrl(const DomDocument& document);

// The two event interfaces, inheriting from `event`.
v8::Local<v8::FunctionTemplate> MakePopStateEventTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> event);
v8::Local<v8::FunctionTemplate> MakeHashChangeEventTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> event);

// A click on `target` ended unprevented: the nearest <a href> or
// <area href> at or above it navigates the frame showing `document`. A link
// to another window (a target no frame has), or one clicked with Shift
// (a new window) or Control or Meta (a new background page), asks the main
// process to open it instead. A document no frame shows goes nowhere.
void RunClickActivation(DomDocument* document,
                        DomNode* target,
                        DomEvent* event);

// click() on HTML elements, baseURI on documents.
void AddNavigationRows(v8::Isolate* isolate,
                       v8::Local<v8::FunctionTemplate> html_element,
                       v8::Local<v8::FunctionTemplate> document);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_NAVIGATION_BINDINGS_H_

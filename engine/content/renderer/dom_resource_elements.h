// The members of the elements that name a page's resources, beyond their
// loads (dom_resource_loads.h): the href of <a>, <area>, <link> and <base>
// (set as the attribute, read resolved), a <link>'s reflected attributes
// (rel, as, media, crossOrigin), link.sheet and <style>.sheet, and the
// plug-in placeholders' attributes (<embed> src, <object> data, both width and
// height). All live on the one element interface and read as undefined on
// other elements.
//
// A sheet is a plain CSSStyleSheet-shaped object {href, ownerNode, type,
// title, disabled, cssRules, rules} over the kept text; its rules
// (dom_css_rules.h) are {type, cssText, parentStyleSheet}. The same object
// comes back until the text changes (per world: it is kept on the
// element's wrapper). Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_RESOURCE_ELEMENTS_H_
#define ENGINE_CONTENT_RENDERER_DOM_RESOURCE_ELEMENTS_H_

#include "v8.h"

namespace engine {

class DomElement;

void AddResourceElementMembers(v8::Isolate* isolate,
                               v8::Local<v8::FunctionTemplate> element);

// The sheet of a <link> (null until its sheet loaded) or of a <style> (null
// while it is out of the document); undefined for other elements.
// `wrapper` is the element's wrapper in the current context.
v8::Local<v8::Value> StyleSheetOf(v8::Isolate* isolate,
                                  DomElement* element,
                                  v8::Local<v8::Object> wrapper);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_RESOURCE_ELEMENTS_H_

// Window members made on first read. A page reaches few of the window's
// interfaces, so their objects (constructor, prototype and every method) are
// built in a context only when script first reads the name: the global
// template holds a lazy data property (v8::Template::SetLazyDataProperty)
// that V8 turns into a plain data property on that first read. To a page it
// is an ordinary data property: set, delete, `in`, Object.keys and property
// descriptors behave as for any other.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_LAZY_GLOBALS_H_
#define ENGINE_CONTENT_RENDERER_DOM_LAZY_GLOBALS_H_

#include "v8.h"

namespace engine {

// Puts `name` on `global` as a data property whose value, the function of
// `interface_template` in the context of the global, is made on first read;
// the prototypes on its chain then get null fields (they have a wrapper's
// fields but wrap nothing). The template itself is made by the caller, once
// per isolate. Without the isolate's binding data the function is put on
// the global as it is.
void SetLazyGlobalInterface(v8::Isolate* isolate,
                            v8::Local<v8::ObjectTemplate> global,
                            const char* name,
                            v8::Local<v8::FunctionTemplate> interface_template,
                            v8::PropertyAttribute attributes = v8::None);

// Nulls the fields of `constructor`'s prototype and of the prototypes it
// inherits from.
void ClearPrototypeChainFields(v8::Local<v8::Context> context,
                               v8::Local<v8::Function> constructor);

// The context whose global `info` reads a lazy member of: the one the
// member's value belongs to, whichever context's script reads it.
v8::Local<v8::Context> LazyGlobalContext(
    const v8::PropertyCallbackInfo<v8::Value>& info);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_LAZY_GLOBALS_H_

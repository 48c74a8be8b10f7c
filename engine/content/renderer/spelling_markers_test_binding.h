// A test-only look at spell checking's results: testSpellingMarkers(element)
// on a page's global gives the misspelling markers that hold for the
// element's current text, as [start, length] pairs in UTF-16 code units
// (EditableTextChecker::MarkersOf); an empty array for an element without
// any, a TypeError for anything but an element.
//
// Installed only by test controls. Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_SPELLING_MARKERS_TEST_BINDING_H_
#define ENGINE_CONTENT_RENDERER_SPELLING_MARKERS_TEST_BINDING_H_

#include "v8.h"

namespace engine {

void InstallSpellingMarkersTestBinding(v8::Local<v8::Context> context);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_SPELLING_MARKERS_TEST_BINDING_H_

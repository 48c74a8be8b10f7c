// A test-only look at a text field's suggestion state: testAutofillField(
// element) on a page's global gives {suggestedValue, autofillState} of a
// text field (the preview it shows while the user chooses a suggestion, and
// its AutofillState as a number: 0 not filled, 1 previewed, 2 filled from a
// suggestion); null for another element, a TypeError for anything but an
// element. Pages cannot read a preview any other way.
//
// Installed only by test controls. Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_AUTOFILL_FIELD_TEST_BINDING_H_
#define ENGINE_CONTENT_RENDERER_AUTOFILL_FIELD_TEST_BINDING_H_

#include "v8.h"

namespace engine {

void InstallAutofillFieldTestBinding(v8::Local<v8::Context> context);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_AUTOFILL_FIELD_TEST_BINDING_H_

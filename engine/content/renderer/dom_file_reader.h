// FileReader for page contexts: readAsText(blob, encoding),
// readAsArrayBuffer, readAsDataURL, readAsBinaryString and abort, with
// readyState, result, error, the read's events (loadstart, progress, load,
// error, abort, loadend) and their on... handlers.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_FILE_READER_H_
#define ENGINE_CONTENT_RENDERER_DOM_FILE_READER_H_

#include "v8.h"

namespace engine {

// Puts FileReader on a window's global template (made on first read).
void AddFileReaderMembers(v8::Isolate* isolate,
                          v8::Local<v8::ObjectTemplate> global);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_FILE_READER_H_

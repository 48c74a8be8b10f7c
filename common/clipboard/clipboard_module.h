// The clipboard module: script reads and writes the process's clipboard
// (text, HTML, RTF, bookmarks, images and named formats) in either buffer.
#ifndef COMMON_CLIPBOARD_CLIPBOARD_MODULE_H_
#define COMMON_CLIPBOARD_CLIPBOARD_MODULE_H_

#include <string>

#include "engine/base/callback.h"
#include "engine/image/engine_image.h"
#include "engine/os/clipboard.h"
#include "v8.h"

namespace vornelle {

inline constexpr char kClipboardModuleName[] = "vornelle_clipboard";

// Sets the module's twenty functions on |exports| (docs/api/clipboard.md).
// Every function works on the calling thread and returns once its one read
// or write batch is done; only readImage runs the thread's tasks meanwhile.
void ClipboardModuleInitialize(v8::Local<v8::Object> exports,
                               v8::Local<v8::Value> module,
                               v8::Local<v8::Context> context,
                               void* priv);

// The part of the markup the clipboard marks as the copied fragment. Offsets
// beyond the markup are clamped to its length; an end before the start gives
// the rest of the markup from the start.
std::u16string HtmlFragmentOf(const engine::ClipboardHtml& html);

// Hands |issue| a completion and runs the calling thread's tasks until the
// completion has run or has been destroyed unrun; the image is the decoded
// PNG, empty when nothing decodes, when the completion was dropped, or when
// the thread has no task runner to wait on (|issue| is then not called).
engine::EngineImage ReadImageWaiting(
    engine::OnceCallback<void(engine::Clipboard::ImageCallback)> issue);

}  // namespace vornelle

#endif  // COMMON_CLIPBOARD_CLIPBOARD_MODULE_H_

// The system clipboard as the engine sees it: per buffer (the copy-paste
// buffer and the selection buffer), the formats it holds with their bytes.
// Headless: what is written stays here, where tests and the runtime read it;
// exchange with the desktop's clipboard comes with the desktop services.
#ifndef ENGINE_OS_CLIPBOARD_H_
#define ENGINE_OS_CLIPBOARD_H_

#include <map>
#include <string>
#include <vector>

namespace engine {

enum class ClipboardBuffer {
  kCopyPaste,
  kSelection,  // what is selected, pasted with the middle button
};

// One per thread that uses it, made on first use and kept until
// DestroyForCurrentThread(). Used on its own thread only.
class Clipboard {
 public:
  // Format names of what the runtime writes.
  static constexpr char kPlainTextFormat[] = "text/plain";
  static constexpr char kHtmlFormat[] = "text/html";

  static Clipboard* GetForCurrentThread();
  static void DestroyForCurrentThread();

  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;
  ~Clipboard();

  // Puts `data` under `format`, keeping the buffer's other formats (one
  // writer's several forms of the same content).
  void Write(ClipboardBuffer buffer, std::string format, std::string data);
  // Empties the buffer.
  void Clear(ClipboardBuffer buffer);
  // The formats the buffer holds, sorted; empty for an empty buffer.
  std::vector<std::string> ReadAvailableTypes(ClipboardBuffer buffer) const;
  // The bytes under `format`; false when the buffer has no such format.
  bool Read(ClipboardBuffer buffer,
            const std::string& format,
            std::string* data) const;

 private:
  Clipboard();

  std::map<std::string, std::string> copy_paste_;
  std::map<std::string, std::string> selection_;

  std::map<std::string, std::string>& BufferFor(ClipboardBuffer buffer);
  const std::map<std::string, std::string>& BufferFor(
      ClipboardBuffer buffer) const;
};

}  // namespace engine

#endif  // ENGINE_OS_CLIPBOARD_H_

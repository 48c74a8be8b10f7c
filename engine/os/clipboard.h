// The system clipboard as the engine sees it: per buffer (the copy-paste
// buffer and the selection buffer), the formats it holds with their bytes,
// written in batches and read format by format. Headless: what is written
// stays in this process (the main process's copy is the one pages reach
// through their clipboard host), where tests and the runtime read it;
// exchange with the desktop's clipboard comes with the desktop services.
#ifndef ENGINE_OS_CLIPBOARD_H_
#define ENGINE_OS_CLIPBOARD_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/callback.h"

namespace engine {

enum class ClipboardBuffer {
  kCopyPaste = 0,
  kSelection = 1,  // what is selected, pasted with the middle button
  kMaxValue = kSelection,
};

// The name of one clipboard format. The standard ones are MIME types; custom
// ones are names an application chose, which must be ASCII (the desktop's
// clipboard registers format names as ASCII atoms).
class ClipboardFormat {
 public:
  // A custom format; std::nullopt for an empty name or one with a byte outside
  // printable ASCII: such a format is never available and never registered.
  static std::optional<ClipboardFormat> Custom(std::string name);
  static ClipboardFormat PlainText();      // UTF-8 text
  static ClipboardFormat PlainText8Bit();  // Latin-1 text
  static ClipboardFormat Html();
  static ClipboardFormat Rtf();
  static ClipboardFormat Png();
  static ClipboardFormat UriList();

  const std::string& name() const { return name_; }

  friend bool operator==(const ClipboardFormat&,
                         const ClipboardFormat&) = default;

 private:
  explicit ClipboardFormat(std::string name) : name_(std::move(name)) {}

  std::string name_;
};

// HTML as a clipboard holds it: the markup, the URL of the document it came
// from and the fragment that was copied, as offsets in UTF-16 code units into
// the markup. Offsets that come from another program may lie outside the
// markup or be reversed; readers clamp them.
struct ClipboardHtml {
  std::u16string markup;
  std::string source_url;
  uint32_t fragment_start = 0;
  uint32_t fragment_end = 0;
};

struct ClipboardBookmark {
  std::u16string title;
  std::string url;
};

// The process's clipboard: made on first use and never destroyed (the
// system's clipboard is one per desktop session by nature). Thread-safe:
// every member may be called on any thread; image reads answer on the
// calling thread's task runner.
class Clipboard {
 public:
  // Format names of what the runtime writes.
  static constexpr char kPlainTextFormat[] = "text/plain";
  static constexpr char kPlainText8BitFormat[] = "STRING";
  static constexpr char kHtmlFormat[] = "text/html";
  static constexpr char kRtfFormat[] = "text/rtf";
  static constexpr char kPngFormat[] = "image/png";
  static constexpr char kUriListFormat[] = "text/uri-list";
  // Where the data of page-defined ("web") custom formats goes: one platform
  // format per web format, numbered in order of first use.
  static constexpr char kWebCustomFormatPrefix[] = "application/x-web-custom-";
  static constexpr int kMaxWebCustomFormats = 100;

  using ImageCallback = OnceCallback<void(std::vector<uint8_t> png)>;

  static Clipboard* Get();

  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;

  // Empties the buffer.
  void Clear(ClipboardBuffer buffer);

  // The formats the buffer holds, sorted; empty for an empty buffer.
  std::vector<std::string> ReadAvailableTypes(ClipboardBuffer buffer) const;
  bool IsFormatAvailable(const ClipboardFormat& format,
                         ClipboardBuffer buffer) const;
  // The bytes under `format`; false when the buffer has no such format.
  bool Read(ClipboardBuffer buffer,
            const std::string& format,
            std::string* data) const;

  // Each read gives the empty value when the buffer lacks the format.
  std::u16string ReadText(ClipboardBuffer buffer) const;
  std::string ReadText8Bit(ClipboardBuffer buffer) const;
  ClipboardHtml ReadHtml(ClipboardBuffer buffer) const;
  std::string ReadRtf(ClipboardBuffer buffer) const;
  // The copy-paste buffer's bookmark.
  ClipboardBookmark ReadBookmark() const;
  // The copy-paste buffer's bytes of `format`.
  std::string ReadData(const ClipboardFormat& format) const;
  // Web custom format name -> the platform format holding its data, for what
  // the copy-paste buffer holds now.
  std::map<std::string, std::string> ReadWebCustomFormatMap() const;
  // Answers later, on the calling thread's task runner, with the buffer's PNG
  // bytes (empty without an image). Without a task runner on the calling
  // thread, or when that runner no longer runs tasks, `callback` is destroyed
  // unrun.
  void ReadImage(ClipboardBuffer buffer, ImageCallback callback) const;

  // Empties both buffers and their custom formats; for tests.
  void ResetForTesting();

 private:
  friend class ClipboardWriter;

  struct BufferContents {
    BufferContents();
    BufferContents(BufferContents&&) noexcept;
    BufferContents& operator=(BufferContents&&) noexcept;
    ~BufferContents();

    std::map<std::string, std::string> formats;
    // Kept apart from the bytes: the HTML's source URL and fragment, and the
    // bookmark's title.
    std::string html_source_url;
    uint32_t html_fragment_start = 0;
    uint32_t html_fragment_end = 0;
    std::u16string bookmark_title;
    std::map<std::string, std::string> web_custom_formats;
  };

  Clipboard();
  ~Clipboard();

  // Replaces the buffer's contents (one writer's several forms of the same
  // content arrive together).
  void Commit(ClipboardBuffer buffer, BufferContents contents);

  mutable std::mutex lock_;
  BufferContents copy_paste_;  // Guarded by lock_.
  BufferContents selection_;   // Guarded by lock_.

  BufferContents& BufferFor(ClipboardBuffer buffer);
  const BufferContents& BufferFor(ClipboardBuffer buffer) const;
};

// A write batch: formats added one after another replace the buffer's
// contents together when the batch is destroyed (also when nothing was
// added: the buffer is then emptied). One thread.
class ClipboardWriter {
 public:
  explicit ClipboardWriter(ClipboardBuffer buffer);
  ClipboardWriter(const ClipboardWriter&) = delete;
  ClipboardWriter& operator=(const ClipboardWriter&) = delete;
  ~ClipboardWriter();

  void WriteText(const std::u16string& text);
  // The whole markup is the fragment.
  void WriteHtml(const std::u16string& markup, const std::string& source_url);
  // HTML as another program offers it: the offsets are kept as given.
  void WriteHtmlWithFragment(const ClipboardHtml& html);
  void WriteRtf(const std::string& rtf);
  void WriteBookmark(const std::u16string& title, const std::string& url);
  // PNG bytes of the image; an empty vector adds nothing.
  void WritePng(std::vector<uint8_t> png);
  // Bytes under a custom format; false, and nothing added, for a name
  // ClipboardFormat::Custom refuses.
  bool WriteData(const std::string& format_name, std::string data);
  // Bytes of a web custom format (a page's own type name, any text): stored
  // under the next free platform format. False when the batch has used all
  // kMaxWebCustomFormats.
  bool WriteWebCustomData(const std::string& web_name, std::string data);

 private:
  const ClipboardBuffer buffer_;
  Clipboard::BufferContents contents_;
};

}  // namespace engine

#endif  // ENGINE_OS_CLIPBOARD_H_

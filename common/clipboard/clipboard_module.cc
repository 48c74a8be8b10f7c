// The clipboard module's functions: buffer selection, reads and write
// batches over engine::Clipboard.
#include "common/clipboard/clipboard_module.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/api/app_lifecycle_hooks.h"
#include "common/api/module_function.h"
#include "common/api/path_value.h"
#include "common/native_image/image_converter.h"
#include "common/node_buffer_span.h"
#include "common/process_kind.h"
#include "common/script_arguments.h"
#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/string_util.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/image/png_codec.h"
#include "node_buffer.h"

namespace vornelle {

namespace {

using engine::Clipboard;
using engine::ClipboardBuffer;
using engine::ClipboardFormat;
using engine::ClipboardWriter;

// Compared with case, so "Selection" means the copy-paste buffer.
constexpr char kSelectionBufferName[] = "selection";
constexpr char kImageBeforeReadyError[] =
    "The clipboard's image cannot be read before the application is ready";
constexpr char kNotABufferError[] =
    "The argument at index 1 must be a Buffer or a typed array";

// Keys of write()'s data object and of readBookmark()'s result.
constexpr char kTextKey[] = "text";
// In write()'s data this holds the bookmark's title; its URL is taken from the text entry.
constexpr char kBookmarkKey[] = "bookmark";
constexpr char kRtfKey[] = "rtf";
constexpr char kHtmlKey[] = "html";
constexpr char kImageKey[] = "image";
constexpr char kTitleKey[] = "title";
constexpr char kUrlKey[] = "url";

// The optional buffer name after the arguments already read: "selection"
// (exactly) selects the selection buffer; another string the copy-paste
// buffer; a value that is not a string is left unread.
ClipboardBuffer GetClipboardBuffer(ScriptArguments* arguments) {
  // Peeking consumes nothing, so a value of another type stays the next argument. The functions
  // below must call this after their own parameters have been read, since it looks only at the
  // next position.
  if (arguments->next() >= arguments->Length() ||
      !arguments->PeekNext()->IsString()) {
    return ClipboardBuffer::kCopyPaste;
  }
  std::string name;
  arguments->GetNext(&name);
  return name == kSelectionBufferName ? ClipboardBuffer::kSelection
                                      : ClipboardBuffer::kCopyPaste;
}

// The bytes of a named format: the copy-paste buffer's own format of that
// name, else the platform format a web custom format of that name is kept
// under. An ASCII-less name is never available.
std::string ReadFormatData(const std::string& name) {
  // Tries the name as given first and the web custom format map second. When neither has it,
  // `format` still holds what Custom(name) gave and is read anyway; the plain empty string is
  // returned only when there is no format at all.
  Clipboard* clipboard = Clipboard::Get();
  std::optional<ClipboardFormat> format = ClipboardFormat::Custom(name);
  if (format &&
      clipboard->IsFormatAvailable(*format, ClipboardBuffer::kCopyPaste)) {
    return clipboard->ReadData(*format);
  }
  std::map<std::string, std::string> map = clipboard->ReadWebCustomFormatMap();
  auto it = map.find(name);
  if (it != map.end())
    format = ClipboardFormat::Custom(it->second);
  return format ? clipboard->ReadData(*format) : std::string();
}

v8::Local<v8::Value> MakeNodeBuffer(v8::Isolate* isolate,
                                    const std::string& bytes) {
  // Copies the bytes, so the caller may pass a temporary string.
  v8::Local<v8::Object> buffer;
  if (!node::Buffer::Copy(isolate, bytes.data(), bytes.size()).ToLocal(&buffer))
    return v8::Undefined(isolate);  // Node's exception is pending.
  return buffer;
}

std::vector<std::u16string> AvailableFormats(ScriptArguments* arguments) {
  std::vector<std::string> types =
      Clipboard::Get()->ReadAvailableTypes(GetClipboardBuffer(arguments));
  std::vector<std::u16string> names;
  for (const std::string& type : types)
    names.push_back(engine::UTF8ToUTF16(type));
  return names;
}

bool HasFormat(const std::string& name, ScriptArguments* arguments) {
  ClipboardBuffer buffer = GetClipboardBuffer(arguments);
  // Asks only for the format registered under this very name; the web custom format map that
  // ReadFormatData() falls back on is not searched.
  std::optional<ClipboardFormat> format = ClipboardFormat::Custom(name);
  return format && Clipboard::Get()->IsFormatAvailable(*format, buffer);
}

std::string ReadFormat(const std::string& name) {
  return ReadFormatData(name);
}

v8::Local<v8::Value> ReadBuffer(const std::string& name,
                                ScriptArguments* arguments) {
  return MakeNodeBuffer(arguments->isolate(), ReadFormatData(name));
}

std::u16string ReadText(ScriptArguments* arguments) {
  ClipboardBuffer buffer = GetClipboardBuffer(arguments);
  Clipboard* clipboard = Clipboard::Get();
  // Text in the wide format wins; the 8-bit form is read only when that is absent, and with
  // neither the result is an empty string.
  if (clipboard->IsFormatAvailable(ClipboardFormat::PlainText(), buffer))
    return clipboard->ReadText(buffer);
  if (clipboard->IsFormatAvailable(ClipboardFormat::PlainText8Bit(), buffer)) {
    // Latin-1: each byte is one code unit.
    std::string text = clipboard->ReadText8Bit(buffer);
    std::u16string widened;
    for (char c : text)
      widened.push_back(static_cast<unsigned char>(c));
    return widened;
  }
  return std::u16string();
}

std::string ReadRtf(ScriptArguments* arguments) {
  return Clipboard::Get()->ReadRtf(GetClipboardBuffer(arguments));
}

std::u16string ReadHtml(ScriptArguments* arguments) {
  // The clipboard may hold more markup than was copied, so only the part between the fragment
  // offsets is returned.
  return HtmlFragmentOf(
      Clipboard::Get()->ReadHtml(GetClipboardBuffer(arguments)));
}

v8::Local<v8::Value> ReadBookmark(ScriptArguments* arguments) {
  engine::ClipboardBookmark bookmark = Clipboard::Get()->ReadBookmark();
  auto result = engine::BindingDictionary::CreateEmpty(arguments->isolate());
  result.Set(kTitleKey, bookmark.title);
  result.Set(kUrlKey, bookmark.url);
  return result.GetHandle();
}

v8::Local<v8::Value> ReadImage(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  // The readiness check applies to the main process only; other processes go straight to the read.
  if (IsBrowserProcess() && !GetAppLifecycleHooks().IsReady()) {
    arguments->ThrowErrorWithMessage(kImageBeforeReadyError);
    return v8::Undefined(isolate);
  }
  ClipboardBuffer buffer = GetClipboardBuffer(arguments);
  // Turns the callback-style read into a direct result: ReadImageWaiting() supplies the callback
  // and runs a loop until it is done with. Tasks can run on this thread in the meantime, so state
  // may have changed when this returns.
  engine::EngineImage image = ReadImageWaiting(engine::BindOnce(
      [](ClipboardBuffer buffer, Clipboard::ImageCallback callback) {
        Clipboard::Get()->ReadImage(buffer, std::move(callback));
      },
      buffer));
  v8::Local<v8::Value> result;
  if (!ImageToScriptValue(isolate, image).ToLocal(&result))
    return v8::Undefined(isolate);
  return result;
}

std::u16string ReadFindText() {
  return std::u16string();
}

void Clear(ScriptArguments* arguments) {
  Clipboard::Get()->Clear(GetClipboardBuffer(arguments));
}

void WriteText(const std::u16string& text, ScriptArguments* arguments) {
  // The writer is a temporary that ends with the statement, which makes this call a batch of its
  // own. The other single-format writers do the same.
  ClipboardWriter(GetClipboardBuffer(arguments)).WriteText(text);
}

void WriteRtf(const std::string& rtf, ScriptArguments* arguments) {
  ClipboardWriter(GetClipboardBuffer(arguments)).WriteRtf(rtf);
}

void WriteHtml(const std::u16string& markup, ScriptArguments* arguments) {
  ClipboardWriter(GetClipboardBuffer(arguments)).WriteHtml(markup, "");
}

void WriteBookmark(const std::u16string& title,
                   const std::string& url,
                   ScriptArguments* arguments) {
  ClipboardWriter(GetClipboardBuffer(arguments)).WriteBookmark(title, url);
}

// The PNG of an image's single-bitmap form; empty for an empty image.
std::vector<uint8_t> PngOf(const engine::EngineImage& image) {
  engine::Bitmap bitmap = image.AsBitmap();
  if (bitmap.IsNull())
    return {};
  // A bitmap that cannot be encoded gives an empty vector too, so callers cannot tell it from an
  // empty image.
  return engine::PngCodec::Encode(bitmap).value_or(std::vector<uint8_t>());
}

void Write(v8::Local<v8::Object> data, ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  engine::BindingDictionary dictionary(isolate, data);
  // One writer gathers all the entries, so they go to the clipboard as a single batch rather than
  // replacing one another.
  ClipboardWriter writer(GetClipboardBuffer(arguments));
  std::u16string text;
  if (dictionary.Get(kTextKey, &text)) {
    writer.WriteText(text);
    std::u16string title;
    // A bookmark needs the text entry: {text: u, bookmark: t} writes u as plain text and also a
    // bookmark titled t with the URL u. Without text the bookmark key is not looked at.
    if (dictionary.Get(kBookmarkKey, &title))
      writer.WriteBookmark(title, engine::UTF16ToUTF8(text));
  }
  std::u16string rtf;
  // Read as UTF-16 like the other strings, then converted because WriteRtf() takes a byte string.
  if (dictionary.Get(kRtfKey, &rtf))
    writer.WriteRtf(engine::UTF16ToUTF8(rtf));
  std::u16string html;
  if (dictionary.Get(kHtmlKey, &html))
    writer.WriteHtml(html, "");
  v8::Local<v8::Value> image_value;
  engine::EngineImage image;
  // A value that does not convert to an image is left out and the other entries are still written,
  // whereas WriteImage() throws a TypeError for it.
  if (dictionary.Get(kImageKey, &image_value) &&
      ScriptValueToImage(isolate, image_value, &image)) {
    writer.WritePng(PngOf(image));
  }
}

void WriteImage(v8::Local<v8::Value> value, ScriptArguments* arguments) {
  engine::EngineImage image;
  // Converted before a writer exists, so a bad argument starts no batch and leaves the clipboard
  // as it was.
  if (!ScriptValueToImage(arguments->isolate(), value, &image)) {
    arguments->ThrowTypeErrorWithMessage(
        "The argument at index 0 must be a NativeImage or the path of an "
        "image file");
    return;
  }
  ClipboardWriter(GetClipboardBuffer(arguments)).WritePng(PngOf(image));
}

void WriteBuffer(const std::string& name,
                 v8::Local<v8::Value> data,
                 ScriptArguments* arguments) {
  // Must come before the cast below, which does not convert anything. Any view passes: a Buffer, a
  // typed array or a DataView.
  if (!data->IsArrayBufferView()) {
    arguments->ThrowTypeErrorWithMessage(kNotABufferError);
    return;
  }
  // The span only points at the view's memory; the string built from it below gives the writer its
  // own copy.
  std::span<const uint8_t> bytes =
      ArrayBufferViewToSpan(data.As<v8::ArrayBufferView>());
  ClipboardWriter writer(GetClipboardBuffer(arguments));
  // A name the clipboard cannot register is dropped with its bytes; the
  // batch still commits, as every write does.
  writer.WriteData(name, std::string(bytes.begin(), bytes.end()));
}

void WriteFindText(const std::u16string& text) {}

// The paths as the desktop's file managers copy files: a URI list of file
// URLs on the copy-paste buffer.
void WriteFilePaths(v8::Local<v8::Array> paths, ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::string uri_list;
  // The whole list is built before the writer is made, so one bad element returns early with
  // nothing written, even when earlier paths were fine.
  for (uint32_t i = 0; i < paths->Length(); ++i) {
    v8::Local<v8::Value> element;
    engine::NativePath path;
    if (!paths->Get(context, i).ToLocal(&element) ||
        !ScriptValueToNativePath(isolate, element, &path)) {
      // Reading an element can run script that throws; the TypeError is raised only when no
      // exception has been thrown yet, so that it does not replace the first one.
      if (!arguments->has_thrown()) {
        arguments->ThrowTypeErrorWithMessage(
            "The argument at index 0 must be an array of path strings");
      }
      return;
    }
    // Skipped, since it would otherwise leave an entry with a scheme and no path. An array of only
    // empty paths still writes an empty list.
    if (path.empty())
      continue;
    uri_list += "file://";
    // Unsigned, because the shift below must give an index from 0 to 15; a negative char would
    // index before the table.
    for (unsigned char c : path.value()) {
      // The slash is among the characters kept, so the path's separators survive.
      if (engine::IsAsciiAlphaNumeric(c) || std::strchr("/-._~", c)) {
        uri_list.push_back(static_cast<char>(c));
      } else {
        static constexpr char kHex[] = "0123456789ABCDEF";
        // High half first: a space, 0x20, gives "%20". A character of several bytes is escaped
        // byte by byte, so 0xC3 0xA9 gives "%C3%A9".
        uri_list += {'%', kHex[c >> 4], kHex[c & 15]};
      }
    }
    // The URI list format ends each line with CR LF, the last one included.
    uri_list += "\r\n";
  }
  ClipboardWriter writer(ClipboardBuffer::kCopyPaste);
  writer.WriteData(Clipboard::kUriListFormat, uri_list);
}

}  // namespace

// Cuts the fragment out of the markup by its offsets. With 10 code units, start 3 and end 7, count
// is 4 and units 3 to 6 are returned.
std::u16string HtmlFragmentOf(const engine::ClipboardHtml& html) {
  const size_t length = html.markup.size();
  // A start past the end is pulled back to the length and gives an empty string; substr() would
  // throw on it.
  const size_t start = std::min<size_t>(html.fragment_start, length);
  // Unsigned: an end before the start wraps round to "the rest".
  const uint32_t count = html.fragment_end - html.fragment_start;
  // The smaller of the two also absorbs the wrapped count: with length 10, start 7 and end 3 the
  // count is 4294967292, and the 3 remaining units are returned.
  return html.markup.substr(start, std::min<size_t>(length - start, count));
}

// Runs `issue` with a callback that stores the decoded image, then waits in a run loop. The loop
// is ended by the destruction of the callback's bound state, not by the callback's body.
engine::EngineImage ReadImageWaiting(
    engine::OnceCallback<void(Clipboard::ImageCallback)> issue) {
  // Without a task runner on this thread there is no loop to wait in, so the image is empty and
  // `issue` is never run.
  if (!engine::SingleThreadTaskRunner::HasCurrentDefault())
    return engine::EngineImage();
  // Quits the loop when the completion goes, whether it ran or not.
  class QuitOnDestruction {
   public:
    explicit QuitOnDestruction(engine::RepeatingClosure quit)
        : quit_(std::move(quit)) {}
    QuitOnDestruction(QuitOnDestruction&& other) noexcept
        : quit_(std::move(other.quit_)) {
      // The guard is moved into the bound callback. An emptied source must not quit the loop, or
      // the wait would end before the image arrived.
      other.quit_.Reset();
    }
    // Runs when the callback is destroyed, so a clipboard that drops it without calling it cannot
    // leave the loop waiting forever.
    ~QuitOnDestruction() {
      if (quit_)
        quit_.Run();
    }

   private:
    engine::RepeatingClosure quit_;
  };
  // The callback holds a raw pointer to this local. That works because the loop is quit only as
  // the callback's bound state goes, after its last possible write.
  std::optional<engine::EngineImage> image;
  engine::RunLoop run_loop;
  std::move(issue).Run(engine::BindOnce(
      [](std::optional<engine::EngineImage>* image, const QuitOnDestruction&,
         std::vector<uint8_t> png) {
        // Data that does not decode is stored as an empty image.
        std::optional<engine::Bitmap> bitmap = engine::PngCodec::Decode(png);
        *image = bitmap ? engine::EngineImage::FromBitmap(std::move(*bitmap))
                        : engine::EngineImage();
      },
      &image, QuitOnDestruction(run_loop.QuitClosure())));
  run_loop.Run();
  // Still unset when the callback was dropped without being run; the caller then gets an empty
  // image as well.
  return image.value_or(engine::EngineImage());
}

void ClipboardModuleInitialize(v8::Local<v8::Object> exports,
                               v8::Local<v8::Value> module,
                               v8::Local<v8::Context> context,
                               void* priv) {
  // Releases the handles made while the exports are filled in.
  v8::HandleScope scope(context->GetIsolate());
  // clang-format off
  SetModuleFunction(context, exports, "availableFormats", &AvailableFormats);
  SetModuleFunction(context, exports, "has", &HasFormat);
  // Shares ReadFormatData() with readBuffer: this one returns the bytes as a string, the other as
  // a Node Buffer. Neither reads a buffer name.
  SetModuleFunction(context, exports, "read", &ReadFormat);
  SetModuleFunction(context, exports, "write", &Write);
  SetModuleFunction(context, exports, "readText", &ReadText);
  SetModuleFunction(context, exports, "writeText", &WriteText);
  SetModuleFunction(context, exports, "readRtf", &ReadRtf);
  SetModuleFunction(context, exports, "writeRtf", &WriteRtf);
  SetModuleFunction(context, exports, "readHtml", &ReadHtml);
  SetModuleFunction(context, exports, "writeHtml", &WriteHtml);
  SetModuleFunction(context, exports, "readBookmark", &ReadBookmark);
  SetModuleFunction(context, exports, "writeBookmark", &WriteBookmark);
  SetModuleFunction(context, exports, "readImage", &ReadImage);
  SetModuleFunction(context, exports, "writeImage", &WriteImage);
  SetModuleFunction(context, exports, "readFindText", &ReadFindText);
  SetModuleFunction(context, exports, "writeFindText", &WriteFindText);
  SetModuleFunction(context, exports, "readBuffer", &ReadBuffer);
  SetModuleFunction(context, exports, "writeBuffer", &WriteBuffer);
  // Takes no buffer name, unlike the other write functions that set a format: the list always goes
  // to the copy-paste buffer.
  SetModuleFunction(context, exports, "writeFilePaths", &WriteFilePaths);
  SetModuleFunction(context, exports, "clear", &Clear);
  // clang-format on
}

}  // namespace vornelle

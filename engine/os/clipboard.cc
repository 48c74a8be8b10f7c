// The headless clipboard of the process and its write batches.
#include "engine/os/clipboard.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/utf_string_conversions.h"

namespace engine {

namespace {

// Holds clipboard contents in process memory, as format names mapped to byte strings plus a few
// side fields, with one set for copy and paste and one for the selection. A ClipboardWriter
// gathers formats privately, and its destructor commits them as one batch that replaces the
// buffer. Reads lock separately, so two reads in a row may see different batches. BufferFor takes
// no lock itself: its callers must hold lock_. Text and markup are stored as UTF-8 and converted
// on the way in and out.
bool IsPrintableAscii(const std::string& name) {
  for (char c : name) {
    // Rejects bytes from 0x80 up whether char is signed or not: they are either negative and below
    // 0x20, or above 0x7E.
    if (c < 0x20 || c > 0x7E)
      return false;
  }
  return true;
}

}  // namespace

// static
std::optional<ClipboardFormat> ClipboardFormat::Custom(std::string name) {
  if (name.empty() || !IsPrintableAscii(name))
    return std::nullopt;
  return ClipboardFormat(std::move(name));
}

// static
ClipboardFormat ClipboardFormat::PlainText() {
  return ClipboardFormat(Clipboard::kPlainTextFormat);
}
// static
ClipboardFormat ClipboardFormat::PlainText8Bit() {
  return ClipboardFormat(Clipboard::kPlainText8BitFormat);
}
// static
ClipboardFormat ClipboardFormat::Html() {
  return ClipboardFormat(Clipboard::kHtmlFormat);
}
// static
ClipboardFormat ClipboardFormat::Rtf() {
  return ClipboardFormat(Clipboard::kRtfFormat);
}
// static
ClipboardFormat ClipboardFormat::Png() {
  return ClipboardFormat(Clipboard::kPngFormat);
}
// static
ClipboardFormat ClipboardFormat::UriList() {
  return ClipboardFormat(Clipboard::kUriListFormat);
}

Clipboard::BufferContents::BufferContents() = default;
Clipboard::BufferContents::BufferContents(BufferContents&&) noexcept = default;
Clipboard::BufferContents& Clipboard::BufferContents::operator=(
    BufferContents&&) noexcept = default;
Clipboard::BufferContents::~BufferContents() = default;

// static
Clipboard* Clipboard::Get() {
  // Never destroyed: readers may run at exit.
  static Clipboard* const clipboard = new Clipboard();
  return clipboard;
}

Clipboard::Clipboard() = default;
Clipboard::~Clipboard() = default;

void Clipboard::Clear(ClipboardBuffer buffer) {
  std::lock_guard<std::mutex> hold(lock_);
  // Assigning fresh contents also resets the side fields, such as the HTML source URL and the
  // bookmark title, which clearing the format map alone would leave behind.
  BufferFor(buffer) = BufferContents();
}

void Clipboard::ResetForTesting() {
  std::lock_guard<std::mutex> hold(lock_);
  copy_paste_ = BufferContents();
  selection_ = BufferContents();
}

void Clipboard::Commit(ClipboardBuffer buffer, BufferContents contents) {
  std::lock_guard<std::mutex> hold(lock_);
  // Replaces and does not merge: formats of the earlier batch that the new one lacks are gone.
  BufferFor(buffer) = std::move(contents);
}

std::vector<std::string> Clipboard::ReadAvailableTypes(
    ClipboardBuffer buffer) const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> types;
  for (const auto& [format, data] : BufferFor(buffer).formats)
    types.push_back(format);
  return types;
}

bool Clipboard::IsFormatAvailable(const ClipboardFormat& format,
                                  ClipboardBuffer buffer) const {
  std::lock_guard<std::mutex> hold(lock_);
  return BufferFor(buffer).formats.contains(format.name());
}

bool Clipboard::Read(ClipboardBuffer buffer,
                     const std::string& format,
                     std::string* data) const {
  std::lock_guard<std::mutex> hold(lock_);
  const auto& formats = BufferFor(buffer).formats;
  auto it = formats.find(format);
  // |data| stays untouched when the format is missing. The readers below rely on this, passing an
  // empty string and ignoring the result, so for them a missing format and an empty one look the
  // same.
  if (it == formats.end())
    return false;
  *data = it->second;
  return true;
}

std::u16string Clipboard::ReadText(ClipboardBuffer buffer) const {
  std::string utf8;
  Read(buffer, kPlainTextFormat, &utf8);
  return UTF8ToUTF16(utf8);
}

std::string Clipboard::ReadText8Bit(ClipboardBuffer buffer) const {
  std::string text;
  Read(buffer, kPlainText8BitFormat, &text);
  return text;
}

ClipboardHtml Clipboard::ReadHtml(ClipboardBuffer buffer) const {
  // Locks here and does not call Read, because the markup and its side fields must come from the
  // same batch. Calling Read with the lock held would lock a std::mutex twice on one thread.
  std::lock_guard<std::mutex> hold(lock_);
  const BufferContents& contents = BufferFor(buffer);
  ClipboardHtml html;
  auto it = contents.formats.find(kHtmlFormat);
  if (it == contents.formats.end())
    return html;
  html.markup = UTF8ToUTF16(it->second);
  html.source_url = contents.html_source_url;
  html.fragment_start = contents.html_fragment_start;
  html.fragment_end = contents.html_fragment_end;
  return html;
}

std::string Clipboard::ReadRtf(ClipboardBuffer buffer) const {
  std::string rtf;
  Read(buffer, kRtfFormat, &rtf);
  return rtf;
}

ClipboardBookmark Clipboard::ReadBookmark() const {
  std::lock_guard<std::mutex> hold(lock_);
  ClipboardBookmark bookmark;
  auto it = copy_paste_.formats.find(kUriListFormat);
  if (it == copy_paste_.formats.end())
    return bookmark;
  bookmark.url = it->second;
  bookmark.title = copy_paste_.bookmark_title;
  return bookmark;
}

std::string Clipboard::ReadData(const ClipboardFormat& format) const {
  std::string data;
  Read(ClipboardBuffer::kCopyPaste, format.name(), &data);
  return data;
}

std::map<std::string, std::string> Clipboard::ReadWebCustomFormatMap() const {
  std::lock_guard<std::mutex> hold(lock_);
  // Returns a copy made under the lock. It maps web names to the generated format names under
  // which the data itself is stored.
  return copy_paste_.web_custom_formats;
}

void Clipboard::ReadImage(ClipboardBuffer buffer,
                          ImageCallback callback) const {
  if (!SingleThreadTaskRunner::HasCurrentDefault())
    return;  // Nobody to answer on: the callback goes unrun.
  std::string png;
  // A missing image still runs the callback, with an empty vector. Read has released the lock by
  // the time the task is posted, and the callback runs later on the calling thread's runner, so it
  // may use the clipboard itself.
  Read(buffer, kPngFormat, &png);
  // If the runner no longer accepts tasks the callback is destroyed with the
  // task.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(
                     [](ImageCallback callback, std::string png) {
                       std::move(callback).Run(
                           std::vector<uint8_t>(png.begin(), png.end()));
                     },
                     std::move(callback), std::move(png)));
}

Clipboard::BufferContents& Clipboard::BufferFor(ClipboardBuffer buffer) {
  return buffer == ClipboardBuffer::kSelection ? selection_ : copy_paste_;
}

const Clipboard::BufferContents& Clipboard::BufferFor(
    ClipboardBuffer buffer) const {
  return buffer == ClipboardBuffer::kSelection ? selection_ : copy_paste_;
}

ClipboardWriter::ClipboardWriter(ClipboardBuffer buffer) : buffer_(buffer) {}

ClipboardWriter::~ClipboardWriter() {
  // Runs even if nothing was written, so a writer that is created and dropped empties its buffer.
  Clipboard::Get()->Commit(buffer_, std::move(contents_));
}

void ClipboardWriter::WriteText(const std::u16string& text) {
  contents_.formats[Clipboard::kPlainTextFormat] = UTF16ToUTF8(text);
}

void ClipboardWriter::WriteHtml(const std::u16string& markup,
                                const std::string& source_url) {
  // The fragment is the whole markup, counted in UTF-16 units and not in the stored UTF-8 bytes:
  // "é" counts as 1 though it is stored as two bytes. The offsets therefore fit the string that
  // ReadHtml returns.
  WriteHtmlWithFragment({.markup = markup,
                         .source_url = source_url,
                         .fragment_start = 0,
                         .fragment_end = static_cast<uint32_t>(markup.size())});
}

void ClipboardWriter::WriteHtmlWithFragment(const ClipboardHtml& html) {
  contents_.formats[Clipboard::kHtmlFormat] = UTF16ToUTF8(html.markup);
  contents_.html_source_url = html.source_url;
  contents_.html_fragment_start = html.fragment_start;
  contents_.html_fragment_end = html.fragment_end;
}

void ClipboardWriter::WriteRtf(const std::string& rtf) {
  contents_.formats[Clipboard::kRtfFormat] = rtf;
}

void ClipboardWriter::WriteBookmark(const std::u16string& title,
                                    const std::string& url) {
  // The title is kept beside the formats, and ReadBookmark returns it only when the URL entry
  // exists, so the two are written together.
  contents_.formats[Clipboard::kUriListFormat] = url;
  contents_.bookmark_title = title;
}

void ClipboardWriter::WritePng(std::vector<uint8_t> png) {
  // Without this an empty image would be stored and reported as an available format.
  if (png.empty())
    return;
  contents_.formats[Clipboard::kPngFormat] =
      std::string(png.begin(), png.end());
}

bool ClipboardWriter::WriteData(const std::string& format_name,
                                std::string data) {
  std::optional<ClipboardFormat> format = ClipboardFormat::Custom(format_name);
  if (!format)
    return false;
  contents_.formats[format->name()] = std::move(data);
  return true;
}

bool ClipboardWriter::WriteWebCustomData(const std::string& web_name,
                                         std::string data) {
  auto& map = contents_.web_custom_formats;
  auto it = map.find(web_name);
  if (it == map.end()) {
    // The limit applies to new names only. A name already in the map keeps its generated format,
    // and its data is replaced even when the map is full.
    if (map.size() >= static_cast<size_t>(Clipboard::kMaxWebCustomFormats))
      return false;
    // The size is read before the insertion, so the first name gets the suffix 0 and the second 1.
    // The suffixes stay distinct because the writer never removes an entry.
    it = map.emplace(web_name, Clipboard::kWebCustomFormatPrefix +
                                   std::to_string(map.size()))
             .first;
  }
  contents_.formats[it->second] = std::move(data);
  return true;
}

}  // namespace engine

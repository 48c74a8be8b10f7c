// The headless clipboard of each thread.
#include "engine/os/clipboard.h"

#include <memory>
#include <utility>

namespace engine {

namespace {
thread_local std::unique_ptr<Clipboard> g_thread_clipboard;
}  // namespace

// static
Clipboard* Clipboard::GetForCurrentThread() {
  if (!g_thread_clipboard)
    g_thread_clipboard.reset(new Clipboard());
  return g_thread_clipboard.get();
}

// static
void Clipboard::DestroyForCurrentThread() {
  g_thread_clipboard.reset();
}

Clipboard::Clipboard() = default;
Clipboard::~Clipboard() = default;

void Clipboard::Write(ClipboardBuffer buffer,
                      std::string format,
                      std::string data) {
  BufferFor(buffer)[std::move(format)] = std::move(data);
}

void Clipboard::Clear(ClipboardBuffer buffer) {
  BufferFor(buffer).clear();
}

std::vector<std::string> Clipboard::ReadAvailableTypes(
    ClipboardBuffer buffer) const {
  std::vector<std::string> types;
  for (const auto& [format, data] : BufferFor(buffer))
    types.push_back(format);
  return types;
}

bool Clipboard::Read(ClipboardBuffer buffer,
                     const std::string& format,
                     std::string* data) const {
  const auto& formats = BufferFor(buffer);
  auto it = formats.find(format);
  if (it == formats.end())
    return false;
  *data = it->second;
  return true;
}

std::map<std::string, std::string>& Clipboard::BufferFor(
    ClipboardBuffer buffer) {
  return buffer == ClipboardBuffer::kSelection ? selection_ : copy_paste_;
}

const std::map<std::string, std::string>& Clipboard::BufferFor(
    ClipboardBuffer buffer) const {
  return buffer == ClipboardBuffer::kSelection ? selection_ : copy_paste_;
}

}  // namespace engine

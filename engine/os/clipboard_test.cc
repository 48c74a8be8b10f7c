// The headless clipboard: buffers apart, formats kept together, one per
// thread.
#include "engine/os/clipboard.h"

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(ClipboardTest, BuffersHoldTheirFormatsApart) {
  Clipboard* clipboard = Clipboard::GetForCurrentThread();
  EXPECT_EQ(clipboard, Clipboard::GetForCurrentThread());
  EXPECT_TRUE(
      clipboard->ReadAvailableTypes(ClipboardBuffer::kCopyPaste).empty());

  clipboard->Write(ClipboardBuffer::kCopyPaste, Clipboard::kPlainTextFormat,
                   "hi");
  clipboard->Write(ClipboardBuffer::kCopyPaste, Clipboard::kHtmlFormat,
                   "<b>hi</b>");
  clipboard->Write(ClipboardBuffer::kCopyPaste, Clipboard::kPlainTextFormat,
                   "hello");
  clipboard->Write(ClipboardBuffer::kSelection, Clipboard::kPlainTextFormat,
                   "sel");
  EXPECT_EQ(clipboard->ReadAvailableTypes(ClipboardBuffer::kCopyPaste),
            (std::vector<std::string>{"text/html", "text/plain"}));
  std::string data;
  EXPECT_TRUE(
      clipboard->Read(ClipboardBuffer::kCopyPaste, "text/plain", &data));
  EXPECT_EQ(data, "hello");
  EXPECT_FALSE(
      clipboard->Read(ClipboardBuffer::kSelection, "text/html", &data));

  clipboard->Clear(ClipboardBuffer::kCopyPaste);
  EXPECT_TRUE(
      clipboard->ReadAvailableTypes(ClipboardBuffer::kCopyPaste).empty());
  EXPECT_EQ(clipboard->ReadAvailableTypes(ClipboardBuffer::kSelection),
            (std::vector<std::string>{"text/plain"}));

  // Another thread has a clipboard of its own.
  bool other_empty = false;
  std::thread([&] {
    other_empty = Clipboard::GetForCurrentThread()
                      ->ReadAvailableTypes(ClipboardBuffer::kSelection)
                      .empty();
    Clipboard::DestroyForCurrentThread();
  }).join();
  EXPECT_TRUE(other_empty);
  Clipboard::DestroyForCurrentThread();
}

}  // namespace
}  // namespace engine

// The headless clipboard: buffers apart, batches committed whole, formats
// read back as written, custom names refused, image reads answered later.
#include "engine/os/clipboard.h"

#include <string>
#include <thread>
#include <vector>

#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Drives the process-wide clipboard through write batches: a ClipboardWriter gathers formats
// inside a scope, its destructor commits them, and the reads that follow check what the buffer
// then holds. The clipboard outlives each test, so the fixture empties it both before and after,
// and no test depends on what another left. Image reads answer through the calling thread's task
// runner, which is why the fixture holds a task environment and those tests run a loop.
class ClipboardTest : public testing::Test {
 protected:
  ClipboardTest() { Clipboard::Get()->ResetForTesting(); }
  ~ClipboardTest() override { Clipboard::Get()->ResetForTesting(); }

  test::TaskEnvironment task_environment_;
};

TEST_F(ClipboardTest, BuffersHoldTheirFormatsApart) {
  Clipboard* clipboard = Clipboard::Get();
  EXPECT_EQ(clipboard, Clipboard::Get());
  EXPECT_TRUE(
      clipboard->ReadAvailableTypes(ClipboardBuffer::kCopyPaste).empty());
  {
    // The scope is the batch: the writer commits when it is destroyed at the closing brace, so the
    // reads further down must stay outside it.
    ClipboardWriter writer(ClipboardBuffer::kCopyPaste);
    writer.WriteText(u"hello");
    writer.WriteHtml(u"<b>hi</b>", "https://example.test/");
  }
  {
    ClipboardWriter writer(ClipboardBuffer::kSelection);
    writer.WriteText(u"sel");
  }
  // The answer is sorted by name, not by order of writing: the text went in first, yet "text/html"
  // comes before "text/plain".
  EXPECT_EQ(clipboard->ReadAvailableTypes(ClipboardBuffer::kCopyPaste),
            (std::vector<std::string>{"text/html", "text/plain"}));
  EXPECT_EQ(clipboard->ReadText(ClipboardBuffer::kCopyPaste), u"hello");
  EXPECT_EQ(clipboard->ReadText(ClipboardBuffer::kSelection), u"sel");
  std::string data;
  // The HTML written to the copy-paste buffer must not show through in the selection buffer.
  EXPECT_FALSE(
      clipboard->Read(ClipboardBuffer::kSelection, "text/html", &data));

  clipboard->Clear(ClipboardBuffer::kCopyPaste);
  EXPECT_TRUE(
      clipboard->ReadAvailableTypes(ClipboardBuffer::kCopyPaste).empty());
  EXPECT_EQ(clipboard->ReadAvailableTypes(ClipboardBuffer::kSelection),
            (std::vector<std::string>{"text/plain"}));

  // The process has one clipboard: another thread sees the same buffers.
  std::u16string seen;
  // The join comes before `seen` is read, so the string is never touched by two threads at once.
  std::thread([&] {
    seen = Clipboard::Get()->ReadText(ClipboardBuffer::kSelection);
  }).join();
  EXPECT_EQ(seen, u"sel");
}

TEST_F(ClipboardTest, ABatchReplacesTheBufferWhole) {
  Clipboard* clipboard = Clipboard::Get();
  {
    ClipboardWriter writer(ClipboardBuffer::kCopyPaste);
    writer.WriteText(u"one");
    writer.WriteRtf("{\\rtf1 one}");
    // Nothing is visible before the batch commits.
    EXPECT_EQ(clipboard->ReadText(ClipboardBuffer::kCopyPaste), u"");
  }
  {
    ClipboardWriter writer(ClipboardBuffer::kCopyPaste);
    // The URL is kept as given, without parsing, so a string that is no URL must read back
    // unchanged.
    writer.WriteBookmark(u"Title", "not a url");
  }
  // The second batch's bookmark alone: the text and RTF went with it.
  EXPECT_EQ(clipboard->ReadText(ClipboardBuffer::kCopyPaste), u"");
  EXPECT_EQ(clipboard->ReadRtf(ClipboardBuffer::kCopyPaste), "");
  ClipboardBookmark bookmark = clipboard->ReadBookmark();
  EXPECT_EQ(bookmark.title, u"Title");
  EXPECT_EQ(bookmark.url, "not a url");

  // An empty batch empties the buffer.
  { ClipboardWriter writer(ClipboardBuffer::kCopyPaste); }
  EXPECT_TRUE(
      clipboard->ReadAvailableTypes(ClipboardBuffer::kCopyPaste).empty());
  // The bookmark's title is kept apart from the format bytes, so an empty format list does not
  // prove that it went too.
  bookmark = clipboard->ReadBookmark();
  EXPECT_EQ(bookmark.title, u"");
  EXPECT_EQ(bookmark.url, "");
}

TEST_F(ClipboardTest, FormatsReadBackAsWritten) {
  Clipboard* clipboard = Clipboard::Get();
  {
    ClipboardWriter writer(ClipboardBuffer::kSelection);
    // The first accented letter exists in Latin-1 but U+2603 does not, so a round trip through an
    // 8-bit text form would lose it.
    writer.WriteText(u"caf\u00e9 \u2603");
    writer.WriteHtml(u"<p>\u2603</p>", "file:///a.html");
    writer.WriteRtf("{\\rtf1}");
    writer.WritePng({0x89, 'P', 'N', 'G'});
    // The explicit length of 3 keeps the embedded NUL; built from the literal alone, the string
    // would end after "a".
    EXPECT_TRUE(writer.WriteData("application/x-app", std::string("a\0b", 3)));
  }
  const ClipboardBuffer buffer = ClipboardBuffer::kSelection;
  EXPECT_EQ(clipboard->ReadText(buffer), u"caf\u00e9 \u2603");
  ClipboardHtml html = clipboard->ReadHtml(buffer);
  EXPECT_EQ(html.markup, u"<p>\u2603</p>");
  EXPECT_EQ(html.source_url, "file:///a.html");
  EXPECT_EQ(html.fragment_start, 0u);
  // Three units for the opening tag, one for U+2603 and four for the closing tag give 8. Counted
  // in UTF-8 bytes the character would take three, and the end would be 10.
  EXPECT_EQ(html.fragment_end, 8u);  // UTF-16 code units
  EXPECT_EQ(clipboard->ReadRtf(buffer), "{\\rtf1}");
  std::string data;
  EXPECT_TRUE(clipboard->Read(buffer, "application/x-app", &data));
  EXPECT_EQ(data, std::string("a\0b", 3));
  // Raw reads by format look at the copy-paste buffer only.
  EXPECT_EQ(clipboard->ReadData(*ClipboardFormat::Custom("application/x-app")),
            "");
  EXPECT_TRUE(clipboard->IsFormatAvailable(ClipboardFormat::Png(), buffer));
  // WriteText fills the plain text format alone; no Latin-1 form is added beside it.
  EXPECT_FALSE(
      clipboard->IsFormatAvailable(ClipboardFormat::PlainText8Bit(), buffer));
}

TEST_F(ClipboardTest, CustomFormatNamesMustBePrintableAscii) {
  struct Case {
    std::string name;
    bool accepted;
  };
  // clang-format off
  const Case cases[] = {
      {"application/x-app", true},
      {"My Format 1", true},
      {"", false},
      {"caf\xc3\xa9", false},       // UTF-8 é
      {"tab\there", false},
      {std::string("nul\0", 4), false},
      {"\x7f", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClipboardFormat::Custom(c.name).has_value(), c.accepted);
    {
      // The batch commits in both cases. After a refused name it is empty and still replaces the
      // buffer, so the count of 0 below also shows that the format of an earlier case is gone: the
      // empty name, for example, follows "My Format 1".
      ClipboardWriter writer(ClipboardBuffer::kCopyPaste);
      EXPECT_EQ(writer.WriteData(c.name, "x"), c.accepted);
    }
    // A refused name is never registered: the buffer holds nothing.
    EXPECT_EQ(Clipboard::Get()
                  ->ReadAvailableTypes(ClipboardBuffer::kCopyPaste)
                  .size(),
              c.accepted ? 1u : 0u);
  }
}

TEST_F(ClipboardTest, WebCustomFormatsGoUnderNumberedPlatformFormats) {
  {
    ClipboardWriter writer(ClipboardBuffer::kCopyPaste);
    EXPECT_TRUE(writer.WriteWebCustomData("web text/x-one", "1"));
    EXPECT_TRUE(writer.WriteWebCustomData("web \u00e9", "2"));
    // A name already used in the batch keeps its number and has its data replaced: "3" overwrites
    // "1" under number 0, and number 2 is not taken.
    EXPECT_TRUE(writer.WriteWebCustomData("web text/x-one", "3"));
  }
  std::map<std::string, std::string> map =
      Clipboard::Get()->ReadWebCustomFormatMap();
  // Checked before the lookups, because operator[] on a map adds an entry for a name it does not
  // find.
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map["web text/x-one"], "application/x-web-custom-0");
  EXPECT_EQ(map["web \u00e9"], "application/x-web-custom-1");
  EXPECT_EQ(Clipboard::Get()->ReadData(
                *ClipboardFormat::Custom("application/x-web-custom-0")),
            "3");

  // The limit counts within one batch, so the two names committed above use up none of it. The
  // names "0" to "99" fill the 100 places and the next one is refused.
  ClipboardWriter writer(ClipboardBuffer::kCopyPaste);
  for (int i = 0; i < Clipboard::kMaxWebCustomFormats; ++i)
    ASSERT_TRUE(writer.WriteWebCustomData(std::to_string(i), ""));
  EXPECT_FALSE(writer.WriteWebCustomData("one too many", ""));
}

TEST_F(ClipboardTest, ImageReadsAnswerLaterOnTheCallingThread) {
  {
    ClipboardWriter writer(ClipboardBuffer::kCopyPaste);
    writer.WritePng({1, 2, 3});
  }
  struct Case {
    ClipboardBuffer buffer;
    std::vector<uint8_t> expected;
  };
  // Nothing was written to the selection buffer; its read must still run the callback, with an
  // empty vector.
  const Case cases[] = {
      {ClipboardBuffer::kCopyPaste, {1, 2, 3}},
      {ClipboardBuffer::kSelection, {}},
  };
  for (const Case& c : cases) {
    bool answered = false;
    // Starts with a byte in it, so an empty answer can be told from a callback that never stored
    // anything.
    std::vector<uint8_t> png = {9};
    RunLoop run_loop;
    Clipboard::Get()->ReadImage(
        c.buffer, BindOnce(
                      [](bool* answered, std::vector<uint8_t>* out,
                         RepeatingClosure quit, std::vector<uint8_t> png) {
                        *answered = true;
                        *out = std::move(png);
                        // Ends the Run() below. The callback holds pointers to locals of this
                        // iteration, which stay alive because Run() returns only after the quit.
                        quit.Run();
                      },
                      &answered, &png, run_loop.QuitClosure()));
    EXPECT_FALSE(answered);  // not inside the call
    run_loop.Run();
    EXPECT_EQ(png, c.expected);
  }
}

TEST_F(ClipboardTest, AnImageReadWithoutATaskRunnerDropsItsCallback) {
  bool ran = false;
  bool destroyed = false;
  // Reports the destruction of the callback it is bound into. Moving clears the source's pointer,
  // so the temporaries left behind while binding stay silent and only the last holder sets the
  // flag.
  struct Flag {
    explicit Flag(bool* destroyed) : destroyed(destroyed) {}
    Flag(Flag&& other) noexcept : destroyed(other.destroyed) {
      other.destroyed = nullptr;
    }
    ~Flag() {
      if (destroyed)
        *destroyed = true;
    }
    bool* destroyed;
  };
  // A bare std::thread has no task runner to answer on. The join makes sure that the thread is
  // done with both flags before they are checked.
  std::thread([&] {
    Clipboard::Get()->ReadImage(
        ClipboardBuffer::kCopyPaste,
        BindOnce(
            [](bool* ran, const Flag&, std::vector<uint8_t>) { *ran = true; },
            &ran, Flag(&destroyed)));
  }).join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace engine

// The clipboard module from script: buffer words, reads of each format,
// write batches, and the mended boundaries (fragment offsets, non-ASCII
// format names, dropped image reads).
#include "common/clipboard/clipboard_module.h"

#include <string>
#include <vector>

#include "common/api/app_lifecycle_hooks.h"
#include "common/process_kind.h"
#include "common/test/node_test_environment.h"
#include "engine/base/test/task_environment.h"
#include "engine/image/png_codec.h"
#include "engine/os/clipboard.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::Clipboard;
using engine::ClipboardBuffer;
using engine::ClipboardWriter;

// An application lifecycle whose readiness the test sets.
class TestLifecycleHooks : public AppLifecycleHooks {
 public:
  std::string GetName() const override { return "Test"; }
  std::string GetVersion() const override { return "1.0"; }
  bool IsReady() const override { return ready; }
  std::string GetApplicationLocale() const override { return ""; }

  // Starts true so that image reads work without further set-up; a test that turns it off has to
  // turn it on again before its later reads.
  bool ready = true;
};

// The module's exports are the global `clipboard`; the clipboard starts and
// ends empty; the application is ready.
class ClipboardModuleTest : public test::NodeTest {
 protected:
  // The base class goes first because isolate(), context() and node_env() are used below. The
  // hooks are registered by pointer to a member, so TearDown has to clear that pointer before the
  // fixture is destroyed.
  void SetUp() override {
    test::NodeTest::SetUp();
    SetAppLifecycleHooks(&hooks_);
    Clipboard::Get()->ResetForTesting();
    v8::Local<v8::Object> exports = v8::Object::New(isolate());
    ClipboardModuleInitialize(exports, v8::Undefined(isolate()), context(),
                              nullptr);
    node_env().SetGlobal("clipboard", exports);
  }
  // Undoes SetUp in reverse. The clipboard and the hooks pointer are reached through process-wide
  // calls, so anything left behind would be seen by the next test.
  void TearDown() override {
    Clipboard::Get()->ResetForTesting();
    SetAppLifecycleHooks(nullptr);
    test::NodeTest::TearDown();
  }

  // Image reads wait on the calling thread's task runner, and one test posts to it directly. As a
  // member it is in place before SetUp and lasts past TearDown.
  engine::test::TaskEnvironment task_environment_;
  TestLifecycleHooks hooks_;
};

// Object.keys lists string keys in the order they were added, so this fixes both the names and the
// order in which the module sets them. Adding, renaming or moving a function means changing this
// string.
TEST_F(ClipboardModuleTest, MembersInOrder) {
  EXPECT_EQ(RunToString("Object.keys(clipboard).join()"),
            "availableFormats,has,read,write,readText,writeText,readRtf,"
            "writeRtf,readHtml,writeHtml,readBookmark,writeBookmark,readImage,"
            "writeImage,readFindText,writeFindText,readBuffer,writeBuffer,"
            "writeFilePaths,clear");
}

TEST_F(ClipboardModuleTest, TheBufferWordSelectsTheSelectionExactly) {
  struct Case {
    // Begins with a comma and a space when not empty, so that it can be pasted straight after the
    // text argument.
    const char* call;  // a writeText call's arguments after the text
    ClipboardBuffer written;
  };
  // clang-format off
  const Case cases[] = {
      {"", ClipboardBuffer::kCopyPaste},
      {", 'selection'", ClipboardBuffer::kSelection},
      {", 'Selection'", ClipboardBuffer::kCopyPaste},
      {", 'selection '", ClipboardBuffer::kCopyPaste},
      {", ''", ClipboardBuffer::kCopyPaste},
      {", 'clipboard'", ClipboardBuffer::kCopyPaste},
      {", 1", ClipboardBuffer::kCopyPaste},
      {", undefined", ClipboardBuffer::kCopyPaste},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Without the reset, the "x" of an earlier case could satisfy this one, or make the other
    // buffer look written.
    Clipboard::Get()->ResetForTesting();
    // For ", 'selection'" this runs clipboard.writeText('x', 'selection'). The read further down
    // skips the first two characters and so runs clipboard.readText('selection').
    Run(std::string("clipboard.writeText('x'") + c.call + ")");
    const ClipboardBuffer other = c.written == ClipboardBuffer::kSelection
                                      ? ClipboardBuffer::kCopyPaste
                                      : ClipboardBuffer::kSelection;
    EXPECT_EQ(Clipboard::Get()->ReadText(c.written), u"x");
    // The other buffer must stay empty, so a write that went to both would fail here.
    EXPECT_EQ(Clipboard::Get()->ReadText(other), u"");
    // Reads take the same word.
    EXPECT_EQ(RunToString(std::string("clipboard.readText(") +
                          (c.call[0] ? c.call + 2 : "") + ")"),
              "x");
  }
  // A number is not consumed as the buffer word: has() reads its own name
  // first, then ignores the number.
  ClipboardWriter(ClipboardBuffer::kSelection).WriteData("a/b", "1");
  // Only the selection holds a/b. The first call looks there and finds it; the other two look in
  // the copy-paste buffer, which the last reset left empty.
  EXPECT_EQ(RunToString("[clipboard.has('a/b', 'selection'),"
                        " clipboard.has('a/b', 7), clipboard.has('a/b')]"
                        ".join()"),
            "true,false,false");
}

TEST_F(ClipboardModuleTest, TextReadsFallBackToEightBitText) {
  // JSON.stringify tells an empty string from null or undefined: an empty clipboard reads as a
  // real string.
  EXPECT_EQ(RunToString("JSON.stringify(clipboard.readText())"), "\"\"");
  ClipboardWriter(ClipboardBuffer::kCopyPaste)
      .WriteData(Clipboard::kPlainText8BitFormat, "caf\xe9");
  // Each byte one code unit.
  EXPECT_EQ(RunToString("clipboard.readText() === 'caf\\u00e9'"), "true");
  {
    // One writer puts both formats in a single batch, and the scope ends it before the read.
    ClipboardWriter writer(ClipboardBuffer::kCopyPaste);
    writer.WriteData(Clipboard::kPlainText8BitFormat, "old");
    writer.WriteText(u"\u2603 new");
  }
  // The UTF-16 text wins although the 8-bit text was added first; the 8-bit format counts only
  // when there is no other text.
  EXPECT_EQ(RunToString("clipboard.readText() === '\\u2603 new'"), "true");
}

TEST_F(ClipboardModuleTest, HtmlFragmentsAreClampedToTheMarkup) {
  // Each run of ten characters has its own look, so offsets are easy to check: digits at 0 to 9,
  // small letters at 10 to 19, capitals at 20 to 29. For {25, 99} the end is clamped to 30, which
  // leaves the five characters from P to T.
  const std::u16string markup = u"0123456789abcdefghijKLMNOPQRST";  // 30
  struct Case {
    uint32_t start;
    uint32_t end;
    std::u16string expected;
  };
  // clang-format off
  const Case cases[] = {
      {10, 20, u"abcdefghij"},
      {0, 30, markup},
      {20, 10, u"KLMNOPQRST"},  // end before start: the rest
      {25, 99, u"PQRST"},       // end beyond the markup
      {31, 40, u""},            // start beyond the markup
      {0xFFFFFFFF, 0, u""},
      {30, 30, u""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "-" << c.end);
    // The first check calls the function directly; the second sends the same offsets through the
    // clipboard and compares lengths only, such as 10 for {10, 20}.
    EXPECT_EQ(HtmlFragmentOf({markup, "", c.start, c.end}), c.expected);
    ClipboardWriter(ClipboardBuffer::kCopyPaste)
        .WriteHtmlWithFragment({markup, "https://a.test/", c.start, c.end});
    EXPECT_EQ(RunToString("clipboard.readHtml().length"),
              std::to_string(c.expected.size()));
  }
  Run("clipboard.writeHtml('<b>\\u2603</b>', 'selection')");
  EXPECT_EQ(RunToString("clipboard.readHtml('selection') === "
                        "'<b>\\u2603</b>'"),
            "true");
  // Script has no way to give a source address here, so the stored one is empty.
  EXPECT_EQ(Clipboard::Get()->ReadHtml(ClipboardBuffer::kSelection).source_url,
            "");
}

TEST_F(ClipboardModuleTest, WriteTakesEachKeyThatConverts) {
  struct Case {
    const char* data;
    // Compared in order with what the clipboard lists, which need not be the order of the keys:
    // rtf, html, image comes back as PNG, HTML, RTF.
    std::vector<std::string> formats;
    const char* bookmark;  // "title|url" read back
  };
  // clang-format off
  const Case cases[] = {
      {"{}", {}, "|"},
      {"{text: 'https://a.test/', bookmark: 'A'}",
       {"text/plain", "text/uri-list"}, "A|https://a.test/"},
      {"{bookmark: 'A'}", {}, "|"},  // no text: no bookmark
      {"{text: 5, rtf: '{\\\\rtf1}'}", {"text/rtf"}, "|"},
      {"{rtf: 'r', html: '<i>h</i>', image: clipboard.__image}",
       {"image/png", "text/html", "text/rtf"}, "|"},
      {"{image: null, html: 3}", {}, "|"},
  };
  // clang-format on
  engine::Bitmap bitmap = *engine::Bitmap::Allocate(engine::ImageInfo(
      2, 1, engine::kNativePixelFormat, engine::AlphaType::kPremultiplied));
  {
    // The sample image goes through the selection, so the copy-paste buffer is touched by the
    // cases alone.
    ClipboardWriter writer(ClipboardBuffer::kSelection);
    writer.WritePng(*engine::PngCodec::Encode(bitmap));
  }
  // Hangs the image on the global object so that a case's source text can name it as
  // clipboard.__image.
  Run("clipboard.__image = clipboard.readImage('selection')");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // Text is put in first so that a batch which adds nothing can be seen to replace the old
    // contents: after write({}) the list of formats is empty.
    ClipboardWriter(ClipboardBuffer::kCopyPaste).WriteText(u"before");
    Run(std::string("clipboard.write(") + c.data + ")");
    EXPECT_EQ(Clipboard::Get()->ReadAvailableTypes(ClipboardBuffer::kCopyPaste),
              c.formats);
    // The title comes from the bookmark key and the URL from the text key, so both are needed;
    // without a bookmark the result is a lone "|".
    EXPECT_EQ(RunToString("(b => b.title + '|' + b.url)("
                          "clipboard.readBookmark())"),
              c.bookmark);
  }
  Run("clipboard.write({rtf: 'r', html: '<i>h</i>'})");
  EXPECT_EQ(RunToString("clipboard.readRtf() + clipboard.readHtml()"),
            "r<i>h</i>");
  // A key of the wrong type is skipped, but an argument that is not an object throws.
  EXPECT_EQ(RunExpectingException("clipboard.write('text')"),
            "TypeError: Cannot convert the argument at index 0 (a string).");
}

TEST_F(ClipboardModuleTest, RawFormatsByNameAndThroughTheWebFormatMap) {
  // The zero in the middle shows that the data is carried by length and does not stop at a null
  // byte.
  Run("clipboard.writeBuffer('application/x-app', Buffer.from([1, 0, 2]))");
  EXPECT_EQ(
      RunToString("[...clipboard.readBuffer('application/x-app')].join()"),
      "1,0,2");
  // Each write is a batch of its own: the buffer now holds the second format
  // alone.
  Run("clipboard.writeBuffer('application/x-typed', new "
      "Uint16Array([0x4241]))");
  // On a little-endian machine 0x4241 is stored as the bytes 0x41 and 0x42, which read as "AB".
  // The 0 after it is the length of the first format, now gone.
  EXPECT_EQ(RunToString("clipboard.read('application/x-typed') + "
                        "clipboard.readBuffer('application/x-app').length"),
            "AB0");
  EXPECT_EQ(RunToString("clipboard.readBuffer('missing').length"), "0");
  {
    ClipboardWriter writer(ClipboardBuffer::kCopyPaste);
    writer.WriteWebCustomData("text/x-page", "page data");
  }
  // The page's own name is looked up through the map to the numbered format that holds the data.
  EXPECT_EQ(RunToString("clipboard.read('text/x-page')"), "page data");
  // The list gives the numbered name, not the page's. This format is still held when the non-ASCII
  // write below runs, and the count of 0 there shows that the refused name adds nothing while the
  // batch still replaces the contents.
  EXPECT_EQ(RunToString("clipboard.availableFormats().join()"),
            "application/x-web-custom-0");

  // Non-ASCII names are never available and never registered.
  EXPECT_EQ(RunToString("clipboard.writeBuffer('caf\\u00e9', Buffer.from('x'));"
                        "[clipboard.has('caf\\u00e9'),"
                        " clipboard.availableFormats().length,"
                        " clipboard.readBuffer('caf\\u00e9').length].join()"),
            "false,0,0");

  // Two kinds of message appear: a general one when an argument cannot be converted at all, and a
  // specific one when the function itself rejects the value. A bad element of a path array is
  // reported by the array's argument index, not by its place in the array.
  struct Case {
    const char* call;
    const char* exception;
  };
  // clang-format off
  const Case cases[] = {
      {"clipboard.writeBuffer('a/b', 'text')",
       "TypeError: The argument at index 1 must be a Buffer or a typed array"},
      {"clipboard.writeBuffer('a/b')",
       "TypeError: Not enough arguments."},
      {"clipboard.readBuffer(3)",
       "TypeError: Cannot convert the argument at index 0 (a number)."},
      {"clipboard.has({})",
       "TypeError: Cannot convert the argument at index 0 (an object)."},
      {"clipboard.writeImage(5)",
       "TypeError: The argument at index 0 must be a NativeImage or the path "
       "of an image file"},
      {"clipboard.writeFilePaths(['/a', 3])",
       "TypeError: The argument at index 0 must be an array of path strings"},
      {"clipboard.writeFilePaths('/a')",
       "TypeError: Cannot convert the argument at index 0 (a string)."},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(RunExpectingException(c.call), c.exception);
  }
}

TEST_F(ClipboardModuleTest, ImagesAndFilePaths) {
  EXPECT_EQ(RunToString("clipboard.readImage().isEmpty()"), "true");
  // The main process reads no image before the application is ready.
  if (IsBrowserProcess()) {
    hooks_.ready = false;
    EXPECT_EQ(RunExpectingException("clipboard.readImage()"),
              "Error: The clipboard's image cannot be read before the "
              "application is ready");
    // Restored at once, since the image reads below would throw otherwise.
    hooks_.ready = true;
  }
  engine::Bitmap bitmap = *engine::Bitmap::Allocate(engine::ImageInfo(
      3, 2, engine::kNativePixelFormat, engine::AlphaType::kPremultiplied));
  ClipboardWriter(ClipboardBuffer::kCopyPaste)
      .WritePng(*engine::PngCodec::Encode(bitmap));
  EXPECT_EQ(RunToString("clipboard.readImage().getSize().width"), "3");
  // The inner read finishes before the write starts, and the two use different buffers.
  Run("clipboard.writeImage(clipboard.readImage(), 'selection')");
  EXPECT_TRUE(Clipboard::Get()->IsFormatAvailable(
      engine::ClipboardFormat::Png(), ClipboardBuffer::kSelection));
  // Null is an empty image: nothing is added, the batch still commits.
  Run("clipboard.writeImage(null, 'selection')");
  // The selection held a PNG until now, so an empty list proves that the batch replaced it.
  EXPECT_TRUE(Clipboard::Get()
                  ->ReadAvailableTypes(ClipboardBuffer::kSelection)
                  .empty());
  // PNG bytes that do not decode give an empty image.
  ClipboardWriter(ClipboardBuffer::kCopyPaste).WritePng({0x89, 'P', 'N', 'G'});
  EXPECT_EQ(RunToString("clipboard.readImage().isEmpty()"), "true");

  // A null path is left out, whereas a number in the list throws. The space becomes %20, the
  // accented letter becomes its UTF-8 bytes %C3%A9, and each line, the last included, ends with CR
  // LF.
  Run("clipboard.writeFilePaths(['/tmp/a b.txt', null, '/t\\u00e9'])");
  EXPECT_EQ(RunToString("JSON.stringify(clipboard.read('text/uri-list'))"),
            "\"file:///tmp/a%20b.txt\\r\\nfile:///t%C3%A9\\r\\n\"");
  // Writing find text does not throw, but nothing can be read back.
  EXPECT_EQ(
      RunToString("clipboard.writeFindText('x'); clipboard.readFindText()"),
      "");
}

TEST_F(ClipboardModuleTest, ImageReadsThatNeverAnswerGiveAnEmptyImage) {
  engine::Bitmap bitmap = *engine::Bitmap::Allocate(engine::ImageInfo(
      4, 4, engine::kNativePixelFormat, engine::AlphaType::kPremultiplied));
  std::vector<uint8_t> png = *engine::PngCodec::Encode(bitmap);
  // Dropped: the completion is destroyed unrun.
  EXPECT_TRUE(
      ReadImageWaiting(engine::BindOnce([](Clipboard::ImageCallback callback) {
      })).IsEmpty());
  // Answered before the wait starts.
  EXPECT_EQ(ReadImageWaiting(engine::BindOnce(
                                 [](std::vector<uint8_t> png,
                                    Clipboard::ImageCallback callback) {
                                   // Runs inside |issue|, before any waiting. The wait has to
                                   // notice that the answer is already there, or it would never
                                   // end.
                                   std::move(callback).Run(png);
                                 },
                                 png))
                .width(),
            4);
  // Dropped later, by a task.
  EXPECT_TRUE(
      ReadImageWaiting(engine::BindOnce([](Clipboard::ImageCallback callback) {
        // The completion moves into a task that ignores it, so it is destroyed unrun while the
        // wait is running tasks. Its destruction alone must end the wait.
        engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
            FROM_HERE, engine::BindOnce([](Clipboard::ImageCallback) {},
                                        std::move(callback)));
      })).IsEmpty());
}

}  // namespace
}  // namespace vornelle

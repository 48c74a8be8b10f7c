// ClipboardHost over an in-process pipe: what a renderer reads and writes
// reaches the process's clipboard, and writes that break the rules cut the
// renderer off with nothing written.
#include "engine/content/browser/clipboard_host_impl.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include "engine/base/bind.h"
#include "engine/base/run_loop.h"

#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "engine/ipc/channel.h"
#include "engine/ipc/remote.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Drives ClipboardHostImpl from the renderer's end of a pipe and checks the outcome both through
// that pipe and on the process's clipboard. The fixture connects a Remote to a host, notes a
// disconnect in a flag, and offers Types(), which doubles as the way to wait for one-way messages
// sent earlier. One test covers accepted traffic, one sends batches that must be refused, each on
// a new connection, and the last repeats a write over two socket-joined channels. The clipboard
// belongs to the process, so the fixture resets it around each test.
ClipboardWriteItem Item(ClipboardWriteKind kind,
                        std::string format,
                        std::u16string text,
                        std::string url,
                        std::string data) {
  return {kind, std::move(format), std::move(text), std::move(url),
          std::vector<uint8_t>(data.begin(), data.end())};
}

class ClipboardHostImplTest : public testing::Test {
 protected:
  // The reset comes before the host exists, so a test starts from an empty clipboard whatever ran
  // earlier in the process.
  ClipboardHostImplTest() {
    Clipboard::Get()->ResetForTesting();
    host_ = std::make_unique<ClipboardHostImpl>(
        remote_.BindNewPipeAndPassReceiver());
    remote_.set_disconnect_handler(
        BindOnce([](bool* disconnected) { *disconnected = true; },
                 Unretained(&disconnected_)));
  }
  ~ClipboardHostImplTest() override { Clipboard::Get()->ResetForTesting(); }

  // The buffer's formats as the renderer reads them; the answer comes after
  // every message sent before (one pipe keeps its order). Empty when the
  // pipe was cut.
  std::optional<std::vector<std::string>> Types(ClipboardBuffer buffer) {
    std::optional<std::vector<std::string>> types;
    RunLoop run_loop;
    remote_.Call<ClipboardHostReadAvailableTypes>(
        {buffer}, BindOnce(
                      // NOLINTNEXTLINE(performance-unnecessary-value-param)
                      [](std::optional<std::vector<std::string>>* out,
                         RepeatingClosure quit,
                         ipc::CallResult<ClipboardTypesReply> result) {
                        // On an error the optional stays unset, which lets callers tell a cut pipe
                        // (nullopt) from an empty buffer (an empty list).
                        if (result.ok())
                          *out = std::move(result.reply.types);
                        // Quitting on both outcomes matters: the loop below would otherwise never
                        // end when the pipe is cut.
                        quit.Run();
                      },
                      Unretained(&types), run_loop.QuitClosure()));
    // The callback points at locals of this function, so the function must not return before the
    // answer has run.
    run_loop.Run();
    return types;
  }

  // Declared first and so destroyed last: the remote and the host below are set up and torn down
  // while the task environment exists.
  test::TaskEnvironment task_environment_{
      test::TaskEnvironment::MainThreadType::kIO};
  ipc::Remote<ClipboardHost> remote_;
  std::unique_ptr<ClipboardHostImpl> host_;
  bool disconnected_ = false;
};

TEST_F(ClipboardHostImplTest, ReadsAndWritesReachTheClipboard) {
  remote_.Send<ClipboardHostWrite>(
      {ClipboardBuffer::kCopyPaste,
       {Item(ClipboardWriteKind::kText, "", u"t\u00e9xt", "", ""),
        Item(ClipboardWriteKind::kHtml, "", u"<b>h</b>", "https://a.test/", ""),
        Item(ClipboardWriteKind::kRtf, "", u"", "", "{\\rtf1}"),
        Item(ClipboardWriteKind::kBookmark, "", u"Title", "https://b.test/",
             ""),
        Item(ClipboardWriteKind::kData, "application/x-app", u"", "", "raw"),
        Item(ClipboardWriteKind::kWebData, "text/x-page \u2603", u"", "",
             "page")}});
  // This call must precede the direct clipboard reads below, because the write has no reply and
  // may not have been applied until Types() returns. Six items give six names, in sorted order
  // rather than the order written; the page's own format shows up as application/x-web-custom-0.
  EXPECT_EQ(Types(ClipboardBuffer::kCopyPaste),
            (std::vector<std::string>{
                "application/x-app", "application/x-web-custom-0", "text/html",
                "text/plain", "text/rtf", "text/uri-list"}));
  Clipboard* clipboard = Clipboard::Get();
  EXPECT_EQ(clipboard->ReadText(ClipboardBuffer::kCopyPaste), u"t\u00e9xt");
  EXPECT_EQ(clipboard->ReadHtml(ClipboardBuffer::kCopyPaste).source_url,
            "https://a.test/");
  EXPECT_EQ(clipboard->ReadBookmark().title, u"Title");
  // The page's format name, with its non-ASCII character, is kept in the custom format map and not
  // in the list of types.
  EXPECT_EQ(clipboard->ReadWebCustomFormatMap().count("text/x-page \u2603"),
            1u);

  // Sync reads, as a page's paste makes them.
  struct Case {
    ClipboardBuffer buffer;
    std::string format;
    bool found;
    std::string data;
  };
  // clang-format off
  const Case cases[] = {
      {ClipboardBuffer::kCopyPaste, "application/x-app", true, "raw"},
      {ClipboardBuffer::kCopyPaste, "text/plain", true, "t\xc3\xa9xt"},
      {ClipboardBuffer::kSelection, "text/plain", false, ""},
      {ClipboardBuffer::kCopyPaste, "missing/format", false, ""},
      {ClipboardBuffer::kCopyPaste, "caf\xc3\xa9", false, ""},
      {ClipboardBuffer::kCopyPaste, "", false, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The text is written as UTF-16 but read back under text/plain as UTF-8, so U+00E9 arrives as
    // the two bytes c3 a9. Reading under the non-ASCII or the empty name is merely "not found" and
    // the pipe stays open, whereas writing under such a name ends the connection.
    ipc::CallResult<ClipboardReadReply> result =
        remote_.CallSync<ClipboardHostRead>({c.buffer, c.format});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.reply.found, c.found);
    EXPECT_EQ(std::string(result.reply.data.begin(), result.reply.data.end()),
              c.data);
  }

  remote_.Send<ClipboardHostClear>({ClipboardBuffer::kCopyPaste});
  // Clear has no reply either; the answer to this later message shows that it has been served.
  EXPECT_EQ(Types(ClipboardBuffer::kCopyPaste), std::vector<std::string>());
  EXPECT_FALSE(disconnected_);
}

TEST_F(ClipboardHostImplTest, WritesThatBreakTheRulesCutTheRendererOff) {
  struct Case {
    const char* what;
    ClipboardWriteParams params;
  };
  // One item more than the limit, each of them valid alone, so the count is what gets the batch
  // refused.
  std::vector<ClipboardWriteItem> too_many(
      kMaxClipboardWriteItems + 1,
      Item(ClipboardWriteKind::kText, "", u"x", "", ""));
  // The first case puts a valid text item ahead of the bad one, to show that a batch is refused
  // whole and not from the bad item on. In "too many bytes" the RTF item holds
  // kMaxClipboardWriteBytes and the PNG item one more byte, so the batch totals one over the
  // limit.
  const Case cases[] = {
      {"non-ASCII custom format",
       {ClipboardBuffer::kCopyPaste,
        {Item(ClipboardWriteKind::kText, "", u"kept?", "", ""),
         Item(ClipboardWriteKind::kData, "caf\xc3\xa9", u"", "", "x")}}},
      {"empty page format",
       {ClipboardBuffer::kCopyPaste,
        {Item(ClipboardWriteKind::kWebData, "", u"", "", "x")}}},
      {"page format not UTF-8",
       {ClipboardBuffer::kCopyPaste,
        {Item(ClipboardWriteKind::kWebData, "\xff", u"", "", "x")}}},
      {"too many items", {ClipboardBuffer::kCopyPaste, too_many}},
      {"too many bytes",
       {ClipboardBuffer::kCopyPaste,
        {Item(ClipboardWriteKind::kPng, "", u"", "", "x"),
         {ClipboardWriteKind::kRtf, "", u"", "",
          std::vector<uint8_t>(kMaxClipboardWriteBytes, 'r')}}}},
      {"buffer out of range",
       {static_cast<ClipboardBuffer>(7),
        {Item(ClipboardWriteKind::kText, "", u"x", "", "")}}},
      {"kind out of range",
       {ClipboardBuffer::kCopyPaste,
        {Item(static_cast<ClipboardWriteKind>(9), "", u"x", "", "")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh connection for each case: the bad message ends the last one.
    disconnected_ = false;
    remote_.reset();
    host_ = std::make_unique<ClipboardHostImpl>(
        remote_.BindNewPipeAndPassReceiver());
    // The handler belongs to the connection, so it has to be set again after each new bind.
    remote_.set_disconnect_handler(
        BindOnce([](bool* disconnected) { *disconnected = true; },
                 Unretained(&disconnected_)));
    // Sends a copy, because the same params are handed to ApplyWrite further down.
    remote_.Send<ClipboardHostWrite>(ClipboardWriteParams(c.params));
    EXPECT_EQ(Types(ClipboardBuffer::kCopyPaste), std::nullopt);
    EXPECT_TRUE(disconnected_);
    // Asked of the clipboard directly, as the pipe is gone by now. It holds for each case only
    // because no earlier one left anything behind.
    EXPECT_TRUE(Clipboard::Get()
                    ->ReadAvailableTypes(ClipboardBuffer::kCopyPaste)
                    .empty());
    std::string error;
    // The direct call is made only for values within these bounds: the cases with buffer 7 and
    // kind 9 are tested through the pipe alone.
    if (static_cast<int>(c.params.buffer) <= 1 &&
        static_cast<int>(c.params.items[0].kind) <= 6) {
      EXPECT_FALSE(ClipboardHostImpl::ApplyWrite(c.params, &error));
      EXPECT_FALSE(error.empty());
    }
  }
}

// The renderer's end reaches the host through a real channel (two channels
// of this process joined by a socket pair), bound by name as a renderer
// binds it.
TEST_F(ClipboardHostImplTest, ServesARendererAcrossAChannel) {
  Thread io("IO");
  ASSERT_TRUE(io.StartWithOptions({.message_pump_type = MessagePumpType::kIO}));
  int sockets[2];
  // Each end of the pair goes to a ScopedFd below, which then owns the descriptor.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  scoped_refptr<ipc::Channel> browser = ipc::Channel::Create(
      ScopedFd(sockets[0]), ipc::Channel::Side::kParent, io.task_runner());
  scoped_refptr<ipc::Channel> renderer = ipc::Channel::Create(
      ScopedFd(sockets[1]), ipc::Channel::Side::kChild, io.task_runner());
  std::vector<std::unique_ptr<ClipboardHostImpl>> hosts;
  // Registered before Start(), so the binder is in place when the renderer's bind request comes
  // in.
  browser->AddInterfaceBinder(
      ClipboardHost::kName,
      BindRepeating(
          [](std::vector<std::unique_ptr<ClipboardHostImpl>>* hosts,
             ipc::ScopedEndpoint end) {
            hosts->push_back(std::make_unique<ClipboardHostImpl>(
                ipc::PendingReceiver<ClipboardHost>(std::move(end))));
          },
          Unretained(&hosts)));
  browser->Start();
  renderer->Start();

  // Drops the fixture's in-process connection, so that remote_ can be bound again; from here on it
  // talks to the host made by the binder.
  remote_.reset();
  // Nothing waits for the bind: the write and the read that follow are sent at once, and Types()
  // returns only when the new host has answered.
  renderer->BindInterface(ClipboardHost::kName,
                          remote_.BindNewPipeAndPassReceiver().PassEndpoint());
  remote_.Send<ClipboardHostWrite>(
      {ClipboardBuffer::kSelection,
       {Item(ClipboardWriteKind::kText, "", u"across", "", "")}});
  EXPECT_EQ(Types(ClipboardBuffer::kSelection),
            (std::vector<std::string>{"text/plain"}));
  EXPECT_EQ(Clipboard::Get()->ReadText(ClipboardBuffer::kSelection), u"across");
  ASSERT_EQ(hosts.size(), 1u);

  // The order matters: both ends of the pipe go first, then the channels shut down, then the IO
  // thread and the main thread run what that left queued, and only then does the IO thread stop.
  remote_.reset();
  hosts.clear();
  browser->ShutDown();
  renderer->ShutDown();
  io.FlushForTesting();
  task_environment_.RunUntilIdle();
  io.Stop();
}

}  // namespace
}  // namespace engine

// Framing over a stream socket: frames with descriptors, partial reads and
// writes, large frames, and broken streams; message header validation.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ipc/buffer_pool.h"
#include "engine/ipc/frame_reader.h"
#include "engine/ipc/frame_writer.h"
#include "engine/ipc/message.h"
#include "engine/ipc/shared_bytes.h"
#include "gtest/gtest.h"

namespace engine::ipc {
namespace {

// Runs FrameWriter and FrameReader against each other over a non-blocking Unix socket pair, and
// hands bytes straight to Feed() where the exact split or a malformed header matters. Tests write
// on side `a` and read on side `b`; resetting `a` is how a test closes the peer. Queue() pairs a
// message with its prefix, and ReadFrames() alternates flushing and reading on one thread, so a
// transfer larger than the socket's buffers can still finish. The last test uses no socket and
// checks Message::Parse() on headers patched in place.
struct SocketPair {
  SocketPair() {
    int fds[2];
    EXPECT_EQ(
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds),
        0);
    a.reset(fds[0]);
    b.reset(fds[1]);
  }
  ScopedFd a, b;
};

// A descriptor passed over a socket arrives under a new number, so tests compare the inode behind
// it instead.
ino_t InodeOf(int fd) {
  struct stat st;
  EXPECT_EQ(fstat(fd, &st), 0);
  return st.st_ino;
}

MessageBytes Bytes(const std::string& s) {
  return MessageBytes(s.begin(), s.end());
}

// Builds the prefix first, because it needs message.size() and the message is moved away on the
// next line. `attachments` only go into the prefix, while `fds` travel beside the bytes, so a
// caller must pass one descriptor for each kFd entry. Nothing is deferred here: the message is
// sent from its own buffer.
void Queue(FrameWriter& writer,
           MessageBytes message,
           std::vector<FrameAttachment> attachments = {},
           std::vector<ScopedFd> fds = {}) {
  MessageBytes prefix;
  WriteFramePrefix(message.size(), attachments, &prefix);
  writer.Enqueue(std::move(prefix), std::move(message), {}, std::move(fds));
}

// Reads until `count` frames arrived (the writer side is drained in between).
std::vector<Frame> ReadFrames(FrameReader& reader,
                              int socket,
                              size_t count,
                              FrameWriter* writer,
                              int writer_socket) {
  std::vector<Frame> frames;
  // A read may succeed and yield no complete frame, so the loop is bounded by attempts: a stalled
  // transfer then ends in the caller's failed count check instead of a hang.
  for (int spins = 0; frames.size() < count && spins < 100000; ++spins) {
    // The result is ignored on purpose: kWouldBlock is normal here, and the read that follows
    // makes room for the next flush.
    if (writer)
      writer->Flush(writer_socket);
    EXPECT_EQ(reader.ReadFrom(socket, &frames), FrameReader::Result::kOk)
        << reader.error();
  }
  return frames;
}

TEST(FrameTest, FramesCarryBytesDescriptorsAndEndpointIds) {
  SocketPair sockets;
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  // Taken before the descriptors are handed over, since the writer closes its copies once they are
  // sent.
  ino_t inode = InodeOf(pipe_fds[0]);

  FrameWriter writer;
  Queue(writer, Bytes("first"));
  std::vector<ScopedFd> fds;
  fds.emplace_back(pipe_fds[0]);
  fds.emplace_back(pipe_fds[1]);
  // Three attachments but only two descriptors: an endpoint entry carries just its id. On arrival
  // fds[0] therefore belongs to attachment 0 and fds[1] to attachment 2.
  Queue(writer, Bytes("with descriptors"),
        {{FrameAttachmentKind::kFd},
         {FrameAttachmentKind::kEndpoint, 77},
         {FrameAttachmentKind::kFd}},
        std::move(fds));
  // An empty message is still a frame, made of its prefix alone, and has to be delivered as one.
  Queue(writer, {});
  ASSERT_EQ(writer.Flush(sockets.a.get()), FrameWriter::Result::kDone);

  FrameReader reader;
  std::vector<Frame> frames =
      ReadFrames(reader, sockets.b.get(), 3, nullptr, -1);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].message, Bytes("first"));
  EXPECT_EQ(frames[1].message, Bytes("with descriptors"));
  ASSERT_EQ(frames[1].attachments.size(), 3u);
  EXPECT_EQ(frames[1].attachments[1].kind, FrameAttachmentKind::kEndpoint);
  EXPECT_EQ(frames[1].attachments[1].endpoint_id, 77u);
  ASSERT_EQ(frames[1].fds.size(), 2u);
  EXPECT_EQ(InodeOf(frames[1].fds[0].get()), inode);
  // Close-on-exec belongs to a process's descriptor, not to the open file, so the O_CLOEXEC given
  // to pipe2() does not travel along; the receiving side has to set it anew.
  EXPECT_TRUE(fcntl(frames[1].fds[0].get(), F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(frames[2].message.empty());
}

TEST(FrameTest, LargeFramesSurviveAFullSocket) {
  SocketPair sockets;
  int small = 4096;
  // A small send buffer makes sendmsg() accept the frame in many partial writes.
  setsockopt(sockets.a.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
  // 3 MiB plus 5 bytes, so that the end falls on no round boundary. The fill repeats only after
  // 256 bytes, which makes most lost or shifted pieces show up in the comparison.
  MessageBytes big(3 * 1024 * 1024 + 5);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = uint8_t(i * 7);
  FrameWriter writer;
  Queue(writer, big);
  Queue(writer, Bytes("after"));
  // Nobody has read yet, so the first flush must stop partway and leave the rest queued for
  // ReadFrames() to drain.
  EXPECT_EQ(writer.Flush(sockets.a.get()), FrameWriter::Result::kWouldBlock);

  FrameReader reader;
  std::vector<Frame> frames =
      ReadFrames(reader, sockets.b.get(), 2, &writer, sockets.a.get());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[0].message == big);
  // The small frame behind the large one shows that the reader stopped exactly at the large
  // frame's end.
  EXPECT_EQ(frames[1].message, Bytes("after"));
  EXPECT_TRUE(writer.empty());
}

// Each element of `parts` is a separate byte array, so one message can mix arrays that are copied
// into its buffer with arrays that are deferred.
struct Parts {
  uint32_t tag = 0;
  std::vector<SharedBytes> parts;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Parts::tag),
                           RecordField(&Parts::parts));
  }
};

// Large shared arrays leave the built message's buffer and go out from where
// they are; the frame must still carry exactly the bytes of the whole message,
// through writes that stop anywhere (a small socket buffer), and a message
// read in this process must see them too.
TEST(FrameTest, DeferredArraysArriveInPlaceThroughPartialWrites) {
  constexpr size_t kMin = RecordEncoder::kMinDeferredBytes;
  struct Case {
    const char* name;
    std::vector<size_t> sizes;
    size_t deferred;
  };
  // `deferred` is the number of arrays expected to stay outside the buffer. The threshold is
  // inclusive: of {kMin - 1, kMin} only the second is deferred. With kMaxDeferred + 3 large
  // arrays, the three over the limit have to be copied like small ones.
  const Case cases[] = {
      {"small arrays are copied", {10, 1000}, 0},
      {"one large array", {1 << 20}, 1},
      {"either side of the threshold", {kMin - 1, kMin}, 1},
      {"large arrays between small ones", {5, 200001, 3, kMin + 3, 9}, 2},
      {"more large arrays than a frame defers",
       std::vector<size_t>(RecordEncoder::kMaxDeferred + 3, kMin),
       RecordEncoder::kMaxDeferred},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parts sent{7, {}};
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      std::vector<uint8_t> bytes(c.sizes[i]);
      // The start value depends on the array: array 0 begins 0, 13, 26 and array 1 begins 1, 14,
      // 27. Arrays swapped or placed at the wrong offset then fail the comparison.
      for (size_t j = 0; j < bytes.size(); ++j)
        bytes[j] = uint8_t(j * 13 + i);
      sent.parts.emplace_back(std::move(bytes));
    }
    // Each Build() gets a fresh copy, so `sent` stays intact as the reference whatever Build()
    // does with its argument.
    Parts copy = sent;
    // Taken without a list for deferred arrays, so these are the complete bytes that the received
    // frame is compared with.
    const MessageBytes whole = Message::Build(0, 1, 0, 0, copy).TakeBytes();

    // Read where it was built: the deferred bytes are copied in.
    copy = sent;
    Message local = Message::Build(0, 1, 0, 0, copy);
    Parts decoded;
    const char* error = nullptr;
    ASSERT_TRUE(local.DecodePayload(&decoded, &error)) << error;
    ASSERT_EQ(decoded.parts.size(), sent.parts.size());
    for (size_t i = 0; i < sent.parts.size(); ++i)
      EXPECT_TRUE(std::ranges::equal(decoded.parts[i], sent.parts[i])) << i;

    // Sent: the frame carries the same bytes as the copied-in message.
    copy = sent;
    std::vector<DeferredBytes> deferred;
    MessageBytes bytes = Message::Build(0, 1, 0, 0, copy).TakeBytes(&deferred);
    EXPECT_EQ(deferred.size(), c.deferred);
    // Deferred arrays keep their room in the buffer, so the size is that of the whole message. The
    // prefix below is written from bytes.size() and would announce the wrong length otherwise.
    ASSERT_EQ(bytes.size(), whole.size());
    SocketPair sockets;
    int small = 4096;
    setsockopt(sockets.a.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    FrameWriter writer;
    MessageBytes prefix;
    WriteFramePrefix(bytes.size(), {}, &prefix);
    writer.Enqueue(std::move(prefix), std::move(bytes), std::move(deferred),
                   {});
    Queue(writer, Bytes("after"));
    FrameReader reader;
    std::vector<Frame> frames =
        ReadFrames(reader, sockets.b.get(), 2, &writer, sockets.a.get());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].message == whole);
    EXPECT_EQ(frames[1].message, Bytes("after"));
  }
}

// Each frame has one attachment, so the splits fall inside the header, the attachment table and
// the message alike. With a 16-byte header and an 8-byte entry the frames take 25, 24 and 35
// bytes, which makes 84 calls to Feed(). An incomplete frame is not an error, so each call must
// return true.
TEST(FrameTest, ByteAtATimeDeliveryParsesTheSameFrames) {
  MessageBytes stream;
  for (const char* text : {"a", "", "hello world"}) {
    MessageBytes prefix;
    WriteFramePrefix(
        strlen(text),
        std::vector<FrameAttachment>{{FrameAttachmentKind::kEndpoint, 5}},
        &prefix);
    stream.insert(stream.end(), prefix.begin(), prefix.end());
    stream.insert(stream.end(), text, text + strlen(text));
  }
  FrameReader reader;
  std::vector<Frame> frames;
  for (uint8_t byte : stream)
    ASSERT_TRUE(reader.Feed(std::span<const uint8_t>(&byte, 1), {}, &frames));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2].message, Bytes("hello world"));
}

TEST(FrameTest, LargeFramesGrowWithTheBytesThatArrive) {
  // A header may claim up to kMaxFrameBytes; the reader holds memory for what
  // came, not for the claim.
  MessageBytes claim;
  // Leaves out the header bytes so that the whole frame comes to exactly kMaxFrameBytes, the
  // largest size accepted; BrokenStreamsAreErrors covers one byte more.
  WriteFramePrefix(kMaxFrameBytes - kFrameHeaderBytes, {}, &claim);
  claim.resize(claim.size() + 100 * 1024, 'c');
  FrameReader claimed;
  std::vector<Frame> frames;
  ASSERT_TRUE(claimed.Feed(claim, {}, &frames));
  EXPECT_TRUE(frames.empty());
  // Only the header and 100 KiB have arrived, so holding 1 MiB or more would mean that the claimed
  // size had been allocated.
  EXPECT_LT(claimed.held_bytes(), size_t{1} << 20);

  // Frames of several sizes, fed in uneven pieces, one after another through
  // one reader: each arrives whole and exact, also when its storage is the
  // reused memory of the one before.
  FrameReader reader;
  // The sizes shrink and then grow, so reused memory can be larger or smaller than the next frame
  // needs.
  for (size_t size : {size_t{3} << 20, size_t{200} * 1024, size_t{1} << 20,
                      size_t{5} << 20}) {
    MessageBytes stream;
    WriteFramePrefix(size, {}, &stream);
    for (size_t i = 0; i < size; ++i)
      stream.push_back(uint8_t(i * 13 + size));
    std::span<const uint8_t> rest(stream);
    // Pieces grow as 1000, 3007, 9028, 27091 and so on, with the last one cut to what is left.
    // Early calls deliver little and later ones a lot, at uneven offsets.
    for (size_t piece = 1000; !rest.empty(); piece = piece * 3 + 7) {
      size_t n = std::min(piece, rest.size());
      ASSERT_TRUE(reader.Feed(rest.first(n), {}, &frames));
      rest = rest.subspan(n);
    }
    ASSERT_EQ(frames.size(), 1u) << size;
    EXPECT_TRUE(std::equal(frames[0].message.begin(), frames[0].message.end(),
                           stream.begin() + kFrameHeaderBytes, stream.end()))
        << size;
    BufferPool::Give(std::move(frames[0].message));  // as a message would
    frames.clear();
  }
}

TEST(FrameTest, BrokenStreamsAreErrors) {
  // Four 32-bit words in host byte order. The size counts the header itself, so 16 stands for a
  // frame without attachments or message bytes.
  auto header = [](uint32_t size, uint32_t attachments, uint32_t fds) {
    MessageBytes bytes(16, 0);
    uint32_t words[4] = {size, attachments, fds, 0};
    std::memcpy(bytes.data(), words, 16);
    return bytes;
  };
  struct Case {
    const char* name;
    MessageBytes bytes;
    size_t fds = 0;  // descriptors that arrive with the bytes
  };
  // The attachment table follows the 16-byte header with 8 bytes per entry, hence 24 for one
  // entry. Offset 16 is the low byte of that entry's kind on a little-endian host.
  MessageBytes unknown_kind = header(24, 1, 0);
  unknown_kind.resize(24, 0);
  unknown_kind[16] = 9;
  // The header and the table agree on one descriptor here, but the case feeds none with the bytes.
  MessageBytes missing_fd = header(24, 1, 1);
  missing_fd.resize(24, 0);
  missing_fd[16] = uint8_t(FrameAttachmentKind::kFd);
  // The opposite mismatch: the table lists a kFd entry while the header counts no descriptors.
  MessageBytes miscounted = header(24, 1, 0);
  miscounted.resize(24, 0);
  miscounted[16] = uint8_t(FrameAttachmentKind::kFd);
  // A frame of memory entries {kMemory, size}, plus `extra` message bytes.
  auto memory = [&](const std::vector<uint32_t>& sizes, size_t extra) {
    MessageBytes bytes = header(uint32_t(16 + 8 * sizes.size() + extra),
                                uint32_t(sizes.size()), uint32_t(sizes.size()));
    for (uint32_t size : sizes) {
      uint32_t entry[2] = {uint32_t(FrameAttachmentKind::kMemory), size};
      const uint8_t* p = reinterpret_cast<const uint8_t*>(entry);
      bytes.insert(bytes.end(), p, p + 8);
    }
    bytes.resize(bytes.size() + extra, 0);
    return bytes;
  };
  // The cases made by a bare header() supply only 16 bytes, so the reader must refuse them from
  // the header alone, without waiting for the rest. For instance, two attachments need a 16-byte
  // table, which a frame size of 16 cannot hold.
  const Case cases[] = {
      {"two memory attachments", memory({48, 48}, 0), 2},
      {"memory and message bytes at once", memory({48}, 8), 1},
      {"memory of no bytes", memory({0}, 0), 1},
      {"memory beyond the limit", memory({kMaxFrameBytes + 1}, 0), 1},
      {"memory that never came", memory({48}, 0), 0},
      {"size below header", header(3, 0, 0)},
      {"size beyond the limit", header(kMaxFrameBytes + 1, 0, 0)},
      {"table larger than frame", header(16, 2, 0)},
      {"more fds than attachments", header(64, 1, 2)},
      {"too many attachments", header(16, kMaxAttachmentsPerFrame + 1, 0)},
      {"unknown attachment kind", unknown_kind},
      {"descriptor that never came", missing_fd},
      {"descriptor count mismatch", miscounted},
  };
  for (const Case& c : cases) {
    // A new reader for each case, so that no error or leftover bytes carry over from the one
    // before.
    FrameReader reader;
    std::vector<Frame> frames;
    std::vector<ScopedFd> fds;
    for (size_t i = 0; i < c.fds; ++i)
      fds.emplace_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(reader.Feed(c.bytes, std::move(fds), &frames)) << c.name;
    EXPECT_NE(reader.error(), nullptr) << c.name;
    EXPECT_TRUE(frames.empty()) << c.name;
  }

  // A stream that ends in the middle of a frame is an error; one that ends
  // between frames is the peer closing.
  SocketPair sockets;
  // Announces 64 bytes but only the 16 of the header are written. They stay readable after the
  // close, so the reader meets the end of the stream with 48 bytes still due.
  MessageBytes partial = header(64, 0, 0);
  ASSERT_EQ(write(sockets.a.get(), partial.data(), partial.size()), 16);
  sockets.a.reset();
  FrameReader reader;
  std::vector<Frame> frames;
  EXPECT_EQ(reader.ReadFrom(sockets.b.get(), &frames),
            FrameReader::Result::kError);

  SocketPair clean;
  clean.a.reset();
  FrameReader clean_reader;
  EXPECT_EQ(clean_reader.ReadFrom(clean.b.get(), &frames),
            FrameReader::Result::kPeerClosed);
}

struct Text {
  std::string text;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Text::text));
  }
};

TEST(MessageTest, HeaderRoundTripsAndIsValidated) {
  Text params{"hi"};
  Message built = Message::Build(
      7, 0x31C1DB98, Message::kExpectsResponse | Message::kIsSync, 42, params);
  // 32 bytes of version 1 header, then 32 bytes for the encoded parameters.
  ASSERT_EQ(built.bytes().size(), 32u + 16u + 16u);
  Message parsed;
  const char* error = nullptr;
  ASSERT_TRUE(Message::Parse(built.bytes(), {}, &parsed, &error)) << error;
  EXPECT_EQ(parsed.interface_id(), 7u);
  EXPECT_EQ(parsed.name(), 0x31C1DB98u);
  EXPECT_TRUE(parsed.has_flag(Message::kIsSync));
  EXPECT_EQ(parsed.request_id(), 42u);
  Text out;
  ASSERT_TRUE(parsed.DecodePayload(&out, &error)) << error;
  EXPECT_EQ(out.text, "hi");

  // Patches the header size at offset 0, the version at 4 and the flags at 16 in a copy of the
  // valid message. The buffer keeps its 64 bytes, so a claimed size of 4096 runs past the end.
  auto with = [&](uint32_t num_bytes, uint32_t version, uint32_t flags) {
    MessageBytes bytes = built.bytes();
    std::memcpy(bytes.data(), &num_bytes, 4);
    std::memcpy(bytes.data() + 4, &version, 4);
    std::memcpy(bytes.data() + 16, &flags, 4);
    return bytes;
  };
  struct Case {
    const char* name;
    MessageBytes bytes;
    bool ok;
  };
  // Version 0 takes exactly 24 bytes and version 1 needs 32, while a newer version may have a
  // longer header, which is accepted. A call needs more than the version 0 header, and the sync
  // flag is refused on a message that is neither request nor response.
  const Case cases[] = {
      {"version 0 one-way", with(24, 0, 0), true},
      {"newer version, larger header", with(40, 2, 0), true},
      {"too short", MessageBytes(20), false},
      {"size past the end", with(4096, 1, 0), false},
      {"version 0 with the version 1 size", with(32, 0, 0), false},
      {"version 1 too small", with(24, 1, 0), false},
      {"unaligned size", with(28, 1, 0), false},
      {"request and response at once",
       with(32, 1, Message::kExpectsResponse | Message::kIsResponse), false},
      {"version 0 request", with(24, 0, Message::kExpectsResponse), false},
      {"sync one-way", with(32, 1, Message::kIsSync), false},
  };
  for (const Case& c : cases) {
    Message m;
    EXPECT_EQ(Message::Parse(c.bytes, {}, &m, &error), c.ok) << c.name;
  }
}

}  // namespace
}  // namespace engine::ipc

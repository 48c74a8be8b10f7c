// Fuzz target for what a peer's bytes go through before dispatch: the frame
// reader, the message header check and the record decoder with its validation,
// for records of several shapes and for the channel's control records. The
// input is a stream of frames (seeds: fuzz/ipc_message_seed_writer.cc).
//
// Besides not crashing, leaking or reading out of bounds:
// - the stream fed in pieces (their sizes read from the stream itself) gives
//   the frames, and the verdict, of the stream fed at once;
// - a message read from sealed memory decodes as the same message read from
//   its frame;
// - a decoded record outlives its message, and re-encodes into bytes that
//   decode and re-encode to the same bytes again (the encoder's form is a
//   fixed point of decoding; the seed writer holds every seed's records to
//   exactly their own bytes).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/check.h"
#include "engine/ipc/attachment.h"
#include "engine/ipc/frame.h"
#include "engine/ipc/frame_reader.h"
#include "engine/ipc/message.h"
#include "engine/ipc/record_codec.h"
#include "engine/ipc/scoped_endpoint.h"
#include "engine/ipc/sealed_memory.h"
#include "fuzz/ipc_message_fuzz_records.h"

namespace {

using engine::ScopedFd;
using engine::ipc::Attachment;
using engine::ipc::Frame;
using engine::ipc::FrameAttachmentKind;
using engine::ipc::FrameReader;
using engine::ipc::Message;
using engine::ipc::MessageBytes;

// Descriptors handed to the reader with the stream's first bytes, as a socket
// read would deliver them.
constexpr size_t kDescriptorsPerInput = 4;

int OpenFile() {
  static const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  CHECK_GE(fd, 0) << "cannot open /dev/null";
  return fd;
}

std::vector<ScopedFd> Descriptors() {
  std::vector<ScopedFd> fds;
  for (size_t i = 0; i < kDescriptorsPerInput; ++i) {
    fds.emplace_back(dup(OpenFile()));
    CHECK(fds.back().is_valid());
  }
  return fds;
}

struct ReadResult {
  bool ok = false;
  std::string error;
  std::vector<Frame> frames;
};

ReadResult ReadAtOnce(std::span<const uint8_t> stream) {
  ReadResult result;
  FrameReader reader;
  result.ok = reader.Feed(stream, Descriptors(), &result.frames);
  result.error = reader.error() ? reader.error() : "";
  return result;
}

// Each piece is 1 to 64 bytes long, as the stream's byte at its start says.
ReadResult ReadInPieces(std::span<const uint8_t> stream) {
  ReadResult result;
  FrameReader reader;
  std::vector<ScopedFd> fds = Descriptors();
  result.ok = true;
  while (!stream.empty() && result.ok) {
    size_t piece = std::min<size_t>(stream.size(), 1 + stream[0] % 64);
    result.ok =
        reader.Feed(stream.first(piece), std::move(fds), &result.frames);
    fds.clear();
    stream = stream.subspan(piece);
  }
  if (stream.empty() && result.ok)
    result.ok = reader.Feed({}, std::move(fds), &result.frames);
  result.error = reader.error() ? reader.error() : "";
  return result;
}

bool SameFrame(const Frame& a, const Frame& b) {
  if (a.message != b.message || a.attachments.size() != b.attachments.size() ||
      a.fds.size() != b.fds.size() ||
      a.memory.is_valid() != b.memory.is_valid() ||
      a.memory_bytes != b.memory_bytes) {
    return false;
  }
  for (size_t i = 0; i < a.attachments.size(); ++i) {
    if (a.attachments[i].kind != b.attachments[i].kind ||
        a.attachments[i].endpoint_id != b.attachments[i].endpoint_id) {
      return false;
    }
  }
  return true;
}

// A fresh handle table for a frame's attachment entries: a descriptor for each
// descriptor entry, an end of a new pipe for each endpoint entry.
std::vector<Attachment> MakeAttachments(const Frame& frame) {
  std::vector<Attachment> attachments;
  for (const engine::ipc::FrameAttachment& entry : frame.attachments) {
    if (entry.kind == FrameAttachmentKind::kFd) {
      attachments.emplace_back(ScopedFd(dup(OpenFile())));
      continue;
    }
    auto ends = engine::ipc::ScopedEndpoint::CreatePair();
    attachments.emplace_back(std::make_unique<engine::ipc::EndpointAttachment>(
        std::move(ends.first)));
  }
  return attachments;
}

// A record's encoder form: its bytes and the kinds of its handles.
struct Encoded {
  MessageBytes bytes;
  std::vector<Attachment::Type> handles;
  bool operator==(const Encoded&) const = default;
};

template <typename R>
Encoded Encode(R& record, std::vector<Attachment>* attachments) {
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, record);
  Encoded encoded;
  encoded.bytes = encoder.TakeBytes();
  *attachments = encoder.TakeAttachments();
  for (const Attachment& attachment : *attachments)
    encoded.handles.push_back(attachment.type());
  return encoded;
}

// The encoder form of `message`'s payload decoded as R; nullopt when it does
// not decode as R.
template <typename R>
std::optional<Encoded> DecodeAndEncode(Message message) {
  R record;
  const char* error = nullptr;
  bool decoded = message.DecodePayload(&record, &error);
  // The message is gone before the record is read again: the bytes its
  // SharedBytes fields view must live on without it.
  message = Message();
  if (!decoded) {
    CHECK(error && *error) << "a refused record without a reason";
    return std::nullopt;
  }
  std::vector<Attachment> attachments;
  Encoded first = Encode(record, &attachments);
  R again;
  CHECK(engine::ipc::DecodeRecord(first.bytes, attachments, &again, &error))
      << "the encoder's form of a decoded record does not decode: " << error;
  std::vector<Attachment> attachments_again;
  CHECK(Encode(again, &attachments_again) == first)
      << "re-encoding changes a record";
  return first;
}

// Decodes `message` as R, both from its bytes and from sealed memory holding
// the same bytes; both roads must agree.
template <typename R>
void CheckRecord(const Frame& frame) {
  Message message;
  const char* error = nullptr;
  bool parsed =
      Message::Parse(frame.message, MakeAttachments(frame), &message, &error);
  if (!parsed)
    CHECK(error && *error) << "a refused header without a reason";
  if (frame.message.empty()) {
    if (parsed)
      DecodeAndEncode<R>(std::move(message));
    return;
  }
  ScopedFd memory_fd = engine::ipc::SealedMemory::Create(frame.message);
  if (!memory_fd.is_valid())
    return;  // the system refuses memfds: nothing to compare
  std::unique_ptr<engine::ipc::SealedMemory> memory =
      engine::ipc::SealedMemory::Map(std::move(memory_fd), frame.message.size(),
                                     &error);
  CHECK(memory) << "sealed memory the process made does not map: " << error;
  Message mapped;
  CHECK_EQ(Message::ParseMapped(std::move(memory), MakeAttachments(frame),
                                &mapped, &error),
           parsed);
  if (!parsed)
    return;
  CHECK_EQ(mapped.interface_id(), message.interface_id());
  CHECK_EQ(mapped.name(), message.name());
  CHECK_EQ(mapped.flags(), message.flags());
  CHECK_EQ(mapped.request_id(), message.request_id());
  std::optional<Encoded> direct = DecodeAndEncode<R>(std::move(message));
  std::optional<Encoded> from_memory = DecodeAndEncode<R>(std::move(mapped));
  CHECK(from_memory == direct)
      << "a message decodes differently from sealed memory";
}

void CheckFrame(Frame& frame) {
  if (frame.memory.is_valid()) {
    // The reader's descriptors are no sealed memory; mapping must say so.
    const char* error = nullptr;
    CHECK(!engine::ipc::SealedMemory::Map(std::move(frame.memory),
                                          frame.memory_bytes, &error));
    CHECK(error && *error);
    return;
  }
  CheckRecord<fuzz_ipc::Inner>(frame);
  CheckRecord<fuzz_ipc::Outer>(frame);
  CheckRecord<fuzz_ipc::OuterVersion0>(frame);
  CheckRecord<fuzz_ipc::Handles>(frame);
  CheckRecord<fuzz_ipc::Payload>(frame);
  CheckRecord<fuzz_ipc::Tree>(frame);
  CheckRecord<fuzz_ipc::Hello>(frame);
  CheckRecord<fuzz_ipc::EndpointClosed>(frame);
  CheckRecord<fuzz_ipc::BindInterface>(frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);

  ReadResult at_once = ReadAtOnce(input);
  ReadResult in_pieces = ReadInPieces(input);
  CHECK_EQ(at_once.ok, in_pieces.ok);
  CHECK_EQ(at_once.error, in_pieces.error);
  CHECK_EQ(at_once.frames.size(), in_pieces.frames.size());
  for (size_t i = 0; i < at_once.frames.size(); ++i)
    CHECK(SameFrame(at_once.frames[i], in_pieces.frames[i])) << "frame " << i;
  for (Frame& frame : at_once.frames)
    CheckFrame(frame);

  // The input as one message (header and payload), without framing.
  Frame whole;
  whole.message.assign(input.begin(), input.end());
  CheckFrame(whole);
  return 0;
}

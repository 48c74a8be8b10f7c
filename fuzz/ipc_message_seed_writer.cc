// Writes the IPC message fuzz target's seed corpus with the real encoders:
//   build/dev/fuzz/ipc_message_seed_writer fuzz/corpus/ipc_message
// Each seed is a stream of frames as a channel writes them: control messages,
// records of every shape the target decodes, descriptor and endpoint entries,
// a sealed-memory entry and an old-version header. Every record written is
// checked to decode and re-encode to exactly its own bytes first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "engine/base/check.h"
#include "engine/ipc/frame.h"
#include "engine/ipc/message.h"
#include "engine/ipc/record_codec.h"
#include "engine/ipc/scoped_endpoint.h"
#include "fuzz/ipc_message_fuzz_records.h"

namespace {

using engine::ScopedFd;
using engine::ipc::Attachment;
using engine::ipc::FrameAttachment;
using engine::ipc::FrameAttachmentKind;
using engine::ipc::Message;
using engine::ipc::MessageBytes;
using engine::ipc::ScopedEndpoint;

// Ids a child-side channel gives the ends it sends.
constexpr uint32_t kFirstEndId = 0x80000001u;

// Every call opens a descriptor of its own, which the returned ScopedFd owns, so records and
// handle tables never share one; a failed open stops the program.
ScopedFd OpenFile() {
  ScopedFd fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
  CHECK(fd.is_valid()) << "cannot open /dev/null";
  return fd;
}

ScopedEndpoint NewEnd() {
  // The other end closes here; only the sent end's place in the table counts.
  return ScopedEndpoint::CreatePair().first;
}

// The record decodes from its own bytes and re-encodes to exactly them.
template <typename R>
void CheckCanonical(const MessageBytes& bytes, std::vector<Attachment>& table) {
  // The bytes must start with a header of kHeaderBytes, as those Add takes from Message::Build do;
  // the encoder below writes a payload without a header, so only what follows the header can be
  // compared.
  std::span<const uint8_t> payload =
      std::span<const uint8_t>(bytes).subspan(Message::kHeaderBytes);
  // A copy of the table's kinds: decoding takes the handles.
  std::vector<Attachment> handles;
  // The new handles keep the table's order and kinds. The caller's own entries stay untouched,
  // because Add still reads their types after this check.
  for (const Attachment& attachment : table) {
    if (attachment.type() == Attachment::Type::kFd)
      handles.emplace_back(OpenFile());
    else
      handles.emplace_back(
          std::make_unique<engine::ipc::EndpointAttachment>(NewEnd()));
  }
  R decoded;
  const char* error = nullptr;
  CHECK(engine::ipc::DecodeRecord(payload, handles, &decoded, &error)) << error;
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, decoded);
  MessageBytes again = encoder.TakeBytes();
  // The sizes are compared first because this form of std::equal takes its length from the first
  // range alone and would read past the payload if the new bytes were longer.
  CHECK(again.size() == payload.size() &&
        std::equal(again.begin(), again.end(), payload.begin()))
      << "a record does not re-encode to its own bytes";
}

// Collects the frames of one seed in memory, in the order they are added, until Write puts them in
// a file. The adding methods return the stream itself, so a seed can be written as one chain of
// calls.
class Stream {
 public:
  // Appends one frame carrying `record` as a message.
  template <typename R>
  Stream& Add(uint32_t interface_id,
              uint32_t name,
              R record,
              uint32_t flags = 0,
              uint64_t request_id = 0) {
    Message message =
        Message::Build(interface_id, name, flags, request_id, record);
    // The handles serve only for the check and for their kinds. They close when Add returns, and
    // the seed keeps just a table entry for each.
    std::vector<Attachment> attachments = std::move(message.attachments());
    MessageBytes bytes = message.TakeBytes();
    CheckCanonical<R>(bytes, attachments);
    std::vector<FrameAttachment> table;
    for (const Attachment& attachment : attachments) {
      // A descriptor entry carries 0, while each endpoint entry takes the next id: the first in a
      // stream gets 0x80000001, the second 0x80000002, also when they sit in different frames.
      if (attachment.type() == Attachment::Type::kFd)
        table.push_back({FrameAttachmentKind::kFd, 0});
      else
        table.push_back({FrameAttachmentKind::kEndpoint, next_end_id_++});
    }
    AddFrame(bytes, table);
    return *this;
  }

  // Appends a frame of raw message bytes.
  Stream& AddFrame(const MessageBytes& message,
                   const std::vector<FrameAttachment>& table) {
    // The prefix is built from the message's size and the table, and must come directly before the
    // message bytes. An empty message is allowed and leaves a frame of the prefix alone.
    MessageBytes prefix;
    engine::ipc::WriteFramePrefix(message.size(), table, &prefix);
    bytes_.insert(bytes_.end(), prefix.begin(), prefix.end());
    bytes_.insert(bytes_.end(), message.begin(), message.end());
    return *this;
  }

  // Replaces a file of the same name. The directory must exist already: ofstream creates none, and
  // a failed open leaves the stream in a state that the CHECK refuses.
  void Write(const std::string& directory, const char* name) const {
    std::string path = directory + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes_.data()),
              static_cast<std::streamsize>(bytes_.size()));
    CHECK(out.good()) << "cannot write " << path;
    std::printf("%s: %zu bytes\n", path.c_str(), bytes_.size());
  }

 private:
  MessageBytes bytes_;
  // Belongs to one stream, so every seed numbers its endpoints from kFirstEndId again.
  uint32_t next_end_id_ = kFirstEndId;
};

fuzz_ipc::Hello ChannelHello() {
  return {1, 4242};
}

// Sets every field of Outer, with edge values among them: text beyond ASCII, an empty argument,
// and an Inner with nothing in it.
fuzz_ipc::Outer FullOuter() {
  fuzz_ipc::Outer outer;
  outer.path = u"/home/user/\u00e9t\u00e9.txt";
  outer.arguments = {"--flag", "", "value with spaces"};
  outer.inner = fuzz_ipc::Inner{true, "inner text", {0, 1, 2, 255}};
  outer.inners = {fuzz_ipc::Inner{false, "", {}},
                  fuzz_ipc::Inner{true, "second", {7}}};
  // Nine values, so a form that packs eight to a byte needs a second, partly filled one.
  outer.bits = {true, false, true, true, false, false, true, false, true};
  outer.kind = fuzz_ipc::Kind::kB;
  outer.fd = OpenFile();
  outer.number = -1.5;
  // A filled array, an absent one and a present but empty one; the last two must stay distinct
  // when encoded.
  outer.nested = {std::vector<int32_t>{1, -2, 3}, std::nullopt,
                  std::vector<int32_t>{}};
  return outer;
}

// Each level holds one deeper child and one leaf, so the tree grows by two nodes a level, not by
// doubling: depth 2 gives 5 nodes, and depth 12 gives 25 on 13 levels.
fuzz_ipc::Tree DeepTree(int depth) {
  fuzz_ipc::Tree tree;
  if (depth > 0) {
    tree.children.push_back(DeepTree(depth - 1));
    tree.children.push_back(fuzz_ipc::Tree());
  }
  return tree;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string directory = argv[1];
  using fuzz_ipc::kControlInterfaceId;

  Stream()
      .Add(kControlInterfaceId, fuzz_ipc::kHelloName, ChannelHello())
      .Write(directory, "control_hello");
  Stream()
      .Add(kControlInterfaceId, fuzz_ipc::kEndpointClosedName,
           fuzz_ipc::EndpointClosed{kFirstEndId, true, 7, "peer went away"})
      .Add(kControlInterfaceId, fuzz_ipc::kEndpointClosedName,
           fuzz_ipc::EndpointClosed{kFirstEndId + 1, false, 0, ""})
      .Write(directory, "control_endpoint_closed");
  {
    fuzz_ipc::BindInterface bind;
    bind.name = "vornelle.test.Echo";
    bind.end = NewEnd();
    Stream()
        .Add(kControlInterfaceId, fuzz_ipc::kHelloName, ChannelHello())
        .Add(kControlInterfaceId, fuzz_ipc::kBindInterfaceName, std::move(bind))
        .Write(directory, "control_bind_interface");
  }
  // The response repeats the request's interface id, name and request id 17, and differs in its
  // flag and record shape.
  Stream()
      .Add(kControlInterfaceId, fuzz_ipc::kHelloName, ChannelHello())
      .Add(kFirstEndId, 3, FullOuter(), Message::kExpectsResponse, 17)
      .Add(kFirstEndId, 3, fuzz_ipc::Inner{true, "reply", {1, 2, 3}},
           Message::kIsResponse, 17)
      .Write(directory, "request_and_response");
  // The interface ids and names of the record seeds do not choose a decoder: the fuzz target's
  // CheckFrame tries every record shape on each message.
  Stream().Add(2, 0, FullOuter()).Write(directory, "outer_all_fields");
  {
    // The fields not set here keep their defaults, so this seed also covers an absent inner
    // record, an empty array and a descriptor field without a descriptor.
    fuzz_ipc::OuterVersion0 old;
    old.path = u"old";
    old.arguments = {"a"};
    old.bits = {true};
    old.kind = fuzz_ipc::Kind::kB;
    Stream().Add(2, 0, std::move(old)).Write(directory, "outer_version0");
  }
  {
    fuzz_ipc::Handles handles;
    handles.fds.push_back(OpenFile());
    handles.fds.push_back(OpenFile());
    handles.end = NewEnd();
    // The optional needs a value before anything can be pushed into it. One of its two ends has a
    // pipe and the other is a default ScopedEndpoint.
    handles.more_ends.emplace();
    handles.more_ends->push_back(NewEnd());
    handles.more_ends->push_back(ScopedEndpoint());
    handles.kinds = {fuzz_ipc::Kind::kA, fuzz_ipc::Kind::kB};
    Stream().Add(5, 1, std::move(handles)).Write(directory, "handles");
  }
  {
    fuzz_ipc::Payload payload;
    // Covers a filled field, an optional left absent, and an array whose second piece is empty.
    payload.data = engine::ipc::SharedBytes(std::vector<uint8_t>(40, 0xAB));
    payload.pieces = {engine::ipc::SharedBytes(std::vector<uint8_t>{1, 2, 3}),
                      engine::ipc::SharedBytes()};
    Stream().Add(7, 2, std::move(payload)).Write(directory, "shared_bytes");
  }
  Stream().Add(6, 0, DeepTree(12)).Write(directory, "tree_deep");
  {
    // The message bytes ride in a sealed memfd: the frame has none of its own.
    std::vector<FrameAttachment> table = {
        {FrameAttachmentKind::kFd, 0}, {FrameAttachmentKind::kMemory, 4 << 20}};
    // There is no record here, so AddFrame is called directly. The 4 << 20 (4194304) stands only
    // in the table entry; no such bulk is written to the seed.
    Stream().AddFrame({}, table).Write(directory, "sealed_memory_entry");
  }
  {
    // An old peer's header: 24 bytes, version 0, no request id.
    uint32_t header[6] = {24, 0, 9, 1, 0, 0};
    // Joined by hand, since Add takes its header from Message::Build. The first header number, 24,
    // is the array's own size, six numbers of 4 bytes, and the payload must follow right behind
    // it.
    MessageBytes message(sizeof(header));
    std::memcpy(message.data(), header, sizeof(header));
    engine::ipc::RecordEncoder encoder;
    fuzz_ipc::Inner inner{false, "v0", {}};
    engine::ipc::EncodeRecord(encoder, inner);
    MessageBytes payload = encoder.TakeBytes();
    message.insert(message.end(), payload.begin(), payload.end());
    Stream().AddFrame(message, {}).Write(directory, "header_version0");
  }
  return 0;
}

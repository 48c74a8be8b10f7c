// Fuzz target for what a peer's bytes go through before dispatch: the frame
// reader, the message header check and the record decoder with its validation,
// for records of several shapes. Nothing here may crash, leak or read out of
// bounds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/ipc/frame_reader.h"
#include "engine/ipc/message.h"
#include "engine/ipc/record_codec.h"

namespace {

using engine::ipc::RecordField;

struct Inner {
  bool flag = false;
  std::string text;
  std::vector<uint8_t> bytes;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Inner::flag), RecordField(&Inner::text),
                           RecordField(&Inner::bytes));
  }
};

enum class Kind : int32_t { kA, kB, kMaxValue = kB };

struct Outer {
  std::u16string path;
  std::vector<std::string> arguments;
  std::optional<Inner> inner;
  std::vector<Inner> inners;
  std::vector<bool> bits;
  Kind kind = Kind::kA;
  engine::ScopedFd fd;
  double number = 0;
  std::vector<std::optional<std::vector<int32_t>>> nested;
  static constexpr auto Fields() {
    return std::make_tuple(
        RecordField(&Outer::path), RecordField(&Outer::arguments),
        RecordField(&Outer::inner), RecordField(&Outer::inners),
        RecordField(&Outer::bits), RecordField(&Outer::kind),
        RecordField(&Outer::fd), RecordField(&Outer::number, 1),
        RecordField(&Outer::nested, 1));
  }
};

struct Tree {
  std::vector<Tree> children;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Tree::children));
  }
};

void DecodeAll(engine::ipc::Message& message) {
  const char* error = nullptr;
  Inner inner;
  message.DecodePayload(&inner, &error);
  Outer outer;
  message.DecodePayload(&outer, &error);
  Tree tree;
  message.DecodePayload(&tree, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);

  // The input as a stream of frames.
  engine::ipc::FrameReader reader;
  std::vector<engine::ipc::Frame> frames;
  reader.Feed(input, {}, &frames);
  for (engine::ipc::Frame& frame : frames) {
    engine::ipc::Message message;
    const char* error = nullptr;
    if (engine::ipc::Message::Parse(std::move(frame.message), {}, &message,
                                    &error))
      DecodeAll(message);
  }

  // The input as one message (header and payload), without framing.
  engine::ipc::Message message;
  const char* error = nullptr;
  if (engine::ipc::Message::Parse(
          engine::ipc::MessageBytes(input.begin(), input.end()), {}, &message,
          &error)) {
    DecodeAll(message);
  }
  return 0;
}

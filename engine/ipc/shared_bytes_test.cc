// SharedBytes: a decoded payload views the message it arrived in (no copy),
// outlives that message, keeps the wire form of a byte vector and is validated
// exactly as strictly.
#include "engine/ipc/shared_bytes.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/ipc/message.h"
#include "gtest/gtest.h"

namespace engine::ipc {
namespace {

struct Blob {
  uint32_t tag = 0;
  SharedBytes bytes;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Blob::tag), RecordField(&Blob::bytes));
  }
};

struct VectorBlob {
  uint32_t tag = 0;
  std::vector<uint8_t> bytes;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&VectorBlob::tag),
                           RecordField(&VectorBlob::bytes));
  }
};

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = uint8_t(i * 7 + 3);
  return bytes;
}

Message Received(Message built) {
  Message parsed;
  const char* error = nullptr;
  EXPECT_TRUE(Message::Parse(built.TakeBytes(), {}, &parsed, &error)) << error;
  return parsed;
}

TEST(SharedBytesTest, DecodedBytesViewTheMessageAndOutliveIt) {
  const std::vector<uint8_t> expected = Pattern(200000);
  Blob sent{9, SharedBytes(expected)};
  Message message = Received(Message::Build(0, 1, 0, 0, sent));
  std::span<const uint8_t> payload = message.payload();

  Blob first, second;
  const char* error = nullptr;
  ASSERT_TRUE(message.DecodePayload(&first, &error)) << error;
  ASSERT_TRUE(message.DecodePayload(&second, &error)) << error;
  EXPECT_EQ(first.tag, 9u);
  // A view into the received payload, not a copy of it.
  EXPECT_GE(first.bytes.data(), payload.data());
  EXPECT_LE(first.bytes.end(), payload.data() + payload.size());
  EXPECT_EQ(first.bytes.data(), second.bytes.data());
  // The header is still readable, and the bytes stay valid (ASan would see a
  // use after free) once the message is gone.
  EXPECT_EQ(message.name(), 1u);
  message = Message();
  EXPECT_EQ(first.bytes.ToVector(), expected);
  SharedBytes copy = second.bytes;
  second = Blob();
  EXPECT_EQ(copy.ToVector(), expected);
}

TEST(SharedBytesTest, BytesFromSealedMemoryOutliveTheMessage) {
  const std::vector<uint8_t> expected = Pattern(300000);
  Blob sent{4, SharedBytes(expected)};
  MessageBytes bytes = Message::Build(0, 2, 0, 0, sent).TakeBytes();
  const char* error = nullptr;
  std::unique_ptr<SealedMemory> memory =
      SealedMemory::Map(SealedMemory::Create(bytes), bytes.size(), &error);
  ASSERT_TRUE(memory) << error;
  Message message;
  ASSERT_TRUE(Message::ParseMapped(std::move(memory), {}, &message, &error))
      << error;
  Blob viewed;
  ASSERT_TRUE(message.DecodePayload(&viewed, &error)) << error;
  message = Message();
  EXPECT_EQ(viewed.bytes.ToVector(), expected);
}

TEST(SharedBytesTest, SharedMessageStillForwardsWhole) {
  Blob sent{3, SharedBytes(Pattern(1000))};
  Message message = Received(Message::Build(0, 5, 0, 0, sent));
  Blob viewed;
  const char* error = nullptr;
  ASSERT_TRUE(message.DecodePayload(&viewed, &error)) << error;
  // A changed header travels with the payload when the message moves on.
  message.set_interface_id(77);
  Message forwarded = Received(std::move(message));
  EXPECT_EQ(forwarded.interface_id(), 77u);
  EXPECT_EQ(forwarded.name(), 5u);
  VectorBlob out;
  ASSERT_TRUE(forwarded.DecodePayload(&out, &error)) << error;
  EXPECT_EQ(out.bytes, Pattern(1000));
  EXPECT_EQ(viewed.bytes.ToVector(), Pattern(1000));
}

TEST(SharedBytesTest, SameWireFormAsAByteVector) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{13}, size_t{4096}}) {
    VectorBlob as_vector{42, Pattern(size)};
    Blob as_shared{42, SharedBytes(Pattern(size))};
    RecordEncoder a, b;
    EncodeRecord(a, as_vector);
    EncodeRecord(b, as_shared);
    MessageBytes bytes_a = a.TakeBytes(), bytes_b = b.TakeBytes();
    EXPECT_EQ(bytes_a, bytes_b) << size;

    // Without storage to share (a plain span), the decode copies.
    Blob decoded;
    ASSERT_TRUE(DecodeRecord(bytes_a, {}, &decoded)) << size;
    EXPECT_EQ(decoded.bytes.ToVector(), Pattern(size));
    EXPECT_EQ(decoded.bytes.empty(), size == 0);
    if (size) {
      EXPECT_TRUE(decoded.bytes.data() < bytes_a.data() ||
                  decoded.bytes.data() >= bytes_a.data() + bytes_a.size());
    }
  }
}

TEST(SharedBytesTest, MalformedArraysAreRejectedLikeVectors) {
  Blob sent{1, SharedBytes(Pattern(64))};
  RecordEncoder encoder;
  EncodeRecord(encoder, sent);
  const MessageBytes good = encoder.TakeBytes();
  // Layout: struct {16, 0, tag u32, pad, reference u64} then the array at 24:
  // {byte size u32, count u32, bytes}.
  auto with = [&](size_t offset, uint32_t value) {
    MessageBytes bytes = good;
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  struct Case {
    const char* name;
    MessageBytes bytes;
  };
  const Case cases[] = {
      {"count larger than the bytes", with(28, 65)},
      {"byte size past the end", with(24, 8 + 4096)},
      {"byte size below its header", with(24, 4)},
      {"misaligned reference", with(16, 9)},
      {"reference past the end", with(16, 4096)},
      {"truncated", MessageBytes(good.begin(), good.end() - 16)},
  };
  for (const Case& c : cases) {
    Blob shared;
    VectorBlob vector;
    const char* shared_error = nullptr;
    const char* vector_error = nullptr;
    EXPECT_FALSE(DecodeRecord(c.bytes, {}, &vector, &vector_error)) << c.name;
    EXPECT_FALSE(DecodeRecord(c.bytes, {}, &shared, &shared_error)) << c.name;
    EXPECT_STREQ(shared_error, vector_error) << c.name;

    // The same through a message, where the decode would share storage.
    MessageBytes framed(Message::kHeaderBytes, 0);
    uint32_t header[2] = {Message::kHeaderBytes, 1};
    std::memcpy(framed.data(), header, sizeof(header));
    framed.insert(framed.end(), c.bytes.begin(), c.bytes.end());
    Message message;
    const char* error = nullptr;
    ASSERT_TRUE(Message::Parse(std::move(framed), {}, &message, &error));
    EXPECT_FALSE(message.DecodePayload(&shared, &error)) << c.name;
  }
}

}  // namespace
}  // namespace engine::ipc

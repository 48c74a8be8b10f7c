// Record encoding: layouts as other processes expect them byte for byte, round
// trips, versions, handles, and the validation of hostile input.
#include "engine/ipc/record_codec.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace engine::ipc {
namespace {

// Tests the codec through small records whose Fields() tuple fixes the order of their slots on the
// wire. Encode() turns a record into a plain byte vector and, on request, its handle table. The
// tests then read fixed offsets with U32 and U64, or overwrite them with PutU32 and PutU64 before
// handing the bytes to DecodeRecord. Those offsets are written out as numbers, so adding, removing
// or reordering fields in a record here can shift them, and the tests must be changed along with
// it.
struct Endpoint {
  uint32_t handle = kInvalidHandleIndex;
  uint32_t version = 0;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Endpoint::handle),
                           RecordField(&Endpoint::version));
  }
};

struct PathRecord {
  std::u16string path;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&PathRecord::path));
  }
};

// The shape of a start record: references, arrays of strings, endpoints and a
// trailing bool.
struct StartRecord {
  PathRecord script;
  std::vector<std::string> script_arguments;
  std::vector<std::string> node_arguments;
  // Absence is written as a zero in this field's slot at offset 32, not left out, so the later
  // fields keep their offsets either way.
  std::optional<PathRecord> port;
  // The four 32-bit fields pack without gaps at 40, 44, 48 and 52, which leaves the bool at 56 and
  // rounds the struct up to 64 bytes.
  uint32_t loader_handle = kInvalidHandleIndex;
  uint32_t loader_version = 0;
  uint32_t resolver_handle = kInvalidHandleIndex;
  uint32_t resolver_version = 0;
  bool forward_auth = false;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&StartRecord::script),
                           RecordField(&StartRecord::script_arguments),
                           RecordField(&StartRecord::node_arguments),
                           RecordField(&StartRecord::port),
                           RecordField(&StartRecord::loader_handle),
                           RecordField(&StartRecord::loader_version),
                           RecordField(&StartRecord::resolver_handle),
                           RecordField(&StartRecord::resolver_version),
                           RecordField(&StartRecord::forward_auth));
  }
};

// The bool takes one bit at offset 8, and the two references need 8-byte slots, so they land at 16
// and 24 with padding between.
struct PostRecord {
  bool internal = false;
  std::string channel;
  std::vector<uint8_t> arguments;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&PostRecord::internal),
                           RecordField(&PostRecord::channel),
                           RecordField(&PostRecord::arguments));
  }
};

// kMaxValue repeats the last enumerator and marks the upper end of the range; the validation test
// expects 7 and -1 to be refused. It must move when a colour is added.
enum class Color : int32_t { kRed, kGreen, kBlue, kMaxValue = kBlue };

// The field order is deliberate test data: two adjacent bools, a byte that interrupts them,
// another bool, then wider fields that force padding. With the four reference slots at 40, 48, 56
// and 64 the struct is 72 bytes long.
struct Mixed {
  bool a = false;
  bool b = false;
  int8_t small = 0;
  bool c = false;
  double d = 0;
  Color color = Color::kRed;
  int64_t big = 0;
  std::vector<bool> flags;
  std::vector<PostRecord> posts;
  std::optional<std::string> maybe;
  // Each element may be missing on its own, so the decoder must keep a null reference apart from a
  // reference to an empty string.
  std::vector<std::optional<std::u16string>> texts;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Mixed::a), RecordField(&Mixed::b),
                           RecordField(&Mixed::small), RecordField(&Mixed::c),
                           RecordField(&Mixed::d), RecordField(&Mixed::color),
                           RecordField(&Mixed::big), RecordField(&Mixed::flags),
                           RecordField(&Mixed::posts),
                           RecordField(&Mixed::maybe),
                           RecordField(&Mixed::texts));
  }
};

// Two versions of one record, as an older and a newer peer define it.
struct ConfigV0 {
  uint32_t width = 0;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&ConfigV0::width));
  }
};
// The second argument of RecordField is the version that introduced the field. Width has none and
// belongs to version 0, so a version 0 struct ends after it.
struct ConfigV1 {
  uint32_t width = 0;
  // The defaults here differ from an empty string and false, so a test can tell a field left alone
  // from one overwritten with zeros.
  std::string title = "untitled";
  bool visible = true;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&ConfigV1::width),
                           RecordField(&ConfigV1::title, 1),
                           RecordField(&ConfigV1::visible, 1));
  }
};

// Each descriptor field is a 4-byte index into the handle table, at offsets 8, 12 and 16. The
// unset one in the middle shows that an invalid descriptor uses up no table entry.
struct WithFd {
  ScopedFd first;
  ScopedFd none;
  ScopedFd second;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&WithFd::first),
                           RecordField(&WithFd::none),
                           RecordField(&WithFd::second));
  }
};

// A recursive record: decoding must not recurse without bound.
struct Node {
  // A vector may name its own enclosing type here because std::vector accepts an incomplete
  // element type since C++17. Each level of children adds one level of nesting to the decode.
  std::vector<Node> children;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&Node::children));
  }
};

// Takes the record by value so that records holding move-only descriptors can be moved in. The
// result is copied to a plain vector, which the tests can resize and overwrite freely.
template <typename R>
std::vector<uint8_t> Encode(R record,
                            std::vector<Attachment>* attachments = nullptr) {
  RecordEncoder encoder;
  EncodeRecord(encoder, record);
  if (attachments)
    *attachments = encoder.TakeAttachments();
  MessageBytes bytes = encoder.TakeBytes();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Reads through memcpy because an offset into a byte vector promises no alignment for the type.
// Nothing checks the range: offset + 4 must not exceed the size, and the same holds, with each
// width, for the three helpers below.
uint32_t U32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}
uint64_t U64(const std::vector<uint8_t>& bytes, size_t offset) {
  uint64_t v;
  std::memcpy(&v, bytes.data() + offset, 8);
  return v;
}
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) {
  std::memcpy(bytes.data() + offset, &v, 4);
}
void PutU64(std::vector<uint8_t>& bytes, size_t offset, uint64_t v) {
  std::memcpy(bytes.data() + offset, &v, 8);
}

TEST(RecordLayoutTest, OffsetsFollowDeclarationOrder) {
  using Start = RecordLayout<StartRecord>;
  EXPECT_EQ(Start::kSize, 64u);
  // Every reference slot takes 8 bytes whatever it points to, so the first five fields step by 8
  // and the 32-bit ones that follow step by 4.
  const uint32_t start_offsets[] = {8, 16, 24, 32, 40, 44, 48, 52, 56};
  for (size_t i = 0; i < Start::kCount; ++i)
    EXPECT_EQ(Start::kPlacements[i].offset, start_offsets[i]) << "field " << i;

  using Post = RecordLayout<PostRecord>;
  EXPECT_EQ(Post::kSize, 32u);
  EXPECT_EQ(Post::kPlacements[0].offset, 8u);
  EXPECT_EQ(Post::kPlacements[1].offset, 16u);
  EXPECT_EQ(Post::kPlacements[2].offset, 24u);

  // Consecutive bools share a byte; a bool after another field starts a new
  // byte.
  using M = RecordLayout<Mixed>;
  EXPECT_EQ(M::kPlacements[0].offset, 8u);
  EXPECT_EQ(M::kPlacements[0].bit, 0);
  EXPECT_EQ(M::kPlacements[1].offset, 8u);
  EXPECT_EQ(M::kPlacements[1].bit, 1);
  EXPECT_EQ(M::kPlacements[2].offset, 9u);
  EXPECT_EQ(M::kPlacements[3].offset, 10u);
  EXPECT_EQ(M::kPlacements[3].bit, 0);
  // The bool before it ends at 11, and a double needs 8-byte alignment, so the offset rounds up to
  // 16.
  EXPECT_EQ(M::kPlacements[4].offset, 16u);
  EXPECT_EQ(M::kPlacements[5].offset, 24u);
  // The enum occupies 24 to 27; the 64-bit field skips the next four bytes to reach a multiple of
  // 8.
  EXPECT_EQ(M::kPlacements[6].offset, 32u);

  EXPECT_EQ(RecordLayout<ConfigV1>::kVersion, 1u);
  // Version 0 holds the 8-byte header and a 4-byte width, 12 bytes in all, rounded up to 16.
  // Version 1 adds a reference at 16 and a bool at 24, which rounds up to 32.
  EXPECT_EQ(RecordLayout<ConfigV1>::SizeForVersion(0), 16u);
  EXPECT_EQ(RecordLayout<ConfigV1>::SizeForVersion(1), 32u);
}

TEST(RecordLayoutTest, EncodedBytesMatchTheWireForm) {
  PostRecord post;
  post.internal = true;
  post.channel = "ping";
  post.arguments = {1, 2, 3};
  std::vector<uint8_t> bytes = Encode(post);
  // The struct takes 32 bytes, the string 8 + 4 = 12 padded to 16, and the byte array 8 + 3 = 11
  // padded to 16.
  ASSERT_EQ(bytes.size(), 32u + 16u + 16u);
  EXPECT_EQ(U32(bytes, 0), 32u);  // byte size
  EXPECT_EQ(U32(bytes, 4), 0u);   // version
  EXPECT_EQ(bytes[8], 1u);        // bit 0: internal
  // The channel string follows the struct: its reference is relative to the
  // slot at 16.
  EXPECT_EQ(U64(bytes, 16), 32u - 16u);
  EXPECT_EQ(U32(bytes, 32),
            8u + 4u);  // array byte size: header plus 4 bytes, unpadded
  EXPECT_EQ(U32(bytes, 36), 4u);  // count
  EXPECT_EQ(std::memcmp(bytes.data() + 40, "ping", 4), 0);
  // The string at 32 ends at 44, but the next object starts at the 8-byte boundary 48. The
  // reference is counted from its own slot at 24.
  EXPECT_EQ(U64(bytes, 24), 48u - 24u);
  EXPECT_EQ(U32(bytes, 48), 11u);
  EXPECT_EQ(U32(bytes, 52), 3u);
  // The array's 11 bytes end at 59. The padding up to 64 must be zero so that it carries no
  // leftover memory to the other process.
  for (size_t i = 59; i < 64; ++i)
    EXPECT_EQ(bytes[i], 0u) << "padding byte " << i;

  // An array of strings is an array of references: byte size 8 + 8 x count.
  StartRecord start;
  start.script_arguments = {"a", "b"};
  bytes = Encode(start);
  EXPECT_EQ(bytes[56], 0u);
  // A reference holds a distance from its slot, so the slot's offset, 16, is added to get the
  // array's position.
  uint64_t args = 16 + U64(bytes, 16);
  EXPECT_EQ(U32(bytes, args), 8u + 16u);
  EXPECT_EQ(U32(bytes, args + 4), 2u);
  EXPECT_EQ(U64(bytes, 32), 0u);  // absent optional: null reference
}

TEST(RecordCodecTest, RoundTripsEveryFieldKind) {
  Mixed in;
  in.a = true;
  in.c = true;
  in.small = -5;
  in.d = 2.5;
  in.color = Color::kBlue;
  // The value needs more than 32 bits and is negative, so a truncated or unsigned copy would show
  // up in the comparison.
  in.big = -(int64_t{1} << 40);
  // Nine flags need a second byte, with the last one in its lowest bit, which covers the step from
  // one byte to the next.
  in.flags = {true, false, true, true, false, false, false, false, true};
  in.posts.push_back({true, "one", {9}});
  in.posts.push_back({false, "", {}});
  in.maybe = "present";
  // Holds a string outside ASCII, a missing one and an empty one; the last two must not come back
  // as the same thing.
  in.texts = {u"héllo", std::nullopt, u""};
  std::vector<uint8_t> bytes = Encode(in);

  Mixed out;
  const char* error = nullptr;
  ASSERT_TRUE(DecodeRecord(bytes, {}, &out, &error)) << error;
  EXPECT_EQ(out.a, true);
  EXPECT_EQ(out.b, false);
  EXPECT_EQ(out.c, true);
  EXPECT_EQ(out.small, -5);
  EXPECT_EQ(out.d, 2.5);
  EXPECT_EQ(out.color, Color::kBlue);
  EXPECT_EQ(out.big, in.big);
  EXPECT_EQ(out.flags, in.flags);
  ASSERT_EQ(out.posts.size(), 2u);
  EXPECT_TRUE(out.posts[0].internal);
  EXPECT_EQ(out.posts[0].channel, "one");
  EXPECT_EQ(out.posts[0].arguments, std::vector<uint8_t>{9});
  EXPECT_EQ(out.posts[1].channel, "");
  EXPECT_EQ(out.maybe, "present");
  EXPECT_EQ(out.texts, in.texts);
}

TEST(RecordCodecTest, OlderAndNewerVersionsReadEachOther) {
  // New reader, old record: the newer fields keep their defaults.
  ConfigV1 from_old;
  ASSERT_TRUE(DecodeRecord(Encode(ConfigV0{640}), {}, &from_old));
  EXPECT_EQ(from_old.width, 640u);
  EXPECT_EQ(from_old.title, "untitled");
  EXPECT_TRUE(from_old.visible);

  // Old reader, new record: the fields it does not know are skipped, and so are
  // the objects they reference.
  ConfigV1 newer;
  newer.width = 800;
  newer.title = "main";
  ConfigV0 from_new;
  // The sender's version is above the reader's, so its 32-byte struct is accepted although the
  // reader's own layout has 16 bytes.
  ASSERT_TRUE(DecodeRecord(Encode(newer), {}, &from_new));
  EXPECT_EQ(from_new.width, 800u);

  // A record claiming a known version must have exactly that version's size.
  std::vector<uint8_t> bytes = Encode(newer);
  // The header now claims version 0 while still giving 32 bytes, where version 0 has exactly 16.
  PutU32(bytes, 4, 0);
  EXPECT_FALSE(DecodeRecord(bytes, {}, &from_old));
}

TEST(RecordCodecTest, DescriptorsTravelInTheHandleTable) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  WithFd in;
  // Ownership passes from here to the table and then to the decoded record. The numbers left in
  // fds serve only for comparison and must not be closed separately.
  in.first.reset(fds[0]);
  in.second.reset(fds[1]);
  std::vector<Attachment> table;
  std::vector<uint8_t> bytes = Encode(std::move(in), &table);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(U32(bytes, 8), 0u);
  EXPECT_EQ(U32(bytes, 12), kInvalidHandleIndex);
  EXPECT_EQ(U32(bytes, 16), 1u);

  WithFd out;
  ASSERT_TRUE(DecodeRecord(bytes, table, &out));
  // The same descriptor number comes back because the descriptor is moved through the table, not
  // duplicated.
  EXPECT_EQ(out.first.get(), fds[0]);
  EXPECT_FALSE(out.none.is_valid());
  EXPECT_EQ(out.second.get(), fds[1]);
}

// Each case damages a good encoding of `Mixed` (or its handle table) in one
// way.
TEST(RecordValidationTest, RejectsDamagedRecords) {
  Mixed good;
  good.flags = {true, true, true};
  good.posts.push_back({true, "one", {1, 2}});
  good.maybe = "x";
  const std::vector<uint8_t> base = Encode(good);
  // Offsets of the reference slots in Mixed.
  constexpr size_t kFlags = 40, kPosts = 48, kMaybe = 56;
  // The flags array is the first object after the 72-byte struct, so this is 40 + 32 = 72.
  const uint64_t flags_at = kFlags + U64(base, kFlags);

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Each value is picked to get past simpler checks. A struct size of 64 is a multiple of 8 but
  // less than the 72 this version needs. The reference 2^64 - 8 is aligned, and added to slot 40
  // it would wrap to 32. A count of 1000 bools would need 8 + 125 bytes, while the array's header
  // says 9.
  const Case cases[] = {
      {"empty input", [](auto& b) { b.clear(); }},
      {"truncated struct", [](auto& b) { b.resize(16); }},
      {"struct size below header", [](auto& b) { PutU32(b, 0, 4); }},
      {"struct size not a multiple of 8", [](auto& b) { PutU32(b, 0, 77); }},
      {"struct size past the end", [](auto& b) { PutU32(b, 0, 0x10000); }},
      {"struct shorter than its version", [](auto& b) { PutU32(b, 0, 64); }},
      {"null non-optional array", [&](auto& b) { PutU64(b, kFlags, 0); }},
      {"reference far out of range",
       [&](auto& b) { PutU64(b, kFlags, ~uint64_t{0} - 7); }},
      {"reference misaligned",
       [&](auto& b) { PutU64(b, kFlags, U64(b, kFlags) + 4); }},
      {"reference back into the struct",
       [&](auto& b) {
         PutU64(b, kPosts, 0);
         // From slot 48 this leads to 56, which lies inside the struct that was already claimed up
         // to 72.
         PutU64(b, kPosts, 8);
       }},
      {"two references to one object",
       [&](auto& b) { PutU64(b, kMaybe, flags_at - kMaybe); }},
      {"array count larger than its bytes",
       [&](auto& b) { PutU32(b, flags_at + 4, 1000); }},
      {"array byte size inconsistent",
       [&](auto& b) { PutU32(b, flags_at, 64); }},
      {"enum out of range", [](auto& b) { PutU32(b, 24, 7); }},
      {"negative enum", [](auto& b) { PutU32(b, 24, 0xFFFFFFFF); }},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh copy, so one kind of damage cannot hide another.
    std::vector<uint8_t> bytes = base;
    c.damage(bytes);
    Mixed out;
    const char* error = nullptr;
    EXPECT_FALSE(DecodeRecord(bytes, {}, &out, &error)) << c.name;
    EXPECT_NE(error, nullptr) << c.name;
  }
  Mixed out;
  // The undamaged bytes must decode, which shows that the rejections above come from the damage
  // and not from the base record.
  EXPECT_TRUE(DecodeRecord(base, {}, &out));
}

TEST(RecordValidationTest, RejectsBadHandleIndices) {
  auto table_of = [](int n) {
    std::vector<Attachment> table;
    for (int i = 0; i < n; ++i)
      table.emplace_back(ScopedFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
    return table;
  };
  struct Case {
    const char* name;
    uint32_t first, none, second;
    int table_size;
    bool ok;
  };
  // The fields are read in order, and each index must be above the last one taken. Indices 1 and 3
  // pass in a table of four, while 1 followed by 0 fails although both entries exist.
  const Case cases[] = {
      {"in order", 0, kInvalidHandleIndex, 1, 2, true},
      {"gaps are allowed", 1, kInvalidHandleIndex, 3, 4, true},
      {"index past the table", 0, kInvalidHandleIndex, 2, 2, false},
      {"same index twice", 0, kInvalidHandleIndex, 0, 2, false},
      {"descending", 1, kInvalidHandleIndex, 0, 2, false},
      {"empty table", 0, kInvalidHandleIndex, kInvalidHandleIndex, 0, false},
  };
  for (const Case& c : cases) {
    // An empty record gives a valid struct with three index slots, which are then overwritten by
    // hand, since the encoder itself would number them in order.
    std::vector<uint8_t> bytes = Encode(WithFd{});
    PutU32(bytes, 8, c.first);
    PutU32(bytes, 12, c.none);
    PutU32(bytes, 16, c.second);
    // The table is built anew for each case because decoding moves entries out of it.
    std::vector<Attachment> table = table_of(c.table_size);
    WithFd out;
    EXPECT_EQ(DecodeRecord(bytes, table, &out), c.ok) << c.name;
  }
  // A handle of the wrong kind (an endpoint where a descriptor belongs) is
  // refused too.
  std::vector<Attachment> table;
  // Index 0 is in range and in order here, so only the check of the attachment's type can refuse
  // it.
  table.emplace_back(std::make_unique<AttachedEndpoint>());
  std::vector<uint8_t> bytes = Encode(WithFd{});
  PutU32(bytes, 8, 0);
  WithFd out;
  EXPECT_FALSE(DecodeRecord(bytes, table, &out));
}

TEST(RecordValidationTest, DeepNestingFailsInsteadOfOverflowingTheStack) {
  Node root;
  Node* node = &root;
  // 150 levels exceed the decoder's limit of 100.
  for (int i = 0; i < 150; ++i) {
    node->children.emplace_back();
    // Each vector receives a single child, so no later growth moves the node this pointer refers
    // to.
    node = &node->children.back();
  }
  std::vector<uint8_t> bytes = Encode(std::move(root));
  Node out;
  const char* error = nullptr;
  EXPECT_FALSE(DecodeRecord(bytes, {}, &out, &error));
  // Compares the text, so that a failure for some other reason does not pass; it must match the
  // string in RecordDecoder::Enter.
  EXPECT_STREQ(error, "records nested too deeply");

  Node shallow;
  shallow.children.resize(3);
  shallow.children[1].children.resize(2);
  // Decodes into the same record as the failed attempt, whose contents must be replaced by the new
  // tree.
  ASSERT_TRUE(DecodeRecord(Encode(std::move(shallow)), {}, &out));
  EXPECT_EQ(out.children.size(), 3u);
  EXPECT_EQ(out.children[1].children.size(), 2u);
}

}  // namespace
}  // namespace engine::ipc

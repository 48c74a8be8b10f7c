// Tests of the structured-clone message checker on hand-built bytes: forms the
// engine's serialiser may write that engine round trips do not show, the exact
// edges of the element budget and of the nesting depth, and truncation inside
// every kind of value. (Messages the engine writes, and hostile ones, are run
// through the deserialiser in structured_clone_test.cc.)
#include "common/clone_wire_check.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vornelle {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Varint(uint64_t value) {
  Bytes bytes;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    bytes.push_back(value ? byte | 0x80 : byte);
  } while (value);
  return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) {
    joined.insert(joined.end(), part.begin(), part.end());
  }
  return joined;
}

// The envelope (version 19) and the engine header of |version|, then |body|.
Bytes Message(const Bytes& body, uint8_t version = 15) {
  return Join({{0xFF, 19, 0xFF, version}, body});
}

// A sparse array declaring |length| elements and holding none.
Bytes EmptySparseArray(uint64_t length) {
  return Join({{'a'}, Varint(length), {'@', 0}, Varint(length)});
}

// |depth| dense arrays, each the one element of the one outside it.
Bytes NestedArrays(size_t depth) {
  Bytes bytes;
  for (size_t i = 0; i < depth; ++i) {
    bytes.insert(bytes.end(), {'A', 1});
  }
  bytes.push_back('_');
  for (size_t i = 0; i < depth; ++i) {
    bytes.insert(bytes.end(), {'$', 0, 1});
  }
  return bytes;
}

std::string Refusal(const Bytes& bytes) {
  std::string reason;
  return CheckCloneWire(bytes.data(), bytes.size(), &reason) ==
                 CloneWireVerdict::kAccepted
             ? std::string()
             : reason;
}

TEST(CloneWireCheckTest, AcceptsEveryFormTheSerialiserMayWrite) {
  // clang-format off
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"padding before a two-byte string and before ends",
       Message({'A', 1, 0, 'c', 2, 0x34, 0x12, 0, '$', 0, 1})},
      {"a view without flags in format version 13",
       Message({'B', 2, 1, 2, 'V', 'B', 0, 2}, 13)},
      {"a view with flags in format version 14",
       Message({'B', 2, 1, 2, 'V', 'B', 0, 2, 3}, 14)},
      {"a reference to a buffer then a view on it",
       Message({'A', 2, 'B', 4, 0, 0, 0, 0, '^', 1, 'V', 'W', 2, 2, 0,
                '$', 0, 2})},
      {"a DataView at an odd offset",
       Message({'B', 3, 0, 0, 0, 'V', '?', 1, 1, 0})},
      {"an envelope with a trailer locator, bytes after the value",
       Join({{0xFF, 21, 0xFE}, Bytes(12, 0x55), {0xFF, 15, 'T'},
             Bytes(30, 0xAB)})},
      {"an error with every field",
       Message({'r', 'T', 'm', '"', 1, 'm', 'c', 'o', '{', 0, 's', '"', 1, 's',
                '.'})},
      {"a map and a set in an object",
       Message({'o', '"', 1, 'm', ';', 'I', 2, 'S', 1, 'x', ':', 2,
                'I', 4, '\'', 'N', 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, ',', 1,
                '{', 2})},
      {"the largest 32-bit number",
       Message(Join({{'U'}, Varint(UINT32_MAX)}))},
      {"a big integer, boxed",
       Message({'z', 0x11, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"a native image of two representations",
       Message({'\\', 'i', 2, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 7,
                0, 0, 0, 0, 0, 0, 0, 0x40, 0})},
      {"a sparse array with a hole and a named property",
       Message({'a', 3, 'I', 0, 'I', 2, '"', 1, 'p', 'T', '@', 2, 3})},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Refusal(c.bytes), "");
  }
}

TEST(CloneWireCheckTest, BudgetAndDepthEdges) {
  // A sparse array as long as the budget allows (the varint of the length has
  // the same width either side of the edge, so the message size is the same).
  const size_t sparse_size = Message(EmptySparseArray(1u << 20)).size();
  const uint64_t budget = CloneElementBudget(sparse_size);
  ASSERT_EQ(Varint(budget).size(), Varint(1u << 20).size());
  constexpr CloneWireVerdict kAccepted = CloneWireVerdict::kAccepted;
  constexpr CloneWireVerdict kMalformed = CloneWireVerdict::kMalformed;
  constexpr CloneWireVerdict kOverBudget = CloneWireVerdict::kOverElementBudget;
  struct Case {
    const char* name;
    Bytes bytes;
    CloneWireVerdict verdict;
    const char* refusal;  // part of the reason
  } cases[] = {
      {"sparse length at the budget", Message(EmptySparseArray(budget)),
       kAccepted, ""},
      {"sparse length one past the budget",
       Message(EmptySparseArray(budget + 1)), kOverBudget, "budget"},
      {"two sparse arrays that only together pass the budget",
       Message(Join({{'A', 2},
                     EmptySparseArray((1u << 19) + 200),
                     EmptySparseArray((1u << 19) + 200),
                     {'$', 0, 2}})),
       kOverBudget, "budget"},
      {"nesting at the limit", Message(NestedArrays(kMaxCloneNestingDepth)),
       kAccepted, ""},
      {"nesting one past the limit",
       Message(NestedArrays(kMaxCloneNestingDepth + 1)), kMalformed,
       "nested deeper"},
      {"a dense array longer than the bytes left",
       Message({'A', 6, '-', '-', '-', '-', '-'}), kMalformed,
       "runs past the end"},
      {"a dense array as long as the bytes left",
       Message({'A', 5, '-', '-', '-', '-', '-'}), kMalformed,
       "a value is due"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_EQ(CheckCloneWire(c.bytes.data(), c.bytes.size(), &reason),
              c.verdict);
    EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
  }
}

TEST(CloneWireCheckTest, EveryCutOfAMessageIsRefused) {
  // One value of every kind the checker reads, each cut short in turn.
  // clang-format off
  const Bytes whole = Message({
      'o',
      '"', 1, 'a', 'A', 3, 'I', 4, '-', 'U', 0x80, 1, '"', 1, 'p', 'T', '$', 1, 3,
      'I', 2, 'a', 2, 'I', 1, 'N', 0, 0, 0, 0, 0, 0, 0, 0, '@', 1, 2,
      'c', 2, 'b', 0, 'c', 2, 'b', 0,
      'S', 1, 'd', 'D', 0, 0, 0, 0, 0, 0, 0, 0,
      'S', 1, 'e', 's', '"', 2, 'h', 'i',
      'S', 1, 'f', 'R', '"', 1, 'x', 3,
      'S', 1, 'g', 'Z', 0x10, 1, 2, 3, 4, 5, 6, 7, 8,
      'S', 1, 'h', ';', 'y', 'n', 0, 0, 0, 0, 0, 0, 0, 0, ':', 2,
      'S', 1, 'i', '\'', '0', '_', 'F', ',', 3,
      'S', 1, 'j', 'B', 4, 1, 2, 3, 4, 'V', 'd', 0, 4, 0,
      'S', 1, 'k', 'r', 'R', 'm', '"', 1, 'm', 'c', '^', 2, '.',
      'S', 1, 'l', '\\', 'i', 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9,
      'S', 1, 'n', '^', 10, 'V', 'B', 1, 2, 0,
      '{', 13,
  });
  // clang-format on
  ASSERT_EQ(Refusal(whole), "");
  for (size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    std::string reason;
    EXPECT_EQ(CheckCloneWire(whole.data(), size, &reason),
              CloneWireVerdict::kMalformed);
    EXPECT_NE(reason, "");
  }
  std::string reason;
  EXPECT_EQ(CheckCloneWire(nullptr, 4, &reason), CloneWireVerdict::kMalformed);
}

TEST(CloneWireCheckTest, ListsTheLargeBuffersOfAcceptedMessages) {
  // Each case: a message, the smallest length listed, and the buffers listed
  // as (tag offset, contents offset, length).
  struct Place {
    size_t tag_offset;
    size_t contents_offset;
    size_t length;
  };
  const Bytes large_contents(200, 7);
  // clang-format off
  struct Case {
    const char* name;
    Bytes message;
    size_t large_buffer_length;
    std::vector<Place> listed;
  } cases[] = {
      {"one buffer", Message({'B', 4, 1, 2, 3, 4}), 4, {{4, 6, 4}}},
      {"below the length", Message({'B', 4, 1, 2, 3, 4}), 5, {}},
      {"after padding", Message({0, 0, 'B', 2, 1, 2, 'V', 'B', 0, 2, 0}), 2,
       {{6, 8, 2}}},
      {"two of three, with a view and a reference",
       Join({Message({'A', 4, 'B', 3, 1, 2, 3, 'V', 'B', 0, 3, 0, 'B', 1, 9,
                      'B', 0xC8, 1}),
             large_contents, {'^', 2, '$', 0, 4}}),
       3, {{6, 8, 3}, {19, 22, 200}}},
      {"refused after a buffer", Message({'A', 2, 'B', 4, 1, 2, 3, 4, 'x'}), 1,
       {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    std::vector<CloneWireArrayBuffer> listed;
    const CloneWireVerdict verdict =
        CheckCloneWire(c.message.data(), c.message.size(), &reason,
                       c.large_buffer_length, &listed);
    EXPECT_EQ(verdict == CloneWireVerdict::kAccepted, Refusal(c.message) == "");
    ASSERT_EQ(listed.size(), c.listed.size()) << reason;
    for (size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i].tag_offset, c.listed[i].tag_offset);
      EXPECT_EQ(listed[i].contents_offset, c.listed[i].contents_offset);
      EXPECT_EQ(listed[i].length, c.listed[i].length);
    }
  }
}

}  // namespace
}  // namespace vornelle

// Tests of the structured-clone message records: moves keep the bytes without
// copying them.
#include "engine/content/common/structured_clone_message.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks that moving a message hands over its buffer instead of copying it, by comparing the data
// pointer taken before the first move with that of each later holder. The same three bytes pass
// through a move construction and then a move assignment, and a derived record repeats the
// construction with its port ids.
TEST(StructuredCloneMessageTest, MovesKeepTheViewOnTheSameBytes) {
  StructuredCloneMessage message;
  message.TakeOwnedBytes({0xff, 0x13, 0x0d});
  message.sender_id = StructuredCloneMessage::EmbedderSenderId();
  const uint8_t* bytes = message.data();

  StructuredCloneMessage moved(std::move(message));
  EXPECT_EQ(moved.data(), bytes);
  EXPECT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved.sender_id, StructuredCloneMessage::EmbedderSenderId());
  // The moved-from state is what this case checks.
  // NOLINTNEXTLINE(bugprone-use-after-move)
  EXPECT_EQ(message.data(), nullptr);
  EXPECT_EQ(message.size(), 0u);

  StructuredCloneMessage assigned;
  // The target owns five bytes first, so the assignment has to replace both pointer and length,
  // from 5 down to 3.
  assigned.TakeOwnedBytes({1, 2, 3, 4, 5});
  assigned = std::move(moved);
  EXPECT_EQ(assigned.data(), bytes);
  EXPECT_EQ(
      std::vector<uint8_t>(assigned.data(), assigned.data() + assigned.size()),
      (std::vector<uint8_t>{0xff, 0x13, 0x0d}));

  StructuredCloneTransferMessage transfer;
  transfer.TakeOwnedBytes({7});
  transfer.transferred_port_ids = {4, 5};
  StructuredCloneTransferMessage transfer_moved(std::move(transfer));
  EXPECT_EQ(transfer_moved.size(), 1u);
  EXPECT_EQ(transfer_moved.data()[0], 7);
  EXPECT_EQ(transfer_moved.transferred_port_ids, (std::vector<uint64_t>{4, 5}));
}

}  // namespace
}  // namespace engine

// A consumer holding its bytes in memory: it reads like a closed kernel pipe,
// is always ready to a watcher, and crosses in a record as a real pipe.
#include "engine/ipc/data_pipe.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/ipc/record_codec.h"
#include "engine/ipc/test/test_interfaces.h"
#include "gtest/gtest.h"

namespace engine::ipc {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Reads `consumer` in steps of `step` bytes until it reports the end; fails
// the test on kShouldWait (a closed pipe never waits).
std::string ReadToEnd(DataPipeConsumer* consumer, size_t step) {
  std::string text;
  std::vector<uint8_t> buffer(step);
  for (;;) {
    size_t read = 0;
    DataPipeResult result = consumer->Read(buffer, &read);
    if (result == DataPipeResult::kPeerClosed)
      return text;
    EXPECT_EQ(result, DataPipeResult::kOk);
    if (result != DataPipeResult::kOk)
      return text;
    EXPECT_GT(read, 0u);
    text.append(buffer.begin(), buffer.begin() + read);
  }
}

TEST(HeldBytesConsumerTest, ReadsTakesAndMovesIntoAPipe) {
  const std::string text = "the whole body, already here";
  struct Case {
    const char* name;
    size_t read_first;  // bytes read before the end is changed
    enum { kRead, kTake, kMoveToPipe } then;
  };
  const Case cases[] = {
      {"read in small steps", 0, Case::kRead},
      {"taken whole", 0, Case::kTake},
      {"taken after a partial read", 5, Case::kTake},
      {"moved to a pipe", 0, Case::kMoveToPipe},
      {"moved to a pipe after a partial read", 9, Case::kMoveToPipe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataPipeConsumer consumer = DataPipeConsumer::WithBytes(Bytes(text));
    EXPECT_TRUE(consumer.is_valid());
    EXPECT_TRUE(consumer.holds_bytes());
    EXPECT_EQ(consumer.fd(), -1);
    std::string seen;
    if (c.read_first > 0) {
      std::vector<uint8_t> buffer(c.read_first);
      size_t read = 0;
      ASSERT_EQ(consumer.Read(buffer, &read), DataPipeResult::kOk);
      ASSERT_EQ(read, c.read_first);
      seen.assign(buffer.begin(), buffer.end());
    }
    switch (c.then) {
      case Case::kRead:
        seen += ReadToEnd(&consumer, 3);
        break;
      case Case::kTake: {
        std::vector<uint8_t> rest = consumer.TakeHeldBytes();
        seen.append(rest.begin(), rest.end());
        EXPECT_FALSE(consumer.is_valid());
        break;
      }
      case Case::kMoveToPipe:
        ASSERT_TRUE(consumer.MoveHeldBytesToPipe());
        EXPECT_FALSE(consumer.holds_bytes());
        EXPECT_GE(consumer.fd(), 0);
        seen += ReadToEnd(&consumer, 4096);
        break;
    }
    EXPECT_EQ(seen, text);
    // Once read to the end it stays at the end.
    uint8_t byte = 0;
    size_t read = 0;
    EXPECT_EQ(consumer.Read({&byte, 1}, &read), DataPipeResult::kPeerClosed);
    EXPECT_EQ(read, 0u);
  }

  // An empty body ends at once; a kernel pipe has no held bytes to take.
  DataPipeConsumer empty = DataPipeConsumer::WithBytes({});
  EXPECT_TRUE(empty.is_valid());
  EXPECT_EQ(ReadToEnd(&empty, 8), "");
  std::optional<DataPipe> pipe = CreateDataPipe(4096);
  ASSERT_TRUE(pipe);
  EXPECT_TRUE(pipe->consumer.TakeHeldBytes().empty());
  EXPECT_TRUE(pipe->consumer.is_valid());
  EXPECT_TRUE(pipe->consumer.MoveHeldBytesToPipe());
}

TEST(HeldBytesConsumerTest, CrossesInARecordAsAPipe) {
  // Larger than a pipe's default buffer, so the new pipe must be made big
  // enough to take it all before the producer closes.
  std::string text(200 * 1024, '\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>(i * 31 + i / 4096);
  test::ConsumeParams in;
  in.consumer = DataPipeConsumer::WithBytes(Bytes(text));
  RecordEncoder encoder;
  EncodeRecord(encoder, in);
  std::vector<Attachment> attachments = encoder.TakeAttachments();
  ASSERT_EQ(attachments.size(), 1u);
  MessageBytes bytes = encoder.TakeBytes();
  test::ConsumeParams out;
  const char* error = nullptr;
  ASSERT_TRUE(DecodeRecord(std::span<const uint8_t>(bytes.data(), bytes.size()),
                           attachments, &out, &error))
      << (error ? error : "");
  EXPECT_FALSE(out.consumer.holds_bytes());
  EXPECT_EQ(ReadToEnd(&out.consumer, 64 * 1024), text);
}

TEST(HeldBytesConsumerTest, AWatcherIsToldAtOnceAndAfterEachArming) {
  engine::test::TaskEnvironment task_environment{
      engine::test::TaskEnvironment::MainThreadType::kIO};
  DataPipeConsumer consumer = DataPipeConsumer::WithBytes(Bytes("abc"));
  DataPipeWatcher watcher;
  int calls = 0;
  ASSERT_TRUE(watcher.Watch(
      consumer, BindRepeating([](int* calls) { ++*calls; }, &calls)));
  // Armed twice before it ran: still one call.
  watcher.Arm();
  RunLoop().RunUntilIdle();
  EXPECT_EQ(calls, 1);
  // One-shot: quiet until armed again.
  RunLoop().RunUntilIdle();
  EXPECT_EQ(calls, 1);
  watcher.Arm();
  RunLoop().RunUntilIdle();
  EXPECT_EQ(calls, 2);
  // A cancelled watch reports nothing, even when a call was on its way.
  watcher.Arm();
  watcher.Cancel();
  RunLoop().RunUntilIdle();
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace engine::ipc

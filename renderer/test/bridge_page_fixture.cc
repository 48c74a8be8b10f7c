// The world bridge's page test.
#include "renderer/test/bridge_page_fixture.h"

#include <cstring>
#include <utility>

#include "engine/content/common/structured_clone_message.h"

namespace vornelle::test {
namespace {

// Reads the clone envelope and the serialiser's header, then one value.
class AnswerReader {
 public:
  // Borrows the bytes, which must outlive the reader. Read() moves `at_` forward, so one reader
  // gives one answer.
  AnswerReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  std::string Read() {
    // Both headers have the same shape, 0xFF and then a varint, whose value is skipped unchecked.
    if (!Byte(0xFF) || !Varint(nullptr) || !Byte(0xFF) || !Varint(nullptr))
      return "?";
    while (at_ < size_ && data_[at_] == 0)
      ++at_;  // padding
    if (at_ >= size_)
      return "?";
    uint64_t n = 0;
    switch (data_[at_++]) {
      case '_':
        return "undefined";
      case '0':
        return "null";
      case 'T':
        return "true";
      case 'F':
        return "false";
      case 'I':
        if (!Varint(&n))
          return "?";
        // Undoes zigzag coding, where the lowest bit carries the sign: 84 gives 42, and 3 gives 1
        // ^ -1 = -2.
        return std::to_string(int64_t(n >> 1) ^ -int64_t(n & 1));
      case 'N': {
        double d = 0;
        if (at_ + 8 > size_)
          return "?";
        std::memcpy(&d, data_ + at_, 8);
        // Whole doubles print without a fraction, so 7.0 reads "7" while 1.5 reads "1.500000".
        if (d == double(int64_t(d)))
          return std::to_string(int64_t(d));
        return std::to_string(d);
      }
      case '"':
        if (!Varint(&n) || at_ + n > size_)
          return "?";
        return std::string(reinterpret_cast<const char*>(data_ + at_), n);
      case 'c': {
        // Two-byte text: the tests' answers are ASCII, or shown as '?'.
        if (!Varint(&n) || at_ + n > size_)
          return "?";
        std::string text;
        // `n` counts bytes, not characters, hence the step of two. The low byte comes first: 0x41
        // 0x00 is 'A'.
        for (uint64_t i = 0; i + 1 < n; i += 2) {
          uint16_t unit = uint16_t(data_[at_ + i] | (data_[at_ + i + 1] << 8));
          text += unit < 0x80 ? char(unit) : '?';
        }
        return text;
      }
      default:
        return "?";
    }
  }

 private:
  bool Byte(uint8_t expected) {
    if (at_ >= size_ || data_[at_] != expected)
      return false;
    ++at_;
    return true;
  }
  bool Varint(uint64_t* out) {
    uint64_t value = 0;
    // Seven bits a byte, lowest group first, until a byte without the high bit: 0xAC 0x02 gives 44
    // + (2 << 7) = 300. It fails when the data ends first or after ten bytes.
    for (int shift = 0; at_ < size_ && shift < 64; shift += 7) {
      uint8_t b = data_[at_++];
      value |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) {
        if (out)
          *out = value;
        return true;
      }
    }
    return false;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

std::string ReadScriptAnswer(const engine::FrameScriptResult& result) {
  if (!result.succeeded)
    return "error: " + result.error;
  return AnswerReader(result.value.data(), result.value.size()).Read();
}

void BridgePageTest::SetUp() {
  PageFilesTest::SetUp();
  engine::ContentTestApi::SetChildTestControl(true);
  contents_ = engine::WebContents::Create(engine::WebContents::CreateParams());
  recorder_ =
      std::make_unique<engine::test::WebContentsRecorder>(contents_.get());
}

void BridgePageTest::TearDown() {
  // The recorder was built on the bare `contents_` pointer, so it goes first.
  recorder_.reset();
  contents_.reset();
}

bool BridgePageTest::Load(const std::string& html) {
  const std::string url = WriteFixture("page.html", html);
  // Cleared before the load starts, so that records of an earlier page are not mixed with this
  // one's.
  recorder_->Clear();
  return contents_->LoadUrl(engine::CanonicalUrl(url)) &&
         recorder_->WaitForLoadStop();
}

std::string BridgePageTest::Run(int world, const std::string& source) {
  std::optional<engine::FrameScriptResult> answer;
  engine::RunLoop loop;
  contents_->ExecuteScript(
      engine::FrameScriptParams{world, source, true, false},
      engine::BindOnce(
          [](std::optional<engine::FrameScriptResult>* answer,
             engine::RepeatingClosure quit, engine::FrameScriptResult result) {
            *answer = std::move(result);
            // Quits only after the answer is stored, since Run reads it as soon as the loop ends.
            quit.Run();
          },
          &answer, loop.QuitClosure()));
  // If the callback has already run, the answer is there and the loop is not entered at all.
  if (!answer && !engine::test::WaitFor(loop))
    return "(no answer)";
  // The wait can also succeed without an answer, so it is checked again before it is dereferenced.
  if (!answer)
    return "(no answer)";
  return ReadScriptAnswer(*answer);
}

}  // namespace vornelle::test

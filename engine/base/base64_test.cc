// Base64: the RFC's vectors both ways, and what decoding refuses.
#include "engine/base/base64.h"

#include <string>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks encoding and decoding against the same pairs, then input that only the lenient decoder
// takes and input it must refuse. The texts run from 0 to 6 bytes, so each remainder modulo three,
// and with it each amount of padding, occurs.
TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  // clang-format on
  for (const auto& [plain, encoded] : cases) {
    SCOPED_TRACE(encoded);
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(Base64Encode(bytes), encoded);
    EXPECT_EQ(Base64Decode(encoded), bytes);
  }
}

TEST(Base64Test, DecodingSkipsWhitespaceAndRefusesTheRest) {
  EXPECT_EQ(Base64Decode("Zm9v\r\n YmE"),
            (std::vector<uint8_t>{'f', 'o', 'o', 'b', 'a'}));
  EXPECT_EQ(Base64Decode("Zg"), (std::vector<uint8_t>{'f'}));
  // "Zm9vY" leaves a lone character after a full group, "Zg=a" goes on after padding, and "Zm="
  // fills only three of four places.
  for (const char* bad :
       {"Z", "Zm9vY", "Zg=a", "Zg===", "Z===", "Zm9v*", "Zm=", "\xc3\xa9"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Base64Decode(bad));
  }
}

}  // namespace
}  // namespace engine
